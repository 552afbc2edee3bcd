#include "transport/counts_csv.h"

#include "common/csv_number.h"
#include "common/csv_table.h"

namespace qolva {

std::string countsAndHistogramCsv(const RunCounters& c,
                                  const std::array<std::uint64_t, kEnergyBins + 1>& histogram) {
  CsvTable table(figureColumnsAnd({"energyKeV", "photons"}));
  // A counter is exact, so without an uncertainty; it counts photons or their interactions.
  for (const CounterField& field : kCounterFields) {
    const bool photons =
        field.counter == Counter::Incident || field.counter == Counter::TransmittedPrimary;
    table.add({{"kind", "counter"},
               {"quantity", field.key},
               {"value", std::to_string(c.*field.member)},
               {"unit", photons ? "photons" : "interactions"}});
  }
  // Bin k holds the photons drawn at 0.5 k keV.
  for (int k = 1; k <= kEnergyBins; ++k) {
    table.add({{"kind", "histogram"},
               {"energyKeV", csvFixed(kBinWidthKeV * k, 1)},
               {"photons", std::to_string(histogram[k])}});
  }
  return table.text();
}

}  // namespace qolva
