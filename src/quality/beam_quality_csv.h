#pragma once

#include <string>
#include <string_view>

#include <vector>

#include "common/csv_table.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

// A beam's figures and its spectrum as CSV: first a line "# settings,TEXT", `settingsText` (UTF-8)
// saying which settings made it, its line breaks written " / "; then one table
// `kind,quantity,value,unit,uncertainty,energyKeV,relativePhotons`: a row of kind `figure` per
// figure of the beam's quality as the figure table gives them (the mean and effective energy, the
// half-value layers and homogeneity in aluminium and copper), and one of kind `spectrum` per
// 0.5 keV bin from 1 keV to the voltage (energyKeV, relativePhotons).
std::string beamQualityCsv(const std::vector<CsvFigure>& figures, const TubeSpectrum& spectrum,
                           std::string_view settingsText);

}  // namespace qolva
