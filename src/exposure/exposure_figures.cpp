#include "exposure/exposure_figures.h"

#include <cmath>

namespace qolva {

double perExposureMGy(double gyPerPhoton, const BeamExposure& beam) {
  return gyPerPhoton * beam.photonsInExposure * kMilliGrayPerGray;
}

double detectorAirKermaUGy(const std::vector<double>& airKermaSum, const PixelRegion& region,
                           std::uint64_t histories, const BeamExposure& beam) {
  const double areaCm2 = region.pixelCount() * (ImageReceptor::kPixelCm * ImageReceptor::kPixelCm);
  // keV·cm²/g per simulated photon over cm²: keV/g per simulated photon.
  const double sum = meanOver(airKermaSum, region) * region.pixelCount();
  const double perPhotonKeVPerG = sum / areaCm2;
  const double photonsPerHistory = beam.photonsInExposure / static_cast<double>(histories);
  return perPhotonKeVPerG * photonsPerHistory * kGrayPerKeVPerGram * kMicroGrayPerGray;
}

namespace {

// The detector's figures at the exposure, from the receptor's tallies.
void addDetector(const ExposureSettings& s, const ImageReceptor& receptor, ExposureFigures& f) {
  const ReceptorSummary summary = summarise(receptor);
  f.hasDetector = true;
  f.detectorAirKermaUGy =
      detectorAirKermaUGy(receptor.airKermaSum, summary.centre, receptor.histories, f.beam);
  f.exposureIndex = 100.0 * f.detectorAirKermaUGy;
  f.deviationIndex = 10.0 * std::log10(f.exposureIndex / s.eiTarget);
  // The detector's kerma, the entrance's and every dose grow as the mAs.
  const double targetKermaUGy = s.eiTarget / 100.0;
  const double aecScale = targetKermaUGy / f.detectorAirKermaUGy;
  f.aecMAs = s.mAs * aecScale;
  f.esakAtAecUGy = f.esakUGy * aecScale;
  f.meanDoseAtAecMGy = f.meanDoseMGy * aecScale;

  // Photons counted per pixel in the water beside the bone shadow (the mean of the regions on
  // the plane), per cm², in one element, for the exposure.
  std::vector<double> counts(ImageReceptor::kPixels);
  for (int i = 0; i < ImageReceptor::kPixels; ++i)
    counts[i] = static_cast<double>(receptor.primaryCount[i] + receptor.scatterCount[i]);
  double perPixel = 0.0;
  int regions = 0;
  for (const PixelRegion& r : {summary.boneWaterLeft, summary.boneWaterRight}) {
    if (r.pixelCount() == 0) continue;
    perPixel += meanOver(counts, r);
    ++regions;
  }
  perPixel = regions > 0 ? perPixel / regions : std::nan("");
  const double pitchCm = s.detectorPitchMm * kCmPerMm;
  const double perCm2 = perPixel / (ImageReceptor::kPixelCm * ImageReceptor::kPixelCm);
  f.photonsPerDetectorElement = perCm2 * (pitchCm * pitchCm) * f.beam.photonsInExposure /
                                static_cast<double>(receptor.histories);
  f.snrPerDetectorElement = std::sqrt(f.photonsPerDetectorElement);
  f.cnrAtExposure = summary.boneContrastTotal * f.snrPerDetectorElement;
  // CNR grows as √mAs.
  const double cnrScale = s.cnrTarget / f.cnrAtExposure;
  f.mAsForCnrTarget = s.mAs * (cnrScale * cnrScale);
}

}  // namespace

ExposureFigures exposureFigures(const ExposureSettings& settings, const BeamExposure& beam,
                                const BackscatterTally& backscatter, const DoseSummary* dose,
                                const ImageReceptor* receptor) {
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
    for (const double gy : dose->axisGyPerPhoton)
      f.centralAxisDoseMGy.push_back(scaled(gy));
    if (!dose->axisGyPerPhoton.empty()) {
      f.entranceDoseMGy = scaled(dose->axisGyPerPhoton.front());
      f.entranceDoseMGyUncertainty = scaled(dose->axisGyPerPhotonUncertainty.front());
    }
  }
  if (receptor != nullptr) addDetector(settings, *receptor, f);
  return f;
}

}  // namespace qolva
