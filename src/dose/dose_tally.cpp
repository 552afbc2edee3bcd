#include "dose/dose_tally.h"

#include <algorithm>
#include <cmath>

#include "physics/geometry.h"

namespace qolva {
namespace {

constexpr double kGramsPerKilogram = 1000.0;
constexpr double kAxisCm = geometry::kFieldCentre;  // the beam axis, x = y = 20 cm

// Cell c, counted from 1, lies between walls c - 1 and c.
double width(const GridAxis& axis, int cell) {
  return axis.walls[cell] - axis.walls[cell - 1];
}
double middle(const GridAxis& axis, int cell) {
  return 0.5 * (axis.walls[cell - 1] + axis.walls[cell]);
}

// Whether a cell of a horizontal axis lies in the phantom box (3 to 37 cm), by its middle.
bool insideBox(const GridAxis& axis, int cell) {
  const double m = middle(axis, cell);
  return geometry::kBoxLow < m && m < geometry::kBoxHigh;
}

bool insidePhantom(const VoxelGrid& g, int i, int j) {
  return insideBox(g.x, i) && insideBox(g.y, j);
}

// The cells of an axis whose extent touches the coordinate: two when it lies on a wall.
std::vector<int> cellsAt(const GridAxis& axis, double coordinate) {
  std::vector<int> cells;
  for (int c = 1; c <= axis.count; ++c) {
    // Both ends count: with walls at 19, 20 and 21, the coordinate 20 matches both cells that
    // share it. The comparison is exact, without a tolerance.
    if (axis.walls[c - 1] <= coordinate && coordinate <= axis.walls[c]) cells.push_back(c);
  }
  return cells;
}

// The organ a cell of the phantom belongs to, as a region of the tally, or -1.
int organRegion(const PhysicsTables& t, int i, int j, int k) {
  const int code = t.materialMap.at(i, j, k);
  return code == kBoneRod.code     ? DoseTally::kBoneRegion
         : code == kLungBlock.code ? DoseTally::kLungRegion
                                   : -1;
}

// The spread of a sum over n histories, each adding x to it: (sum of x^2 - (sum of x)^2 / n)
// n / (n - 1), never below 0 (which rounding could give when every history added the same).
double varianceOfSum(double squares, double sum, double n) {
  // Two histories adding 3 and 5 give the sum 8 and the squares 34, so (34 - 64 / 2) * 2 = 4.
  // Histories that add nothing still count in n. The negated test returns NaN for a NaN n too.
  if (!(n >= 2.0)) return std::nan("");
  return std::max(0.0, (squares - sum * sum / n) * (n / (n - 1.0)));
}

}  // namespace

DoseTally::DoseTally(const PhysicsTables& t)
    : cellsX(t.grid.x.count),
      cellsY(t.grid.y.count),
      cellsZ(t.grid.z.count),
      energyKeV(static_cast<std::size_t>(cellsX) * cellsY * cellsZ, 0.0),
      regionSquaresKeV2(kFirstAxisRegion + cellsZ, 0.0),
      regionsOfCell_(energyKeV.size(), {-1, -1, -1}),
      history_(regionSquaresKeV2.size(), 0.0) {
  touched_.reserve(history_.size());
  // The same regions as the summary's.
  const VoxelGrid& g = t.grid;
  auto join = [this](int cell, int region) {
    for (std::int8_t& slot : regionsOfCell_[cell]) {
      if (slot < 0) {
        slot = static_cast<std::int8_t>(region);
        return;
      }
    }
  };
  for (int k = 1; k <= cellsZ; ++k) {
    for (int j = 1; j <= cellsY; ++j) {
      for (int i = 1; i <= cellsX; ++i) {
        if (!insidePhantom(g, i, j)) continue;
        join(index(i, j, k), kPhantomRegion);
        if (const int organ = organRegion(t, i, j, k); organ >= 0) join(index(i, j, k), organ);
      }
    }
    for (int i : cellsAt(g.x, kAxisCm)) {
      for (int j : cellsAt(g.y, kAxisCm))
        join(index(i, j, k), axisRegion(k));
    }
  }
}

void DoseTally::endHistory() {
  // Taken before the loop, which sets the history's energies back to zero.
  entranceTimesExitKeV2 += history_[axisRegion(1)] * history_[axisRegion(cellsZ)];
  // Only the regions this history reached are visited, so the cost does not grow with the number
  // of depth cells.
  for (const std::int16_t r : touched_) {
    regionSquaresKeV2[r] += history_[r] * history_[r];
    // deposit takes a zero here as the sign that the region is not yet listed in touched_.
    history_[r] = 0.0;
  }
  touched_.clear();
}

void DoseTally::clear() {
  std::fill(energyKeV.begin(), energyKeV.end(), 0.0);
  incidentKeV = escapedKeV = depositedKeV = unfollowedKeV = 0.0;
  std::fill(regionSquaresKeV2.begin(), regionSquaresKeV2.end(), 0.0);
  entranceTimesExitKeV2 = 0.0;
  // Energy of a history that has not ended is dropped as well.
  std::fill(history_.begin(), history_.end(), 0.0);
  touched_.clear();
}

// Merges finished histories only: the other tally's current history is not carried over, so
// endHistory must have run on it first. The loops take their length from this tally, so both need
// the same grid.
void DoseTally::add(const DoseTally& other) {
  for (std::size_t i = 0; i < energyKeV.size(); ++i)
    energyKeV[i] += other.energyKeV[i];
  incidentKeV += other.incidentKeV;
  escapedKeV += other.escapedKeV;
  depositedKeV += other.depositedKeV;
  unfollowedKeV += other.unfollowedKeV;
  for (std::size_t r = 0; r < regionSquaresKeV2.size(); ++r)
    regionSquaresKeV2[r] += other.regionSquaresKeV2[r];
  entranceTimesExitKeV2 += other.entranceTimesExitKeV2;
}

// Unlike the summary, which gives NaN, the map holds 0 where there is no mass or no photon.
std::vector<double> doseMapXZ(const DoseTally& dose, const PhysicsTables& t, std::uint64_t photons,
                              bool centralSlice) {
  std::vector<int> slices;
  if (centralSlice) {
    slices = cellsAt(t.grid.y, kAxisCm);
  } else {
    for (int j = 1; j <= dose.cellsY; ++j) {
      if (insideBox(t.grid.y, j)) slices.push_back(j);
    }
  }
  const double n = static_cast<double>(photons);
  std::vector<double> map(static_cast<std::size_t>(dose.cellsX) * dose.cellsZ, 0.0);
  for (int k = 1; k <= dose.cellsZ; ++k) {
    for (int i = 1; i <= dose.cellsX; ++i) {
      // Energy over mass of the cells taken together.
      double keV = 0.0;
      double kg = 0.0;
      for (int j : slices) {
        keV += dose.energyKeV[dose.index(i, j, k)];
        kg += cellMassKg(t, i, j, k);
      }
      // Dividing the sums weights each cell by its mass: 1 keV in 1 kg and 9 keV in 3 kg give 2.5
      // keV per kg, not the plain mean of 2.
      map[(k - 1) * dose.cellsX + (i - 1)] =
          n > 0.0 && kg > 0.0 ? keV * kJoulePerKeV / kg / n : 0.0;
    }
  }
  return map;
}

double cellMassKg(const PhysicsTables& t, int i, int j, int k) {
  const VoxelGrid& g = t.grid;
  const double volume = width(g.x, i) * width(g.y, j) * width(g.z, k);  // cm³
  // Cubic centimetres times g/cm³ gives grams: a 1 cm cube with factor 1 weighs 0.001 kg.
  return volume * t.densityFactors[t.materialMap.at(i, j, k)] / kGramsPerKilogram;
}

// This is the dose of all histories together, not per photon.
double cellDoseGy(const DoseTally& dose, const PhysicsTables& tables, int i, int j, int k) {
  return dose.energyKeV[dose.index(i, j, k)] * kJoulePerKeV / cellMassKg(tables, i, j, k);
}

// One pass over the grid gathers energy and mass for the phantom and its organs, a second does so
// for the axis at each depth. The photon count must be that of the histories in the tally, since
// it both normalises the doses and serves as n in the variances.
DoseSummary summariseDose(const DoseTally& dose, const PhysicsTables& t, std::uint64_t photons) {
  const VoxelGrid& g = t.grid;
  const double n = static_cast<double>(photons);
  struct Sum {
    double keV = 0.0, kg = 0.0;
    double gyPerPhoton(double n) const {
      return kg > 0.0 && n > 0.0 ? keV * kJoulePerKeV / kg / n : std::nan("");
    }
    // The standard uncertainty of the dose per photon, from the histories' squares.
    double uncertainty(double squares, double n) const {
      // The root of the variance is an energy in keV, so it is converted to dose per photon just
      // as the sum itself is.
      return kg > 0.0 ? std::sqrt(varianceOfSum(squares, keV, n)) * kJoulePerKeV / kg / n
                      : std::nan("");
    }
  } phantom, bone, lung;
  for (int k = 1; k <= dose.cellsZ; ++k) {
    for (int j = 1; j <= dose.cellsY; ++j) {
      for (int i = 1; i <= dose.cellsX; ++i) {
        if (!insidePhantom(g, i, j)) continue;
        const double keV = dose.energyKeV[dose.index(i, j, k)];
        const double kg = cellMassKg(t, i, j, k);
        phantom.keV += keV;
        phantom.kg += kg;
        const int code = t.materialMap.at(i, j, k);
        // An organ's cell counts twice, in the phantom's sums above and in the organ's own.
        Sum* organ = code == kBoneRod.code ? &bone : code == kLungBlock.code ? &lung : nullptr;
        if (organ != nullptr) {
          organ->keV += keV;
          organ->kg += kg;
        }
      }
    }
  }
  DoseSummary s;
  s.meanGyPerPhoton = phantom.gyPerPhoton(n);
  s.boneGyPerPhoton = bone.gyPerPhoton(n);
  s.lungGyPerPhoton = lung.gyPerPhoton(n);
  const std::vector<double>& squares = dose.regionSquaresKeV2;
  s.meanGyPerPhotonUncertainty = phantom.uncertainty(squares[DoseTally::kPhantomRegion], n);
  s.boneGyPerPhotonUncertainty = bone.uncertainty(squares[DoseTally::kBoneRegion], n);
  s.lungGyPerPhotonUncertainty = lung.uncertainty(squares[DoseTally::kLungRegion], n);
  std::vector<Sum> axes;
  const std::vector<int> columns = cellsAt(g.x, kAxisCm);
  const std::vector<int> rows = cellsAt(g.y, kAxisCm);
  for (int k = 1; k <= dose.cellsZ; ++k) {
    Sum axis;
    for (int i : columns) {
      for (int j : rows) {
        axis.keV += dose.energyKeV[dose.index(i, j, k)];
        axis.kg += cellMassKg(t, i, j, k);
      }
    }
    s.axisDepthCm.push_back(middle(g.z, k));
    s.axisGyPerPhoton.push_back(axis.gyPerPhoton(n));
    s.axisGyPerPhotonUncertainty.push_back(axis.uncertainty(squares[dose.axisRegion(k)], n));
    // The raw energies are kept because the ratio's uncertainty below needs them before
    // normalisation.
    axes.push_back(axis);
  }
  if (!s.axisGyPerPhoton.empty()) {
    s.entranceToExit = s.axisGyPerPhoton.front() / s.axisGyPerPhoton.back();
    // A ratio of two energies that the same histories leave, to first order: their relative
    // variances less twice their relative covariance.
    const double in = axes.front().keV;
    const double out = axes.back().keV;
    // The same form as varianceOfSum, with products in place of squares: histories leaving (3, 1)
    // and (5, 3) give (18 - 8 * 4 / 2) * 2 = 4.
    const double covariance =
        n >= 2.0 ? (dose.entranceTimesExitKeV2 - in * out / n) * (n / (n - 1.0)) : std::nan("");
    const double relative =
        varianceOfSum(squares[dose.axisRegion(1)], in, n) / (in * in) +
        varianceOfSum(squares[dose.axisRegion(dose.cellsZ)], out, n) / (out * out) -
        2.0 * covariance / (in * out);
    // Relative variances of 0.0004 and 0.0009 with a relative covariance of 0.0002 leave 0.0009,
    // an uncertainty of 3 % of the ratio. A negative or NaN value fails the test and gives NaN.
    s.entranceToExitUncertainty =
        relative >= 0.0 ? std::fabs(s.entranceToExit) * std::sqrt(relative) : std::nan("");
  }
  return s;
}

}  // namespace qolva
