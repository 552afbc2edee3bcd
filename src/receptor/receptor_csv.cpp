#include "receptor/receptor_csv.h"

#include <vector>

#include "common/csv_number.h"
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

std::string receptorCsv(const ImageReceptor& receptor,
                        std::optional<std::uint64_t> incidentPhotons) {
  const ReceptorSummary s = summarise(receptor);
  // Each figure's standard uncertainty, from the spread of the histories, in the last column.
  std::string out = "quantity,value,uncertainty\n";
  out += "gapCm," + csvNumber(receptor.gapCm()) + ",\n";
  if (incidentPhotons) out += "incidentPhotons," + std::to_string(*incidentPhotons) + ",\n";
  const std::optional<GridDesign>& grid = receptor.grid();
  if (grid) {
    for (const auto& [key, value] : gridDesignFields(*grid))
      out += key + ',' + value + ",\n";
  }
  auto row = [&out](const char* name, double value, double uncertainty) {
    out += name;
    out += ',' + csvNumber(value) + ',' + csvNumber(uncertainty) + '\n';
  };
  row("scatterToPrimaryCentre", s.scatterToPrimaryCentre, s.scatterToPrimaryCentreUncertainty);
  row("boneContrastPrimary", s.boneContrastPrimary, s.boneContrastPrimaryUncertainty);
  row("boneContrastTotal", s.boneContrastTotal, s.boneContrastTotalUncertainty);
  row("lungContrastPrimary", s.lungContrastPrimary, s.lungContrastPrimaryUncertainty);
  row("lungContrastTotal", s.lungContrastTotal, s.lungContrastTotalUncertainty);
  if (grid) {
    const GridFigures figures = gridFigures(receptor);
    for (const GridFigureField& field : kGridFigureFields)
      row(field.key, (figures.*field.member).value, (figures.*field.member).sigma);
  }
  auto image = [&out](const char* name, const auto& values) {
    out += "\nimage,";
    out += name;
    out += ",80 rows of 80 pixels; row j covers y 0.5j to 0.5(j+1) cm\n";
    for (int row = 0; row < ImageReceptor::kRows; ++row) {
      for (int column = 0; column < ImageReceptor::kColumns; ++column) {
        if (column > 0) out += ',';
        out += csvNumber(static_cast<double>(values[ImageReceptor::index(column, row)]));
      }
      out += '\n';
    }
  };
  image("primaryEnergyKeV", receptor.primaryEnergyKeV);
  image("scatterEnergyKeV", receptor.scatterEnergyKeV);
  image("primaryCount", receptor.primaryCount);
  image("scatterCount", receptor.scatterCount);
  if (grid) {
    image("primaryEnergyGridKeV", receptor.primaryEnergyGridKeV);
    image("scatterEnergyGridKeV", receptor.scatterEnergyGridKeV);
  }
  out += "\nprofile,y 19 to 21 cm\nxCm,primaryKeV,totalKeV";
  out += grid ? ",primaryGridKeV,totalGridKeV\n" : "\n";
  const std::vector<double> primary = centralProfile(receptor.primaryEnergyKeV);
  const std::vector<double> total = centralProfile(receptor.totalEnergyKeV());
  std::vector<double> primaryGrid, totalGrid;
  if (grid) {
    primaryGrid = centralProfile(receptor.primaryEnergyGridKeV);
    totalGrid = centralProfile(receptor.totalEnergyGridKeV());
  }
  const std::vector<double> x = profileColumnsCm();
  for (int column = 0; column < ImageReceptor::kColumns; ++column) {
    out += csvNumber(x[column]) + ',' + csvNumber(primary[column]) + ',' + csvNumber(total[column]);
    if (grid) out += ',' + csvNumber(primaryGrid[column]) + ',' + csvNumber(totalGrid[column]);
    out += '\n';
  }
  return out;
}

}  // namespace qolva
