#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "physics/data_file.h"
#include "physics/flight.h"
#include "test_data.h"

namespace qolva::test {

// Tables of the small valid data file: a uniform water grid of 36 x 36 x 20 cells, x and y laid out
// alike (3 cm, thirty-four of 1 cm, 3 cm).
inline PhysicsTables smallTables() {
  DataFileResult result = parseDataFile(validDataFile().render(), "material.dat");
  EXPECT_TRUE(result.ok()) << result.error;
  return *result.tables;
}

// A flight from (x, y, z) along the unit vector (ux, uy, uz) with `path` cm of water to fly,
// starting in the cell that holds the start point.
inline FlightSegment flightFrom(const VoxelGrid& grid, double x, double y, double z, double ux,
                                double uy, double uz, double path) {
  FlightSegment f;
  f.x0 = x;
  f.y0 = y;
  f.z0 = z;
  f.cosTheta0 = uz;
  f.sinTheta0 = std::sqrt(ux * ux + uy * uy);
  f.cosPhi0 = ux / f.sinTheta0;
  f.sinPhi0 = uy / f.sinTheta0;
  f.pathLength = path;
  f.startCellX = grid.x.locate(x);
  f.startCellY = grid.y.locate(y);
  f.startCellZ = grid.z.locate(z);
  EXPECT_TRUE(aimFlight(f));
  return f;
}

// A generator that hands out scripted draws, then fails the test if more are asked for.
class ScriptedRandom {
 public:
  ScriptedRandom(std::initializer_list<double> draws) : draws_(draws) {}
  double next() {
    if (draws_.empty()) {
      ADD_FAILURE() << "more draws asked for than scripted";
      return 0.5;
    }
    const double r = draws_.front();
    draws_.pop_front();
    return r;
  }
  std::size_t left() const { return draws_.size(); }

 private:
  std::deque<double> draws_;
};

}  // namespace qolva::test
