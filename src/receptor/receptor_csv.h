#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "receptor/image_receptor.h"

namespace qolva {

// A grid's design as (key, value) pairs, for the receptor's CSV rows and a picture's text chunks:
// gridRatio, gridLinesPerCm, gridStripUm, gridInterspace (aluminium or fibre), gridFocusCm (a
// number, or "parallel"), gridDecentreCm, gridUpsideDown (0 or 1), gridCover (none, fibre or
// aluminium) and gridCoverMm (0 without a cover).
std::vector<std::pair<std::string, std::string>> gridDesignFields(const GridDesign& design);

// The receptor's figures, its four images (energy and count, primary and scatter) and the central
// profile, as CSV; `incidentPhotons`, when known, are the photons its images were made of. With a
// grid, also the grid's design, its figures (each with its uncertainty), the two grid-weighted
// images and the grid's columns of the profile; without one, the file is as it always was.
std::string receptorCsv(const ImageReceptor& receptor,
                        std::optional<std::uint64_t> incidentPhotons);

}  // namespace qolva
