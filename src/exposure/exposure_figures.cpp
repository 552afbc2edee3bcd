#include "exposure/exposure_figures.h"

#include <cmath>

namespace qolva {

double perExposureMGy(double gyPerPhoton, const BeamExposure& beam) {
  return gyPerPhoton * beam.photonsInExposure * kMilliGrayPerGray;
}

ExposureFigures exposureFigures(const BeamExposure& beam, const BackscatterTally& backscatter,
                                const DoseSummary* dose) {
  ExposureFigures f;
  f.beam = beam;
  const BackscatterFactor bsf = qolva::backscatterFactor(backscatter);
  f.backscatterFactor = bsf.value;
  f.backscatterFactorSigma = bsf.sigma;
  // Ki is set, not sampled: the ESAK's spread is the BSF's alone.
  f.esakUGy = beam.incidentAirKermaUGy * bsf.value;
  f.esakUGyUncertainty = beam.incidentAirKermaUGy * bsf.sigma;
  const double none = std::nan("");
  f.meanDoseMGy = f.meanDoseMGyUncertainty = f.boneDoseMGy = f.boneDoseMGyUncertainty = none;
  f.lungDoseMGy = f.lungDoseMGyUncertainty = f.entranceDoseMGy = f.entranceDoseMGyUncertainty =
      none;
  if (dose != nullptr) {
    f.hasDose = true;
    auto scaled = [&](double gy) { return perExposureMGy(gy, beam); };
    f.meanDoseMGy = scaled(dose->meanGyPerPhoton);
    f.meanDoseMGyUncertainty = scaled(dose->meanGyPerPhotonUncertainty);
    f.boneDoseMGy = scaled(dose->boneGyPerPhoton);
    f.boneDoseMGyUncertainty = scaled(dose->boneGyPerPhotonUncertainty);
    f.lungDoseMGy = scaled(dose->lungGyPerPhoton);
    f.lungDoseMGyUncertainty = scaled(dose->lungGyPerPhotonUncertainty);
    if (!dose->axisGyPerPhoton.empty()) {
      f.entranceDoseMGy = scaled(dose->axisGyPerPhoton.front());
      f.entranceDoseMGyUncertainty = scaled(dose->axisGyPerPhotonUncertainty.front());
    }
  }
  return f;
}

}  // namespace qolva
