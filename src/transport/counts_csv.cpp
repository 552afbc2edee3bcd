#include "transport/counts_csv.h"

#include "common/csv_number.h"

namespace qolva {

std::string countsAndHistogramCsv(const RunCounters& c,
                                  const std::array<std::uint64_t, kEnergyBins + 1>& histogram) {
  std::string out = "counter,value\n";
  for (const CounterField& field : kCounterFields)
    out += std::string(field.key) + ',' + std::to_string(c.*field.member) + '\n';
  out += "\nenergyKeV,photons\n";
  for (int k = 1; k <= kEnergyBins; ++k)
    out += csvFixed(kBinWidthKeV * k, 1) + ',' + std::to_string(histogram[k]) + '\n';
  return out;
}

}  // namespace qolva
