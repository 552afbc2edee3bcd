// The exposure index, DI and AEC on a detector's own signal, calibrated in RQA5.
#include <gtest/gtest.h>

#include <cmath>

#include "exposure/detector_calibration.h"
#include "exposure/exposure_figures.h"
#include "physics/data_file.h"
#include "quality/air_kerma.h"
#include "quality/beam_quality.h"
#include "receptor/image_receptor.h"

namespace qolva {
namespace {

const PhysicsTables& shipped() {
  static const DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) ADD_FAILURE() << data.error;
  return *data.tables;
}

BackscatterTally noBackscatter() {
  BackscatterTally none;
  none.startHistory();
  PhotonState p;
  p.x = 20.0;
  p.y = 20.0;
  p.energy = 60.0;
  none.entered(p);
  return none;
}

// RQA5 with the program's own spectrum model: 70 kV, 21 mm Al added, the inherent aluminium that
// brings HVL1 to 7.1 mm Al (to the 0.01 mm the matcher rounds the thickness to).
TEST(DetectorCalibration, Rqa5ReachesItsHalfValueLayer) {
  const Rqa5Beam beam = rqa5Beam(shipped().filters);
  ASSERT_TRUE(beam.ok) << beam.error;
  EXPECT_NEAR(beam.hvl1MmAl, 7.1, 0.01);
  EXPECT_GT(beam.inherentMmAl, 0.0);
  EXPECT_EQ(beam.spectrum.lastBin, 140);
  // Its HVL1 is the beam's own, computed afresh from the model.
  BeamSettings settings;
  settings.voltageKV = 70.0;
  settings.inherentMmAl = beam.inherentMmAl;
  settings.aluminiumMm = 21.0;
  settings.copperMm = 0.0;
  TubeSpectrum spectrum;
  ASSERT_TRUE(computeSpectrum(shipped().filters, settings, spectrum).ok);
  EXPECT_EQ(halfValueLayers(spectrum, shipped().filters.aluminiumAttenuation).firstMm,
            beam.hvl1MmAl);
}

// Photons of a beam landing square on the centre of a bare receptor, bin by bin in proportion to
// the spectrum (a million of them, rounded per bin): what a detector reads of that beam.
ImageReceptor exposedTo(const TubeSpectrum& spectrum, const DetectorDesign& detector) {
  ImageReceptor receptor(20.0, 0.0);
  receptor.setDetector(detector);
  int k = 0;
  for (int i = 2; i <= spectrum.lastBin; ++i) {
    const auto n = static_cast<long>(std::lround(spectrum.table[i] * 1e6));
    for (long j = 0; j < n; ++j, ++k) {
      PhotonState p;
      p.x = 19.1 + 0.5 * (k % 4);  // the 16 pixels of the centre alike
      p.y = 19.1 + 0.5 * ((k / 4) % 4);
      p.z = 20.0;
      p.energy = 0.5 * i;
      receptor.countHistory();
      receptor.tally(p);
    }
  }
  return receptor;
}

// The calibration's chain end to end: a detector exposed to RQA5 itself reads, in EI, 100 times
// the air kerma it had (the rounding of the counts per bin leaves 1e-4), whatever its layer;
// exposed to a softer beam (50 kV, 3 mm Al in all) it reads otherwise. EI follows the detector and
// the beam, not the air kerma.
TEST(DetectorCalibration, ADetectorInRqa5ReadsOneHundredPerMicrogray) {
  const Rqa5Beam rqa5 = rqa5Beam(shipped().filters);
  ASSERT_TRUE(rqa5.ok);
  BeamExposure beam;
  beam.incidentAirKermaUGy = 100.0;
  beam.photonsInExposure = 2e9;
  ExposureSettings s;
  BeamSettings soft;
  soft.voltageKV = 50.0;
  soft.aluminiumMm = 0.5;
  TubeSpectrum softSpectrum;
  ASSERT_TRUE(computeSpectrum(shipped().filters, soft, softSpectrum).ok);
  for (DetectorKind kind : {DetectorKind::Energy, DetectorKind::CsI, DetectorKind::Gos}) {
    const DetectorDesign design = detectorOfKind(kind);
    const ImageReceptor receptor = exposedTo(rqa5.spectrum, design);
    const DetectorCalibration calibration = calibrateDetector(*receptor.detectorResponse(), rqa5);
    const ExposureFigures f =
        exposureFigures(s, beam, noBackscatter(), nullptr, &receptor, &calibration);
    ASSERT_TRUE(f.hasDetectorSignal);
    EXPECT_NEAR(f.exposureIndex / f.exposureIndexAirKerma, 1.0, 1e-4) << detectorName(kind);
    const ImageReceptor softer = exposedTo(softSpectrum, design);
    const ExposureFigures g =
        exposureFigures(s, beam, noBackscatter(), nullptr, &softer, &calibration);
    EXPECT_GT(std::fabs(g.exposureIndex / g.exposureIndexAirKerma - 1.0), 0.05)
        << detectorName(kind);
  }
}

// A receptor with a CsI detector and a grid, made by hand, every pixel its own: EI is 100 × the
// centre's 4 × 4 signal per cm² for the exposure over the signal per µGy in RQA5; DI and the AEC
// follow from it; the AEC grid factor is the ratio of the centre's signals without and with the
// grid, its spread from the squares and the cross products of the same histories.
TEST(DetectorCalibration, TheFiguresOfADetectorMadeByHand) {
  ImageReceptor receptor(20.0, 0.0);
  receptor.setGrid(GridDesign{});
  receptor.setDetector(detectorOfKind(DetectorKind::CsI));
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    receptor.airKermaSum[i] = 1.0 + 0.001 * i;
    receptor.airKermaSquares[i] = 0.5 + 1e-6 * i;
    receptor.primaryCount[i] = 3 * i + 7;
    receptor.primaryEnergyKeV[i] = 40.0 * (3 * i + 7);
    receptor.detectorSignalKeV[i] = 30.0 + 0.01 * i + 0.3 * ((7 * i) % 11);
    receptor.detectorSignalSquaresKeV2[i] = 2000.0 + 0.1 * ((13 * i) % 23) + 1e-3 * i;
    receptor.detectorSignalGridKeV[i] = 7.0 + 0.002 * i + 0.05 * ((5 * i) % 7);
    receptor.detectorSignalGridSquaresKeV2[i] = 150.0 + 0.05 * ((3 * i) % 19);
    receptor.detectorSignalCrossKeV2[i] = 500.0 + 0.02 * ((11 * i) % 17);
    receptor.airKermaGridSum[i] = 0.2 + 0.0003 * i;
    receptor.countGridSum[i] = 1.0 + i;
  }
  receptor.histories = 4000;
  DetectorCalibration calibration;
  calibration.detector = receptor.detector();
  calibration.signalPerKerma = 19.25;
  BeamExposure beam;
  beam.incidentAirKermaUGy = 600.0;
  beam.photonsInExposure = 5e11;
  ExposureSettings s;
  s.mAs = 8.0;
  s.eiTarget = 300.0;
  const ExposureFigures f =
      exposureFigures(s, beam, noBackscatter(), nullptr, &receptor, &calibration);
  auto centreSum = [](const std::vector<double>& image) {
    double sum = 0.0;
    for (int row = 38; row <= 41; ++row) {
      for (int column = 38; column <= 41; ++column)
        sum += image[row * 80 + column];
    }
    return sum;
  };
  const double perExposure = 5e11 / 4000.0 * 1.602176634e-13 * 1e6 / 4.0;  // per cm², in µGy
  const double a = centreSum(receptor.detectorSignalKeV);
  const double b = centreSum(receptor.detectorSignalGridKeV);
  const double ei = 100.0 * a * perExposure / 19.25;
  EXPECT_NEAR(f.exposureIndex, ei, 1e-12 * ei);
  EXPECT_NEAR(f.exposureIndexAirKerma, 100.0 * centreSum(receptor.airKermaSum) * perExposure,
              1e-12 * ei);
  EXPECT_NEAR(f.deviationIndex, 10.0 * std::log10(ei / 300.0), 1e-12);
  EXPECT_NEAR(f.aecMAs, 8.0 * 300.0 / ei, 1e-12 * f.aecMAs);
  EXPECT_NEAR(f.esakAtAecUGy, 600.0 * 300.0 / ei, 1e-12 * f.esakAtAecUGy);
  const double n = 4000.0;
  const double varA = (centreSum(receptor.detectorSignalSquaresKeV2) - a * a / n) * n / (n - 1);
  ASSERT_GT(varA, 0.0);
  EXPECT_NEAR(f.exposureIndexUncertainty, 100.0 * std::sqrt(varA) * perExposure / 19.25,
              1e-9 * f.exposureIndexUncertainty);
  const double eiGrid = 100.0 * b * perExposure / 19.25;
  EXPECT_NEAR(f.exposureIndexGrid, eiGrid, 1e-12 * eiGrid);
  EXPECT_NEAR(f.aecGridFactor, a / b, 1e-12 * f.aecGridFactor);
  EXPECT_NEAR(f.aecMAsGrid, 8.0 * 300.0 / eiGrid, 1e-12 * f.aecMAsGrid);
  const double varB = (centreSum(receptor.detectorSignalGridSquaresKeV2) - b * b / n) * n / (n - 1);
  const double cov = (centreSum(receptor.detectorSignalCrossKeV2) - a * b / n) * n / (n - 1);
  const double relative = varA / (a * a) + varB / (b * b) - 2.0 * cov / (a * b);
  ASSERT_GT(relative, 0.0);
  EXPECT_NEAR(f.aecGridFactorUncertainty, a / b * std::sqrt(relative),
              1e-9 * f.aecGridFactorUncertainty);
  EXPECT_NEAR(f.exposureIndexAirKermaGrid,
              100.0 * centreSum(receptor.airKermaGridSum) * perExposure,
              1e-12 * f.exposureIndexAirKermaGrid);
}

