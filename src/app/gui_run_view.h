#pragma once

#include <QElapsedTimer>
#include <array>
#include <functional>
#include <optional>

#include "transport/run_view.h"

namespace qolva {

class SimulationWindow;

// Shows a run in the simulation window: counts in their boxes, bars in the spectrum panel, tracks
// in the side projection; the event pump is Qt's.
class GuiRunView final : public RunView {
 public:
  explicit GuiRunView(SimulationWindow& window) : window_(window) {}

  void showCount(Counter counter, std::uint64_t value) override;
  void showPhotonEnergy(double energyKeV) override;
  void drawSpectrumBar(int bin, std::uint64_t count) override;
  void drawBeamEdges(const geometry::ExperimentSettings& experiment) override;
  void drawTrackSegment(double x1, double z1, double x2, double z2, int color) override;
  void drawExitTrack(const ExitTrack& track) override;
  void drawRunOverlay(const geometry::ExperimentSettings& experiment) override;
  void redrawSpectrumOutline() override;
  // 10 000 passes of the event pump; the window stays responsive and every handler can run.
  void slowModePause() override;
  void pumpEvents() override;

  // Forget what is not yet written to the boxes that a handler has just written itself: the
  // counter boxes ("Reset" zeroes them) or the energy box ("Clear" and "OK" empty it).
  void discardPendingCounts();
  void discardPendingEnergy();

  // Called as each history begins, when its photon has been counted (the first thing a history
  // does) and before anything of it is sampled or tallied.
  std::function<void()> historyStarted;

 private:
  // Counts and the energy reach their boxes at most about sixty times a second: each write
  // repaints a box, and a repaint per count would cost more than the photon. They are always
  // written before the run ends.
  void showPending();

  SimulationWindow& window_;
  std::array<std::optional<std::uint64_t>, kCounterFields.size()> pendingCounts_{};
  std::optional<double> pendingEnergy_;
  QElapsedTimer sinceShown_;
};

}  // namespace qolva
