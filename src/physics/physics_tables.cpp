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

}  // namespace qolva
