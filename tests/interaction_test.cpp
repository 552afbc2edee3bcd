#include <gtest/gtest.h>

#include <cmath>

#include "dose/dose_tally.h"
#include "physics/constants.h"
#include "recording_view.h"
#include "transport/interaction.h"
#include "transport/rotation.h"
#include "transport_fixture.h"

namespace qolva {
namespace {

using test::ScriptedRandom;

TEST(ChooseInteraction, DrawsOnABoundaryGoToTheUpperKind) {
  MaterialCoefficients m;
  m.photoelectricFraction = 0.25;
  m.photoCoherentFraction = 0.5;
  const struct {
    double r;
    InteractionKind kind;
  } cases[] = {{0.0, InteractionKind::PhotoelectricAbsorption},
               {0.2499, InteractionKind::PhotoelectricAbsorption},
               {0.25, InteractionKind::CoherentScattering},
               {0.4999, InteractionKind::CoherentScattering},
               {0.5, InteractionKind::IncoherentScattering},
               {0.99993, InteractionKind::IncoherentScattering}};
  for (const auto& c : cases)
    EXPECT_EQ(chooseInteraction(m, c.r), c.kind) << c.r;
}

class Sampling : public ::testing::Test {
 protected:
  PhysicsTables tables = test::smallTables();  // S(x) = 1 - exp(-x), T(x) = min(x^2, 9), x 0 to 11
};

TEST_F(Sampling, IncoherentWithR2ZeroRejectsOnTheLowBranchAndPassesOnTheHigh) {
  // r1 <= p, r2 = 0: eta = 1 and the bound 4 (1/eta - 1/eta^2) is 0: rejected whatever r3.
  // r1 > p, r2 = 0: eta = 1, mu = 1, theta = 0; the bound is 1 and the attempt passes to the table
  // test at x = 0, where S = 0: r4 = 0.5 rejects, r4 = 0 accepts.
  ScriptedRandom random{0.0, 0.0, 0.0, /**/ 0.99, 0.0, 0.99, 0.5, /**/ 0.99, 0.0, 0.5, 0.0};
  const Scattering s = sampleIncoherent(60.0, tables.scattering, random);
  EXPECT_EQ(random.left(), 0u);
  EXPECT_EQ(s.cosTheta, 1.0);
  EXPECT_EQ(s.sinTheta, 0.0);
  EXPECT_EQ(s.energy, 60.0);
}

TEST_F(Sampling, IncoherentAboveTheMomentumCeilingNeedsNoFourthDraw) {
  // Backwards at 140 keV: x = 140 sin(theta/2) / 12.4 is above 10.
  ScriptedRandom random{0.99, 0.999, 0.0};
  const Scattering s = sampleIncoherent(140.0, tables.scattering, random);
  EXPECT_EQ(random.left(), 0u);
  const double a = 511.0 / 140.0;
  const double eta = (a + 2.0) / (a + 2.0 * (1.0 - 0.999));
  const double mu = 1.0 - a * (eta - 1.0);
  EXPECT_NEAR(s.cosTheta, mu, 1e-6);  // the program's pi moves the angle by about 6.5e-7
  EXPECT_NEAR(s.energy, 140.0 / eta, 1e-3);
  EXPECT_GT(140.0 * std::sin(std::acos(s.cosTheta) / 2.0) / 12.4, 10.0);
}

TEST_F(Sampling, IncoherentRightAngleUsesTheProgramsHalfPi) {
  // At 511 keV, r1 <= p and r2 = 0.5 give eta = 2 and mu exactly 0.
  ScriptedRandom random{0.1, 0.5, 0.0};
  const Scattering s = sampleIncoherent(511.0, tables.scattering, random);
  EXPECT_EQ(random.left(), 0u);
  EXPECT_EQ(s.cosTheta, std::cos(1.570796));
  EXPECT_NE(s.cosTheta, 0.0);
  EXPECT_EQ(s.energy, 511.0 / (1.0 + 1.0 * (1.0 - std::cos(1.570796))));
}

TEST_F(Sampling, CoherentRedrawsAMomentumTransferBeyondTheEnergy) {
  // At 5 keV only x up to 5 / 12.4 can scatter: r = 0.5 gives x near 2.1 and is drawn again; r = 0
  // gives x = 0 (forward), and the Thomson test 2 r' > 2 never rejects it.
  ScriptedRandom random{0.5, 0.0, 0.9};
  const Scattering s = sampleCoherent(5.0, tables.scattering, random);
  EXPECT_EQ(random.left(), 0u);
  EXPECT_EQ(s.cosTheta, 1.0);
  EXPECT_EQ(s.sinTheta, 0.0);
  EXPECT_EQ(s.energy, 5.0);
}

TEST_F(Sampling, CoherentInvertsTheCumulativeAndRejectsOnThomson) {
  // u = r * 9 = 0.5 lies between T = 0.25 (x = 0.5) and T = 0.5625 (x = 0.75): x = 0.5 + 0.25 *
  // 0.25 / 0.3125 = 0.7, s = 12.4 * 0.7 / 20, cos = 1 - 2 s^2.
  const double r = 0.5 / 9.0;
  const double s = 12.4 * 0.7 / 20.0;
  const double cosTheta = 1.0 - 2.0 * s * s;
  const double bound = (1.0 + cosTheta * cosTheta) / 2.0;
  ScriptedRandom random{r, bound + 0.01, r, bound - 0.01};
  const Scattering scattering = sampleCoherent(20.0, tables.scattering, random);
  EXPECT_EQ(random.left(), 0u);
  EXPECT_NEAR(scattering.cosTheta, cosTheta, 1e-12);
  EXPECT_NEAR(scattering.sinTheta, std::sqrt(1.0 - cosTheta * cosTheta), 1e-12);
}

class Interaction : public Sampling {
 protected:
  void SetUp() override {
    MaterialCoefficients& water = coefficients.material[kWater];
    water.photoelectricFraction = 0.25;
    water.photoCoherentFraction = 0.5;
    MaterialCoefficients& bone = coefficients.material[kBone];
    bone.photoelectricFraction = 0.9;
    bone.photoCoherentFraction = 0.95;
    flight.xEnd = 12.5;  // x cell 11
    flight.yEnd = 20.5;
    flight.zEnd = 10.0;  // z cell 10
    photon.energy = 60.0;
  }
  InteractionOutcome interact(ScriptedRandom& random) {
    return sampleInteraction(tables, coefficients, flight, photon, random, counters, view);
  }

