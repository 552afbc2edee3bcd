#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "receptor/image_receptor.h"

namespace qolva {

// The receptor's figures, its four images (energy and count, primary and scatter) and the central
// profile, as CSV; `incidentPhotons`, when known, are the photons its images were made of.
std::string receptorCsv(const ImageReceptor& receptor,
                        std::optional<std::uint64_t> incidentPhotons);

}  // namespace qolva
