#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "batch/parallel_run.h"
#include "dose/dose_tally.h"
#include "dose/image_per_dose.h"
#include "random/lagged_fibonacci.h"
#include "receptor/image_receptor.h"

namespace qolva {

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

}  // namespace qolva
