#include "dose/dose_csv.h"

#include <cmath>
#include <vector>

#include "common/csv_number.h"
#include "common/csv_table.h"

namespace qolva {

std::string doseCsv(const DoseTally& dose, const PhysicsTables& t, std::uint64_t photons,
                    const std::vector<CsvFigure>& figures, bool centralSlice) {
  const DoseSummary s = summariseDose(dose, t, photons);
  std::string out = csvNote("doseMap", centralSlice ? "central slice" : "mean over y");
  CsvTable table(figureColumnsAnd({"xFromCm", "xToCm", "zFromCm", "zToCm", "depthCm",
                                   "doseGyPerPhoton", "doseGyPerPhotonUncertainty"}));
  auto figure = [&table](const char* name, const std::string& value, const char* unit,
                         double uncertainty) {
    table.add({{"kind", "figure"},
               {"quantity", name},
               {"value", value},
               {"unit", unit},
               {"uncertainty", csvNumber(uncertainty)}});
  };
  const double none = std::nan("");
  figure("incidentPhotons", std::to_string(photons), "photons", none);
  // The energy balance is exact: each photon's energy is counted once, where it ended.
  figure("incident", csvNumber(dose.incidentKeV), "keV", none);
  figure("deposited", csvNumber(dose.depositedKeV), "keV", none);
  figure("escaped", csvNumber(dose.escapedKeV), "keV", none);
  figure("unfollowed", csvNumber(dose.unfollowedKeV), "keV", none);
  addFigureRows(table, figures);
  // The x-z map, a row per cell, depth outermost; its cells' uncertainties are not tallied.
  const std::vector<double> map = doseMapXZ(dose, t, photons, centralSlice);
  for (int k = 1; k <= dose.cellsZ; ++k) {
    for (int i = 1; i <= dose.cellsX; ++i) {
      table.add({{"kind", "map"},
                 {"xFromCm", csvNumber(t.grid.x.walls[i - 1])},
                 {"xToCm", csvNumber(t.grid.x.walls[i])},
                 {"zFromCm", csvNumber(t.grid.z.walls[k - 1])},
                 {"zToCm", csvNumber(t.grid.z.walls[k])},
                 {"doseGyPerPhoton", csvNumber(map[(k - 1) * dose.cellsX + (i - 1)])}});
    }
  }
  for (std::size_t k = 0; k < s.axisDepthCm.size(); ++k) {
    table.add({{"kind", "centralAxis"},
               {"depthCm", csvNumber(s.axisDepthCm[k])},
               {"doseGyPerPhoton", csvNumber(s.axisGyPerPhoton[k])},
               {"doseGyPerPhotonUncertainty", csvNumber(s.axisGyPerPhotonUncertainty[k])}});
  }
  return out + table.text();
}

std::string depthDoseCsv(const DoseSummary& s) {
  CsvTable table({"depthCm", "doseGyPerPhoton", "doseGyPerPhotonUncertainty"});
  for (std::size_t k = 0; k < s.axisDepthCm.size(); ++k) {
    table.add({{"depthCm", csvNumber(s.axisDepthCm[k])},
               {"doseGyPerPhoton", csvNumber(s.axisGyPerPhoton[k])},
               {"doseGyPerPhotonUncertainty", csvNumber(s.axisGyPerPhotonUncertainty[k])}});
  }
  return table.text();
}

}  // namespace qolva
