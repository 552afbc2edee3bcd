// The image receptor: where a photon lands, worked out on paper, and what a run tallies.
#include <gtest/gtest.h>

#include "physics/data_file.h"
#include "receptor/image_receptor.h"
#include "same_run.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

constexpr double kDepth = 20.0;

PhotonState leaving(double x, double y, double z, double cosTheta, double sinTheta, double cosPhi,
                    double sinPhi, bool primary = true, double keV = 50.0) {
  PhotonState p;
  p.x = x;
  p.y = y;
  p.z = z;
  p.cosTheta = cosTheta;
  p.sinTheta = sinTheta;
  p.cosPhi = cosPhi;
  p.sinPhi = sinPhi;
  p.isPrimary = primary;
  p.energy = keV;
  return p;
}

std::uint64_t total(const std::vector<std::uint64_t>& image) {
  std::uint64_t sum = 0;
  for (auto n : image)
    sum += n;
  return sum;
}

TEST(ImageReceptor, APhotonLandsInThePixelWorkedOutOnPaper) {
  const struct {
    const char* what;
    PhotonState photon;
    double gap;
    int column, row;  // -1: not tallied
  } cases[] = {
      // Straight down from (12.3, 7.8): pixel (24, 15) whatever the gap.
      {"straight down", leaving(12.3, 7.8, 15.0, 1.0, 0.0, 1.0, 0.0), 0.0, 24, 15},
      {"straight down, gap 50", leaving(12.3, 7.8, 15.0, 1.0, 0.0, 1.0, 0.0), 50.0, 24, 15},
      // Tilted in x: t = (20 - 12) / 0.8 = 10, X = 20 + 10 * 0.6 = 26; with a 10 cm gap
      // t = 22.5, X = 33.5.
      {"tilted, gap 0", leaving(20.0, 20.0, 12.0, 0.8, 0.6, 1.0, 0.0), 0.0, 52, 40},
      {"tilted, gap 10", leaving(20.0, 20.0, 12.0, 0.8, 0.6, 1.0, 0.0), 10.0, 67, 40},
      // Tilted towards -y: Y = 20 - 10 * 0.6 = 14.
      {"tilted in y", leaving(20.0, 20.0, 12.0, 0.8, 0.6, 0.0, -1.0), 0.0, 40, 28},
      {"sideways", leaving(20.0, 20.0, 12.0, 0.0, 1.0, 1.0, 0.0), 0.0, -1, -1},
      {"upwards", leaving(20.0, 20.0, 12.0, -0.6, 0.8, 1.0, 0.0), 0.0, -1, -1},
      {"beside the plane", leaving(39.0, 20.0, 19.0, 0.6, 0.8, 1.0, 0.0), 0.0, -1, -1},
      {"on its far edge", leaving(40.0, 20.0, 20.0, 1.0, 0.0, 1.0, 0.0), 0.0, -1, -1},
      {"on its near edge", leaving(0.0, 0.0, 20.0, 1.0, 0.0, 1.0, 0.0), 0.0, 0, 0},
  };
  for (const auto& c : cases) {
    ImageReceptor receptor(kDepth, c.gap);
    receptor.tally(c.photon);
    if (c.column < 0) {
      EXPECT_EQ(total(receptor.primaryCount) + total(receptor.scatterCount), 0u) << c.what;
      continue;
    }
    const int i = ImageReceptor::index(c.column, c.row);
    EXPECT_EQ(receptor.primaryCount[i], 1u) << c.what;
    EXPECT_EQ(receptor.primaryEnergyKeV[i], 50.0) << c.what;
    EXPECT_EQ(total(receptor.primaryCount), 1u) << c.what;
  }
}

TEST(ImageReceptor, AScatteredPhotonIsTalliedAsScatter) {
  ImageReceptor receptor(kDepth, 0.0);
  receptor.tally(leaving(12.3, 7.8, 15.0, 1.0, 0.0, 1.0, 0.0, false, 31.5));
  receptor.tally(leaving(12.3, 7.8, 15.0, 1.0, 0.0, 1.0, 0.0, false, 20.0));
  const int i = ImageReceptor::index(24, 15);
  EXPECT_EQ(receptor.scatterCount[i], 2u);
  EXPECT_EQ(receptor.scatterEnergyKeV[i], 51.5);
  EXPECT_EQ(total(receptor.primaryCount), 0u);
}

TEST(ImageReceptor, ANewGapStartsNewImagesWithinItsLimits) {
  ImageReceptor receptor(kDepth, 0.0);
  receptor.tally(leaving(12.3, 7.8, 15.0, 1.0, 0.0, 1.0, 0.0));
  receptor.setGap(10.0);
  EXPECT_EQ(total(receptor.primaryCount), 0u);
  EXPECT_EQ(receptor.planeDepthCm(), 30.0);
  receptor.setGap(1000.0);
  EXPECT_EQ(receptor.gapCm(), 100.0);
  receptor.setGap(-5.0);
  EXPECT_EQ(receptor.gapCm(), 0.0);
}

