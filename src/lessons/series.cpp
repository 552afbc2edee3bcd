#include "lessons/series.h"

#include <cmath>
#include <exception>

#include "common/csv_number.h"
#include "common/csv_table.h"
#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "exposure/tube_output.h"
#include "receptor/image_receptor.h"
#include "spectrum/beam_settings.h"
#include "transport/parallel_run.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

using S = SeriesSetting;
using geometry::ExperimentSettings;

// A value as a message names it: as the CSV files write it, or what it is when not finite.
std::string valueText(double value) {
  if (std::isfinite(value)) return csvNumber(value);
  // NaN is tested first: it compares false with 0 and would otherwise be named "-infinity".
  return std::isnan(value) ? "NaN" : (value > 0 ? "infinity" : "-infinity");
}

// One point's simulation: the base's spectrum, field and tallies, and the exposure its figures
// are scaled to. Empty, with `why` said, when the spectrum is refused.
struct PointRun {
  std::unique_ptr<Simulation> simulation;
  BeamExposure exposure;
};

PointRun pointRun(std::shared_ptr<const PhysicsTables> tables, const SeriesBase& settings,
                  ClockTime clock, std::string& why) {
  PointRun point;
  auto simulation = std::make_unique<Simulation>(std::move(tables), clock);
  const SpectrumOutcome outcome =
      computeSpectrum(simulation->tables->filters, settings.beam, simulation->spectrum);
  if (!outcome.ok) {
    // Said as qolva-batch says it, naming the settings of the point.
    const BeamSettings& b = settings.beam;
    const SpectrumSettings texts{csvNumber(b.voltageKV), csvNumber(b.inherentMmAl),
                                 csvNumber(b.aluminiumMm), csvNumber(b.copperMm)};
    why = englishMessage(quoteRefusal(outcome.refusal, texts));
    return point;
  }
  simulation->experiment = settings.experiment;
  ImageReceptor& receptor = simulation->observers.add(
      std::make_unique<ImageReceptor>(simulation->tables->grid.phantomDepth, settings.gapCm));
  receptor.setFocusSurfaceDistance(settings.experiment.fsdCm);
  receptor.setGrid(settings.grid);
  simulation->observers.add(std::make_unique<DoseTally>(*simulation->tables));
  simulation->observers.add(std::make_unique<BackscatterTally>(settings.experiment));
  const double f =
      filtrationFactor(simulation->tables->filters, settings.beam, simulation->spectrum);
  point.exposure = beamExposure(settings.exposure, settings.beam.voltageKV, f, simulation->spectrum,
                                settings.experiment);
  point.simulation = std::move(simulation);
  return point;
}

}  // namespace

// Built on the first call and kept until the program ends, so references to its rows stay valid.
const std::vector<SeriesSettingInfo>& seriesSettings() {
  static const std::vector<SeriesSettingInfo> settings{
      {S::VoltageKV, "voltageKV", "kV", 30.0, 150.0},
      {S::AluminiumMm, "aluminiumMm", "mm", 0.0, 50.0},
      {S::GapCm, "gapCm", "cm", 0.0, ImageReceptor::kLargestGapCm},
      {S::FieldCm, "fieldCm", "cm", ExperimentSettings::kSmallestFieldCm,
       ExperimentSettings::kLargestFieldCm},
      {S::GridRatio, "gridRatio", "", kGridRatioMin, kGridRatioMax},
      {S::FsdCm, "fsdCm", "cm", ExperimentSettings::kShortestFsdCm,
       ExperimentSettings::kLongestFsdCm},
      {S::MAs, "mAs", "mAs", ExposureSettings::kLeastMAs, ExposureSettings::kMostMAs},
  };
  return settings;
}

const SeriesSettingInfo& seriesSettingInfo(SeriesSetting setting) {
  for (const SeriesSettingInfo& info : seriesSettings()) {
    if (info.setting == setting) return info;
  }
  std::terminate();  // every enumerator has its row above
}

std::optional<SeriesSetting> findSeriesSetting(std::string_view name) {
  for (const SeriesSettingInfo& info : seriesSettings()) {
    if (info.name == name) return info.setting;
  }
  return std::nullopt;
}

