// The image receptor: where a photon lands, worked out on paper, and what a run tallies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "physics/data_file.h"
#include "receptor/image_receptor.h"
#include "same_run.h"
#include "spectrum/beam_settings.h"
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

// Histories landing by hand: straight down onto pixel centres, many on the edges of the summary's
// regions and just outside them, each with its own energy; some never reach the plane.
struct Landing {
  int column = -1, row = -1;  // -1: the history did not reach the plane
  double keV = 0.0;
  bool primary = true;
};

std::vector<Landing> handMadeHistories(const ReceptorSummary& regions) {
  std::vector<std::pair<int, int>> pixels;
  for (const PixelRegion& r : {regions.centre, regions.bone, regions.lung, regions.boneWaterLeft,
                               regions.boneWaterRight, regions.lungWater}) {
    const int midColumn = (r.firstColumn + r.lastColumn) / 2;
    const int midRow = (r.firstRow + r.lastRow) / 2;
    for (auto p : {std::pair{r.firstColumn, r.firstRow}, std::pair{r.lastColumn, r.lastRow},
                   std::pair{r.firstColumn, r.lastRow}, std::pair{midColumn, midRow},
                   std::pair{midColumn + 1, midRow}, std::pair{r.firstColumn - 1, midRow},
                   std::pair{r.lastColumn + 1, midRow}, std::pair{midColumn, r.firstRow - 1},
                   std::pair{midColumn, r.lastRow + 1}})
      pixels.push_back(p);
  }
  std::vector<Landing> histories;
  std::uint32_t state = 12345;
  for (int h = 0; h < 3000; ++h) {
    state = state * 1664525u + 1013904223u;
    Landing l;
    if (h % 11 != 0) {
      const auto [column, row] = pixels[(state >> 8) % pixels.size()];
      l.column = column;
      l.row = row;
    }
    l.keV = 10.0 + (h % 97) * 0.7 + h * 0.001;
    l.primary = (state >> 20) % 3 != 0;
    histories.push_back(l);
  }
  return histories;
}

ImageReceptor receptorOf(const std::vector<Landing>& histories) {
  ImageReceptor receptor(kDepth, 0.0);
  for (const Landing& l : histories) {
    receptor.countHistory();
    if (l.column < 0) continue;
    const double x = ImageReceptor::kPixelCm * (l.column + 0.5);
    const double y = ImageReceptor::kPixelCm * (l.row + 0.5);
    receptor.tally(leaving(x, y, 15.0, 1.0, 0.0, 1.0, 0.0, l.primary, l.keV));
  }
  return receptor;
}

// What one history adds to a weighted sum of region energies.
double share(const Landing& l, const RegionSum& sum) {
  double x = 0.0;
  for (const RegionTerm& t : sum) {
    const PixelRegion& r = t.region;
    const bool inside = r.firstColumn <= l.column && l.column <= r.lastColumn &&
                        r.firstRow <= l.row && l.row <= r.lastRow;
    if (inside && (l.primary ? t.primary : t.scatter)) x += t.weight * l.keV;
  }
  return x;
}

// The covariance of two sums worked out history by history, as the textbook writes it.
double covarianceByHistory(const std::vector<Landing>& histories, const RegionSum& a,
                           const RegionSum& b) {
  const double n = static_cast<double>(histories.size());
  double sa = 0.0, sb = 0.0, sab = 0.0;
  for (const Landing& l : histories) {
    sa += share(l, a);
    sb += share(l, b);
    sab += share(l, a) * share(l, b);
  }
  return (sab / n - (sa / n) * (sb / n)) * n * n / (n - 1.0);
}

double ratioSpreadByHistory(const std::vector<Landing>& histories, const RegionSum& a,
                            const RegionSum& b) {
  double u = 0.0, v = 0.0;
  for (const Landing& l : histories) {
    u += share(l, a);
    v += share(l, b);
  }
  const double r = u / v;
  return std::fabs(r) * std::sqrt(covarianceByHistory(histories, a, a) / (u * u) +
                                  covarianceByHistory(histories, b, b) / (v * v) -
                                  2.0 * covarianceByHistory(histories, a, b) / (u * v));
}

