#include "exposure/exposure_figures.h"

#include <algorithm>
#include <cmath>

#include "receptor/grid_figures.h"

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

double detectorAirKermaUGyUncertainty(const std::vector<double>& airKermaSum,
                                      const std::vector<double>& airKermaSquares,
                                      const PixelRegion& region, std::uint64_t histories,
                                      const BeamExposure& beam) {
  if (histories < 2) return std::nan("");
  const double n = static_cast<double>(histories);
  const double sum = meanOver(airKermaSum, region) * region.pixelCount();
  const double squares = meanOver(airKermaSquares, region) * region.pixelCount();
  const double variance = std::max(0.0, (squares - sum * sum / n) * (n / (n - 1.0)));
  // The spread of the sum, in the sum's units, converted as the sum is.
  const double perSum = detectorAirKermaUGy(airKermaSum, region, histories, beam) / sum;
  return std::sqrt(variance) * perSum;
}

namespace {

// The sum of an image over a region, and the covariance over the histories of two such sums
// from the per-pixel sums of the histories' products.
double sumOver(const std::vector<double>& image, const PixelRegion& region) {
  return meanOver(image, region) * region.pixelCount();
}
double covarianceOver(double a, double b, double products, std::uint64_t histories) {
  if (histories < 2) return std::nan("");
  const double n = static_cast<double>(histories);
  return (products - a * b / n) * (n / (n - 1.0));
}

// The air kerma in RQA5 that gives the detector the signal it has over the centre: the
// detector's reading in µGy, which its EI is 100 times; with its standard uncertainty.
struct DetectorReading {
  double uGy = 0.0, uncertainty = 0.0;
};
DetectorReading detectorReading(const std::vector<double>& signal,
                                const std::vector<double>& squares, const PixelRegion& centre,
                                const ImageReceptor& receptor, const BeamExposure& beam,
                                const DetectorCalibration& calibration) {
  return {
      detectorAirKermaUGy(signal, centre, receptor.histories, beam) / calibration.signalPerKerma,
      detectorAirKermaUGyUncertainty(signal, squares, centre, receptor.histories, beam) /
          calibration.signalPerKerma};
}

// The detector's figures at the exposure, from the receptor's tallies.
void addDetector(const ExposureSettings& s, const ImageReceptor& receptor,
                 const DetectorCalibration* calibration, ExposureFigures& f) {
  const ReceptorSummary summary = summarise(receptor);
  f.hasDetector = true;
  f.detectorAirKermaUGy =
      detectorAirKermaUGy(receptor.airKermaSum, summary.centre, receptor.histories, f.beam);
  f.detectorAirKermaUGyUncertainty = detectorAirKermaUGyUncertainty(
      receptor.airKermaSum, receptor.airKermaSquares, summary.centre, receptor.histories, f.beam);
  f.exposureIndexAirKerma = 100.0 * f.detectorAirKermaUGy;
  f.exposureIndexAirKermaUncertainty = 100.0 * f.detectorAirKermaUGyUncertainty;
  // What the console reads: the air kerma itself for the air-kerma detector, else the RQA5 air
  // kerma that gives the detector's signal.
  DetectorReading reading{f.detectorAirKermaUGy, f.detectorAirKermaUGyUncertainty};
  f.hasDetectorSignal = calibration != nullptr && receptor.keepsDetectorImages();
  if (f.hasDetectorSignal) {
    f.calibration = *calibration;
    reading = detectorReading(receptor.detectorSignalKeV, receptor.detectorSignalSquaresKeV2,
                              summary.centre, receptor, f.beam, *calibration);
  } else if (calibration != nullptr) {
    f.calibration = *calibration;
  }
  f.exposureIndex = 100.0 * reading.uGy;
  f.deviationIndex = 10.0 * std::log10(f.exposureIndex / s.eiTarget);
  f.exposureIndexUncertainty = 100.0 * reading.uncertainty;
  // The detector's signal, the entrance's kerma and every dose grow as the mAs.
  const double targetKermaUGy = s.eiTarget / 100.0;
  const double aecScale = targetKermaUGy / reading.uGy;
  f.aecMAs = s.mAs * aecScale;
  f.aecMAsUncertainty = f.aecMAs * reading.uncertainty / reading.uGy;
  f.esakAtAecUGy = f.esakUGy * aecScale;
  f.meanDoseAtAecMGy = f.meanDoseMGy * aecScale;

  // Photons counted per pixel in the water beside the bone shadow (the mean of the regions on
  // the plane), per cm², in one element, for the exposure.
  auto perElement = [&](const std::vector<double>& counts) {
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
    return perCm2 * (pitchCm * pitchCm) * f.beam.photonsInExposure /
           static_cast<double>(receptor.histories);
  };
  std::vector<double> counts(ImageReceptor::kPixels);
  for (int i = 0; i < ImageReceptor::kPixels; ++i)
    counts[i] = static_cast<double>(receptor.primaryCount[i] + receptor.scatterCount[i]);
  f.photonsPerDetectorElement = perElement(counts);
  if (receptor.keepsDetectorImages())
    f.detectedQuantaPerElement = perElement(receptor.detectorQuanta);
  f.snrPerDetectorElement = std::sqrt(f.photonsPerDetectorElement);
  f.cnrAtExposure = summary.boneContrastTotal * f.snrPerDetectorElement;
  // CNR = C √n = (W − B) W⁻¹ (k N)^½: W and B the mean energies per pixel beside the shadow and
  // in it, N the photons counted beside it; a product of powers of sums over the histories.
  const RegionSum water =
      meanOfRegions({summary.boneWaterLeft, summary.boneWaterRight}, true, true, false);
  RegionSum difference = water;
  for (RegionTerm t : meanOfRegions({summary.bone}, true, true, false)) {
    t.weight = -t.weight;
    difference.push_back(t);
  }
  RegionSum waterCount = water;
  for (RegionTerm& t : waterCount)
    t.counts = true;
  // The product is the CNR up to the constant k, so its relative spread is the CNR's.
  const double product = valueOf(receptor, difference) / valueOf(receptor, water) *
                         std::sqrt(valueOf(receptor, waterCount));
  f.cnrAtExposureUncertainty =
      std::fabs(f.cnrAtExposure / product) *
      productUncertainty(receptor, {{difference, 1.0}, {water, -1.0}, {waterCount, 0.5}});
  // CNR grows as √mAs.
  const double cnrScale = s.cnrTarget / f.cnrAtExposure;
  f.mAsForCnrTarget = s.mAs * (cnrScale * cnrScale);

  if (!receptor.grid()) return;
  f.hasGrid = true;
  f.detectorAirKermaGridUGy =
      detectorAirKermaUGy(receptor.airKermaGridSum, summary.centre, receptor.histories, f.beam);
  f.exposureIndexAirKermaGrid = 100.0 * f.detectorAirKermaGridUGy;
  DetectorReading gridReading{f.detectorAirKermaGridUGy, std::nan("")};
  if (f.hasDetectorSignal) {
    gridReading =
        detectorReading(receptor.detectorSignalGridKeV, receptor.detectorSignalGridSquaresKeV2,
                        summary.centre, receptor, f.beam, *calibration);
  }
  f.exposureIndexGrid = 100.0 * gridReading.uGy;
  f.exposureIndexGridUncertainty = 100.0 * gridReading.uncertainty;
  f.deviationIndexGrid = 10.0 * std::log10(f.exposureIndexGrid / s.eiTarget);
  const double aecGridScale = targetKermaUGy / gridReading.uGy;
  f.aecMAsGrid = s.mAs * aecGridScale;
  f.aecGridFactor = f.aecMAsGrid / f.aecMAs;
  f.aecGridFactorUncertainty = std::nan("");
  if (f.hasDetectorSignal) {
    // The factor is S / S_grid over the centre: the two sums come from the same photons, a
    // history's parts ε and w·ε, whose product the receptor sums as w·ε².
    const double a = sumOver(receptor.detectorSignalKeV, summary.centre);
    const double b = sumOver(receptor.detectorSignalGridKeV, summary.centre);
    const auto n = receptor.histories;
    const double relative =
        covarianceOver(a, a, sumOver(receptor.detectorSignalSquaresKeV2, summary.centre), n) /
            (a * a) +
        covarianceOver(b, b, sumOver(receptor.detectorSignalGridSquaresKeV2, summary.centre), n) /
            (b * b) -
        2.0 * covarianceOver(a, b, sumOver(receptor.detectorSignalCrossKeV2, summary.centre), n) /
            (a * b);
    f.aecGridFactorUncertainty = f.aecGridFactor * std::sqrt(std::max(0.0, relative));
    f.detectedQuantaPerElementGrid = perElement(receptor.detectorQuantaGrid);
  }
  f.esakAtAecGridUGy = f.esakUGy * aecGridScale;
  f.meanDoseAtAecGridMGy = f.meanDoseMGy * aecGridScale;
  f.photonsPerDetectorElementGrid = perElement(receptor.countGridSum);
  f.cnrAtExposureGrid = gridFigures(receptor).boneContrastTotalGrid.value *
                        std::sqrt(f.photonsPerDetectorElementGrid);
  const double cnrGridScale = s.cnrTarget / f.cnrAtExposureGrid;
  f.mAsForCnrTargetGrid = s.mAs * (cnrGridScale * cnrGridScale);
}

}  // namespace

ExposureFigures exposureFigures(const ExposureSettings& settings, const BeamExposure& beam,
                                const BackscatterTally& backscatter, const DoseSummary* dose,
                                const ImageReceptor* receptor,
                                const DetectorCalibration* calibration) {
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
  if (receptor != nullptr) addDetector(settings, *receptor, calibration, f);
  return f;
}

}  // namespace qolva
