#include "dose/dose_tally.h"

#include <algorithm>
#include <cmath>

#include "transport/geometry.h"

namespace qolva {
namespace {

constexpr double kGramsPerKilogram = 1000.0;
constexpr double kAxisCm = 20.0;  // the field centre, x = y = 20 cm
constexpr int kLungCode = 3;      // the lung block's material code in the phantom map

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
    if (axis.walls[c - 1] <= coordinate && coordinate <= axis.walls[c]) cells.push_back(c);
  }
  return cells;
}

}  // namespace

DoseTally::DoseTally(const VoxelGrid& grid)
    : cellsX(grid.x.count),
      cellsY(grid.y.count),
      cellsZ(grid.z.count),
      energyKeV(static_cast<std::size_t>(cellsX) * cellsY * cellsZ, 0.0) {}

void DoseTally::clear() {
  std::fill(energyKeV.begin(), energyKeV.end(), 0.0);
  incidentKeV = escapedKeV = depositedKeV = unfollowedKeV = 0.0;
}

void DoseTally::add(const DoseTally& other) {
  for (std::size_t i = 0; i < energyKeV.size(); ++i)
    energyKeV[i] += other.energyKeV[i];
  incidentKeV += other.incidentKeV;
  escapedKeV += other.escapedKeV;
  depositedKeV += other.depositedKeV;
  unfollowedKeV += other.unfollowedKeV;
}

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
      map[(k - 1) * dose.cellsX + (i - 1)] =
          n > 0.0 && kg > 0.0 ? keV * kJoulePerKeV / kg / n : 0.0;
    }
  }
  return map;
}

double cellMassKg(const PhysicsTables& t, int i, int j, int k) {
  const VoxelGrid& g = t.grid;
  const double volume = width(g.x, i) * width(g.y, j) * width(g.z, k);  // cm³
  return volume * t.densityFactors[t.materialMap.at(i, j, k)] / kGramsPerKilogram;
}

double cellDoseGy(const DoseTally& dose, const PhysicsTables& tables, int i, int j, int k) {
  return dose.energyKeV[dose.index(i, j, k)] * kJoulePerKeV / cellMassKg(tables, i, j, k);
}

DoseSummary summariseDose(const DoseTally& dose, const PhysicsTables& t, std::uint64_t photons) {
  const VoxelGrid& g = t.grid;
  const double n = static_cast<double>(photons);
  struct Sum {
    double keV = 0.0, kg = 0.0;
    double gyPerPhoton(double n) const {
      return kg > 0.0 && n > 0.0 ? keV * kJoulePerKeV / kg / n : std::nan("");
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
        Sum* organ = code == kBoneCode ? &bone : code == kLungCode ? &lung : nullptr;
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
  }
  if (!s.axisGyPerPhoton.empty()) {
    s.entranceToExit = s.axisGyPerPhoton.front() / s.axisGyPerPhoton.back();
  }
  return s;
}

}  // namespace qolva
