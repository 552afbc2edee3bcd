#include "quality/beam_quality_csv.h"

#include "common/csv_number.h"
#include "common/csv_table.h"
#include "physics/constants.h"

namespace qolva {

std::string beamQualityCsv(const BeamQuality& q, const TubeSpectrum& spectrum,
                           std::string_view settingsText) {
  // The settings as the pane words them, before the table: the export stamp holds their numbers.
  std::string out = csvNote("settings", settingsText);
  CsvTable table(figureColumnsAnd({"energyKeV", "relativePhotons"}));
  // Computed from the spectrum, not sampled: no uncertainty.
  auto row = [&table](const char* name, double value, const char* unit) {
    table.add(
        {{"kind", "figure"}, {"quantity", name}, {"value", csvNumber(value)}, {"unit", unit}});
  };
  row("meanEnergy", q.meanEnergyKeV, "keV");
  row("effectiveEnergy", q.effectiveEnergyKeV, "keV");
  row("hvl1Al", q.aluminium.firstMm, "mm Al");
  row("hvl2Al", q.aluminium.secondMm, "mm Al");
  row("homogeneityAl", q.aluminium.homogeneity, "");
  row("hvl1Cu", q.copper.firstMm, "mm Cu");
  row("hvl2Cu", q.copper.secondMm, "mm Cu");
  row("homogeneityCu", q.copper.homogeneity, "");
  for (int i = 2; i <= spectrum.lastBin; ++i) {
    table.add({{"kind", "spectrum"},
               {"energyKeV", csvFixed(kBinWidthKeV * i, 1)},
               {"relativePhotons", csvNumber(spectrum.table[i])}});
  }
  return out + table.text();
}

}  // namespace qolva
