#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "physics/physics_tables.h"
#include "transport/history_observer.h"

namespace qolva {

// The energy imparted to each cell of the grid, and the energy balance of the runs. A
// photoelectric absorption leaves the photon's whole energy in its cell, an incoherent scattering
// the recoil electron's (E - E', absorbed on the spot: electrons are not followed), a coherent
// scattering nothing, and a photon scattered below 5 keV, which ends there, the rest it carries.
// The tally only watches: it draws no random number and changes nothing of the run.
//
// For the summary's uncertainties it also keeps, per region of the summary (the phantom, the bone
// rod, the lung block and each depth cell of the central axis), the sum over histories of the
// square of the energy each history left there.
class DoseTally final : public HistoryObserver {
 public:
  explicit DoseTally(const PhysicsTables& tables);

  // Cells are numbered from 1, as the grid numbers them.
  void deposit(int cellX, int cellY, int cellZ, double keV) override {
    const int cell = index(cellX, cellY, cellZ);
    energyKeV[cell] += keV;
    depositedKeV += keV;
    for (const std::int8_t region : regionsOfCell_[cell]) {
      if (region < 0) break;
      if (history_[region] == 0.0 && keV != 0.0) touched_.push_back(region);
      history_[region] += keV;
    }
  }
  // Called as each history ends: its energy per region joins the sums of squares.
  void endHistory() override;
  void addIncident(double keV) { incidentKeV += keV; }
  void addEscaped(double keV) { escapedKeV += keV; }
  // A photon that ended at its entry point without a direction (the one point on the beam axis).
  void addUnfollowed(double keV) { unfollowedKeV += keV; }
  void incident(double keV) override { addIncident(keV); }
  void escape(const PhotonState& photon) override { addEscaped(photon.energy); }
  void unfollowed(double keV) override { addUnfollowed(keV); }
  void clear() override;
  // Adds another tally of the same grid, cell by cell.
  void add(const DoseTally& other);
  void addFrom(const HistoryObserver& other) override { add(static_cast<const DoseTally&>(other)); }
  std::unique_ptr<HistoryObserver> emptyCopy() const override {
    auto copy = std::make_unique<DoseTally>(*this);
    copy->clear();
    return copy;
  }
  void swapTallies(HistoryObserver& other) noexcept override {
    static_assert(std::is_nothrow_move_constructible_v<DoseTally> &&
                  std::is_nothrow_move_assignable_v<DoseTally>);
    std::swap(*this, static_cast<DoseTally&>(other));
  }
  const char* name() const override { return "dose"; }
  unsigned events() const override {
    return kIncident | kUnfollowed | kDeposit | kEscape | kEndHistory;
  }

  int index(int cellX, int cellY, int cellZ) const {
    return ((cellZ - 1) * cellsY + (cellY - 1)) * cellsX + (cellX - 1);
  }

  int cellsX, cellsY, cellsZ;
  std::vector<double> energyKeV;  // x fastest, then y, then z; added in the order of deposit
  double incidentKeV = 0.0;
  double escapedKeV = 0.0;
  double depositedKeV = 0.0;
  double unfollowedKeV = 0.0;

  // The regions of the summary, as indices into regionSquaresKeV2.
  static constexpr int kPhantomRegion = 0;
  static constexpr int kBoneRegion = 1;
  static constexpr int kLungRegion = 2;
  static constexpr int kFirstAxisRegion = 3;  // then one per depth cell, cellsZ in all
  int axisRegion(int cellZ) const { return kFirstAxisRegion + cellZ - 1; }
  // Over histories: the square of each history's energy in each region, and the product of its
  // energies in the first and the last depth cell of the axis (the entrance and the exit).
  std::vector<double> regionSquaresKeV2;
  double entranceTimesExitKeV2 = 0.0;

 private:
  // Per cell, the regions it belongs to (at most three: the phantom, an organ, an axis cell),
  // ended by -1; and the current history's energy per region.
  // A byte a region, so that the table, read at every deposit, takes half the cache.
  std::vector<std::array<std::int8_t, 3>> regionsOfCell_;
  static_assert(kFirstAxisRegion + kCellsZ <= 127);
  std::vector<double> history_;
  std::vector<std::int16_t> touched_;  // the regions the current history has left energy in
};

// 1 keV in joules (exact, by the SI definition of the electronvolt).
inline constexpr double kJoulePerKeV = 1.602176634e-16;
// A dose per photon in gray, as the pane and the text report show it: nGy per 10^6 photons.
inline constexpr double kShownPerGyPerPhoton = 1e15;

// What the dose tally means for the patient, per incident photon. Dose is energy over mass: the
// cell's volume times its density in g/cm³ (1 for water, code 2; the data file's density factor for
// codes 1, 3 and 4).
// Each figure has its standard uncertainty beside it, from the spread of the histories' energies
// (NaN below two histories).
struct DoseSummary {
  double meanGyPerPhoton = 0.0;  // the whole phantom box
  double boneGyPerPhoton = 0.0;  // the cells of the bone rod
  double lungGyPerPhoton = 0.0;  // the cells of the lung block
  // The beam's central axis: the 2 x 2 columns of cells that meet at x = y = 20 cm, per depth cell.
  std::vector<double> axisDepthCm;      // the middle of each depth cell
  std::vector<double> axisGyPerPhoton;  // their dose
  double entranceToExit = 0.0;          // the first depth cell's dose over the last one's
  double meanGyPerPhotonUncertainty = 0.0;
  double boneGyPerPhotonUncertainty = 0.0;
  double lungGyPerPhotonUncertainty = 0.0;
  std::vector<double> axisGyPerPhotonUncertainty;
  double entranceToExitUncertainty = 0.0;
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
