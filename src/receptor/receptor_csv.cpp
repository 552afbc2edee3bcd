#include "receptor/receptor_csv.h"

#include <vector>

#include "common/csv_number.h"
#include "common/csv_table.h"
#include "receptor/grid_figures.h"
#include "receptor/receptor_profile.h"

namespace qolva {

std::vector<std::pair<std::string, std::string>> gridDesignFields(const GridDesign& d) {
  return {
      {"gridRatio", csvNumber(d.ratio)},
      {"gridLinesPerCm", csvNumber(d.linesPerCm)},
      {"gridStripUm", csvNumber(d.stripUm)},
      {"gridInterspace", d.interspace == GridInterspace::Fibre ? "fibre" : "aluminium"},
      {"gridFocusCm", d.parallel ? std::string("parallel") : csvNumber(d.focusCm)},
      {"gridDecentreCm", csvNumber(d.decentreCm)},
      {"gridUpsideDown", d.upsideDown ? "1" : "0"},
      {"gridCover", gridCoverName(d.cover)},
      {"gridCoverMm", csvNumber(d.coverMm)},
  };
}

std::string receptorCsv(const ImageReceptor& receptor, const std::vector<CsvFigure>& figures,
                        std::optional<std::uint64_t> incidentPhotons) {
  const std::optional<GridDesign>& grid = receptor.grid();
  // The grid's design is of the settings, as the stamp is, and partly words ("fibre",
  // "parallel"): before the table, which holds numbers only.
  std::string out;
  if (grid) {
    for (const auto& [key, value] : gridDesignFields(*grid))
      out += csvNote(key, value);
  }
  std::vector<std::string> columns = figureColumnsAnd(
      {"xCm", "yCm", "primaryEnergyKeV", "scatterEnergyKeV", "primaryCount", "scatterCount"});
  if (grid) columns.insert(columns.end(), {"primaryEnergyGridKeV", "scatterEnergyGridKeV"});
  columns.insert(columns.end(), {"primaryKeV", "totalKeV"});
  if (grid) columns.insert(columns.end(), {"primaryGridKeV", "totalGridKeV"});
  CsvTable table(std::move(columns));

  table.add({{"kind", "figure"},
             {"quantity", "gapCm"},
             {"value", csvNumber(receptor.gapCm())},
             {"unit", "cm"}});
  if (incidentPhotons) {
    table.add({{"kind", "figure"},
               {"quantity", "incidentPhotons"},
               {"value", std::to_string(*incidentPhotons)},
               {"unit", "photons"}});
  }
  addFigureRows(table, figures);

  // The images in long form, a row per pixel at its centre, y outermost as the pane draws them.
  const auto number = [](auto value) { return csvNumber(static_cast<double>(value)); };
  for (int r = 0; r < ImageReceptor::kRows; ++r) {
    for (int c = 0; c < ImageReceptor::kColumns; ++c) {
      const int i = ImageReceptor::index(c, r);
      table.add({{"kind", "image"},
                 {"xCm", csvNumber((c + 0.5) * ImageReceptor::kPixelCm)},
                 {"yCm", csvNumber((r + 0.5) * ImageReceptor::kPixelCm)},
                 {"primaryEnergyKeV", number(receptor.primaryEnergyKeV[i])},
                 {"scatterEnergyKeV", number(receptor.scatterEnergyKeV[i])},
                 {"primaryCount", number(receptor.primaryCount[i])},
                 {"scatterCount", number(receptor.scatterCount[i])}});
      if (grid) {
        table.put("primaryEnergyGridKeV", number(receptor.primaryEnergyGridKeV[i]));
        table.put("scatterEnergyGridKeV", number(receptor.scatterEnergyGridKeV[i]));
      }
    }
  }

  // The profile across the centre, each column averaged over y 19 to 21 cm.
  const std::vector<double> primary = centralProfile(receptor.primaryEnergyKeV);
  const std::vector<double> total = centralProfile(receptor.totalEnergyKeV());
  std::vector<double> primaryGrid, totalGrid;
  if (grid) {
    primaryGrid = centralProfile(receptor.primaryEnergyGridKeV);
    totalGrid = centralProfile(receptor.totalEnergyGridKeV());
  }
  const std::vector<double> x = profileColumnsCm();
  for (int c = 0; c < ImageReceptor::kColumns; ++c) {
    table.add({{"kind", "profile"},
               {"xCm", csvNumber(x[c])},
               {"primaryKeV", csvNumber(primary[c])},
               {"totalKeV", csvNumber(total[c])}});
    if (grid) {
      table.put("primaryGridKeV", csvNumber(primaryGrid[c]));
      table.put("totalGridKeV", csvNumber(totalGrid[c]));
    }
  }
  return out + table.text();
}

}  // namespace qolva
