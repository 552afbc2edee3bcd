#pragma once

// Constants of the interaction physics.
namespace qolva::transport {

inline constexpr double kElectronRestEnergyKeV = 511.0;
inline constexpr double kHcKeVAngstrom = 12.4;  // photon wavelength lambda = 12.4 / E angstrom
// From this momentum transfer (1/angstrom) up, the incoherent scattering function is taken as its
// free-electron limit and the attempt is accepted without the correction.
inline constexpr double kMomentumTransferCeiling = 10.0;
// A rejection loop that has not accepted after this many attempts is taken to have a table that
// never accepts at this energy; the photon then keeps its direction. Physical tables accept within
// a few attempts.
inline constexpr int kMaxSamplingAttempts = 1 << 20;

}  // namespace qolva::transport
