#pragma once

#include <string>
#include <string_view>

#include "quality/beam_quality.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

// A beam's figures and its spectrum as CSV: `settingsText` (UTF-8, any line breaks kept) says
// which settings made it, quoted; then the mean and effective energy, the half-value layers and
// homogeneity in aluminium and copper, and the spectrum's relative photons per 0.5 keV bin.
std::string beamQualityCsv(const BeamQuality& quality, const TubeSpectrum& spectrum,
                           std::string_view settingsText);

}  // namespace qolva
