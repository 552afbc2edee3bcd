/*
 * Writes a dose tally as one CSV text in three blocks parted by blank lines: the figures, the x-z
 * dose map and the depth dose on the central axis. The energies come straight from the tally, the
 * other figures and the axis from summariseDose, and the map from doseMapXZ. Both functions get
 * the same photon count, so all doses share one normalisation.
 */
#include "dose/dose_csv.h"

#include <vector>

#include "common/csv_number.h"
#include "dose/image_per_dose.h"

namespace qolva {

std::string doseCsv(const DoseTally& dose, const PhysicsTables& t, std::uint64_t photons,
                    const ImageReceptor* receptor, bool centralSlice) {
  const DoseSummary s = summariseDose(dose, t, photons);
  std::string out = "quantity,value,unit,uncertainty\n";
  out += "incidentPhotons," + std::to_string(photons) + ",,\n";
  // These rows end in a comma, leaving the uncertainty empty but keeping the four columns of the
  // header.
  auto energy = [&out](const char* name, double keV) {
    out += name;
    out += ',' + csvNumber(keV) + ",keV,\n";
  };
  energy("incident", dose.incidentKeV);
  energy("deposited", dose.depositedKeV);
  energy("escaped", dose.escapedKeV);
  energy("unfollowed", dose.unfollowedKeV);
  auto figure = [&out](const char* name, double value, const char* unit, double uncertainty) {
    out += name;
    out += ',' + csvNumber(value) + ',' + unit + ',' + csvNumber(uncertainty) + '\n';
  };
  figure("meanDose", s.meanGyPerPhoton, "Gy per photon", s.meanGyPerPhotonUncertainty);
  figure("boneDose", s.boneGyPerPhoton, "Gy per photon", s.boneGyPerPhotonUncertainty);
  figure("lungDose", s.lungGyPerPhoton, "Gy per photon", s.lungGyPerPhotonUncertainty);
  figure("entranceToExit", s.entranceToExit, "", s.entranceToExitUncertainty);
  if (receptor != nullptr) {
    // The figures the pane shows beside the dose, over the photons the receptor's images were made
    // of: the bone shadow's CNR and the image per dose.
    const ImagePerDose merit = imagePerDose(*receptor, s, receptor->histories);
    figure("boneCnr", merit.boneCnr, "", merit.boneCnrUncertainty);
    figure("figureOfMeritPerGy", merit.figureOfMeritPerGy, "CNR^2 per Gy",
           merit.figureOfMeritPerGyUncertainty);
  }
  out += "\nmap,";
  out += centralSlice ? "central slice" : "mean over y";
  out += ",Gy per photon; one row per depth cell, one column per x cell\n";
  out += "zFromCm,zToCm";
  // Cell i lies between walls i - 1 and i, so each column is headed by its two walls.
  for (int i = 1; i <= dose.cellsX; ++i)
    out += ",x" + csvNumber(t.grid.x.walls[i - 1]) + '-' + csvNumber(t.grid.x.walls[i]);
  out += '\n';
  const std::vector<double> map = doseMapXZ(dose, t, photons, centralSlice);
  // Cells count from 1 but the map from 0: the first x cell of the second depth row is
  // map[cellsX].
  for (int k = 1; k <= dose.cellsZ; ++k) {
    out += csvNumber(t.grid.z.walls[k - 1]) + ',' + csvNumber(t.grid.z.walls[k]);
    for (int i = 1; i <= dose.cellsX; ++i)
      out += ',' + csvNumber(map[(k - 1) * dose.cellsX + (i - 1)]);
    out += '\n';
  }
  out += "\ncentral axis\ndepthCm,doseGyPerPhoton\n";
  // summariseDose appends to both vectors once per depth cell, so one index serves them both.
  for (std::size_t k = 0; k < s.axisDepthCm.size(); ++k)
    out += csvNumber(s.axisDepthCm[k]) + ',' + csvNumber(s.axisGyPerPhoton[k]) + '\n';
  return out;
}

}  // namespace qolva
