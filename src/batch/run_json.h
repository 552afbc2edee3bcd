#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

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

// The photons a run holds, as merge checks that runs hold different ones: thread k of a run
// follows the stream keyed by (clock, stream, k), or for k = 0 of stream 0 the program's own
// stream warmed up by the clock, from its start. A run writes one part; a merge the union of
// its inputs' parts.
nlohmann::json runPart(ClockTime clock, std::uint64_t stream, int threads, std::uint64_t photons);

}  // namespace qolva
