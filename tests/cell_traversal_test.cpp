#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "random/lagged_fibonacci.h"
#include "transport/cell_traversal.h"
#include "transport_fixture.h"

namespace qolva {
namespace {

struct Recorder {
  std::vector<Axis> crossings;
  void crossed(Axis a) { crossings.push_back(a); }
};

class CellTraversal : public ::testing::Test {
 protected:
  void fillMap(int code) {
    for (int x = 1; x <= 36; ++x)
      for (int y = 1; y <= 36; ++y)
        for (int z = 1; z <= 20; ++z)
          tables.materialMap.set(x, y, z, static_cast<std::uint8_t>(code));
  }
  void setLayer(int z, int code) {
    for (int x = 1; x <= 36; ++x)
      for (int y = 1; y <= 36; ++y)
        tables.materialMap.set(x, y, z, static_cast<std::uint8_t>(code));
  }
  FlightSegment walk(FlightSegment f) {
    traverseFlight(tables.grid, tables.materialMap, mu, f, recorder);
    return f;
  }
  static void expectEnd(const FlightSegment& f, double x, double y, double z, double tolerance) {
    EXPECT_NEAR(f.xEnd, x, tolerance);
    EXPECT_NEAR(f.yEnd, y, tolerance);
    EXPECT_NEAR(f.zEnd, z, tolerance);
  }

