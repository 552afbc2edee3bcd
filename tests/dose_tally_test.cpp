// The dose tally over whole runs: the energy balance, what it leaves unchanged, and the depth dose.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "dose/dose_tally.h"
#include "dose/image_per_dose.h"
#include "physics/data_file.h"
#include "receptor/image_receptor.h"
#include "same_run.h"
#include "spectrum/beam_settings.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

std::unique_ptr<Simulation> shippedSimulation(bool tallies, const char* kv = "100") {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  EXPECT_TRUE(data.ok()) << data.error;
  auto simulation = std::make_unique<Simulation>(std::move(data.tables), ClockTime{3, 21});
  SpectrumSettings settings;
  settings.voltage = kv;
  EXPECT_TRUE(computeSpectrum(simulation->tables->filters, readBeamSettings(settings).beam,
                              simulation->spectrum)
                  .ok);
  if (tallies) {
    simulation->observers.add(std::make_unique<DoseTally>(*simulation->tables));
    simulation->observers.add(
        std::make_unique<ImageReceptor>(simulation->tables->grid.phantomDepth, 0.0));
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
  const DoseTally& d = *simulation->observer<DoseTally>();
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
  const DoseSummary s = summariseDose(*simulation->observer<DoseTally>(), *simulation->tables,
                                      simulation->counters.incident);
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
  const ImagePerDose merit =
      imagePerDose(*simulation->observer<ImageReceptor>(), s, simulation->counters.incident);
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

// Histories made by hand, each leaving energy in cells whose regions the test names itself: the
// sums of squares are those of each history's energy per region, and the summary's uncertainties
// follow from them as the textbook writes a sum's spread over N histories.
TEST(DoseTally, TheSpreadOfEachRegionIsTheHistoriesOwn) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok());
  const PhysicsTables& t = *data.tables;
  const VoxelGrid& g = t.grid;
  DoseTally dose(t);
  const int nz = dose.cellsZ;
  enum Region { kPhantom, kBone, kLung, kEntrance, kExit, kRegions };
  struct Cell {
    int i, j, k;
    std::vector<Region> regions;
  };
  const int y = g.y.locate(20.5);
  const std::vector<Cell> cells = {
      {g.x.locate(12.5), y, g.z.locate(9.5), {kPhantom, kBone}},
      {g.x.locate(28.5), y, g.z.locate(9.5), {kPhantom, kLung}},
      {g.x.locate(19.5), g.y.locate(19.5), 1, {kPhantom, kEntrance}},  // the axis's 2 x 2 columns
      {g.x.locate(20.5), y, 1, {kPhantom, kEntrance}},
      {g.x.locate(20.5), g.y.locate(19.5), nz, {kPhantom, kExit}},
      {g.x.locate(19.5), y, nz, {kPhantom, kExit}},
      {g.x.locate(21.5), y, 1, {kPhantom}},                // beside the axis
      {g.x.locate(15.5), y, g.z.locate(9.5), {kPhantom}},  // just beside the bone rod
      {g.x.locate(1.5), y, 1, {}},                         // outside the phantom box
  };
  ASSERT_EQ(t.materialMap.at(cells[0].i, cells[0].j, cells[0].k), kBoneCode);
  ASSERT_EQ(t.materialMap.at(cells[1].i, cells[1].j, cells[1].k), kLungCode);
  ASSERT_NE(t.materialMap.at(cells[7].i, cells[7].j, cells[7].k), kBoneCode);
  std::array<double, kRegions> sums{}, squares{};
  double entranceTimesExit = 0.0;
  const int histories = 400;
  for (int h = 0; h < histories; ++h) {
    std::array<double, kRegions> mine{};
    // Each history leaves energy in a few cells, some twice; every seventh leaves none.
    for (int d = 0; d < (h % 7 == 0 ? 0 : 1 + h % 4); ++d) {
      const Cell& c = cells[(h * 5 + d * 3) % cells.size()];
      const double keV = 1.0 + 0.37 * h + 2.9 * d;
      dose.deposit(c.i, c.j, c.k, keV);
      for (Region r : c.regions)
        mine[r] += keV;
    }
    dose.endHistory();
    for (int r = 0; r < kRegions; ++r) {
      sums[r] += mine[r];
      squares[r] += mine[r] * mine[r];
    }
    entranceTimesExit += mine[kEntrance] * mine[kExit];
  }
  const std::pair<Region, int> slots[] = {{kPhantom, DoseTally::kPhantomRegion},
                                          {kBone, DoseTally::kBoneRegion},
                                          {kLung, DoseTally::kLungRegion},
                                          {kEntrance, dose.axisRegion(1)},
                                          {kExit, dose.axisRegion(nz)}};
  for (const auto& [r, slot] : slots) {
    EXPECT_GT(squares[r], 0.0) << r;
    EXPECT_NEAR(dose.regionSquaresKeV2[slot], squares[r], 1e-12 * squares[r]) << r;
  }
  for (int k = 2; k < nz; ++k)
    EXPECT_EQ(dose.regionSquaresKeV2[dose.axisRegion(k)], 0.0) << k;
  EXPECT_NEAR(dose.entranceTimesExitKeV2, entranceTimesExit, 1e-12 * entranceTimesExit);
  EXPECT_GT(entranceTimesExit, 0.0);

  const double n = histories;
  auto covariance = [&](double sab, double sa, double sb) {
    return (sab / n - (sa / n) * (sb / n)) * n * n / (n - 1.0);
  };
  auto relative = [&](Region r) {
    return std::sqrt(covariance(squares[r], sums[r], sums[r])) / sums[r];
  };
  const DoseSummary s = summariseDose(dose, t, histories);
  const struct {
    const char* what;
    double value, uncertainty, expected;
  } figures[] = {
      {"phantom", s.meanGyPerPhoton, s.meanGyPerPhotonUncertainty, relative(kPhantom)},
      {"bone", s.boneGyPerPhoton, s.boneGyPerPhotonUncertainty, relative(kBone)},
      {"lung", s.lungGyPerPhoton, s.lungGyPerPhotonUncertainty, relative(kLung)},
      {"entrance", s.axisGyPerPhoton.front(), s.axisGyPerPhotonUncertainty.front(),
       relative(kEntrance)},
      {"exit", s.axisGyPerPhoton.back(), s.axisGyPerPhotonUncertainty.back(), relative(kExit)},
      {"entrance to exit", s.entranceToExit, s.entranceToExitUncertainty,
       std::sqrt(relative(kEntrance) * relative(kEntrance) + relative(kExit) * relative(kExit) -
                 2.0 * covariance(entranceTimesExit, sums[kEntrance], sums[kExit]) /
                     (sums[kEntrance] * sums[kExit]))},
  };
  for (const auto& f : figures) {
    EXPECT_GT(f.value, 0.0) << f.what;
    EXPECT_NEAR(f.uncertainty / f.value, f.expected, 1e-9 * f.expected) << f.what;
  }
  EXPECT_EQ(s.axisGyPerPhotonUncertainty[5], 0.0);  // nothing there, and no spread
  EXPECT_TRUE(std::isnan(summariseDose(dose, t, 1).meanGyPerPhotonUncertainty));
  dose.clear();
  EXPECT_EQ(dose.regionSquaresKeV2[DoseTally::kPhantomRegion], 0.0);
  EXPECT_EQ(dose.entranceTimesExitKeV2, 0.0);
}

