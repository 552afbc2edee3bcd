#pragma once

#include <optional>
#include <string>

#include "physics/physics_tables.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

// The half-value layers of a beam in one filter metal, mm.
struct HalfValueLayers {
  double firstMm = 0.0;      // HVL1: the thickness that halves the air kerma
  double secondMm = 0.0;     // HVL2: the further thickness from a half to a quarter
  double homogeneity = 0.0;  // h = HVL1 / HVL2; 1 for a beam of one energy
};

// The quality of a tube spectrum as a radiographer states it. A value that cannot be found (an
// empty spectrum, an attenuation table that never reaches the wanted coefficient) is NaN.
struct BeamQuality {
  double meanEnergyKeV = 0.0;       // photon-number weighted
  double effectiveEnergyKeV = 0.0;  // the energy of one line with the same aluminium HVL1
  HalfValueLayers aluminium;
  HalfValueLayers copper;
};

// Relative air kerma of the spectrum behind tCm of a filter whose linear attenuation is `mu`
// (per cm, per bin): the sum over bins 2 to n of S(i) · E(i) · (μen/ρ)air(E(i)) · exp(−μ(i) · t),
// E(i) = 0.5 · i keV. Bins above n belong to earlier spectra and are left out.
double airKermaBehind(const TubeSpectrum& spectrum, const FilterAttenuationTables::Bins& mu,
                      double tCm);

HalfValueLayers halfValueLayers(const TubeSpectrum& spectrum,
                                const FilterAttenuationTables::Bins& mu);

// The energy at which aluminium's coefficient equals ln 2 / HVL1, interpolated log-log between
// the two bins of the table that bracket it above the K edge, where the coefficient falls.
double effectiveEnergyKeV(const FilterAttenuationTables::Bins& aluminium, double hvl1Mm);

BeamQuality beamQuality(const TubeSpectrum& spectrum, const FilterAttenuationTables& filters);

struct HvlMatch {
  bool ok = false;
  double addedAluminiumMm = 0.0;  // to 0.01 mm
  double hvl1Mm = 0.0;            // what that thickness gives
  // Why no thickness from 0 to 50 mm gives the wanted HVL1: the beam without added aluminium is
  // refused (which the caller says with the settings as typed), or `error`.
  std::optional<SpectrumRefusal> refusedWithoutAluminium;
  std::string error;
};

// The added aluminium that gives a beam of `beam` (voltage, inherent filtration and copper; its
// aluminium is ignored) the wanted HVL1 in mm of aluminium.
HvlMatch matchAddedAluminium(const FilterAttenuationTables& filters, const BeamSettings& beam,
                             double wantedHvl1Mm);

// A number with a fixed count of decimals and a decimal point whatever the locale; from 10^9 on,
// with an exponent (1e+61), so that a message stays short.
std::string fixedText(double value, int decimals);
// A thickness in mm as the settings box would hold it: two decimals.
std::string millimetreText(double mm);

}  // namespace qolva
