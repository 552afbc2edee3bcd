#include "quality/beam_quality_csv.h"

#include "common/csv_number.h"
#include "common/csv_table.h"
#include "physics/constants.h"

namespace qolva {

std::string beamQualityCsv(const std::vector<CsvFigure>& figures, const TubeSpectrum& spectrum,
                           std::string_view settingsText) {
  // The settings as the pane words them, before the table: the export stamp holds their numbers.
  std::string out = csvNote("settings", settingsText);
  CsvTable table(figureColumnsAnd({"energyKeV", "relativePhotons"}));
  addFigureRows(table, figures);
  for (int i = 2; i <= spectrum.lastBin; ++i) {
    table.add({{"kind", "spectrum"},
               {"energyKeV", csvFixed(kBinWidthKeV * i, 1)},
               {"relativePhotons", csvNumber(spectrum.table[i])}});
  }
  return out + table.text();
}

}  // namespace qolva