// The air-kerma detector, calibrated or not, gives today's figures to the last bit: its signal
// is the kerma itself, and it keeps no images of its own.
TEST(DetectorCalibration, TheAirKermaDetectorGivesTodaysFiguresExactly) {
  ImageReceptor receptor(20.0, 0.0);
  receptor.setGrid(GridDesign{});
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    receptor.airKermaSum[i] = 1.0 + 0.001 * i + 0.01 * ((7 * i) % 5);
    receptor.airKermaSquares[i] = 0.5 + 1e-6 * i;
    receptor.airKermaGridSum[i] = 0.2 + 0.0003 * i;
    receptor.primaryCount[i] = i + 1;
    receptor.primaryEnergyKeV[i] = 40.0 * (i + 1);
    receptor.countGridSum[i] = 0.3 * (i + 1);
  }
  receptor.histories = 3000;
  const DetectorCalibration kerma = calibrateDetector(DetectorDesign{}, shipped().filters);
  EXPECT_EQ(kerma.signalPerKerma, 1.0);
  BeamExposure beam;
  beam.incidentAirKermaUGy = 600.0;
  beam.photonsInExposure = 5e11;
  // Over settings whose roundings differ, so that any change in the order of the arithmetic shows.
  for (double eiTarget : {250.0, 137.0, 333.3, 1000.0, 77.7}) {
    for (double mAs : {10.0, 0.7, 33.3}) {
      ExposureSettings s;
      s.eiTarget = eiTarget;
      s.mAs = mAs;
      const ExposureFigures today = exposureFigures(s, beam, noBackscatter(), nullptr, &receptor);
      const ExposureFigures calibrated =
          exposureFigures(s, beam, noBackscatter(), nullptr, &receptor, &kerma);
      EXPECT_FALSE(calibrated.hasDetectorSignal);
      for (auto member :
           {&ExposureFigures::exposureIndex, &ExposureFigures::deviationIndex,
            &ExposureFigures::aecMAs, &ExposureFigures::aecMAsUncertainty,
            &ExposureFigures::exposureIndexUncertainty, &ExposureFigures::esakAtAecUGy,
            &ExposureFigures::exposureIndexGrid, &ExposureFigures::aecMAsGrid,
            &ExposureFigures::aecGridFactor, &ExposureFigures::deviationIndexGrid})
        EXPECT_EQ(calibrated.*member, today.*member) << eiTarget << " " << mAs;
      // Today's arithmetic, as it was written before the detectors.
      const double kd = today.detectorAirKermaUGy;
      EXPECT_EQ(today.exposureIndex, 100.0 * kd);
      EXPECT_EQ(today.deviationIndex, 10.0 * std::log10(100.0 * kd / eiTarget));
      EXPECT_EQ(today.aecMAs, mAs * ((eiTarget / 100.0) / kd));
      EXPECT_EQ(today.aecMAsGrid, mAs * ((eiTarget / 100.0) / today.detectorAirKermaGridUGy));
      EXPECT_EQ(today.exposureIndexGrid, 100.0 * today.detectorAirKermaGridUGy);
      EXPECT_EQ(today.exposureIndexAirKerma, today.exposureIndex);
    }
  }
}

}  // namespace
}  // namespace qolva
