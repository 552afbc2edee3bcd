#pragma once

#include <cstdint>

#include "physics/geometry.h"
#include "transport/run_counters.h"

namespace qolva {

// The last flight of a photon that left the phantom, for drawing it out to the edge of the view.
struct ExitTrack {
  double x = 0.0, z = 0.0;        // where the flight started, cm
  double xEnd = 0.0, zEnd = 0.0;  // where it ended, outside the phantom
  double sinTheta = 0.0, cosTheta = 0.0, cosPhi = 0.0;
  bool isPrimary = true;  // a primary photon's track is drawn from the focal spot
  int color = 0;          // palette index
  double focalSpotZ = geometry::kFocalSpotZ;  // where a primary's track starts, cm
};

// What a run shows. The history loop decides when the window system runs: it calls pumpEvents()
// at fixed points (after each count, bar and segment) and slowModePause() in slow mode; the view
// decides how things look. The loop never calls the window system itself.
class RunView {
 public:
  virtual ~RunView() = default;

  virtual void showCount(Counter counter, std::uint64_t value) = 0;
  virtual void showPhotonEnergy(double energyKeV) = 0;
  // The bar of histogram bin `bin`, now `count` high.
  virtual void drawSpectrumBar(int bin, std::uint64_t count) = 0;
  virtual void drawBeamEdges(const geometry::ExperimentSettings& experiment) = 0;
  // A flight inside the phantom, (x, z) in cm, in a palette colour.
  virtual void drawTrackSegment(double x1, double z1, double x2, double z2, int color) = 0;
  virtual void drawExitTrack(const ExitTrack& track) = 0;
  virtual void drawRunOverlay(const geometry::ExperimentSettings& experiment) = 0;
  virtual void redrawSpectrumOutline() = 0;
  virtual void slowModePause() = 0;
  // Runs all pending window events, then returns. Handlers may run in here.
  virtual void pumpEvents() = 0;
};

// A view that shows nothing: for batch runs and benchmarks, and a base for views that watch
// only some calls.
class NullRunView : public RunView {
 public:
  void showCount(Counter, std::uint64_t) override {}
  void showPhotonEnergy(double) override {}
  void drawSpectrumBar(int, std::uint64_t) override {}
  void drawBeamEdges(const geometry::ExperimentSettings&) override {}
  void drawTrackSegment(double, double, double, double, int) override {}
  void drawExitTrack(const ExitTrack&) override {}
  void drawRunOverlay(const geometry::ExperimentSettings&) override {}
  void redrawSpectrumOutline() override {}
  void slowModePause() override {}
  void pumpEvents() override {}
};

}  // namespace qolva
