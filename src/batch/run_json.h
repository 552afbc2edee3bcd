#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_options.h"
#include "dose/dose_tally.h"
#include "dose/image_per_dose.h"
#include "exposure/backscatter_tally.h"
#include "exposure/exposure_figures.h"
#include "quality/beam_quality.h"
#include "random/lagged_fibonacci.h"
#include "receptor/image_receptor.h"
#include "spectrum/beam_settings.h"
#include "transport/parallel_run.h"
#include "transport/run_counters.h"
#include "transport/simulation.h"

namespace qolva {

// The version of the JSON's format: raised whenever a key changes its meaning or its unit, or goes
// (a key added leaves it as it is). qolva-batch.schema.json describes this version; merge reads
// every earlier one, and a run written before the format had a version is of version 0, whose
// keys mean what they mean in version 1. Version 2 names every uncertainty with the one suffix
// kUncertaintySuffix, where version 1 wrote the grid's figures' and the backscatter factor's
// with kOldSpreadSuffix (merge recomputes every figure from the tallies, and so reads either).
inline constexpr int kRunFormatVersion = 2;

// What every run's and merge's JSON says of itself: `software` ("Qolva 0.2.0"), `formatVersion`
// and the energy axis of `histogram` and `spectrum`.
void addFormatKeys(nlohmann::json& out);

nlohmann::json countersJson(const RunCounters& counters);

// What a run's JSON says beside its simulation's counts and tallies.
struct RunFacts {
  BeamSettings used;  // the settings as the boxes read them, the voltage clamped to 30 to 150 kV
  std::string dataPath;
  std::string dataSha256;
  std::optional<HvlMatch> matched;  // with --match-hvl
  BlocksFollowed followed;
  std::uint64_t photonsAsked = 0;        // over all runs; more than counters.incident when stopped
  std::optional<BeamExposure> exposure;  // with --exposure
};

// A run's whole output, the dose summary it holds (for the depth-dose CSV), and the exposure's
// figures and the beam's first HVL (for the DICOM file, which states the same numbers).
struct RunOutput {
  nlohmann::json json;
  std::optional<DoseSummary> doseSummary;
  std::optional<ExposureFigures> exposureFigures;
  double hvl1MmAl = 0.0;
};
RunOutput runJson(const BatchOptions& options, const Simulation& simulation, const RunFacts& facts);

// The tallies of a run as its JSON output writes them; merge reads them back in the same shape.
nlohmann::json receptorJson(const ImageReceptor& receptor);
nlohmann::json doseJson(const DoseTally& dose, const DoseSummary& summary);
// The exposure's settings and figures, and the backscatter sums they come from.
nlohmann::json exposureJson(const ExposureSettings& settings, const ExposureFigures& figures);
nlohmann::json backscatterJson(const BackscatterTally& backscatter);
// The image per dose (with the receptor) beside the dose's figures.
void addImagePerDose(nlohmann::json& dose, const ImagePerDose& merit);

// The same read back, every field checked to be what a run writes (BadField otherwise).
// `fsdCm` is the run's focus-surface distance, from which the summary's regions are projected.
ImageReceptor readReceptorJson(const nlohmann::json& receptor,
                               double fsdCm = geometry::kFocusSurfaceDistance);
// A dose tally as its JSON holds it, before the data file's grid is known.
struct DoseRecord {
  std::array<std::uint64_t, 3> cells{};
  std::vector<double> energyKeV;
  double incidentKeV = 0.0, escapedKeV = 0.0, depositedKeV = 0.0, unfollowedKeV = 0.0;
  // The histories' squares: the phantom, bone, lung, then each depth cell of the central axis.
  std::vector<double> regionSquaresKeV2;
  double entranceTimesExitKeV2 = 0.0;
};

DoseRecord readDoseJson(const nlohmann::json& dose);
// The tally of a record on the grid of `tables`; BadField when the record's cells are another's.
DoseTally doseTallyOf(const DoseRecord& record, const PhysicsTables& tables);
RunCounters readCountersJson(const nlohmann::json& counters);
// The backscatter sums of a run on `experiment`'s field, whose square they must have been
// tallied over.
BackscatterTally readBackscatterJson(const nlohmann::json& backscatter,
                                     const geometry::ExperimentSettings& experiment);
// The settings of an exposure and its beam, which runs of the same settings share.
struct ExposureRecord {
  ExposureSettings settings;
  BeamExposure beam;
};
ExposureRecord readExposureJson(const nlohmann::json& exposure);

}  // namespace qolva
