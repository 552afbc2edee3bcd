#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_options.h"
#include "batch/parallel_run.h"
#include "dose/dose_tally.h"
#include "dose/image_per_dose.h"
#include "quality/beam_quality.h"
#include "random/lagged_fibonacci.h"
#include "receptor/image_receptor.h"
#include "transport/run_counters.h"
#include "transport/simulation.h"

namespace qolva {

// The counters as the JSON names them, in the order it lists them.
inline constexpr std::pair<const char*, std::uint64_t RunCounters::*> kCounterFields[] = {
    {"incident", &RunCounters::incident},
    {"photoelectric", &RunCounters::photoelectric},
    {"coherent", &RunCounters::coherent},
    {"incoherent", &RunCounters::incoherent},
    {"transmittedPrimary", &RunCounters::transmittedPrimary}};

nlohmann::json countersJson(const RunCounters& counters);

// What a run's JSON says beside its simulation's counts and tallies.
struct RunFacts {
  double voltageUsed = 0.0;  // after clamping to 30 to 150 kV
  std::string dataPath;
  std::string dataSha256;
  std::optional<HvlMatch> matched;  // with --match-hvl
  BlocksFollowed followed;
  std::uint64_t photonsAsked = 0;  // over all runs; more than counters.incident when stopped
};

// A run's whole output, and the dose summary it holds (for the depth-dose CSV).
struct RunOutput {
  nlohmann::json json;
  std::optional<DoseSummary> doseSummary;
};
RunOutput runJson(const BatchOptions& options, const Simulation& simulation, const RunFacts& facts);

// The tallies of a run as its JSON output writes them; merge reads them back in the same shape.
nlohmann::json receptorJson(const ImageReceptor& receptor);
nlohmann::json doseJson(const DoseTally& dose, const DoseSummary& summary);
// The image per dose (with the receptor) beside the dose's figures.
void addImagePerDose(nlohmann::json& dose, const ImagePerDose& merit);

// The photons a run holds, as merge checks that runs hold different ones:
//   {"clock": "MM:SS", "stream": S, "blockSize": 65536, "photons": N,
//    "runs": [{"from": r1, "to": r2, "blocks": n, "photonsEach": p, "shortBlocks": [[b, h]...]}]}
// Each entry of runs stands for runs r1 to r2, each holding blocks 0 to n - 1 of its run, every
// block kBlockHistories histories except the short ones listed with the histories they hold (a
// run's last, and those a stop cut off). Block b of run r of stream S follows the stream keyed
// by (clock, S, r, b); block 0 of stream 0 the program's own. A run of --single-stream holds
// the program's own stream alone: {"clock", "stream": 0, "singleStream": true, "runs": R,
// "photons": N}. A run writes one part; a merge the union of its inputs' parts.
nlohmann::json runPart(ClockTime clock, std::uint64_t stream, bool singleStream,
                       const BlocksFollowed& followed, std::uint64_t photons);

// The same read back, every field checked to be what a run writes (BadField otherwise).
ImageReceptor readReceptorJson(const nlohmann::json& receptor);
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

// Adds the counts of another run, as if its histories had been this one's.
void addCounters(RunCounters& sum, const RunCounters& more);

}  // namespace qolva