// Deposits placed by hand, each of its own energy, in cells of the bone rod, the lung block and
// the water, many of them on the edges of the organs and just beside them, and one in each depth
// cell of the central axis. The masses are the phantom's as the data file's notes give it, not
// as the code reads the map: the bone rod x 9 to 15, z 7 to 13 cm at 1.3 g/cm³, the lung block
// x 22 to 34, z 3 to 17 cm at 0.25 g/cm³, both along the box's 34 cm of y, in a 34 x 34 x 20 cm
// box of water. So a swapped pair of organs, a wrong material code or an organ one cell off
// gives other doses.
TEST(DoseTally, DosesOfDepositsPlacedByHandInBoneLungAndWater) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok());
  const PhysicsTables& t = *data.tables;
  const VoxelGrid& g = t.grid;
  DoseTally dose(t);
  enum Where { kBoneCell, kLungCell, kWaterCell, kOutside };
  const struct {
    double x, y, z;  // a point inside the cell, cm
    Where where;
  } cells[] = {
      // The bone rod's corners and middle, and the water just beside it on every side.
      {9.5, 3.5, 7.5, kBoneCell},
      {14.5, 36.5, 12.5, kBoneCell},
      {9.5, 20.5, 12.5, kBoneCell},
      {14.5, 3.5, 7.5, kBoneCell},
      {12.5, 19.5, 9.5, kBoneCell},
      {8.5, 20.5, 9.5, kWaterCell},
      {15.5, 20.5, 9.5, kWaterCell},
      {12.5, 20.5, 6.5, kWaterCell},
      {12.5, 20.5, 13.5, kWaterCell},
      // The lung block's, the same.
      {22.5, 3.5, 3.5, kLungCell},
      {33.5, 36.5, 16.5, kLungCell},
      {22.5, 20.5, 16.5, kLungCell},
      {33.5, 3.5, 3.5, kLungCell},
      {28.5, 19.5, 9.5, kLungCell},
      {21.5, 20.5, 9.5, kWaterCell},
      {34.5, 20.5, 9.5, kWaterCell},
      {28.5, 20.5, 2.5, kWaterCell},
      {28.5, 20.5, 17.5, kWaterCell},
      // The box's corners, and beyond it (x 0 to 3 and 37 to 40 cm, y the same).
      {3.5, 3.5, 0.5, kWaterCell},
      {36.5, 36.5, 19.5, kWaterCell},
      {1.5, 20.5, 9.5, kOutside},
      {38.5, 20.5, 9.5, kOutside},
      {20.5, 1.5, 9.5, kOutside},
      {20.5, 38.5, 9.5, kOutside},
  };
  double keV[4] = {};
  double next = 100.0;
  for (const auto& c : cells) {
    next += 7.25;
    dose.deposit(g.x.locate(c.x), g.y.locate(c.y), g.z.locate(c.z), next);
    keV[c.where] += next;
  }
  // The central axis, the four cells that meet at x = y = 20 cm: each depth cell its own energy,
  // shared unevenly among its four.
  std::vector<double> axisKeV(20);
  for (int k = 1; k <= 20; ++k) {
    const double z = k - 0.5;
    axisKeV[k - 1] = 1000.0 + 37.0 * k * k;
    dose.deposit(g.x.locate(19.5), g.y.locate(19.5), g.z.locate(z), 0.5 * axisKeV[k - 1]);
    dose.deposit(g.x.locate(20.5), g.y.locate(19.5), g.z.locate(z), 0.25 * axisKeV[k - 1]);
    dose.deposit(g.x.locate(19.5), g.y.locate(20.5), g.z.locate(z), 0.125 * axisKeV[k - 1]);
    dose.deposit(g.x.locate(20.5), g.y.locate(20.5), g.z.locate(z), 0.125 * axisKeV[k - 1]);
    keV[kWaterCell] += axisKeV[k - 1];
  }
  const double boneKg = 6.0 * 6.0 * 34.0 * 1.3e-3;
  const double lungKg = 12.0 * 14.0 * 34.0 * 0.25e-3;
  const double waterKg = (34.0 * 34.0 * 20.0 - 6.0 * 6.0 * 34.0 - 12.0 * 14.0 * 34.0) * 1e-3;
  const double photons = 2500.0;
  auto gy = [&](double energyKeV, double kg) { return energyKeV * kJoulePerKeV / kg / photons; };
  const DoseSummary s = summariseDose(dose, t, 2500);
  EXPECT_NEAR(s.boneGyPerPhoton, gy(keV[kBoneCell], boneKg), 1e-12 * s.boneGyPerPhoton);
  EXPECT_NEAR(s.lungGyPerPhoton, gy(keV[kLungCell], lungKg), 1e-12 * s.lungGyPerPhoton);
  const double inside = keV[kBoneCell] + keV[kLungCell] + keV[kWaterCell];
  EXPECT_NEAR(s.meanGyPerPhoton, gy(inside, boneKg + lungKg + waterKg), 1e-12 * s.meanGyPerPhoton);
  ASSERT_EQ(s.axisGyPerPhoton.size(), 20u);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(s.axisDepthCm[k - 1], k - 0.5);
    const double expected = gy(axisKeV[k - 1], 4e-3);  // four cells of 1 cm³ of water
    EXPECT_NEAR(s.axisGyPerPhoton[k - 1], expected, 1e-12 * expected) << "depth cell " << k;
  }
  EXPECT_NEAR(s.entranceToExit, axisKeV.front() / axisKeV.back(), 1e-12);
  // The balance counts every deposit, outside the box too.
  EXPECT_NEAR(dose.depositedKeV, inside + keV[kOutside], 1e-9);
}

