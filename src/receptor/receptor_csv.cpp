#include "receptor/receptor_csv.h"

#include <vector>

#include "common/csv_number.h"
#include "receptor/receptor_profile.h"

namespace qolva {

std::string receptorCsv(const ImageReceptor& receptor,
                        std::optional<std::uint64_t> incidentPhotons) {
  const ReceptorSummary s = summarise(receptor);
  std::string out = "quantity,value\n";
  out += "gapCm," + csvNumber(receptor.gapCm()) + '\n';
  if (incidentPhotons) out += "incidentPhotons," + std::to_string(*incidentPhotons) + '\n';
  auto row = [&out](const char* name, double value) {
    out += name;
    out += ',' + csvNumber(value) + '\n';
  };
  row("scatterToPrimaryCentre", s.scatterToPrimaryCentre);
  row("boneContrastPrimary", s.boneContrastPrimary);
  row("boneContrastTotal", s.boneContrastTotal);
  row("lungContrastPrimary", s.lungContrastPrimary);
  row("lungContrastTotal", s.lungContrastTotal);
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
  out += "\nprofile,y 19 to 21 cm\nxCm,primaryKeV,totalKeV\n";
  const std::vector<double> primary = centralProfile(receptor.primaryEnergyKeV);
  const std::vector<double> total = centralProfile(receptor.totalEnergyKeV());
  const std::vector<double> x = profileColumnsCm();
  for (int column = 0; column < ImageReceptor::kColumns; ++column) {
    out += csvNumber(x[column]) + ',' + csvNumber(primary[column]) + ',' +
           csvNumber(total[column]) + '\n';
  }
  return out;
}

}  // namespace qolva
