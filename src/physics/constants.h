#pragma once

#include "physics/geometry.h"

// Fixed sizes of the tables and the constants that the physics shares. Arrays are indexed from 1;
// slot 0, where there is one, carries no data.
namespace qolva {

inline constexpr int kMaxMaterialRows = 37;  // tabulated energies per material
inline constexpr int kScatteringRows = 45;   // momentum-transfer rows of the scattering factors
inline constexpr int kEnergyBins = 300;      // 0.5 keV bins of spectrum, histogram and filters
inline constexpr double kBinWidthKeV = 0.5;
inline constexpr int kCellsX = 36;
inline constexpr int kMaxCellsY = 36;
inline constexpr int kCellsZ = 20;
inline constexpr int kMaterialCodes = 4;  // codes 1 to 4 carry coefficients

// The program's value of pi. Six decimals on purpose: the spectrum's path factor, the scattering
// angles and the azimuth have always been computed with it, and the stream of photons depends on
// it.
inline constexpr double kPi = 3.141592;

inline constexpr double kLowestEnergyKeV = 5.0;     // photons below it end their history
inline constexpr double kHighestEnergyKeV = 150.0;  // the highest tube voltage, kV

// The electron's rest energy m_e c^2: 510.99895 keV (CODATA 2018), taken as 511 keV, the value
// the tube spectrum's electron slowing-down and the Compton kinematics are computed with.
inline constexpr double kElectronRestEnergyKeV = 511.0;

// Fixed geometry of the phantom region, cm.
inline constexpr double kPhantomDepthCm = 20.0;
inline constexpr double kEdgeCellWidthCm = 3.0;  // the first and last x cell
inline constexpr double kInnerCellWidthCm = 1.0;
inline constexpr double kRequiredYReachCm = geometry::kBoxHigh;  // the far y face of the box

}  // namespace qolva