// Two histories, worked out on paper: a spread over N histories divides by N - 1. The first leaves
// 3 keV in a bone cell, 3 keV in the entrance cell of the axis and 1 keV in its exit cell, the
// second 5, 5 and 4. Over the two the bone's energy (3, 5) has the sample variance 2, so its sum
// 4 and a standard deviation of 2; the phantom's (7, 14) one of 7. The entrance (3, 5) and the
// exit (1, 4) have for their sums the variances 4 and 9 and the covariance 6, so the ratio 8 / 5
// has the relative variance 4 / 64 + 9 / 25 - 2 * 6 / 40 = 0.1225: an uncertainty of 1.6 * 0.35.
TEST(DoseTally, TheSpreadOfTwoHistoriesOnPaper) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok());
  const PhysicsTables& t = *data.tables;
  const VoxelGrid& g = t.grid;
  DoseTally dose(t);
  const int axisX = g.x.locate(19.5), axisY = g.y.locate(20.5);
  const int boneX = g.x.locate(12.5), boneZ = g.z.locate(9.5);
  for (const auto [bone, entrance, exit] : {std::array{3.0, 3.0, 1.0}, std::array{5.0, 5.0, 4.0}}) {
    dose.deposit(boneX, axisY, boneZ, bone);
    dose.deposit(axisX, axisY, 1, entrance);
    dose.deposit(axisX, axisY, dose.cellsZ, exit);
    dose.endHistory();
  }
  const double boneKg = 6.0 * 6.0 * 34.0 * 1.3e-3;
  const double phantomKg =
      (34.0 * 34.0 * 20.0 - 6.0 * 6.0 * 34.0 * (1.0 - 1.3) - 12.0 * 14.0 * 34.0 * (1.0 - 0.25)) *
      1e-3;
  auto gy = [](double keV, double kg) { return keV * kJoulePerKeV / kg / 2.0; };
  const DoseSummary s = summariseDose(dose, t, 2);
  EXPECT_NEAR(s.boneGyPerPhoton, gy(8.0, boneKg), 1e-12 * s.boneGyPerPhoton);
  EXPECT_NEAR(s.boneGyPerPhotonUncertainty, gy(2.0, boneKg), 1e-12 * s.boneGyPerPhoton);
  EXPECT_NEAR(s.meanGyPerPhotonUncertainty, gy(7.0, phantomKg), 1e-12 * s.meanGyPerPhoton);
  EXPECT_NEAR(s.axisGyPerPhotonUncertainty.front(), gy(2.0, 4e-3), 1e-12 * s.axisGyPerPhoton[0]);
  EXPECT_NEAR(s.axisGyPerPhotonUncertainty.back(), gy(3.0, 4e-3), 1e-12 * s.axisGyPerPhoton[0]);
  EXPECT_NEAR(s.entranceToExit, 1.6, 1e-12);
  EXPECT_NEAR(s.entranceToExitUncertainty, 1.6 * 0.35, 1e-12);
}