  PhysicsTables tables = test::smallTables();
  // Linear coefficients of codes 0 to 4, 1/cm: code 1 a thousandth of water, code 3 lung-like.
  std::array<double, 5> mu = {0.0, 0.0002, 0.2, 0.05, 0.4};
  Recorder recorder;
};

TEST_F(CellTraversal, UniformMaterialEndsWhereTheScaledPathReaches) {
  const double u[3] = {0.3, 0.4, std::sqrt(0.75)};
  for (int code : {2, 4, 3}) {
    fillMap(code);
    recorder.crossings.clear();
    const double path = 7.3;
    const double reach = path * mu[2] / mu[code];
    const FlightSegment f =
        walk(test::flightFrom(tables.grid, 20.3, 20.4, 0.2, u[0], u[1], u[2], path));
    expectEnd(f, 20.3 + reach * u[0], 20.4 + reach * u[1], 0.2 + reach * u[2], 1e-9);
    EXPECT_GT(recorder.crossings.size(), 3u) << code;
  }
}

TEST_F(CellTraversal, ADenserCellShortensTheRestOfThePath) {
  // 2.5 cm of water path; 1.0 cm to the wall z = 6 in water, then a cell of twice the coefficient:
  // 1.5 cm of water path is left and reaches 0.75 cm past the wall.
  setLayer(7, 4);
  const double ux = 0.1, uy = 0.1, uz = std::sqrt(1.0 - 0.02);
  const FlightSegment f =
      walk(test::flightFrom(tables.grid, 20.5, 20.5, 6.0 - uz, ux, uy, uz, 2.5));
  expectEnd(f, 20.5 + 1.75 * ux, 20.5 + 1.75 * uy, 6.0 - uz + 1.75 * uz, 1e-12);
  EXPECT_EQ(recorder.crossings, std::vector<Axis>{Axis::Z});
  EXPECT_NEAR(f.pathLength, 1.5, 1e-12);
}

TEST_F(CellTraversal, AThinCellStretchesTheReach) {
  // 0.01 cm of water path reaches 10 cm in a material of a thousandth of water's coefficient.
  fillMap(1);
  const double ux = 0.6, uy = 0.48, uz = 0.64;
  const FlightSegment f = walk(test::flightFrom(tables.grid, 10.5, 10.5, 1.5, ux, uy, uz, 0.01));
  expectEnd(f, 10.5 + 10.0 * ux, 10.5 + 10.0 * uy, 1.5 + 10.0 * uz, 1e-9);
}

TEST_F(CellTraversal, EndOnAnUpperWallStaysInTheCell) {
  // z from 5.5 with cos = 0.5 over 1 cm ends exactly on z = 6, the upper wall of cell 6.
  const FlightSegment f = walk(test::flightFrom(tables.grid, 20.1, 20.1, 5.5, std::sqrt(0.75) * 0.6,
                                                std::sqrt(0.75) * 0.8, 0.5, 1.0));
  EXPECT_EQ(f.zEnd, 6.0);
  EXPECT_TRUE(recorder.crossings.empty());
}

TEST_F(CellTraversal, EndOnALowerWallCrossesItAndUsesThePathUp) {
  const FlightSegment f = walk(test::flightFrom(tables.grid, 20.1, 20.1, 5.5, std::sqrt(0.75) * 0.6,
                                                std::sqrt(0.75) * 0.8, -0.5, 1.0));
  EXPECT_NEAR(f.zEnd, 5.0, 1e-12);
  EXPECT_EQ(recorder.crossings, std::vector<Axis>{Axis::Z});
  EXPECT_LE(f.pathLength, 1e-12);
}

TEST_F(CellTraversal, ThroughACornerZThenYThenX) {
  // From the middle of a cell along the diagonal: the corner (21, 21, 6) is met on all three walls.
  const double c = 1.0 / std::sqrt(3.0);
  const FlightSegment f = walk(test::flightFrom(tables.grid, 20.5, 20.5, 5.5, c, c, c, 1.0));
  ASSERT_EQ(recorder.crossings.size(), 3u);
  EXPECT_EQ(recorder.crossings, (std::vector<Axis>{Axis::Z, Axis::Y, Axis::X}));
  expectEnd(f, 20.5 + c, 20.5 + c, 5.5 + c, 1e-12);
}

TEST_F(CellTraversal, FarFacesChargeEveryCellOnTheWayOut) {
  // From the lung into the water below: reckoned in lung the path would reach past z = 20, but the
  // last three cells are water, and the photon stops in them.
  fillMap(2);
  for (int z = 4; z <= 17; ++z)
    setLayer(z, 3);
  const double ux = 0.05, uy = 0.05, uz = std::sqrt(1.0 - 0.005);
  const double lungLeft = (17.0 - 16.5) / uz;  // cm flown in the lung
  const double path = lungLeft * 0.25 + 1.5;
  const FlightSegment f = walk(test::flightFrom(tables.grid, 28.5, 20.5, 16.5, ux, uy, uz, path));
  expectEnd(f, 28.5 + (lungLeft + 1.5) * ux, 20.5 + (lungLeft + 1.5) * uy,
            16.5 + (lungLeft + 1.5) * uz, 1e-9);
  EXPECT_LT(f.zEnd, 20.0);
}

TEST_F(CellTraversal, LeavingThroughAFarFaceEndsPastIt) {
  const struct {
    const char* face;
    double x, y, z, ux, uy, uz;
    double FlightSegment::*coordinate;
    double limit;
  } cases[] = {
      {"x = 40", 38.0, 20.5, 10.5, 0.9, 0.3, std::sqrt(1 - 0.9), &FlightSegment::xEnd, 40.0},
      {"y = 40", 20.5, 38.0, 10.5, 0.3, 0.9, std::sqrt(1 - 0.9), &FlightSegment::yEnd, 40.0},
      {"z = 20", 20.5, 20.5, 19.5, 0.3, 0.3, std::sqrt(1 - 0.18), &FlightSegment::zEnd, 20.0},
  };
  for (const auto& c : cases) {
    recorder.crossings.clear();
    const FlightSegment f =
        walk(test::flightFrom(tables.grid, c.x, c.y, c.z, c.ux, c.uy, c.uz, 30.0));
    EXPECT_GT(f.*c.coordinate, c.limit) << c.face;
    // The flight stops at the face: the reach left past it is that of the last cell's pass.
    EXPECT_FALSE(recorder.crossings.empty()) << c.face;
  }
}

TEST_F(CellTraversal, NearFacesExtendTheFirstCellsOutwards) {
  const double ux = -0.8, uy = -0.36, uz = -0.48;
  const FlightSegment f = walk(test::flightFrom(tables.grid, 1.0, 1.0, 0.5, ux, uy, uz, 5.0));
  expectEnd(f, 1.0 + 5.0 * ux, 1.0 + 5.0 * uy, 0.5 + 5.0 * uz, 1e-12);
  EXPECT_TRUE(recorder.crossings.empty());
  EXPECT_LT(f.xEnd, 0.0);
  EXPECT_LT(f.zEnd, 0.0);
}

TEST_F(CellTraversal, NoFlightCrossesMoreWallsThanTheGridHas) {
  LaggedFibonacci random;
  random.warmUp(ClockTime{7, 7});
  for (int x = 1; x <= 36; ++x)
    for (int y = 1; y <= 36; ++y)
      for (int z = 1; z <= 20; ++z)
        tables.materialMap.set(x, y, z, static_cast<std::uint8_t>(1 + (x * 7 + y * 3 + z) % 4));
  std::size_t most = 0;
  for (int n = 0; n < 20000; ++n) {
    const double cz = 2.0 * random.next() - 1.0;
    const double phi = 2.0 * 3.141592653589793 * random.next();
    const double s = std::sqrt(1.0 - cz * cz);
    if (s == 0.0 || std::cos(phi) == 0.0 || std::sin(phi) == 0.0 || cz == 0.0) continue;
    recorder.crossings.clear();
    walk(test::flightFrom(tables.grid, 40.0 * random.next(), 40.0 * random.next(),
                          20.0 * random.next(), s * std::cos(phi), s * std::sin(phi), cz,
                          200.0 * random.next() + 0.001));
    most = std::max(most, recorder.crossings.size());
  }
  // 35 + 35 + 19 walls inside the grid, and the far face crossed on the way out.
  EXPECT_LE(most, 36u + 36u + 20u - 2u);
  EXPECT_GT(most, 30u);
}

}  // namespace
}  // namespace qolva
