/*
 * Builds the CSV in memory as two tables parted by a blank line: named figures with units, then
 * the spectrum bin by bin.
 */
#include "quality/beam_quality_csv.h"

#include "common/csv_number.h"
#include "physics/constants.h"

namespace qolva {

std::string beamQualityCsv(const BeamQuality& q, const TubeSpectrum& spectrum,
                           std::string_view settingsText) {
  // A quote inside a quoted CSV field is written twice.
  std::string quoted;
  for (char c : settingsText) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  std::string out = "quantity,value,unit\n";
  // The comma after the closing quote leaves an empty unit, so this row keeps three columns.
  out += "settings,\"" + quoted + "\",\n";
  auto row = [&out](const char* name, double value, const char* unit) {
    out += name;
    out += ',' + csvNumber(value) + ',' + unit + '\n';
  };
  row("meanEnergy", q.meanEnergyKeV, "keV");
  row("effectiveEnergy", q.effectiveEnergyKeV, "keV");
  row("hvl1Al", q.aluminium.firstMm, "mm Al");
  row("hvl2Al", q.aluminium.secondMm, "mm Al");
  row("homogeneityAl", q.aluminium.homogeneity, "");
  row("hvl1Cu", q.copper.firstMm, "mm Cu");
  row("hvl2Cu", q.copper.secondMm, "mm Cu");
  row("homogeneityCu", q.copper.homogeneity, "");
  out += "\nenergyKeV,relativePhotons\n";
  // Starts at bin 2, 1 keV with 0.5 keV bins, as the kerma sums do; a lastBin below 2 leaves the
  // header alone.
  for (int i = 2; i <= spectrum.lastBin; ++i)
    out += csvFixed(kBinWidthKeV * i, 1) + ',' + csvNumber(spectrum.table[i]) + '\n';
  return out;
}

}  // namespace qolva