TEST(ImageReceptor, SummaryFiguresOfAnImageMadeByHand) {
  ImageReceptor receptor(kDepth, 0.0);
  const ReceptorSummary regions = regionsFor(receptor);
  // At gap 0 the object plane at 10 cm is magnified 100 / 90 from the focal spot: the bone's
  // middle (x 11 to 13) falls on 10.0 to 12.2 cm, pixels 20 to 23; y 15 to 25 on 14.4 to 25.6,
  // rows 29 to 50.
  EXPECT_EQ(regions.bone.firstColumn, 20);
  EXPECT_EQ(regions.bone.lastColumn, 23);
  EXPECT_EQ(regions.bone.firstRow, 29);
  EXPECT_EQ(regions.bone.lastRow, 50);
  auto fill = [&](std::vector<double>& image, const PixelRegion& r, double value) {
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      for (int column = r.firstColumn; column <= r.lastColumn; ++column)
        image[ImageReceptor::index(column, row)] = value;
    }
  };
  std::fill(receptor.primaryEnergyKeV.begin(), receptor.primaryEnergyKeV.end(), 100.0);
  std::fill(receptor.scatterEnergyKeV.begin(), receptor.scatterEnergyKeV.end(), 50.0);
  fill(receptor.primaryEnergyKeV, regions.bone, 40.0);
  fill(receptor.primaryEnergyKeV, regions.lung, 300.0);
  const ReceptorSummary s = summarise(receptor);
  EXPECT_DOUBLE_EQ(s.scatterToPrimaryCentre, 0.5);
  EXPECT_DOUBLE_EQ(s.boneContrastPrimary, 0.6);
  EXPECT_DOUBLE_EQ(s.lungContrastPrimary, 2.0);
  // The scatter's even fog lowers both contrasts: (150 - 90) / 150 and (350 - 150) / 150.
  EXPECT_DOUBLE_EQ(s.boneContrastTotal, 0.4);
  EXPECT_DOUBLE_EQ(s.lungContrastTotal, 200.0 / 150.0);
}

std::unique_ptr<Simulation> shippedSimulation(std::optional<double> gap) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  EXPECT_TRUE(data.ok()) << data.error;
  auto simulation = std::make_unique<Simulation>(std::move(data.tables), ClockTime{12, 34});
  SpectrumSettings settings;
  EXPECT_TRUE(computeSpectrum(simulation->tables->filters, settings, simulation->spectrum).ok);
  if (gap) {
    simulation->receptor =
        std::make_unique<ImageReceptor>(simulation->tables->grid.phantomDepth, *gap);
  }
  return simulation;
}

// The receptor only watches: the same clock gives the same counts, histogram and draws with and
// without it. Every primary leaves downwards through the floor inside the plane at gap 0, so the
// primary image holds exactly the transmitted primaries.
TEST(ImageReceptor, ARunIsTheSameWithAndWithoutIt) {
  auto plain = shippedSimulation(std::nullopt);
  auto watched = shippedSimulation(0.0);
  NullRunView view;
  runSimulation(*plain, "20000", view);
  runSimulation(*watched, "20000", view);
  test::expectTheSameRun(*plain, *watched);
  EXPECT_EQ(total(watched->receptor->primaryCount), watched->counters.transmittedPrimary);
  EXPECT_GT(total(watched->receptor->scatterCount), 0u);
  // "Reset" clears it with the counters.
  watched->clearHistogramAndCounters();
  EXPECT_EQ(total(watched->receptor->scatterCount), 0u);
}

// The air-gap lesson. Two runs of the same clock follow the very same photons, so the primaries
// are the same photons at every gap, only magnified. A strip of water beside the beam axis (x 16
// to 21.5, y 10 to 30 cm, clear of the bone's and the lung's shadows at these gaps) holds about
// 260 primaries at 200 000 photons, a statistical uncertainty of 1/sqrt(260), about 6 %, and
// the same photons at every gap; the ratio of scatter to primary there falls by far more than
// that as the scattered photons, which leave at wide angles, spread beyond the strip.
TEST(ImageReceptor, TheScatterToPrimaryRatioFallsAsTheGapGrows) {
  auto ratioAt = [](double gap) {
    auto simulation = shippedSimulation(gap);
    NullRunView view;
    runSimulation(*simulation, "200000", view);
    const ImageReceptor& r = *simulation->receptor;
    double primary = 0.0;
    double scatter = 0.0;
    for (int row = 20; row < 60; ++row) {
      for (int column = 32; column < 43; ++column) {
        primary += r.primaryEnergyKeV[ImageReceptor::index(column, row)];
        scatter += r.scatterEnergyKeV[ImageReceptor::index(column, row)];
      }
    }
    return scatter / primary;
  };
  const double none = ratioAt(0.0);
  const double ten = ratioAt(10.0);
  const double twenty = ratioAt(20.0);
  EXPECT_GT(none, 2.0);  // 20 cm of water under a 25 x 25 cm field scatters more than it passes
  // 10 cm takes off only a few per cent here (4.12 to 4.02 at this clock), within what the
  // photons' statistics allow, so only the wider gap is held to a clear fall.
  EXPECT_LT(twenty, 0.8 * none);
  EXPECT_LT(twenty, 0.85 * ten);
}

}  // namespace
}  // namespace qolva
