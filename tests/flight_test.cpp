#include <gtest/gtest.h>

#include <cmath>

#include "physics/data_file.h"
#include "physics/flight.h"
#include "test_data.h"
#include "transport/energy_coefficients.h"

namespace qolva {
namespace {

class Flight : public ::testing::Test {
 protected:
  void SetUp() override {
    test::DataFileText f = test::validDataFile();
    f.water = {
        {"0.001", "1", "2", "1"}, {"0.04", "0.5", "0.2", "0.01"}, {"0.2", "0.05", "0.15", "0.001"}};
    DataFileResult result = parseDataFile(f.render(), "material.dat");
    ASSERT_TRUE(result.ok()) << result.error;
    tables = std::move(*result.tables);
    photon.x = 20.5;
    photon.y = 19.5;
    photon.z = 0.0;
    photon.cosTheta = 0.8;
    photon.sinTheta = 0.6;
    photon.cosPhi = std::sqrt(0.5);
    photon.sinPhi = -std::sqrt(0.5);
    photon.energy = 60.0;
    photon.cellX = 18;
    photon.cellY = 17;
    photon.cellZ = 1;
  }

  PhysicsTables tables;
  PhotonState photon;
  LaggedFibonacci random;
  FlightCoefficients coefficients;
  FlightSegment flight;
};

TEST_F(Flight, EndsTheHistoryOnlyBelowFiveKeV) {
  photon.energy = 4.999;
  EXPECT_FALSE(prepareFlight(tables, photon, random, coefficients, flight));
  photon.energy = 5.0;
  EXPECT_TRUE(prepareFlight(tables, photon, random, coefficients, flight));
}

TEST_F(Flight, InterpolatesLogLogAndAtATabulatedEnergyGivesTheRow) {
  interpolateCoefficients(tables, 40.0, coefficients);  // water row 2 exactly, t = 0
  EXPECT_NEAR(coefficients.material[kWater].coherent, 0.5, 1e-15);
  EXPECT_NEAR(coefficients.material[kWater].photoelectric, 0.01, 1e-17);
  // Between rows 2 and 3 (40 and 200 keV) a power law runs through both rows.
  interpolateCoefficients(tables, std::sqrt(40.0 * 200.0), coefficients);
  EXPECT_NEAR(coefficients.material[kWater].coherent, std::sqrt(0.5 * 0.05), 1e-15);
  // Bone brackets on its own energies: 50 keV is its row 2.
  interpolateCoefficients(tables, 50.0, coefficients);
  EXPECT_NEAR(coefficients.material[kBone].incoherent, 0.4, 1e-15);
}

TEST_F(Flight, FractionsAndCodeCoefficients) {
  // At 1 keV (water row 1) the coefficients are coherent 1, incoherent 2, photoelectric 1.
  interpolateCoefficients(tables, 1.0, coefficients);
  const MaterialCoefficients& water = coefficients.material[kWater];
  EXPECT_DOUBLE_EQ(water.total, 4.0);
  EXPECT_DOUBLE_EQ(water.photoelectricFraction, 0.25);
  EXPECT_DOUBLE_EQ(water.photoCoherentFraction, 0.5);
  EXPECT_EQ(coefficients.codeAttenuation[0], 0.0);
  EXPECT_EQ(coefficients.codeAttenuation[2], water.total);
  for (double e : {5.0, 33.3, 150.0}) {
    interpolateCoefficients(tables, e, coefficients);
    EXPECT_EQ(coefficients.codeAttenuation[1], coefficients.codeAttenuation[2] * 0.25) << e;
    EXPECT_EQ(coefficients.codeAttenuation[4], coefficients.material[kBone].total * 1.3) << e;
  }
}

TEST_F(Flight, ZeroDrawsAreRedrawnInPairs) {
  // Right after seeding the first ten draws are 0: five attempts fail, the sixth takes draws
  // 11, 12.
  ASSERT_TRUE(prepareFlight(tables, photon, random, coefficients, flight));
  LaggedFibonacci replay;
  for (int n = 0; n < 10; ++n)
    replay.next();
  const double r1 = replay.next();
  replay.next();
  EXPECT_EQ(flight.pathLength, -std::log(r1) / coefficients.codeAttenuation[2]);
  EXPECT_EQ(random.next(), replay.next());

  // One draw later the attempt (draw 10, draw 11) has a zero first and is redrawn whole.
  LaggedFibonacci shifted;
  LaggedFibonacci shiftedReplay;
  shifted.next();
  for (int n = 0; n < 11; ++n)
    shiftedReplay.next();
  ASSERT_TRUE(prepareFlight(tables, photon, shifted, coefficients, flight));
  EXPECT_EQ(flight.pathLength, -std::log(shiftedReplay.next()) / coefficients.codeAttenuation[2]);
  shiftedReplay.next();
  EXPECT_EQ(shifted.next(), shiftedReplay.next());
}

TEST_F(Flight, FillsTheSegmentAlongTheDirection) {
  random.warmUp(ClockTime{0, 0});
  ASSERT_TRUE(prepareFlight(tables, photon, random, coefficients, flight));
  const double s = flight.pathLength;
  EXPECT_EQ(flight.pathLength, -std::log(6992 / 16384.1) / coefficients.codeAttenuation[2]);
  EXPECT_EQ(flight.xEnd, 20.5 + (0.6 * s) * std::sqrt(0.5));
  EXPECT_EQ(flight.yEnd, 19.5 + (0.6 * s) * -std::sqrt(0.5));
  EXPECT_EQ(flight.zEnd, 0.8 * s);
  EXPECT_EQ(flight.startCellX, 18);
  EXPECT_EQ(flight.startCellY, 17);
  EXPECT_NEAR(flight.slopeYX, -1.0, 1e-12);
  EXPECT_NEAR(flight.slopeZX * flight.xEnd + flight.interceptZX, flight.zEnd, 1e-12);
  EXPECT_NEAR(flight.slopeZY * flight.yEnd + flight.interceptZY, flight.zEnd, 1e-12);
}

TEST_F(Flight, AFlightWithoutDisplacementAlongAnAxisEndsTheHistory) {
  random.warmUp(ClockTime{0, 0});
  photon.cosTheta = 1.0;
  photon.sinTheta = 0.0;
  EXPECT_FALSE(prepareFlight(tables, photon, random, coefficients, flight));
  photon.cosTheta = 0.0;
  photon.sinTheta = 1.0;
  EXPECT_FALSE(prepareFlight(tables, photon, random, coefficients, flight));
  photon.cosTheta = 0.6;
  photon.sinTheta = 0.8;
  photon.cosPhi = 1.0;
  photon.sinPhi = 0.0;
  EXPECT_FALSE(prepareFlight(tables, photon, random, coefficients, flight));
  // A component so small that the end coordinate equals the start one counts as zero.
  photon.cosPhi = std::sqrt(1.0 - 1e-40);
  photon.sinPhi = 1e-20;
  EXPECT_FALSE(prepareFlight(tables, photon, random, coefficients, flight));
}

// Bone's coefficients are worked out only when a flight or an interaction meets bone, and are then
// the very doubles of working out everything at once; at a bin energy everything is at hand.
TEST_F(Flight, BoneCoefficientsComeOnFirstAskAndEqualTheWholeInterpolation) {
  const auto expectSame = [](const MaterialCoefficients& a, const MaterialCoefficients& b) {
    EXPECT_EQ(a.coherent, b.coherent);
    EXPECT_EQ(a.incoherent, b.incoherent);
    EXPECT_EQ(a.photoelectric, b.photoelectric);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.photoelectricFraction, b.photoelectricFraction);
    EXPECT_EQ(a.photoCoherentFraction, b.photoCoherentFraction);
  };
  EnergyCoefficients lazy(tables);
  const struct {
    double energyKeV;
    bool boneAtOnce;  // a bin energy (a multiple of 0.5 keV) has all its coefficients at hand
  } cases[] = {{47.3, false}, {60.0, true}, {47.3, false}, {33.123, false}, {150.0, true}};
  for (const auto& c : cases) {
    FlightCoefficients whole;
    interpolateCoefficients(tables, c.energyKeV, whole);
    const FlightCoefficients& now = lazy.setEnergy(c.energyKeV);
    EXPECT_EQ(lazy.boneKnown(), c.boneAtOnce) << c.energyKeV;
    expectSame(lazy.water(), whole.material[kWater]);
    for (int code = 0; code < kBoneCode; ++code)
      EXPECT_EQ(lazy.relativeToWater(code), whole.relativeAttenuation[code]) << code;
    EXPECT_EQ(now.codeAttenuation[kReferenceCode], whole.codeAttenuation[kReferenceCode]);
    EXPECT_EQ(lazy.boneKnown(), c.boneAtOnce) << "water's codes left bone alone";
    // The cell walk asks first here, the interaction at other times: either completes bone.
    if (c.energyKeV == 47.3) {
      EXPECT_EQ(lazy.relativeToWater(kBoneCode), whole.relativeAttenuation[kBoneCode]);
      EXPECT_TRUE(lazy.boneKnown());
    }
    expectSame(lazy.bone(), whole.material[kBone]);
    EXPECT_TRUE(lazy.boneKnown());
    EXPECT_EQ(lazy.relativeToWater(kBoneCode), whole.relativeAttenuation[kBoneCode]);
    EXPECT_EQ(now.codeAttenuation[kBoneCode], whole.codeAttenuation[kBoneCode]);
  }
}

}  // namespace
}  // namespace qolva