TEST(DoseTally, AddingTalliesAddsEveryCellAndEverySquare) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok());
  DoseTally a(*data.tables);
  DoseTally b(*data.tables);
  for (std::size_t i = 0; i < a.energyKeV.size(); ++i) {
    a.energyKeV[i] = 1.5 * i + 0.25;
    b.energyKeV[i] = 0.125 * i + 8.0;
  }
  for (std::size_t r = 0; r < a.regionSquaresKeV2.size(); ++r) {
    a.regionSquaresKeV2[r] = 3.0 * r + 1.0;
    b.regionSquaresKeV2[r] = 0.5 * r + 7.0;
  }
  a.incidentKeV = 1.0, a.escapedKeV = 2.0, a.depositedKeV = 4.0, a.unfollowedKeV = 8.0;
  b.incidentKeV = 16.0, b.escapedKeV = 32.0, b.depositedKeV = 64.0, b.unfollowedKeV = 128.0;
  a.entranceTimesExitKeV2 = 256.0;
  b.entranceTimesExitKeV2 = 512.0;
  a.add(b);
  for (std::size_t i = 0; i < a.energyKeV.size(); ++i)
    ASSERT_EQ(a.energyKeV[i], 1.625 * i + 8.25) << i;
  ASSERT_EQ(a.regionSquaresKeV2.size(), 3u + a.cellsZ);
  for (std::size_t r = 0; r < a.regionSquaresKeV2.size(); ++r)
    EXPECT_EQ(a.regionSquaresKeV2[r], 3.5 * r + 8.0) << r;
  EXPECT_EQ(a.incidentKeV, 17.0);
  EXPECT_EQ(a.escapedKeV, 34.0);
  EXPECT_EQ(a.depositedKeV, 68.0);
  EXPECT_EQ(a.unfollowedKeV, 136.0);
  EXPECT_EQ(a.entranceTimesExitKeV2, 768.0);
}

