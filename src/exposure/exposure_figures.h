#pragma once

#include <cstdint>

#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "exposure/exposure_settings.h"
#include "exposure/tube_output.h"

namespace qolva {

// The figures of one exposure of `settings.mAs`: the beam, the entrance surface air kerma with its
// backscatter, and the doses per exposure. Each tallied figure per simulated photon becomes one
// per exposure by the photons of the exposure, N. A figure without its tally is NaN.
struct ExposureFigures {
  BeamExposure beam;
  double backscatterFactor = 0.0;
  double backscatterFactorSigma = 0.0;
  double esakUGy = 0.0;  // Ki · BSF
  double esakUGyUncertainty = 0.0;
  // The doses of the dose tally per exposure, mGy, each with its standard uncertainty.
  bool hasDose = false;
  double meanDoseMGy = 0.0, meanDoseMGyUncertainty = 0.0;
  double boneDoseMGy = 0.0, boneDoseMGyUncertainty = 0.0;
  double lungDoseMGy = 0.0, lungDoseMGyUncertainty = 0.0;
  double entranceDoseMGy = 0.0, entranceDoseMGyUncertainty = 0.0;  // first depth cell on the axis
};

// A dose per simulated photon (Gy) as a dose of the exposure (mGy).
double perExposureMGy(double gyPerPhoton, const BeamExposure& beam);

// `dose` may be null (no dose tallied).
ExposureFigures exposureFigures(const BeamExposure& beam, const BackscatterTally& backscatter,
                                const DoseSummary* dose);

}  // namespace qolva
