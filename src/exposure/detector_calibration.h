#pragma once

#include <string>

#include "physics/physics_tables.h"
#include "receptor/detector_layer.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

// The standard beam a digital detector's exposure index is calibrated in (RQA5): 70 kV with
// 21 mm of aluminium added, the tube's own (inherent) aluminium chosen so that the beam's first
// half-value layer is 7.1 mm Al, all with the program's own spectrum model and HVL matcher.
inline constexpr double kRqa5VoltageKV = 70.0;
inline constexpr double kRqa5AddedMmAl = 21.0;
inline constexpr double kRqa5Hvl1MmAl = 7.1;

struct Rqa5Beam {
  bool ok = false;
  double inherentMmAl = 0.0;  // found, to 0.01 mm
  double hvl1MmAl = 0.0;      // what it gives
  std::string error;          // why none was found
  TubeSpectrum spectrum;
};

Rqa5Beam rqa5Beam(const FilterAttenuationTables& filters);

// A detector's signal and detected quanta per unit of air kerma in RQA5 at normal incidence,
// computed from the spectrum (no Monte Carlo): Σ pᵢ·ε(Eᵢ, 1) over Σ pᵢ·Eᵢ·(μen/ρ)air(Eᵢ), each
// photon's response taken from the very response the receptor tallies with, so that the
// calibration and the tally share any error of its table. For the air-kerma detector the ratio
// is 1 exactly.
struct DetectorCalibration {
  DetectorDesign detector;
  Rqa5Beam beam;
  double signalPerKerma = 0.0;  // keV of signal per keV·cm²/g of air kerma term: g/cm²
  double quantaPerKerma = 0.0;  // detected quanta per keV·cm²/g
  double signalKeVPerCm2PerUGy = 0.0;
  double quantaPerCm2PerUGy = 0.0;
};

// From the beam and the response the receptor uses; the air-kerma detector needs no beam.
DetectorCalibration calibrateDetector(const DetectorResponse& response, const Rqa5Beam& beam);
DetectorCalibration calibrateDetector(const DetectorDesign& design,
                                      const FilterAttenuationTables& filters);

}  // namespace qolva