// The CNR's noise on an image where every pixel differs: the spread of each water region about its
// own mean, pooled, with one degree of freedom taken by each region's mean. The two regions' means
// differ by 70, far more than their pixels spread, so taking both about one common mean would give
// a noise some twenty times larger.
TEST(ImagePerDose, TheNoiseIsEachWaterRegionsSpreadAboutItsOwnMean) {
  ImageReceptor receptor(20.0, 0.0);
  const ReceptorSummary regions = regionsFor(receptor);
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    receptor.primaryEnergyKeV[i] = 50.0 + (i * 37 % 101) * 0.05;
    receptor.scatterEnergyKeV[i] = 30.0 + (i * 53 % 89) * 0.03;
  }
  auto each = [&](const PixelRegion& r, auto f) {
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      for (int column = r.firstColumn; column <= r.lastColumn; ++column)
        f(ImageReceptor::index(column, row));
    }
  };
  each(regions.boneWaterRight, [&](int i) { receptor.primaryEnergyKeV[i] += 70.0; });
  each(regions.bone, [&](int i) { receptor.primaryEnergyKeV[i] -= 40.0; });
  const std::vector<double> total = receptor.totalEnergyKeV();
  double squares = 0.0, sum = 0.0, count = 0.0;
  for (const PixelRegion& r : {regions.boneWaterLeft, regions.boneWaterRight}) {
    double mean = 0.0;
    each(r, [&](int i) { mean += total[i]; });
    sum += mean;
    mean /= r.pixelCount();
    each(r, [&](int i) { squares += (total[i] - mean) * (total[i] - mean); });
    count += r.pixelCount();
  }
  double bone = 0.0;
  each(regions.bone, [&](int i) { bone += total[i]; });
  bone /= regions.bone.pixelCount();
  const double cnr = (sum / count - bone) / std::sqrt(squares / (count - 2.0));

  DoseSummary dose;
  dose.meanGyPerPhoton = 2.5e-16;
  dose.meanGyPerPhotonUncertainty = 1e-18;
  const ImagePerDose merit = imagePerDose(receptor, dose, 1000000);
  EXPECT_NEAR(merit.boneCnr, cnr, 1e-12 * cnr);
  EXPECT_GT(merit.boneCnr, 10.0);  // about one common mean it would be 2.1
  EXPECT_NEAR(merit.figureOfMeritPerGy, cnr * cnr / (2.5e-16 * 1e6),
              1e-9 * merit.figureOfMeritPerGy);
}

