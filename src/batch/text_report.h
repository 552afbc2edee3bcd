#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace qolva {

// The run's JSON (or a merge's) as a report for a person: the settings used, the beam quality,
// the tallies' figures with their uncertainties, the counters and the histogram beside the
// spectrum.
std::string textReport(const nlohmann::json& out);

}  // namespace qolva
