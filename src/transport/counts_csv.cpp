#include "transport/counts_csv.h"

#include "common/csv_number.h"

namespace qolva {

std::string countsAndHistogramCsv(const RunCounters& c,
                                  const std::array<std::uint64_t, kEnergyBins + 1>& histogram) {
  std::string out = "counter,value\n";
  out += "incident," + std::to_string(c.incident) + '\n';
  out += "photoelectric," + std::to_string(c.photoelectric) + '\n';
  out += "coherent," + std::to_string(c.coherent) + '\n';
  out += "incoherent," + std::to_string(c.incoherent) + '\n';
  out += "transmittedPrimary," + std::to_string(c.transmittedPrimary) + '\n';
  out += "\nenergyKeV,photons\n";
  for (int k = 1; k <= kEnergyBins; ++k)
    out += csvFixed(kBinWidthKeV * k, 1) + ',' + std::to_string(histogram[k]) + '\n';
  return out;
}

}  // namespace qolva