// The CNR's uncertainty on images worked out on paper. At gap 0 the water beside the bone rod is
// two regions of 3 x 22 pixels (columns 10 to 12 and 31 to 33, rows 29 to 50), the rod's shadow
// 4 x 22 (columns 20 to 23), all 90. Each water region has n = 66 pixels about a mean of 100:
//   - in a chequer of 99 and 101, deviations ±1: sum of squares 66, central moments mu3 = 0 and
//     mu4 = 1 per pixel;
//   - in columns of 99, 99 and 102, deviations -1, -1 and 2: sum of squares 132, mu3 = 2,
//     mu4 = 6.
// The textbook's variance of a sample variance s², (mu4 - s⁴ (n - 3) / (n - 1)) / n, gives each
// region's, and mu3 / n its covariance with the region's mean; the pooled variance takes each
// region with the weight (n - 1) / (132 - 2) = 1/2, the mean W with 66 / 132. The signal W - B =
// 10 has the spread of the histories: every pixel holds the squares 0.002 keV² over 10^12
// histories. Then (dCNR / CNR)² = var(W - B) / 10² + var(s²) / (4 s⁴) - cov(W, s²) / (10 s²).
TEST(ImagePerDose, TheUncertaintyOfTheCnrOnPaper) {
  const struct {
    const char* what;
    double squares, mu3, mu4;
  } cases[] = {{"chequer", 66.0, 0.0, 1.0}, {"skewed columns", 132.0, 2.0, 6.0}};
  for (const auto& c : cases) {
    ImageReceptor receptor(20.0, 0.0);
    const ReceptorSummary regions = regionsFor(receptor);
    ASSERT_EQ(regions.boneWaterLeft.firstColumn, 10);
    ASSERT_EQ(regions.boneWaterRight.firstColumn, 31);
    ASSERT_EQ(regions.bone.pixelCount(), 88);
    for (int row = 0; row < 80; ++row) {
      for (int column = 0; column < 80; ++column) {
        const int i = ImageReceptor::index(column, row);
        const bool chequer = c.mu3 == 0.0;
        const double water = chequer ? ((column + row) % 2 == 0 ? 101.0 : 99.0)
                                     : (column % 3 == 0 ? 102.0 : 99.0);  // 12 and 33 are 102
        receptor.primaryEnergyKeV[i] = column >= 20 && column <= 23 ? 90.0 : water;
        receptor.primarySquaresKeV2[i] = 0.002;
      }
    }
    receptor.histories = 1000000000000;
    const double n = 66.0;
    const double s2 = c.squares / (n - 1.0);
    const double regionSpread = (c.mu4 - s2 * s2 * (n - 3.0) / (n - 1.0)) / n;
    const double pooled = 2.0 * c.squares / (2.0 * n - 2.0);
    const double pooledSpread = 2.0 * 0.25 * regionSpread;
    const double meanWithPooled = 2.0 * 0.5 * 0.5 * c.mu3 / n;
    const double histories = 1e12;
    const double signalSpread =
        (0.002 * (1.0 / 132.0 + 1.0 / 88.0) - 100.0 / histories) * histories / (histories - 1.0);
    const double cnr = 10.0 / std::sqrt(pooled);
    const double relative = signalSpread / 100.0 + pooledSpread / (4.0 * pooled * pooled) -
                            meanWithPooled / (10.0 * pooled);

    DoseSummary dose;
    dose.meanGyPerPhoton = 2.0e-16;
    dose.meanGyPerPhotonUncertainty = 3.0e-18;
    const ImagePerDose merit = imagePerDose(receptor, dose, 500000);
    EXPECT_NEAR(merit.boneCnr, cnr, 1e-12 * cnr) << c.what;
    EXPECT_NEAR(merit.boneCnrUncertainty, cnr * std::sqrt(relative), 1e-9 * cnr) << c.what;
    const double figure = cnr * cnr / (2.0e-16 * 500000.0);
    EXPECT_NEAR(merit.figureOfMeritPerGy, figure, 1e-12 * figure) << c.what;
    EXPECT_NEAR(merit.figureOfMeritPerGyUncertainty,
                figure * std::sqrt(4.0 * relative + 0.015 * 0.015), 1e-9 * figure)
        << c.what;
  }
}

}  // namespace
}  // namespace qolva
