#pragma once

#include <string>

#include "transport/export_stamp.h"

class QImage;

namespace qolva {

struct Simulation;

// The stamp as the PNG's text chunks, one per key, the same pairs as the CSV's "#" lines.
void stampImage(QImage& image, const ExportStamp& stamp);

// The simulation window's five counters and 300-bin histogram, as CSV.
std::string countsAndHistogramCsv(const Simulation& simulation);

}  // namespace qolva
