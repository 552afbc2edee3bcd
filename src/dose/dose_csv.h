#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "common/csv_table.h"
#include "dose/dose_tally.h"
#include "physics/physics_tables.h"
#include "receptor/image_receptor.h"

namespace qolva {

// The dose tally as CSV over `incidentPhotons`: a line "# doseMap,mean over y" (or "central
// slice"), then one table `kind,quantity,value,unit,uncertainty,xFromCm,xToCm,zFromCm,zToCm,
// depthCm,doseGyPerPhoton,doseGyPerPhotonUncertainty`. Rows of kind `figure`: the photons, the
// energy balance, then `figures`, the dose's figures as the figure table gives them (the mean,
// bone and lung doses per photon and the entrance-to-exit ratio, with a receptor the bone shadow's
// CNR and the image per dose over the photons its images were made of), each with its standard
// uncertainty; of kind `map` one per x-z cell (averaged over y, or of the central slice), depth
// outermost; of kind `centralAxis` one per depth cell on the beam's axis, with its uncertainty.
std::string doseCsv(const DoseTally& dose, const PhysicsTables& tables,
                    std::uint64_t incidentPhotons, const std::vector<CsvFigure>& figures,
                    bool centralSlice);

// The dose on the beam's central axis against depth as one CSV table
// `depthCm,doseGyPerPhoton,doseGyPerPhotonUncertainty`, a row per depth cell.
std::string depthDoseCsv(const DoseSummary& summary);

}  // namespace qolva
