#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "physics/constants.h"
#include "transport/run_counters.h"

namespace qolva {

// The five counters and the 300-bin histogram of incident energies (bins 1 to 300), as one CSV
// table `kind,quantity,value,unit,uncertainty,energyKeV,photons`: five rows of kind `counter`
// (quantity, value) and 300 of kind `histogram` (energyKeV, the energy its photons were drawn at,
// and photons).
std::string countsAndHistogramCsv(const RunCounters& counters,
                                  const std::array<std::uint64_t, kEnergyBins + 1>& histogram);

}  // namespace qolva
