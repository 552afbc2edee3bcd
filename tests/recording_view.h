#pragma once

#include <string>
#include <vector>

#include "transport/run_view.h"

namespace qolva::test {

// Records every call of a run as one letter, so that a sequence can be matched against the
// documented order, and keeps the arguments of the drawing calls.
//   G beam edges   I incident   E energy   B bar   S segment   X exit track   O overlay
//   L spectrum outline   A photoelectric   C coherent   N incoherent   T transmitted primary
//   P event pump   W slow-mode pause
class RecordingView : public RunView {
 public:
  struct Segment {
    double x1, z1, x2, z2;
    int color;
  };

  std::string calls;
  std::vector<Segment> segments;
  std::vector<ExitTrack> exits;
  std::vector<std::uint64_t> counts;  // the value of each count shown, in order
  std::vector<std::uint64_t> bars;    // the height of each bar drawn

  void showCount(Counter counter, std::uint64_t value) override {
    static constexpr char kLetter[] = {'I', 'A', 'C', 'N', 'T'};
    calls += kLetter[static_cast<int>(counter)];
    counts.push_back(value);
  }
  void showPhotonEnergy(double) override { calls += 'E'; }
  void drawSpectrumBar(int, std::uint64_t count) override {
    calls += 'B';
    bars.push_back(count);
  }
  void drawBeamEdges(const geometry::ExperimentSettings&) override { calls += 'G'; }
  void drawTrackSegment(double x1, double z1, double x2, double z2, int color) override {
    calls += 'S';
    segments.push_back({x1, z1, x2, z2, color});
  }
  void drawExitTrack(const ExitTrack& track) override {
    calls += 'X';
    exits.push_back(track);
  }
  void drawRunOverlay(const geometry::ExperimentSettings&) override { calls += 'O'; }
  void redrawSpectrumOutline() override { calls += 'L'; }
  void slowModePause() override { calls += 'W'; }
  void pumpEvents() override { calls += 'P'; }
};

}  // namespace qolva::test
