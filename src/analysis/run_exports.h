#pragma once

#include <QString>

namespace qolva {

struct Simulation;

// The five counters and the 300-bin histogram of incident energies, as CSV.
QString countsAndHistogramCsv(const Simulation& simulation);

}  // namespace qolva
