#pragma once

#include <nlohmann/json.hpp>

#include "dose/dose_tally.h"
#include "receptor/image_receptor.h"

namespace qolva {

// The tallies of a run as its JSON output writes them; merge reads them back in the same shape.
nlohmann::json receptorJson(const ImageReceptor& receptor);
nlohmann::json doseJson(const DoseTally& dose, const DoseSummary& summary);

}  // namespace qolva
