#pragma once

#include <array>

#include "physics/constants.h"
#include "physics/phantom_layout.h"
#include "physics/search_guide.h"
#include "physics/voxel_grid.h"

namespace qolva {

// Index of a tabulated material in the cross-section tables.
inline constexpr int kWater = 1;  // the reference medium, material code 2
inline constexpr int kBone = 2;   // material code 4

// Coefficients per unit density (cm^2/g) of one material at its own tabulated energies.
struct CrossSectionRows {
  using Column = std::array<double, kMaxMaterialRows + 1>;
  int rowCount = 0;
  Column energyKeV{};
  Column coherent{};
  Column incoherent{};
  Column photoelectric{};
  // Natural logarithms of the columns above: every flight interpolates log-log, so the logarithms
  // of the table values are taken once, when the table is loaded.
  Column logEnergy{};
  Column logCoherent{};
  Column logIncoherent{};
  Column logPhotoelectric{};
  // For the search of the energy column from row 2 on, which every new photon energy makes.
  SearchGuide energyGuide;
};

struct ScatteringFactorTable {
  using Column = std::array<double, kScatteringRows + 1>;
  Column momentumTransfer{};           // x = sin(theta/2) / lambda, 1/angstrom, rising
  Column coherentCumulative{};         // squared form factor accumulated over x^2, non-decreasing
  Column incoherentFunction{};         // incoherent scattering function S(x)
  double coherentCumulativeMax = 0.0;  // the row-45 value
  double incoherentFunctionMax = 0.0;  // the row-45 value
  // For the searches of the two columns above from row 2 on, which every scattering makes.
  SearchGuide momentumTransferGuide;
  SearchGuide coherentCumulativeGuide;
};

// Linear attenuation coefficients (1/cm) in 0.5 keV bins; bin i is at 0.5 * i keV.
struct FilterAttenuationTables {
  using Bins = std::array<double, kEnergyBins + 1>;
  Bins targetAttenuation{};
  Bins aluminiumAttenuation{};
  Bins copperAttenuation{};
};

// Everything read from the data file, completed with the fixed grid; read-only once loaded.
struct PhysicsTables {
  std::array<CrossSectionRows, 3> crossSections{};  // [kWater], [kBone]
  ScatteringFactorTable scattering{};
  FilterAttenuationTables filters{};
  VoxelGrid grid{};
  MaterialMap materialMap{};
  std::array<double, kMaterialCodes + 1> densityFactors{};  // by material code 1 to 4

  // Fills the logarithm columns from the value columns.
  void computeLogarithms();
  // Makes the search guides for the tables as they stand.
  void makeSearchGuides();
};

}  // namespace qolva
