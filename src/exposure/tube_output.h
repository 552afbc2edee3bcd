#pragma once

#include "exposure/exposure_settings.h"
#include "physics/geometry.h"
#include "physics/physics_tables.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

// Σ Nᵢ·Eᵢ·(μen/ρ)air(Eᵢ) over the filtered photon numbers before normalisation, in the model's
// unit times keV·cm²/g: proportional to the beam's air kerma per mAs.
double filteredKermaSum(const TubeSpectrum& spectrum);
// Σ pᵢ·Eᵢ·(μen/ρ)air(Eᵢ) over the normalised spectrum: the air kerma per photon per cm² of
// fluence, keV·cm²/g.
double kermaPerFluence(const TubeSpectrum& spectrum);

// F: the filtered kerma sum of `spectrum` (computed for `beam`) over that of the reference beam
// at the same voltage (2.5 mm Al inherent, nothing added). The model's kerma describes well how
// filtration changes the output at one voltage; how the output grows with voltage is left to the
// calibration. NaN when the reference beam cannot be computed.
double filtrationFactor(const FilterAttenuationTables& filters, const BeamSettings& beam,
                        const TubeSpectrum& spectrum);

// Y = Y_ref · (V / 80 kV)^n · F, µGy per mAs at 1 m free in air.
double tubeOutputUGyPerMAs(const ExposureSettings& settings, double voltageKV,
                           double filtrationFactor);

// The beam of one exposure, entering the phantom.
struct BeamExposure {
  double tubeOutputUGyPerMAs = 0.0;
  double filtrationFactor = 0.0;
  // Ki: on the beam axis at the entrance surface, free in air, µGy.
  double incidentAirKermaUGy = 0.0;
  double kermaPerFluenceKeVCm2PerG = 0.0;
  double fluencePerCm2 = 0.0;  // Φ, every photon of the spectrum
  // The photons a run follows stand for those of the exposure from 5 keV up (softer ones are
  // drawn again): N = Φ · Fx · Fy · their share. At any filtration of a real tube the share is 1
  // to many digits.
  double photonsInExposure = 0.0;
  double kapUGyCm2 = 0.0;  // Ki · Fx · Fy
};

BeamExposure beamExposure(const ExposureSettings& settings, double voltageKV,
                          double filtrationFactor, const TubeSpectrum& spectrum,
                          const geometry::ExperimentSettings& experiment);

}  // namespace qolva