// Does not check the range; runSeries calls seriesValueError first.
SeriesBase withSetting(const SeriesBase& base, SeriesSetting setting, double value) {
  SeriesBase point = base;
  switch (setting) {
    case S::VoltageKV:
      point.beam.voltageKV = value;
      break;
    case S::AluminiumMm:
      point.beam.aluminiumMm = value;
      break;
    case S::GapCm:
      point.gapCm = value;
      break;
    case S::FieldCm:
      // The stepped field is square: a value of 10 gives 10 by 10 cm, even if the base's field is
      // oblong.
      point.experiment.fieldXCm = value;
      point.experiment.fieldYCm = value;
      break;
    case S::GridRatio:
      if (value == 0.0) {
        point.grid.reset();
      } else {
        point.grid = base.grid.value_or(GridDesign{});
        point.grid->ratio = value;
      }
      break;
    case S::FsdCm:
      point.experiment.fsdCm = value;
      break;
    case S::MAs:
      // Changes only the exposure the figures are scaled to; the photons followed remain
      // plan.photons.
      point.exposure.mAs = value;
      break;
  }
  return point;
}

std::string seriesValueError(SeriesSetting setting, double value) {
  const SeriesSettingInfo& info = seriesSettingInfo(setting);
  // Zero means no grid, so it is accepted before the range of real ratios is applied.
  if (setting == S::GridRatio && value == 0.0) return {};
  // NaN fails both comparisons and is therefore refused.
  if (value >= info.least && value <= info.most) return {};
  std::string range = valueText(info.least) + " to " + valueText(info.most);
  if (!info.unit.empty()) range += " " + std::string(info.unit);
  if (setting == S::GridRatio) range += ", or 0 for no grid";
  return std::string(info.name) + " " + valueText(value) + " is outside " + range;
}

SeriesResult runSeries(std::shared_ptr<const PhysicsTables> tables, const SeriesBase& base,
                       const SeriesPlan& plan, std::atomic<std::uint64_t>& progress) {
  SeriesResult result;
  result.base = base;
  result.plan = plan;
  result.plan.stop = nullptr;
  for (std::size_t i = 0; i < plan.values.size(); ++i) {
    if (plan.stop != nullptr && plan.stop->load(std::memory_order_relaxed)) {
      result.stopped = true;
      break;
    }
    const double value = plan.values[i];
    if (std::string why = seriesValueError(plan.setting, value); !why.empty()) {
      result.failure = why;
      break;
    }
    const SeriesBase settings = withSetting(base, plan.setting, value);
    PointRun point;
    try {
      point = pointRun(tables, settings, plan.clock, result.failure);
      if (!point.simulation) break;
      ParallelPlan parallel;
      parallel.threads = plan.threads;
      parallel.stream = plan.firstStream + i;
      parallel.clock = plan.clock;
      parallel.engine = plan.engine;
      parallel.stop = plan.stop;
      BatchThreadView view(progress);
      runBlocks(*point.simulation, plan.photons, 1, parallel, view, progress);
    } catch (const std::exception& e) {
      result.failure = e.what();
      break;
    }
    const Simulation& simulation = *point.simulation;
    result.points.push_back(
        {value, snapshotOf(simulation, settings.beam, &settings.exposure, &point.exposure)});
    if (simulation.counters.incident < plan.photons) {
      result.stopped = true;
      break;
    }
  }
  return result;
}

std::string seriesCsv(const SeriesResult& r) {
  std::vector<std::string> columns{std::string(seriesSettingInfo(r.plan.setting).name)};
  for (const FigureEntry& figure : figureTable()) {
    columns.emplace_back(figure.name);
    columns.push_back(std::string(figure.name) + ".sigma");
  }
  CsvTable table(columns);
  for (const SeriesPoint& point : r.points) {
    table.add({{columns.front(), csvNumber(point.value)}});
    for (const FigureEntry& figure : figureTable()) {
      const Measured m = figure.compute(point.run);
      table.put(figure.name, csvNumber(m.value));
      table.put(std::string(figure.name) + ".sigma", csvNumber(m.sigma));
    }
  }
  return table.text();
}

}  // namespace qolva
