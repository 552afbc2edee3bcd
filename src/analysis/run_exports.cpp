#include "analysis/run_exports.h"

#include <QTextStream>

#include "transport/simulation.h"

namespace qolva {

QString countsAndHistogramCsv(const Simulation& simulation) {
  QString text;
  QTextStream out(&text);
  const RunCounters& c = simulation.counters;
  out << "counter,value\n"
      << "incident," << c.incident << '\n'
      << "photoelectric," << c.photoelectric << '\n'
      << "coherent," << c.coherent << '\n'
      << "incoherent," << c.incoherent << '\n'
      << "transmittedPrimary," << c.transmittedPrimary << '\n'
      << "\nenergyKeV,photons\n";
  for (int k = 1; k <= kEnergyBins; ++k)
    out << QString::number(kBinWidthKeV * k, 'f', 1) << ',' << simulation.energyHistogram[k]
        << '\n';
  return text;
}

}  // namespace qolva
