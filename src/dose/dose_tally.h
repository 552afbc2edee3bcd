#pragma once

#include <cstdint>
#include <vector>

#include "physics/physics_tables.h"

namespace qolva {

// The energy imparted to each cell of the grid, and the energy balance of the runs. A
// photoelectric absorption leaves the photon's whole energy in its cell, an incoherent scattering
// the recoil electron's (E - E', absorbed on the spot: electrons are not followed), a coherent
// scattering nothing, and a photon scattered below 5 keV, which ends there, the rest it carries.
// The tally only watches: it draws no random number and changes nothing of the run.
class DoseTally {
 public:
  explicit DoseTally(const VoxelGrid& grid);

  // Cells are numbered from 1, as the grid numbers them.
  void deposit(int cellX, int cellY, int cellZ, double keV) {
    energyKeV[index(cellX, cellY, cellZ)] += keV;
    depositedKeV += keV;
  }
  void addIncident(double keV) { incidentKeV += keV; }
  void addEscaped(double keV) { escapedKeV += keV; }
  // A photon that ended at its entry point without a direction (the one point on the beam axis).
  void addUnfollowed(double keV) { unfollowedKeV += keV; }
  void clear();
  // Adds another tally of the same grid, cell by cell.
  void add(const DoseTally& other);

  int index(int cellX, int cellY, int cellZ) const {
    return ((cellZ - 1) * cellsY + (cellY - 1)) * cellsX + (cellX - 1);
  }

  int cellsX, cellsY, cellsZ;
  std::vector<double> energyKeV;  // x fastest, then y, then z; added in the order of deposit
  double incidentKeV = 0.0;
  double escapedKeV = 0.0;
  double depositedKeV = 0.0;
  double unfollowedKeV = 0.0;
};

// 1 keV in joules (exact, by the SI definition of the electronvolt).
inline constexpr double kJoulePerKeV = 1.602176634e-16;

// What the dose tally means for the patient, per incident photon. Dose is energy over mass: the
// cell's volume times its density in g/cm³ (1 for water, code 2; the data file's density factor for
// codes 1, 3 and 4).
struct DoseSummary {
  double meanGyPerPhoton = 0.0;  // the whole phantom box
  double boneGyPerPhoton = 0.0;  // the cells of the bone rod
  double lungGyPerPhoton = 0.0;  // the cells of the lung block
  // The beam's central axis: the 2 x 2 columns of cells that meet at x = y = 20 cm, per depth cell.
  std::vector<double> axisDepthCm;      // the middle of each depth cell
  std::vector<double> axisGyPerPhoton;  // their dose
  double entranceToExit = 0.0;          // the first depth cell's dose over the last one's
};

DoseSummary summariseDose(const DoseTally& dose, const PhysicsTables& tables,
                          std::uint64_t incidentPhotons);

// The dose in the x-z plane of the side view, gray per photon, index (k - 1) * NX + (i - 1): the
// energy over the mass of the cells taken together along y, those of the phantom box or only the
// central slice (the cells that meet at y = 20 cm).
std::vector<double> doseMapXZ(const DoseTally& dose, const PhysicsTables& tables,
                              std::uint64_t incidentPhotons, bool centralSlice);

// The mass of one cell in kg: its volume times its density.
double cellMassKg(const PhysicsTables& tables, int cellX, int cellY, int cellZ);

// The dose of one cell in gray, its energy divided by its mass.
double cellDoseGy(const DoseTally& dose, const PhysicsTables& tables, int cellX, int cellY,
                  int cellZ);

}  // namespace qolva
