#include "exposure/tube_output.h"

#include <cmath>

#include "quality/air_kerma.h"

namespace qolva {
namespace {

double kermaSum(const std::array<double, kEnergyBins + 1>& photons, int lastBin) {
  double sum = 0.0;
  for (int i = 2; i <= lastBin; ++i) {
    const double e = kBinWidthKeV * i;
    sum += photons[i] * e * airMassEnergyAbsorption(e);
  }
  return sum;
}

}  // namespace

double filteredKermaSum(const TubeSpectrum& spectrum) {
  return kermaSum(spectrum.filtered, spectrum.lastBin);
}

double kermaPerFluence(const TubeSpectrum& spectrum) {
  return kermaSum(spectrum.table, spectrum.lastBin);
}

double filtrationFactor(const FilterAttenuationTables& filters, const BeamSettings& beam,
                        const TubeSpectrum& spectrum) {
  BeamSettings reference;
  reference.voltageKV = beam.voltageKV;
  reference.inherentMmAl = ExposureSettings::kReferenceInherentMmAl;
  reference.aluminiumMm = 0.0;
  reference.copperMm = 0.0;
  TubeSpectrum referenceSpectrum;
  if (!computeSpectrum(filters, reference, referenceSpectrum).ok) return std::nan("");
  return filteredKermaSum(spectrum) / filteredKermaSum(referenceSpectrum);
}

double tubeOutputUGyPerMAs(const ExposureSettings& s, double voltageKV, double f) {
  return s.outputRefUGyPerMAs *
         std::pow(voltageKV / ExposureSettings::kReferenceKV, s.outputExponent) * f;
}

BeamExposure beamExposure(const ExposureSettings& s, double voltageKV, double f,
                          const TubeSpectrum& spectrum,
                          const geometry::ExperimentSettings& experiment) {
  BeamExposure b;
  b.filtrationFactor = f;
  b.tubeOutputUGyPerMAs = tubeOutputUGyPerMAs(s, voltageKV, f);
  // The inverse square law from the calibration distance to the entrance surface.
  const double distance = ExposureSettings::kCalibrationDistanceCm / experiment.fsdCm;
  b.incidentAirKermaUGy = b.tubeOutputUGyPerMAs * s.mAs * (distance * distance);
  b.kermaPerFluenceKeVCm2PerG = kermaPerFluence(spectrum);
  // Φ [1/cm²] = K [Gy] / (Σ pᵢ Eᵢ (μen/ρ)ᵢ [keV·cm²/g] · 1.602176634e-13 [Gy per keV/g]).
  const double kermaGy = b.incidentAirKermaUGy / kMicroGrayPerGray;
  b.fluencePerCm2 = kermaGy / (b.kermaPerFluenceKeVCm2PerG * kGrayPerKeVPerGram);
  const double areaCm2 = experiment.fieldXCm * experiment.fieldYCm;
  b.photonsInExposure = b.fluencePerCm2 * areaCm2 * sampleableShare(spectrum);
  b.kapUGyCm2 = b.incidentAirKermaUGy * areaCm2;
  return b;
}

}  // namespace qolva
