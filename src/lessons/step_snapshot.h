#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lessons/run_figures.h"
#include "lessons/series.h"

namespace qolva {

// The settings and photons of a run, as a lesson compares them with those a step asks for.
struct RunSettings {
  BeamSettings beam;
  geometry::ExperimentSettings experiment;
  std::uint64_t histories = 0;
  std::optional<double> gapCm;      // with a receptor
  std::optional<double> gridRatio;  // with a grid on the receptor
  std::optional<double> mAs;        // with the exposure figures
};
RunSettings settingsOf(const RunSnapshot& run);

// One run of a step, kept as its figures: every figure of the table the run tallied, with its
// uncertainty (NaN where the core gives none), and the settings it was made with.
struct SnapshotPoint {
  std::optional<double> at;  // the value of the series' setting, for a point of a series
  RunSettings settings;
  std::map<std::string, Measured> figures;
  // The figure `name`, NaN when the run did not tally it.
  Measured figure(const std::string& name) const;
};

// What a step's run, fast study or series left, kept when it ended, so that the step's questions
// are judged on it whatever is run after.
struct StepSnapshot {
  // Which run of the step it is, from 1: each re-run of the step counts one up, so that a verdict
  // can tell it was given on an earlier run.
  int run = 0;
  std::string taken;                    // when, in UTC, "2027-01-04T17:30:00Z"
  std::optional<SeriesSetting> series;  // the setting a series stepped through
  std::vector<SnapshotPoint> points;    // one for a run or fast study; one per value of a series

  // The point at `at` (the only one when `at` is empty and the snapshot is no series), or null.
  const SnapshotPoint* pointAt(std::optional<double> at) const;
};

// The snapshot of one run, and of a series (its points in the order they were run).
StepSnapshot stepSnapshot(const RunSnapshot& run);
StepSnapshot stepSnapshot(const SeriesResult& series);

// The current time as StepSnapshot::taken writes it.
std::string utcNow();

}  // namespace qolva
