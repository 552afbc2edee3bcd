#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "physics/constants.h"
#include "physics/flight.h"
#include "physics/physics_tables.h"
#include "random/exponential_ziggurat.h"

namespace qolva {

// The cell of a coordinate along one axis of the grid, as GridAxis::locate finds it, from a table
// of equal bins each narrower than every cell: the bin's first cell, and one more when the
// coordinate lies above that cell's upper wall. One load and one comparison instead of a walk
// from a whole-centimetre guess.
class FineAxis {
 public:
  FineAxis() = default;
  explicit FineAxis(const GridAxis& axis);

  int locate(double coordinate) const {
    const double bin = coordinate * perCm_;  // exact: perCm_ is a power of two
    if (!(bin >= 0.0 && bin < binCount_)) return axis_->locate(coordinate);
    const int first = cellAt_[static_cast<std::size_t>(bin)];
    return first + static_cast<int>(coordinate > axis_->walls[static_cast<std::size_t>(first)]);
  }
  // The bins per cm (for tests).
  double binsPerCm() const { return perCm_; }

 private:
  const GridAxis* axis_ = nullptr;
  double perCm_ = 0.0;
  double binCount_ = 0.0;
  std::vector<int> cellAt_;  // the cell of each bin's lower end
};

// std::upper_bound over a rising table for values in [0, high), from a table of equal bins each
// holding at most one of the table's values: the answer at the bin's lower end, and one more when
// the value is at or above the entry it names. One load and one comparison, no loop.
class FineUpperBound {
 public:
  FineUpperBound() = default;
  // For the table [first, last); empty (every find a plain search) when no bins of a power-of-two
  // width down to 2^-16 separate its values, or the table does not reach past `high`.
  FineUpperBound(const double* first, const double* last, double high);

  int find(const double* first, const double* last, double v) const {
    const double bin = v * perUnit_;  // exact: perUnit_ is a power of two
    if (!(bin >= 0.0 && bin < binCount_))
      return static_cast<int>(std::upper_bound(first, last, v) - first);
    const int i = below_[static_cast<std::size_t>(bin)];
    return i + static_cast<int>(v >= first[i]);
  }
  double binsPerUnit() const { return perUnit_; }

 private:
  double perUnit_ = 0.0;
  double binCount_ = 0.0;
  std::vector<int> below_;  // the answer at each bin's lower end
};

// What the study engine needs to know at the photon's energy.
struct StudyCoefficients {
  // Linear attenuation coefficient (1/cm) of each material code; code 0 has none.
  std::array<double, kMaterialCodes + 1> codeAttenuation{};
  // The kind draw's rungs of water (the codes scaled from it) and of bone, as MaterialCoefficients
  // has them: photoelectric below the first, coherent below the second, incoherent above.
  double waterPhotoelectricFraction = 0.0, waterPhotoCoherentFraction = 0.0;
  double bonePhotoelectricFraction = 0.0, bonePhotoCoherentFraction = 0.0;
  // The largest coefficient of the codes inside the dense box and outside it, by which delta
  // tracking samples its tentative flights there.
  double majorantInside = 0.0, majorantOutside = 0.0;
  // The two materials' coefficients themselves, cm^2/g.
  MaterialCoefficients water, bone;
};

// The coefficients of the data file's tables on a fine energy grid, built once from the same
// log-log interpolation as the exact engine's, so that the study engine interpolates linearly
// with no logarithm or exponential: at the 300 bin energies (every primary photon's) the very
// doubles of the exact engine, elsewhere within 1e-6 of them.
//
// Each interval between two tabulated energies is cut into equal steps small enough that a
// straight line between the exact values at their ends stays within 3e-7 of the power law the
// log-log interpolation follows there: for E^p the straight line errs by at most
// p (p - 1) / 8 (step / E)^2. A step never spans a tabulated energy, so the bends of the log-log
// curve fall on nodes.
//
// Delta tracking needs a majorant: a coefficient at least that of every cell the flight may
// meet. One for the whole phantom would be bone's, three times water's, and most tentative
// flights in water would be rejected; so the phantom is split into the dense box (the smallest
// box of whole cells that holds every bone cell) and the rest, each with the largest coefficient
// of the codes it holds.
class StudyTables {
 public:
  explicit StudyTables(const PhysicsTables& tables);

  // The coefficients at energyKeV, from 5 keV to 150 keV. Bone's (its code's coefficient, its
  // fractions and the dense box's majorant) may be left out, for completeBone() to fill in when
  // a flight meets the dense box: most flights never do. Returns whether they are in.
  bool at(double energyKeV, StudyCoefficients& out) const;
  void completeBone(double energyKeV, StudyCoefficients& out) const;
  // The same as at() without copying a bin energy's coefficients: its own entry, or at any other
  // energy `scratch` filled as at() fills it. `complete` says whether bone's are in.
  const StudyCoefficients& lookUp(double energyKeV, StudyCoefficients& scratch,
                                  bool& complete) const;
  // One material's coefficients at energyKeV, as the fine grid gives them.
  MaterialCoefficients material(int which, double energyKeV) const;

  // The dense box, cm, [low, high] on each axis; empty (no bone cell) when !hasDenseBox.
  bool hasDenseBox = false;
  std::array<double, 3> denseLow{}, denseHigh{};
  // The incoherent scattering function's slope between rows i - 1 and i, and 1 / Smax: the
  // divisions of the binding correction, made once.
  std::array<double, kScatteringRows + 1> incoherentSlope{};
  double inverseIncoherentMax = 0.0;
  // The row search of the binding correction: over the momentum transfers from row 2 on, as the
  // exact engine's guide searches them.
  FineUpperBound momentumTransferRows;
  // The nodes of the fine grid, both materials (for the memory figure).
  std::size_t nodeCount() const;
  // The grid's three axes, x, y and z, for finding a point's cells.
  std::array<FineAxis, 3> axes;
  // The optical depths of the flights, drawn without a logarithm.
  ExponentialZiggurat exponential;

 private:
  struct Piece {
    double lowKeV = 0.0, highKeV = 0.0, inverseStep = 0.0, stepKeV = 0.0;
    int first = 0;  // index of the node at lowKeV
    int steps = 0;  // 0: no node, the exact interpolation serves
  };
  struct Node {
    double coherent, incoherent, photoelectric;
  };
  struct Material {
    std::vector<Piece> pieces;  // by the exact engine's upper row k, 2 to rowCount
    std::vector<Node> nodes;
    // The piece of the lower end of each 1/64 keV from 5 keV up: the piece of an energy is that
    // one or one of the next, without a search.
    // A byte each (a material has at most kMaxMaterialRows rows), so that the table, read at the
    // start of every lookup, stays in the nearest cache.
    std::vector<std::uint8_t> pieceAt;
    static_assert(kMaxMaterialRows < 256);
  };
  static constexpr double kPiecesPerKeV = 64.0;
  void build(int which);
  void interpolate(int which, double energyKeV, MaterialCoefficients& out) const;
  void deriveWater(const MaterialCoefficients& water, StudyCoefficients& out) const;
  void deriveBone(const MaterialCoefficients& bone, StudyCoefficients& out) const;

  const PhysicsTables& tables_;
  std::array<Material, 3> materials_;  // [kWater], [kBone]
  std::array<StudyCoefficients, kEnergyBins + 1> byBin_{};
  // Which codes have a cell inside the dense box, and which outside it within the phantom box.
  std::array<bool, kMaterialCodes + 1> codeInside_{}, codeOutside_{};
  double outsideFactor_ = 0.0;  // the largest density factor of the codes outside the dense box
};

}  // namespace qolva
