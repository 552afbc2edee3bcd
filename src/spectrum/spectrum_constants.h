#pragma once

#include "physics/constants.h"

// Constants of the tube spectrum model.
namespace qolva::spectrum {

inline constexpr double kLowestVoltageKV = 30.0;
// The photons of the highest voltage reach the highest energy the tables cover.
inline constexpr double kHighestVoltageKV = kHighestEnergyKeV;
inline constexpr double kTargetAngleDegrees = 12.0;
inline constexpr double kTargetDensity = 19.3;  // tungsten, g/cm^3
using qolva::kElectronRestEnergyKeV;
inline constexpr double kCharacteristicThresholdKV = 70.0;  // K lines only above this voltage

// Incident energies below 5 keV are drawn again, on average 1 / share times per photon. A spectrum
// with less than this share at or above 5 keV would take a million draws per photon or more.
inline constexpr double kLeastSampleableShare = 1e-6;

// Tungsten K lines: bin (0.5 keV each) and share of the line intensity, added in this order.
struct KLine {
  int bin;
  double share;
};
inline constexpr KLine kKLines[] = {
    {119, 0.5048},  // 59.5 keV
    {116, 0.2908},  // 58.0 keV
    {134, 0.162},   // 67.0 keV
    {138, 0.0424},  // 69.0 keV
};

}  // namespace qolva::spectrum
