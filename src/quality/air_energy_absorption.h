#pragma once

// Mass energy-absorption coefficients of dry air (near sea level), μen/ρ in cm²/g, at photon
// energies in keV. Source: J. H. Hubbell and S. M. Seltzer, "Tables of X-Ray Mass Attenuation
// Coefficients and Mass Energy-Absorption Coefficients", NISTIR 5632 (1995), Table 4, "Air, Dry
// (Near Sea Level)". Rows chosen for the diagnostic range; the argon K edge at 3.2 keV is left
// out, which only touches energies no tube spectrum here reaches the air with.
//
// Not taken from xraylib: its CS_Energy for air lies 18 to 34 % below this table between 15 and
// 40 keV, which would shift every half-value layer.
namespace qolva::quality {

struct AirEnergyAbsorptionRow {
  double energyKeV;
  double muEnOverRho;  // cm²/g
};

inline constexpr AirEnergyAbsorptionRow kDryAir[] = {
    {1.0, 3599.0},   {1.5, 1188.0},    {2.0, 526.2},     {3.0, 161.4},     {4.0, 76.36},
    {5.0, 39.31},    {6.0, 22.70},     {8.0, 9.446},     {10.0, 4.742},    {15.0, 1.334},
    {20.0, 0.5389},  {30.0, 0.1537},   {40.0, 0.06833},  {50.0, 0.04098},  {60.0, 0.03041},
    {80.0, 0.02407}, {100.0, 0.02325}, {150.0, 0.02496}, {200.0, 0.02672},
};

}  // namespace qolva::quality
