#include "physics/physics_tables.h"

#include <cmath>

namespace qolva {

void PhysicsTables::computeLogarithms() {
  for (int m = kWater; m <= kBone; ++m) {
    CrossSectionRows& rows = crossSections[m];
    for (int r = 1; r <= rows.rowCount; ++r) {
      rows.logEnergy[r] = std::log(rows.energyKeV[r]);
      rows.logCoherent[r] = std::log(rows.coherent[r]);
      rows.logIncoherent[r] = std::log(rows.incoherent[r]);
      rows.logPhotoelectric[r] = std::log(rows.photoelectric[r]);
    }
  }
}

void PhysicsTables::makeSearchGuides() {
  // Photon energies lie between 5 keV and the highest voltage; a guide step of 0.25 keV holds at
  // most one or two rows. Momentum transfers are searched below 10 per angstrom, and the coherent
  // cumulative below its row-45 value.
  for (int m = kWater; m <= kBone; ++m) {
    CrossSectionRows& rows = crossSections[m];
    rows.energyGuide = SearchGuide(rows.energyKeV.data() + 2, rows.energyKeV.data() + rows.rowCount,
                                   0.0, 160.0, 640);
  }
  ScatteringFactorTable& s = scattering;
  const auto& X = s.momentumTransfer;
  s.momentumTransferGuide = SearchGuide(X.data() + 2, X.data() + X.size(), 0.0, 10.0, 1000);
  const auto& T = s.coherentCumulative;
  s.coherentCumulativeGuide =
      SearchGuide(T.data() + 2, T.data() + T.size(), 0.0, s.coherentCumulativeMax, 1000);
}

}  // namespace qolva
