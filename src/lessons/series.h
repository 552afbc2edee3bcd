#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exposure/exposure_settings.h"
#include "lessons/run_figures.h"
#include "physics/geometry.h"
#include "physics/physics_tables.h"
#include "random/lagged_fibonacci.h"
#include "receptor/antiscatter_grid.h"
#include "spectrum/tube_spectrum.h"
#include "transport/study_engine.h"

namespace qolva {

// The one setting a series steps through; every other setting is the series' base.
enum class SeriesSetting { VoltageKV, AluminiumMm, GapCm, FieldCm, GridRatio, FsdCm, MAs };

struct SeriesSettingInfo {
  SeriesSetting setting;
  std::string_view name;  // as lesson files and the series' CSV name it: "voltageKV", ...
  std::string_view unit;  // "kV", "mm", "cm", "" (a grid ratio), "mAs"
  double least, most;     // the range a value must lie in
};

// The most points a series has: each is a run of its own.
inline constexpr std::size_t kMostSeriesValues = 20;

// Every setting a series may step through, in the order the series pane offers them. A grid
// ratio of 0 is the receptor without a grid.
const std::vector<SeriesSettingInfo>& seriesSettings();
const SeriesSettingInfo& seriesSettingInfo(SeriesSetting setting);
std::optional<SeriesSetting> findSeriesSetting(std::string_view name);

// The settings of one run of a series: the beam, the field and distance, the receptor (always
// present: most figures are read from it) with its gap and grid, the dose tally, and the exposure.
struct SeriesBase {
  BeamSettings beam;
  geometry::ExperimentSettings experiment;
  double gapCm = 0.0;
  std::optional<GridDesign> grid;
  ExposureSettings exposure;

  bool operator==(const SeriesBase&) const = default;
};

// The base with `setting` set to `value`. A grid ratio of 0 takes the grid away; another ratio
// gives the base's grid (or the standard 10:1 design when it has none) that ratio.
SeriesBase withSetting(const SeriesBase& base, SeriesSetting setting, double value);
// Empty when `value` can be a point of a series of `setting`, else an English sentence naming the
// setting, the value and the range.
std::string seriesValueError(SeriesSetting setting, double value);

struct SeriesPlan {
  SeriesSetting setting = SeriesSetting::VoltageKV;
  std::vector<double> values;
  std::uint64_t photons = 1'000'000;  // per point
  ClockTime clock;
  // Point i follows the batch engine's stream firstStream + i: a series is reproduced by the
  // same plan, and its points are the runs `qolva-batch --engine ENGINE --stream firstStream+i`
  // makes.
  std::uint64_t firstStream = 1;
  int threads = 1;
  // The engine of every point: the exact engine's blocks, or the study engine's, about two and a
  // half times as fast and equal to the exact within the statistics (`qolva-batch --engine
  // study`).
  Engine engine = Engine::Exact;
  // Once set, the point in progress ends after the histories being followed, and no further
  // point begins.
  const std::atomic<bool>* stop = nullptr;
};

struct SeriesPoint {
  double value = 0.0;
  RunSnapshot run;  // with its receptor, dose and exposure figures
};

struct SeriesResult {
  SeriesBase base;
  SeriesPlan plan;                  // its stop pointer is not to be followed after the run
  std::vector<SeriesPoint> points;  // those finished, in the order of plan.values
  bool stopped = false;             // a stop cut the series short; the last point may be partial
  std::string failure;              // why a point could not be run (a refused spectrum, no memory)
};

// Runs the series: for each value a simulation of its own (spectrum, field, receptor, grid, dose,
// backscatter), its photons followed by runBlocks on the plan's threads, and its snapshot taken.
// `progress` receives the photons of every point as they are followed.
SeriesResult runSeries(std::shared_ptr<const PhysicsTables> tables, const SeriesBase& base,
                       const SeriesPlan& plan, std::atomic<std::uint64_t>& progress);

// The series' points as one CSV table: a column named after the setting (`voltageKV`, ...), then
// for every figure of figureTable() its value and its standard uncertainty (`NAME`,
// `NAME.sigma`, empty where it has none), a row per finished point.
std::string seriesCsv(const SeriesResult& result);

}  // namespace qolva