  FlightCoefficients coefficients;
  FlightSegment flight;
  PhotonState photon;
  RunCounters counters;
  test::RecordingView view;
};

TEST_F(Interaction, PhotoelectricAbsorptionCountsAndEndsTheHistory) {
  photon.trackColor = kCoherentTrackColor;
  photon.isPrimary = false;
  ScriptedRandom random{0.2};
  EXPECT_FALSE(interact(random).scattered);
  EXPECT_EQ(photon.energy, 0.0);
  EXPECT_EQ(photon.trackColor, kCoherentTrackColor);
  EXPECT_FALSE(photon.isPrimary);
  EXPECT_EQ(view.calls, "AP");
  EXPECT_EQ(counters.photoelectric, 1u);
  EXPECT_EQ(photon.x, 12.5);
  EXPECT_EQ(photon.cellX, 11);
  EXPECT_EQ(photon.cellZ, 10);  // z = 10 exactly lies in the lower cell
}

TEST_F(Interaction, ABoneCellUsesTheBoneFractions) {
  ScriptedRandom water{0.3, 0.0, 0.9};  // coherent in water
  EXPECT_TRUE(interact(water).scattered);
  EXPECT_EQ(counters.coherent, 1u);
  EXPECT_EQ(photon.trackColor, kCoherentTrackColor);
  EXPECT_FALSE(photon.isPrimary);

  tables.materialMap.set(11, tables.grid.y.locate(20.5), 10, kBoneCode);
  photon.energy = 60.0;
  ScriptedRandom bone{0.3};  // photoelectric in bone
  EXPECT_FALSE(interact(bone).scattered);
  EXPECT_EQ(counters.photoelectric, 1u);
  EXPECT_EQ(view.calls, "CPAP");
}

TEST_F(Interaction, AScatteringBelowFiveKeVIsCountedTwice) {
  // 5.05 keV scattered backwards loses about 2 %: it ends under the cut.
  photon.energy = 5.05;
  ScriptedRandom random{0.7, 0.99, 0.999, 0.0, 0.0};
  EXPECT_FALSE(interact(random).scattered);
  EXPECT_LT(photon.energy, 5.0);
  EXPECT_EQ(counters.incoherent, 1u);
  EXPECT_EQ(counters.photoelectric, 1u);
  EXPECT_EQ(photon.trackColor, kIncoherentTrackColor);
  EXPECT_EQ(view.calls, "NPAP");

  // Exactly 5 keV goes on: coherent scattering keeps the energy.
  photon.energy = 5.0;
  ScriptedRandom coherent{0.3, 0.0, 0.9};
  EXPECT_TRUE(interact(coherent).scattered);
  EXPECT_EQ(photon.energy, 5.0);
}

// What each interaction leaves in its cell (x 11, y 21, z 10 here) for the dose tally.
TEST_F(Interaction, EachInteractionDepositsWhatThePhotonLoses) {
  const PhysicsTables& t = tables;
  const int y = t.grid.y.locate(20.5);
  auto depositsOf = [&](double keV, std::initializer_list<double> draws, double& after) {
    ObserverList observers;
    DoseTally& dose = observers.add(std::make_unique<DoseTally>(t));
    photon.energy = keV;
    ScriptedRandom random(draws);
    sampleInteraction(t, coefficients, flight, photon, random, counters, view, &observers);
    EXPECT_EQ(random.left(), 0u);
    after = photon.energy;
    double elsewhere = dose.depositedKeV - dose.energyKeV[dose.index(11, y, 10)];
    EXPECT_EQ(elsewhere, 0.0);
    return dose.energyKeV[dose.index(11, y, 10)];
  };
  double after = 0.0;
  // Photoelectric: the whole energy.
  EXPECT_EQ(depositsOf(60.0, {0.2}, after), 60.0);
  // Incoherent, backwards at 140 keV: the recoil electron's E - E'.
  const double kept = 140.0 / ((511.0 / 140.0 + 2.0) / (511.0 / 140.0 + 2.0 * (1.0 - 0.999)));
  const double lost = depositsOf(140.0, {0.7, 0.99, 0.999, 0.0}, after);
  EXPECT_EQ(lost, 140.0 - after);
  EXPECT_NEAR(after, kept, 1e-3);
  EXPECT_GT(lost, 45.0);  // a backward scattering at 140 keV takes about a third
  // Coherent: nothing.
  EXPECT_EQ(depositsOf(60.0, {0.3, 0.0, 0.9}, after), 0.0);
  // Scattered below 5 keV: the recoil's share and then the rest, the whole 5.05 keV.
  EXPECT_NEAR(depositsOf(5.05, {0.7, 0.99, 0.999, 0.0, 0.0}, after), 5.05, 1e-12);
}

TEST(RotateDirection, ExactZeroBranches) {
  const double phi = 0.3 * 2.0 * kPi;
  PhotonState down;  // along +z
  rotateDirection(down, 0.6, 0.8, 0.3);
  EXPECT_EQ(down.cosTheta, 0.6);
  EXPECT_EQ(down.cosPhi, -std::cos(phi));
  EXPECT_EQ(down.sinPhi, std::sin(phi));

  PhotonState up;
  up.cosTheta = -1.0;
  rotateDirection(up, 0.6, 0.8, 0.3);
  EXPECT_EQ(up.cosTheta, -0.6);

  PhotonState forward;  // theta_s = 0 along +z: stays along +z
  rotateDirection(forward, 1.0, 0.0, 0.7);
  EXPECT_EQ(forward.sinTheta, 0.0);
  EXPECT_EQ(forward.cosPhi, 1.0);
  EXPECT_EQ(forward.sinPhi, 0.0);

  PhotonState reversed;  // backwards from +z: along -z
  rotateDirection(reversed, -1.0, 0.0, 0.7);
  EXPECT_EQ(reversed.cosTheta, -1.0);
  EXPECT_EQ(reversed.sinTheta, 0.0);
  EXPECT_EQ(reversed.cosPhi, 1.0);
}

TEST(RotateDirection, ClampsAPolarCosineThatRoundsPastOne) {
  // 0.6 * 0.6 + 0.8 * 0.8 with r = 0 (phi = 0) rounds to a hair above 1.
  PhotonState p;
  p.cosTheta = 0.6;
  p.sinTheta = 0.8;
  rotateDirection(p, 0.6, 0.8, 0.0);
  EXPECT_LE(p.cosTheta, 1.0);
  EXPECT_FALSE(std::isnan(p.sinTheta));
  EXPECT_NEAR(p.sinTheta, 0.0, 1e-7);
}

TEST(RotateDirection, TurnsByTheScatteringAngleAndKeepsAUnitVector) {
  LaggedFibonacci random;
  random.warmUp(ClockTime{3, 3});
  for (int n = 0; n < 10000; ++n) {
    PhotonState p;
    p.cosTheta = 2.0 * random.next() - 1.0 + 1e-9;
    p.sinTheta = std::sqrt(1.0 - p.cosTheta * p.cosTheta);
    const double phi = 6.283185307179586 * random.next();
    p.cosPhi = std::cos(phi);
    p.sinPhi = std::sin(phi);
    const double cosS = 2.0 * random.next() - 1.0;
    const double sinS = std::sqrt(1.0 - cosS * cosS);
    const double before[3] = {p.sinTheta * p.cosPhi, p.sinTheta * p.sinPhi, p.cosTheta};
    rotateDirection(p, cosS, sinS, random.next());
    const double after[3] = {p.sinTheta * p.cosPhi, p.sinTheta * p.sinPhi, p.cosTheta};
    const double dot = before[0] * after[0] + before[1] * after[1] + before[2] * after[2];
    const double norm = after[0] * after[0] + after[1] * after[1] + after[2] * after[2];
    ASSERT_NEAR(norm, 1.0, 1e-9) << n;
    ASSERT_NEAR(dot, cosS, 1e-9) << n;
  }
}

}  // namespace
}  // namespace qolva