TEST(ImageReceptor, TheSpreadOfRegionSumsIsTheHistoriesOwn) {
  const ReceptorSummary regions = regionsFor(ImageReceptor(kDepth, 0.0));
  const std::vector<Landing> histories = handMadeHistories(regions);
  const ImageReceptor receptor = receptorOf(histories);
  EXPECT_EQ(receptor.histories, histories.size());
  PixelRegion overlapping = regions.bone;  // shares the bone's right half and reaches beyond it
  overlapping.firstColumn = (regions.bone.firstColumn + regions.bone.lastColumn) / 2;
  overlapping.lastColumn += 3;
  const struct {
    const char* what;
    RegionSum a, b;
  } cases[] = {
      {"bone with itself, both images", {{regions.bone}}, {{regions.bone}}},
      {"bone, primary", {{regions.bone, 1.0, true, false}}, {{regions.bone, 1.0, true, false}}},
      {"bone against the water beside it",
       {{regions.bone, 0.25}},
       {{regions.boneWaterLeft, 0.5}, {regions.boneWaterRight, 0.125}}},
      {"centre, scatter against primary",
       {{regions.centre, 1.0, false, true}},
       {{regions.centre, 1.0, true, false}}},
      {"overlapping regions", {{regions.bone, 2.0}}, {{overlapping, -0.5, true, false}}},
      {"lung against its water", {{regions.lung}, {regions.lungWater, -1.0}}, {{regions.lung}}},
  };
  for (const auto& c : cases) {
    const double expected = covarianceByHistory(histories, c.a, c.b);
    EXPECT_NE(expected, 0.0) << c.what;
    EXPECT_NEAR(covarianceOf(receptor, c.a, c.b), expected, 1e-9 * std::fabs(expected)) << c.what;
  }

  // The summary's uncertainties are those of its ratios of mean energies per pixel.
  auto mean = [](std::initializer_list<PixelRegion> rs, bool scatter) {
    RegionSum sum;
    for (const PixelRegion& r : rs)
      sum.push_back({r, 1.0 / (r.pixelCount() * static_cast<double>(rs.size())), true, scatter});
    return sum;
  };
  const ReceptorSummary s = summarise(receptor);
  const struct {
    const char* what;
    double got;
    double expected;
  } figures[] = {
      {"scatter to primary", s.scatterToPrimaryCentreUncertainty,
       ratioSpreadByHistory(histories, {{regions.centre, 1.0, false, true}},
                            {{regions.centre, 1.0, true, false}})},
      {"bone, primary", s.boneContrastPrimaryUncertainty,
       ratioSpreadByHistory(histories, mean({regions.bone}, false),
                            mean({regions.boneWaterLeft, regions.boneWaterRight}, false))},
      {"bone, total", s.boneContrastTotalUncertainty,
       ratioSpreadByHistory(histories, mean({regions.bone}, true),
                            mean({regions.boneWaterLeft, regions.boneWaterRight}, true))},
      {"lung, primary", s.lungContrastPrimaryUncertainty,
       ratioSpreadByHistory(histories, mean({regions.lung}, false),
                            mean({regions.lungWater}, false))},
      {"lung, total", s.lungContrastTotalUncertainty,
       ratioSpreadByHistory(histories, mean({regions.lung}, true),
                            mean({regions.lungWater}, true))},
  };
  for (const auto& f : figures) {
    EXPECT_GT(f.expected, 0.0) << f.what;
    EXPECT_NEAR(f.got, f.expected, 1e-9 * f.expected) << f.what;
  }
  // Below two histories the spread is unknown.
  ImageReceptor one(kDepth, 0.0);
  one.countHistory();
  one.tally(leaving(12.3, 7.8, 15.0, 1.0, 0.0, 1.0, 0.0));
  EXPECT_TRUE(std::isnan(covarianceOf(one, {{regions.bone}}, {{regions.bone}})));
}

TEST(ImageReceptor, AddingReceptorsAddsEveryPixelAndTheirHistories) {
  ImageReceptor a(kDepth, 0.0);
  ImageReceptor b(kDepth, 0.0);
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    a.primaryCount[i] = i + 1;
    a.scatterCount[i] = 3 * i + 2;
    a.primaryEnergyKeV[i] = 1.5 * i + 0.25;
    a.scatterEnergyKeV[i] = 2.5 * i + 0.75;
    a.primarySquaresKeV2[i] = 4.5 * i + 1.0;
    a.scatterSquaresKeV2[i] = 5.5 * i + 2.0;
    b.primaryCount[i] = 7 * i + 5;
    b.scatterCount[i] = 11 * i + 3;
    b.primaryEnergyKeV[i] = 0.125 * i + 8.0;
    b.scatterEnergyKeV[i] = 0.375 * i + 9.0;
    b.primarySquaresKeV2[i] = 0.625 * i + 10.0;
    b.scatterSquaresKeV2[i] = 0.875 * i + 11.0;
  }
  a.histories = 123;
  b.histories = 4567;
  a.add(b);
  EXPECT_EQ(a.histories, 4690u);
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    ASSERT_EQ(a.primaryCount[i], 8u * i + 6) << i;
    ASSERT_EQ(a.scatterCount[i], 14u * i + 5) << i;
    ASSERT_EQ(a.primaryEnergyKeV[i], 1.625 * i + 8.25) << i;
    ASSERT_EQ(a.scatterEnergyKeV[i], 2.875 * i + 9.75) << i;
    ASSERT_EQ(a.primarySquaresKeV2[i], 5.125 * i + 11.0) << i;
    ASSERT_EQ(a.scatterSquaresKeV2[i], 6.375 * i + 13.0) << i;
  }
  a.clear();
  EXPECT_EQ(a.histories, 0u);
  EXPECT_EQ(a.scatterSquaresKeV2.back(), 0.0);
}

std::unique_ptr<Simulation> shippedSimulation(std::optional<double> gap) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  EXPECT_TRUE(data.ok()) << data.error;
  auto simulation = std::make_unique<Simulation>(std::move(data.tables), ClockTime{12, 34});
  SpectrumSettings settings;
  EXPECT_TRUE(computeSpectrum(simulation->tables->filters, readBeamSettings(settings).beam,
                              simulation->spectrum)
                  .ok);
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
