#include "analysis/run_exports.h"

#include <QImage>

#include "transport/counts_csv.h"
#include "transport/simulation.h"

namespace qolva {

void stampImage(QImage& image, const ExportStamp& stamp) {
  for (const auto& [key, value] : stampFields(stamp))
    image.setText(QString::fromStdString(key), QString::fromStdString(value));
}

std::string countsAndHistogramCsv(const Simulation& simulation) {
  return countsAndHistogramCsv(simulation.counters, simulation.energyHistogram);
}

}  // namespace qolva
