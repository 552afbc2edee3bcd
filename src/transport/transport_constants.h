#pragma once

#include "physics/constants.h"

// Constants of the interaction physics.
namespace qolva::transport {

using qolva::kElectronRestEnergyKeV;
// h c: 12.39841984 keV angstrom (CODATA 2018), taken as 12.4, the value the momentum transfer of
// the scattering factors is computed with: a photon of E keV has the wavelength 12.4 / E angstrom.
inline constexpr double kHcKeVAngstrom = 12.4;
// From this momentum transfer (1/angstrom) up, the incoherent scattering function is taken as its
// free-electron limit and the attempt is accepted without the correction.
inline constexpr double kMomentumTransferCeiling = 10.0;
// A rejection loop that has not accepted after this many attempts is taken to have a table that
// never accepts at this energy; the photon then keeps its direction. Physical tables accept within
// a few attempts.
inline constexpr int kMaxSamplingAttempts = 1 << 20;

}  // namespace qolva::transport
