#pragma once

#include <cstdint>
#include <vector>

#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "exposure/detector_calibration.h"
#include "exposure/exposure_settings.h"
#include "exposure/tube_output.h"
#include "receptor/image_receptor.h"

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
  std::vector<double> centralAxisDoseMGy;  // every depth cell of the axis, as the dose summary's

  // The detector (the image receptor), for the exposure.
  bool hasDetector = false;
  double detectorAirKermaUGy = 0.0;  // Kd, over the centre's 4 x 4 pixels
  // Its standard uncertainty from the histories' spread, and those of EI and the AEC's mAs, which
  // are Kd times, or over, a set number.
  double detectorAirKermaUGyUncertainty = 0.0;
  double exposureIndexUncertainty = 0.0;
  double aecMAsUncertainty = 0.0;
  // EI = 100 · Kd in µGy, as for a detector calibrated in its standard beam (no correction for
  // this beam's quality); DI = 10 · log10(EI / EIT).
  double exposureIndex = 0.0;
  double deviationIndex = 0.0;
  // The mAs that brings Kd to the target EIT / 100 µGy, and the entrance and mean dose at it.
  double aecMAs = 0.0;
  double esakAtAecUGy = 0.0;
  double meanDoseAtAecMGy = 0.0;
  // Quantum noise: the photons one detector element of the chosen pitch counts in the water
  // beside the bone shadow, their signal-to-noise ratio √n, the shadow's contrast-to-noise ratio
  // (its contrast in the total image times √n) and the mAs that gives the target CNR.
  double photonsPerDetectorElement = 0.0;
  double snrPerDetectorElement = 0.0;
  double cnrAtExposure = 0.0;
  double mAsForCnrTarget = 0.0;
  // The CNR's standard uncertainty: the water's mean energy and its photon count come from the
  // same photons, so the contrast and the count move together, and their covariance is kept.
  double cnrAtExposureUncertainty = 0.0;

  // With a grid on the receptor, the detector behind it: every photon's kerma with its grid
  // weight. The AEC then asks for Kd / Kd,grid times the mAs without the grid: the grid's total
  // transmission measured in air kerma, not in energy as the Bucky factor is. The two differ
  // because the kerma counts each photon by (μen/ρ)air(E)/|cosθ|, which is larger for the softer,
  // slanted scattered photons that the grid removes.
  bool hasGrid = false;
  double detectorAirKermaGridUGy = 0.0;
  double exposureIndexGrid = 0.0;
  double deviationIndexGrid = 0.0;
  double aecMAsGrid = 0.0;
  double aecGridFactor = 0.0;  // aecMAsGrid / aecMAs = Kd / Kd,grid
  double esakAtAecGridUGy = 0.0;
  double meanDoseAtAecGridMGy = 0.0;
  // The quantum noise behind the grid at the same mAs: the photons it lets through to an element
  // beside the bone shadow, and the shadow's CNR in the grid's image. The grid raises the contrast
  // and lowers the count; the mAs that gives the target CNR says which wins.
  double photonsPerDetectorElementGrid = 0.0;
  double cnrAtExposureGrid = 0.0;
  double mAsForCnrTargetGrid = 0.0;

  // A detector other than the air kerma (its calibration given, the receptor keeping its images):
  // EI, DI, the AEC's mAs and grid factor above are then the detector's, as its console computes
  // them, EI = 100 × its signal over the centre / its signal per µGy in RQA5; the air kerma's EI
  // (today's 100 · Kd) stays beside them. The AEC grid factor is then the ratio of the detector's
  // signals without and with the grid.
  bool hasDetectorSignal = false;
  DetectorCalibration calibration;
  double exposureIndexAirKerma = 0.0, exposureIndexAirKermaUncertainty = 0.0;
  double exposureIndexAirKermaGrid = 0.0;
  // The photons the detector's layer stops in one element beside the bone shadow, for the
  // exposure, without and with the grid.
  double detectedQuantaPerElement = 0.0, detectedQuantaPerElementGrid = 0.0;
  // The uncertainties of the grid's figures on the detector's signal.
  double exposureIndexGridUncertainty = 0.0, aecGridFactorUncertainty = 0.0;
};

// A dose per simulated photon (Gy) as a dose of the exposure (mGy).
double perExposureMGy(double gyPerPhoton, const BeamExposure& beam);

// Kd in µGy: a per-pixel air kerma sum (keV·cm²/g over `histories` simulated photons) over the
// region's area, times the photons of the exposure per simulated photon.
double detectorAirKermaUGy(const std::vector<double>& airKermaSum, const PixelRegion& region,
                           std::uint64_t histories, const BeamExposure& beam);
// Its standard uncertainty: the same factor times the spread of the region's sum over the
// histories, from the per-pixel sums of the terms' squares. NaN below two histories.
double detectorAirKermaUGyUncertainty(const std::vector<double>& airKermaSum,
                                      const std::vector<double>& airKermaSquares,
                                      const PixelRegion& region, std::uint64_t histories,
                                      const BeamExposure& beam);

// `dose` and `receptor` may be null (not tallied); so may `calibration`, which gives the figures
// of the air-kerma detector.
ExposureFigures exposureFigures(const ExposureSettings& settings, const BeamExposure& beam,
                                const BackscatterTally& backscatter, const DoseSummary* dose,
                                const ImageReceptor* receptor,
                                const DetectorCalibration* calibration = nullptr);

}  // namespace qolva
