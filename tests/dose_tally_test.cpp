// The dose tally over whole runs: the energy balance, what it leaves unchanged, and the depth dose.
#include <gtest/gtest.h>

#include <cmath>

#include "dose/dose_tally.h"
#include "dose/image_per_dose.h"
#include "physics/data_file.h"
#include "same_run.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

std::unique_ptr<Simulation> shippedSimulation(bool tallies, const char* kv = "100") {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  EXPECT_TRUE(data.ok()) << data.error;
  auto simulation = std::make_unique<Simulation>(std::move(data.tables), ClockTime{3, 21});
  SpectrumSettings settings;
  settings.voltage = kv;
  EXPECT_TRUE(computeSpectrum(simulation->tables->filters, settings, simulation->spectrum).ok);
  if (tallies) {
    simulation->dose = std::make_unique<DoseTally>(*simulation->tables);
    simulation->receptor =
        std::make_unique<ImageReceptor>(simulation->tables->grid.phantomDepth, 0.0);
  }
  return simulation;
}

// Every keV that enters leaves the phantom or stays in it: the sums close to rounding. They are
// sums of some 10^5 terms of 50 keV, so the rounding is of the order of 10^-16 of the total per
// term, far below the 1e-9 allowed.
TEST(DoseTally, TheEnergyBalanceOfARunCloses) {
  auto simulation = shippedSimulation(true);
  NullRunView view;
  runSimulation(*simulation, "100000", view);
  const DoseTally& d = *simulation->dose;
  EXPECT_GT(d.incidentKeV, 100000 * 5.0);
  EXPECT_NEAR(d.depositedKeV + d.escapedKeV + d.unfollowedKeV, d.incidentKeV, 1e-9 * d.incidentKeV);
  double cells = 0.0;
  for (double e : d.energyKeV)
    cells += e;
  EXPECT_NEAR(cells, d.depositedKeV, 1e-9 * d.depositedKeV);
  // Nothing is deposited outside the phantom box: the edge cells of x (0 to 3, 37 to 40 cm).
  for (int k = 1; k <= d.cellsZ; ++k) {
    for (int j = 1; j <= d.cellsY; ++j) {
      EXPECT_EQ(d.energyKeV[d.index(1, j, k)], 0.0);
      EXPECT_EQ(d.energyKeV[d.index(d.cellsX, j, k)], 0.0);
    }
  }
}

TEST(DoseTally, ARunIsTheSameWithAndWithoutIt) {
  auto plain = shippedSimulation(false);
  auto watched = shippedSimulation(true);
  NullRunView view;
  runSimulation(*plain, "20000", view);
  runSimulation(*watched, "20000", view);
  test::expectTheSameRun(*plain, *watched);
}

// In water the beam is attenuated and spread, so the dose on the central axis falls with depth.
// At 200 000 photons a depth cell on the axis (4 cells of 1 cm³) takes some 300 interactions near
// the entrance and still about 20 near the exit; the dose falls by a factor near 20 over the
// 20 cm, so comparing cells 4 cm apart, where it falls by about 45 %, is many standard deviations
// clear of the noise; the entrance-to-exit ratio is held to a wide band around it.
TEST(DoseTally, TheDepthDoseFallsWithDepthInWater) {
  auto simulation = shippedSimulation(true);
  NullRunView view;
  runSimulation(*simulation, "200000", view);
  const DoseSummary s =
      summariseDose(*simulation->dose, *simulation->tables, simulation->counters.incident);
  ASSERT_EQ(s.axisGyPerPhoton.size(), 20u);
  EXPECT_EQ(s.axisDepthCm.front(), 0.5);
  EXPECT_EQ(s.axisDepthCm.back(), 19.5);
  for (std::size_t k = 0; k + 4 < s.axisGyPerPhoton.size(); k += 4)
    EXPECT_GT(s.axisGyPerPhoton[k], s.axisGyPerPhoton[k + 4]) << "depth cell " << k + 1;
  EXPECT_GT(s.entranceToExit, 5.0);
  EXPECT_LT(s.entranceToExit, 80.0);
  EXPECT_GT(s.meanGyPerPhoton, 0.0);
  // Bone absorbs more per gram than water at these energies, by its photoelectric share.
  EXPECT_GT(s.boneGyPerPhoton, s.meanGyPerPhoton);
  const ImagePerDose merit = imagePerDose(*simulation->receptor, s, simulation->counters.incident);
  EXPECT_GT(merit.boneCnr, 0.0);
  EXPECT_GT(merit.figureOfMeritPerGy, 0.0);
}

TEST(DoseTally, ACellsDoseIsItsEnergyOverItsMass) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok());
  const PhysicsTables& t = *data.tables;
  DoseTally dose(t);
  // A 1 cm³ bone cell (x 12, z 10) of 1.3 g and a 1 cm³ water cell (x 20) of 1 g.
  const int boneX = t.grid.x.locate(12.5);
  const int waterX = t.grid.x.locate(20.5);
  const int y = t.grid.y.locate(20.5);
  const int z = t.grid.z.locate(9.5);
  ASSERT_EQ(t.materialMap.at(boneX, y, z), kBoneCode);
  dose.deposit(boneX, y, z, 1000.0);
  dose.deposit(waterX, y, z, 1000.0);
  EXPECT_DOUBLE_EQ(cellDoseGy(dose, t, boneX, y, z), 1000.0 * kJoulePerKeV / 1.3e-3);
  EXPECT_DOUBLE_EQ(cellDoseGy(dose, t, waterX, y, z), 1000.0 * kJoulePerKeV / 1e-3);
  // The side view's map takes the cells along y together: in the central slice the water cell
  // and its neighbour across y = 20 cm, 2 g in all, per photon of one.
  const std::vector<double> central = doseMapXZ(dose, t, 1, true);
  EXPECT_DOUBLE_EQ(central[(z - 1) * dose.cellsX + (waterX - 1)], 1000.0 * kJoulePerKeV / 2e-3);
  // Over the whole box the same energy spreads over the 34 slices inside it (y 3 to 37 cm).
  const std::vector<double> mean = doseMapXZ(dose, t, 1, false);
  EXPECT_DOUBLE_EQ(mean[(z - 1) * dose.cellsX + (waterX - 1)], 1000.0 * kJoulePerKeV / 34e-3);
  dose.clear();
  EXPECT_EQ(dose.depositedKeV, 0.0);
}

}  // namespace
}  // namespace qolva
