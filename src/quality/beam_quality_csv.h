#pragma once

#include <string>
#include <string_view>

#include "quality/beam_quality.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

// A beam's figures and its spectrum as CSV: first a line "# settings,TEXT", `settingsText` (UTF-8)
// saying which settings made it, its line breaks written " / "; then one table
// `kind,quantity,value,unit,uncertainty,energyKeV,relativePhotons`: eight rows of kind `figure`
// (the mean and effective energy, the half-value layers and homogeneity in aluminium and copper)
// and one of kind `spectrum` per 0.5 keV bin from 1 keV to the voltage (energyKeV,
// relativePhotons).
std::string beamQualityCsv(const BeamQuality& quality, const TubeSpectrum& spectrum,
                           std::string_view settingsText);

}  // namespace qolva
