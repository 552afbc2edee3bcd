#pragma once

#include <cstdint>
#include <string>

#include "dose/dose_tally.h"
#include "physics/physics_tables.h"
#include "receptor/image_receptor.h"

namespace qolva {

// The dose tally's figures as CSV, each with its standard uncertainty in the last column, over
// `incidentPhotons`: the energy balance, the mean, bone and lung doses and the entrance-to-exit
// ratio; with a receptor, the bone shadow's CNR and the image per dose over the photons its images
// were made of; then the x-z dose map (averaged over y, or the central slice) and the
// central-axis depth dose.
std::string doseCsv(const DoseTally& dose, const PhysicsTables& tables,
                    std::uint64_t incidentPhotons, const ImageReceptor* receptor,
                    bool centralSlice);

}  // namespace qolva
