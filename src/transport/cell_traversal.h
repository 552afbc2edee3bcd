#pragma once

#include <array>
#include <cmath>

#include "physics/flight.h"
#include "physics/voxel_grid.h"

namespace qolva {

enum class Axis { X, Y, Z };

// Walks a prepared flight through the cell grid. The free path is measured in water; in each cell
// the rest of it reaches pathLength * mu(water) / mu(cell), so the path is used up in units of
// attenuation whatever the cells hold. Leaves the flight's end point in xEnd, yEnd, zEnd. A flight
// that reaches past the far side of the grid is charged for every cell it crosses on the way there,
// and ends once it has crossed the last wall.
// The observer's crossed(Axis) hears of every wall crossing, in order.
template <class Observer>
void traverseFlight(const VoxelGrid& grid, const MaterialMap& map,
                    const std::array<double, kMaterialCodes + 1>& codeAttenuation,
                    FlightSegment& flight, Observer& observer);

struct IgnoreCrossings {
  void crossed(Axis) {}
};

inline void traverseFlight(const VoxelGrid& grid, const MaterialMap& map,
                           const std::array<double, kMaterialCodes + 1>& codeAttenuation,
                           FlightSegment& flight) {
  IgnoreCrossings ignore;
  traverseFlight(grid, map, codeAttenuation, flight, ignore);
}

namespace detail {

struct Point {
  double x, y, z;
};

inline double squared(double v) {
  return v * v;
}

// Squared distances from the pass's start in the plane of two axes. Along one line each is a fixed
// multiple of the true distance, so comparing them picks the wall that is met first.
inline double distanceXY(const Point& q, const FlightSegment& f) {
  return squared(q.x - f.x0) + squared(q.y - f.y0);
}
inline double distanceXZ(const Point& q, const FlightSegment& f) {
  return squared(q.x - f.x0) + squared(q.z - f.z0);
}
inline double distanceYZ(const Point& q, const FlightSegment& f) {
  return squared(q.y - f.y0) + squared(q.z - f.z0);
}

}  // namespace detail

// The walk itself, given each code's coefficient relative to water's (FlightCoefficients keeps
// them): the same doubles as dividing at every pass. `ratioOf(code)` is called as a cell of that
// code is entered, so the ratio may be worked out only then.
template <class RatioOf, class Observer>
void traverseFlightRelative(const VoxelGrid& grid, const MaterialMap& map, RatioOf&& ratioOf,
                            FlightSegment& f, Observer& observer);

template <class Observer>
void traverseFlight(const VoxelGrid& grid, const MaterialMap& map,
                    const std::array<double, kMaterialCodes + 1>& codeAttenuation, FlightSegment& f,
                    Observer& observer) {
  const std::array<double, kMaterialCodes + 1> ratio = relativeToWater(codeAttenuation);
  traverseFlightRelative(
      grid, map, [&ratio](int code) { return ratio[code]; }, f, observer);
}

template <class RatioOf, class Observer>
void traverseFlightRelative(const VoxelGrid& grid, const MaterialMap& map, RatioOf&& ratioOf,
                            FlightSegment& f, Observer& observer) {
  using namespace detail;
  int i = f.startCellX;
  int j = f.startCellY;
  int k = f.startCellZ;
  // Every pass moves one index by one cell in the direction of flight, so a flight needs at most
  // one pass per cell wall of the grid; the bound only guards against a walk that rounding could
  // keep from progressing.
  const int maxPasses = 2 * (grid.x.count + grid.y.count + grid.z.count);

  // A pass changes one index only, so only that one is checked again after it.
  if (i < 1 || i > grid.x.count || j < 1 || j > grid.y.count || k < 1 || k > grid.z.count) return;
  int cell = MaterialMap::indexOf(i, j, k);

  // The point where the line meets a wall depends only on the wall, so each axis keeps the last
  // one worked out, with the wall's index.
  struct {
    Point x, y, z;
  } wallPoint{};
  int wallX = -1, wallY = -1, wallZ = -1;
  const auto atWallX = [&](int wall) {
    if (wall == wallX) return;
    wallX = wall;
    const double w = grid.x.walls[wall];
    wallPoint.x = {w, f.slopeYX * w + f.interceptYX, f.slopeZX * w + f.interceptZX};
  };
  const auto atWallY = [&](int wall) {
    if (wall == wallY) return;
    wallY = wall;
    const double w = grid.y.walls[wall];
    wallPoint.y = {(w - f.interceptYX) / f.slopeYX, w, f.slopeZY * w + f.interceptZY};
  };
  const auto atWallZ = [&](int wall) {
    if (wall == wallZ) return;
    wallZ = wall;
    const double w = grid.z.walls[wall];
    wallPoint.z = {(w - f.interceptZX) / f.slopeZX, (w - f.interceptZY) / f.slopeZY, w};
  };

  for (int pass = 0; pass < maxPasses; ++pass) {
    // The cell's attenuation coefficient over water's: the rest of the free path, in cm of water,
    // reaches pathLength / ratio cm in this cell.
    const double ratio = ratioOf(map.atIndex(cell));
    // Most cells are water, whose ratio is exactly 1: dividing by it changes nothing, and the
    // division is the slowest step of a pass.
    const double reach = ratio == 1.0 ? f.pathLength : f.pathLength / ratio;
    f.xEnd = f.x0 + (reach * f.sinTheta0) * f.cosPhi0;
    f.yEnd = f.y0 + (reach * f.sinTheta0) * f.sinPhi0;
    f.zEnd = f.z0 + reach * f.cosTheta0;

    // Only whether the end point leaves the current cell along an axis matters, not where it
    // lands. An end point past the far side of an axis counts as outside the last cell, so the
    // walk crosses and charges every cell up to that face.
    const bool crossX = !grid.x.holds(i, f.xEnd);
    const bool crossY = !grid.y.holds(j, f.yEnd);
    const bool crossZ = !grid.z.holds(k, f.zEnd);
    if (!crossX && !crossY && !crossZ) return;  // the path runs out inside this cell

    const bool upX = f.xEnd >= f.x0;
    const bool upY = f.yEnd >= f.y0;
    const bool upZ = f.zEnd >= f.z0;

    // Where the line meets the wall each crossed axis would cross: kept from the pass that last
    // worked it out for that wall, which is nearly always at hand.
    if (crossX) atWallX(upX ? i : i - 1);
    if (crossY) atWallY(upY ? j : j - 1);
    if (crossZ) atWallZ(upZ ? k : k - 1);
    const Point& qx = wallPoint.x;
    const Point& qy = wallPoint.y;
    const Point& qz = wallPoint.z;

    // The wall met first; on equal distances the later axis (z before y before x). The order of
    // comparisons is fixed: it decides which cell a flight through an edge or corner enters.
    Axis axis;
    if (crossX && crossY && crossZ) {
      if (distanceXY(qx, f) < distanceXY(qy, f)) {
        axis = distanceXZ(qx, f) < distanceXZ(qz, f) ? Axis::X : Axis::Z;
      } else {
        axis = distanceYZ(qy, f) < distanceYZ(qz, f) ? Axis::Y : Axis::Z;
      }
    } else if (crossX && crossY) {
      axis = distanceXY(qx, f) < distanceXY(qy, f) ? Axis::X : Axis::Y;
    } else if (crossX && crossZ) {
      axis = distanceXZ(qx, f) < distanceXZ(qz, f) ? Axis::X : Axis::Z;
    } else if (crossY && crossZ) {
      axis = distanceYZ(qy, f) < distanceYZ(qz, f) ? Axis::Y : Axis::Z;
    } else {
      axis = crossX ? Axis::X : (crossY ? Axis::Y : Axis::Z);
    }
    const Point q = axis == Axis::X ? qx : (axis == Axis::Y ? qy : qz);

    // Charge the length flown in this cell in water-equivalent terms.
    const double d = std::sqrt((squared(q.x - f.x0) + squared(q.y - f.y0)) + squared(q.z - f.z0));
    f.pathLength = f.pathLength - d * ratio;
    if (f.pathLength <= 0.0) return;  // used up on the wall: the end point lies on it

    f.x0 = q.x;
    f.y0 = q.y;
    f.z0 = q.z;
    observer.crossed(axis);
    // Past the far face of an axis the end point lies beyond that face; no wall is ever crossed
    // down out of a first cell, which reaches down without end, but the check costs nothing.
    // The crossed axis's next wall is worked out here, where the axis is known anyway: were it
    // left to the next pass, whether it is at hand would follow the unpredictable choice of axis.
    switch (axis) {
      case Axis::X:
        i += upX ? 1 : -1;
        cell += upX ? MaterialMap::kStepX : -MaterialMap::kStepX;
        if (i < 1 || i > grid.x.count) return;
        atWallX(upX ? i : i - 1);
        break;
      case Axis::Y:
        j += upY ? 1 : -1;
        cell += upY ? MaterialMap::kStepY : -MaterialMap::kStepY;
        if (j < 1 || j > grid.y.count) return;
        atWallY(upY ? j : j - 1);
        break;
      case Axis::Z:
        k += upZ ? 1 : -1;
        cell += upZ ? 1 : -1;
        if (k < 1 || k > grid.z.count) return;
        atWallZ(upZ ? k : k - 1);
        break;
    }
  }
}

}  // namespace qolva
