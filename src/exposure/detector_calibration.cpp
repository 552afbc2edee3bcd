#include "exposure/detector_calibration.h"

#include "exposure/exposure_settings.h"
#include "quality/air_kerma.h"
#include "quality/beam_quality.h"

namespace qolva {

Rqa5Beam rqa5Beam(const FilterAttenuationTables& filters) {
  Rqa5Beam beam;
  // The spectrum model filters by the sum of the inherent and the added aluminium, so the
  // inherent aluminium behind 21 mm added is what the matcher finds added behind 21 mm inherent.
  BeamSettings settings;
  settings.voltageKV = kRqa5VoltageKV;
  settings.inherentMmAl = kRqa5AddedMmAl;
  settings.copperMm = 0.0;
  const HvlMatch match = matchAddedAluminium(filters, settings, kRqa5Hvl1MmAl);
  if (!match.ok) {
    beam.error = match.error.empty() ? "the RQA5 beam cannot be computed" : match.error;
    return beam;
  }
  BeamSettings rqa5;
  rqa5.voltageKV = kRqa5VoltageKV;
  rqa5.inherentMmAl = match.addedAluminiumMm;
  rqa5.aluminiumMm = kRqa5AddedMmAl;
  rqa5.copperMm = 0.0;
  const SpectrumOutcome outcome = computeSpectrum(filters, rqa5, beam.spectrum);
  if (!outcome.ok) {
    beam.error = "the RQA5 beam cannot be computed";
    return beam;
  }
  beam.ok = true;
  beam.inherentMmAl = match.addedAluminiumMm;
  beam.hvl1MmAl = halfValueLayers(beam.spectrum, filters.aluminiumAttenuation).firstMm;
  return beam;
}

DetectorCalibration calibrateDetector(const DetectorResponse& response, const Rqa5Beam& beam) {
  DetectorCalibration c;
  c.detector = response.design();
  c.beam = beam;
  if (response.design().kind == DetectorKind::AirKerma) {
    c.signalPerKerma = 1.0;
    c.quantaPerKerma = 0.0;
  } else {
    double kerma = 0.0;
    double signal = 0.0;
    double quanta = 0.0;
    for (int i = 2; i <= beam.spectrum.lastBin; ++i) {
      const double e = kBinWidthKeV * i;
      const double p = beam.spectrum.table[i];
      kerma += p * e * airMassEnergyAbsorption(e);
      const DetectorHit hit = response(e, 1.0);
      signal += p * hit.energyKeV;
      quanta += p * hit.quanta;
    }
    c.signalPerKerma = signal / kerma;
    c.quantaPerKerma = quanta / kerma;
  }
  // 1 µGy of air kerma is 1e-6 / kGrayPerKeVPerGram keV/g; the kerma term per cm² of fluence
  // that makes it, times the ratios.
  const double kermaKeVPerGPerUGy = 1.0 / (kGrayPerKeVPerGram * kMicroGrayPerGray);
  c.signalKeVPerCm2PerUGy = c.signalPerKerma * kermaKeVPerGPerUGy;
  c.quantaPerCm2PerUGy = c.quantaPerKerma * kermaKeVPerGPerUGy;
  return c;
}

DetectorCalibration calibrateDetector(const DetectorDesign& design,
                                      const FilterAttenuationTables& filters) {
  const DetectorResponse response(design);
  return calibrateDetector(response, rqa5Beam(filters));
}

}  // namespace qolva
