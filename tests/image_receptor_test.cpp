// The image receptor: where a photon lands, worked out on paper, and what a run tallies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/csv_number.h"
#include "lessons/run_figures.h"
#include "physics/data_file.h"
#include "physics/flight.h"
#include "quality/air_kerma.h"
#include "receptor/grid_figures.h"
#include "receptor/image_receptor.h"
#include "receptor/receptor_csv.h"
#include "receptor/receptor_profile.h"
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
    // The air kerma it brings: 50 keV, (μen/ρ)air 0.04098 cm²/g at 50 keV, over the cosine of
    // its slant through the plane; in that pixel alone.
    EXPECT_NEAR(receptor.airKermaSum[i], 50.0 * 0.04098 / c.photon.cosTheta, 1e-12) << c.what;
    double kerma = 0.0;
    for (double k : receptor.airKermaSum)
      kerma += k;
    EXPECT_EQ(kerma, receptor.airKermaSum[i]) << c.what;
    EXPECT_EQ(receptor.airKermaSquares[i], kerma * kerma) << c.what;
  }
}

TEST(ImageReceptor, AScatteredPhotonIsTalliedAsScatter) {
  ImageReceptor receptor(kDepth, 0.0);
  receptor.tally(leaving(12.3, 7.8, 15.0, 1.0, 0.0, 1.0, 0.0, false, 31.5));
  receptor.tally(leaving(12.3, 7.8, 15.0, 1.0, 0.0, 1.0, 0.0, false, 20.0));
  const int i = ImageReceptor::index(24, 15);
  EXPECT_EQ(receptor.scatterCount[i], 2u);
  EXPECT_EQ(receptor.scatterEnergyKeV[i], 51.5);
  EXPECT_NEAR(receptor.airKermaSum[i],
              31.5 * airMassEnergyAbsorption(31.5) + 20.0 * airMassEnergyAbsorption(20.0), 1e-12);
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

// Each region is an interval at the depth of 10 cm projected from the focal spot (x = y = 20 cm,
// 80 cm above the surface) onto the plane at 20 cm plus the gap, magnified m = (100 + gap) / 90,
// X = 20 + (x - 20) m; it holds the pixels whose centres 0.5 (i + 0.5) cm lie in it. The
// centre is x, y 19 to 21 cm at every gap, and so is the water between the bone rod's shadow and
// the lung block's, x 16 to 18 and y 19 to 21 cm (pixels 32 to 35, rows 38 to 41), which those
// shadows, moving outwards with the gap, never reach. Worked out on paper:
//   gap 0,  m = 10/9: bone x 11-13 -> 10.00-12.22 cm, pixels 20-23; y 15-25 -> 14.44-25.56,
//     rows 29-50; lung 26-30 -> 26.67-31.11, 53-61; water 6.5-8 -> 5.00-6.67, 10-12;
//     16-17.5 -> 15.56-17.22, 31-33; 18.5-20.5 -> 18.33-20.56, 37-40.
//   gap 20, m = 4/3: bone 8.00-10.67, 16-20; rows 13.33-26.67, 27-52; lung 28.00-33.33, 56-66;
//     water 2.00-4.00, 4-7; 14.67-16.67, 29-32; 18.00-20.67, 36-40.
//   gap 60, m = 16/9: bone 4.00-7.56, 8-14; rows 11.11-28.89, 22-57; lung 30.67-37.78, 61-75;
//     water -4.00 to -1.33, off the plane, so empty; 12.89-15.56, 26-30; 17.33-20.89, 35-41.
struct PaperRegions {
  double gap;
  PixelRegion centre, bone, lung, boneWaterLeft, boneWaterRight, lungWater;
  PixelRegion water{32, 35, 38, 41};
};
const PaperRegions kPaperRegions[] = {
    {0.0,
     {38, 41, 38, 41},
     {20, 23, 29, 50},
     {53, 61, 29, 50},
     {10, 12, 29, 50},
     {31, 33, 29, 50},
     {37, 40, 29, 50}},
    {20.0,
     {38, 41, 38, 41},
     {16, 20, 27, 52},
     {56, 66, 27, 52},
     {4, 7, 27, 52},
     {29, 32, 27, 52},
     {36, 40, 27, 52}},
    {60.0,
     {38, 41, 38, 41},
     {8, 14, 22, 57},
     {61, 75, 22, 57},
     {0, -1, 0, -1},
     {26, 30, 22, 57},
     {35, 41, 22, 57}},
};

void expectRegion(const PixelRegion& got, const PixelRegion& paper, const std::string& what) {
  if (paper.pixelCount() == 0) {
    EXPECT_EQ(got.pixelCount(), 0) << what;
    return;
  }
  EXPECT_EQ(got.firstColumn, paper.firstColumn) << what;
  EXPECT_EQ(got.lastColumn, paper.lastColumn) << what;
  EXPECT_EQ(got.firstRow, paper.firstRow) << what;
  EXPECT_EQ(got.lastRow, paper.lastRow) << what;
}

TEST(ImageReceptor, TheRegionsLieWhereTheyAreWorkedOutOnPaper) {
  for (const PaperRegions& p : kPaperRegions) {
    const ReceptorSummary r = regionsFor(ImageReceptor(kDepth, p.gap));
    const std::string gap = "gap " + std::to_string(p.gap);
    expectRegion(r.centre, p.centre, "centre, " + gap);
    expectRegion(r.bone, p.bone, "bone, " + gap);
    expectRegion(r.lung, p.lung, "lung, " + gap);
    expectRegion(r.boneWaterLeft, p.boneWaterLeft, "water left of the bone, " + gap);
    expectRegion(r.boneWaterRight, p.boneWaterRight, "water right of the bone, " + gap);
    expectRegion(r.lungWater, p.lungWater, "water beside the lung, " + gap);
    expectRegion(r.water, p.water, "water clear of both objects, " + gap);
  }
}

// The summary's figures on images in which every pixel differs, from the regions on paper: a
// region one pixel off, a figure of the wrong image or of the wrong shadow gives another number.
TEST(ImageReceptor, SummaryFiguresOfImagesWhereEveryPixelDiffers) {
  auto meanOf = [](const std::vector<double>& image, const PixelRegion& r) {
    double sum = 0.0;
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      for (int column = r.firstColumn; column <= r.lastColumn; ++column)
        sum += image[row * 80 + column];
    }
    return sum / r.pixelCount();
  };
  for (const PaperRegions& p : kPaperRegions) {
    ImageReceptor receptor(kDepth, p.gap);
    for (int row = 0; row < 80; ++row) {
      for (int column = 0; column < 80; ++column) {
        const int i = row * 80 + column;
        receptor.primaryEnergyKeV[i] = 400.0 + (column * 7919 + row * 104729) % 1009 * 0.25;
        receptor.scatterEnergyKeV[i] = 150.0 + (column * 31 + row * 17) % 97 * 0.5 + 0.01 * i;
      }
    }
    const std::vector<double>& primary = receptor.primaryEnergyKeV;
    const std::vector<double> total = receptor.totalEnergyKeV();
    auto waterBesideBone = [&](const std::vector<double>& image) {
      return p.boneWaterLeft.pixelCount() == 0
                 ? meanOf(image, p.boneWaterRight)
                 : 0.5 * (meanOf(image, p.boneWaterLeft) + meanOf(image, p.boneWaterRight));
    };
    auto boneContrast = [&](const std::vector<double>& image) {
      return (waterBesideBone(image) - meanOf(image, p.bone)) / waterBesideBone(image);
    };
    auto lungContrast = [&](const std::vector<double>& image) {
      return (meanOf(image, p.lung) - meanOf(image, p.lungWater)) / meanOf(image, p.lungWater);
    };
    const ReceptorSummary s = summarise(receptor);
    const std::string gap = "gap " + std::to_string(p.gap);
    const struct {
      const char* what;
      double got, expected;
    } figures[] = {
        {"scatter to primary", s.scatterToPrimaryCentre,
         meanOf(receptor.scatterEnergyKeV, p.centre) / meanOf(primary, p.centre)},
        {"scatter to primary in the water", s.scatterToPrimaryWater,
         meanOf(receptor.scatterEnergyKeV, p.water) / meanOf(primary, p.water)},
        {"bone, primary", s.boneContrastPrimary, boneContrast(primary)},
        {"bone, total", s.boneContrastTotal, boneContrast(total)},
        {"lung, primary", s.lungContrastPrimary, lungContrast(primary)},
        {"lung, total", s.lungContrastTotal, lungContrast(total)},
    };
    for (const auto& f : figures)
      EXPECT_NEAR(f.got, f.expected, 1e-12 * std::fabs(f.expected)) << f.what << ", " << gap;
  }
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
  for (const PixelRegion& r : {regions.centre, regions.water, regions.bone, regions.lung,
                               regions.boneWaterLeft, regions.boneWaterRight, regions.lungWater}) {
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

// What one history adds to a weighted sum of region energies (or photons, for a term of counts).
double share(const Landing& l, const RegionSum& sum) {
  double x = 0.0;
  for (const RegionTerm& t : sum) {
    const PixelRegion& r = t.region;
    const bool inside = r.firstColumn <= l.column && l.column <= r.lastColumn &&
                        r.firstRow <= l.row && l.row <= r.lastRow;
    if (inside && (l.primary ? t.primary : t.scatter)) x += t.weight * (t.counts ? 1.0 : l.keV);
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
      // Photons counted, against themselves and against energies.
      {"water counted, both images",
       {{regions.boneWaterLeft, 0.5, true, true, false, true}},
       {{regions.boneWaterLeft, 0.5, true, true, false, true}}},
      {"water counted against its energy",
       {{regions.boneWaterLeft, 0.5, true, true, false, true},
        {regions.boneWaterRight, 0.25, true, true, false, true}},
       {{regions.boneWaterLeft, 2.0}, {regions.bone, -1.0}}},
      {"primaries counted against overlapping scatter energy",
       {{overlapping, 3.0, true, false, false, true}},
       {{regions.bone, 1.0, false, true}, {regions.bone, 0.5, true, false}}},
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
      {"scatter to primary in the water", s.scatterToPrimaryWaterUncertainty,
       ratioSpreadByHistory(histories, {{regions.water, 1.0, false, true}},
                            {{regions.water, 1.0, true, false}})},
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

// Two histories, worked out on paper: a spread over N histories divides by N - 1. The first lands
// 3 keV of primary in a pixel of the centre, the second 5 keV of scatter in another. Per history
// the primary is (3, 0) and the scatter (0, 5): sample variances 4.5 and 12.5, covariance -7.5,
// so for the sums over the two histories 9, 25 and -15. The ratio 5 / 3 then has the relative
// variance 25 / 25 + 9 / 9 + 2 * 15 / 15 = 4: an uncertainty of 10 / 3.
TEST(ImageReceptor, TheSpreadOfTwoHistoriesOnPaper) {
  ImageReceptor receptor(kDepth, 0.0);
  receptor.countHistory();
  receptor.tally(leaving(19.25, 19.75, 15.0, 1.0, 0.0, 1.0, 0.0, true, 3.0));  // pixel (38, 39)
  receptor.countHistory();
  receptor.tally(leaving(20.75, 20.25, 15.0, 1.0, 0.0, 1.0, 0.0, false, 5.0));  // pixel (41, 40)
  const PixelRegion centre{38, 41, 38, 41};
  const RegionSum primary = {{centre, 1.0, true, false}};
  const RegionSum scatter = {{centre, 1.0, false, true}};
  EXPECT_DOUBLE_EQ(covarianceOf(receptor, primary, primary), 9.0);
  EXPECT_DOUBLE_EQ(covarianceOf(receptor, scatter, scatter), 25.0);
  EXPECT_DOUBLE_EQ(covarianceOf(receptor, scatter, primary), -15.0);
  // Both together, (3, 5): sample variance 2, so 4 for the sum.
  EXPECT_DOUBLE_EQ(covarianceOf(receptor, {{centre}}, {{centre}}), 4.0);
  const ReceptorSummary s = summarise(receptor);
  EXPECT_DOUBLE_EQ(s.scatterToPrimaryCentre, 5.0 / 3.0);
  EXPECT_DOUBLE_EQ(s.scatterToPrimaryCentreUncertainty, 10.0 / 3.0);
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
    a.airKermaSum[i] = 6.5 * i + 3.0;
    a.airKermaSquares[i] = 7.25 * i + 4.0;
    b.primaryCount[i] = 7 * i + 5;
    b.scatterCount[i] = 11 * i + 3;
    b.primaryEnergyKeV[i] = 0.125 * i + 8.0;
    b.scatterEnergyKeV[i] = 0.375 * i + 9.0;
    b.primarySquaresKeV2[i] = 0.625 * i + 10.0;
    b.scatterSquaresKeV2[i] = 0.875 * i + 11.0;
    b.airKermaSum[i] = 0.0625 * i + 12.0;
    b.airKermaSquares[i] = 0.03125 * i + 13.5;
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
    ASSERT_EQ(a.airKermaSum[i], 6.5625 * i + 15.0) << i;
    ASSERT_EQ(a.airKermaSquares[i], 7.28125 * i + 17.5) << i;
  }
  a.clear();
  EXPECT_EQ(a.histories, 0u);
  EXPECT_EQ(a.scatterSquaresKeV2.back(), 0.0);
  EXPECT_EQ(a.airKermaSum.back(), 0.0);
}

// The grid's images and figures, on the hand-made histories tilted so that the grid's weight
// differs from photon to photon: by energy, by the slope of the path across the strips and by
// where it lands on a grid focused off the beam axis.
GridDesign tiltedGrid() {
  GridDesign grid;
  grid.ratio = 8.0;
  grid.focusCm = 90.0;
  grid.decentreCm = 0.75;
  return grid;
}

struct Tilt {
  double sinTheta, cosPhi;
};
Tilt tiltOf(std::size_t h) {
  return {0.04 * static_cast<double>(h % 6), h % 4 < 2 ? 1.0 : -1.0};
}

double weightOf(const GridDesign& grid, const Landing& l, std::size_t h) {
  const Tilt tilt = tiltOf(h);
  const double cosTheta = std::sqrt(1.0 - tilt.sinTheta * tilt.sinTheta);
  return gridTransmission(grid, GridAttenuation(), ImageReceptor::kPixelCm * (l.column + 0.5),
                          tilt.sinTheta * tilt.cosPhi, cosTheta, l.keV);
}

// What one history adds to a sum of grid-weighted or plain region energies.
double gridShare(const GridDesign& grid, const Landing& l, std::size_t h, const RegionSum& sum) {
  double x = 0.0;
  for (const RegionTerm& t : sum)
    x += share(l, {RegionTerm{t.region, t.weight, t.primary, t.scatter}}) *
         (t.grid ? weightOf(grid, l, h) : 1.0);
  return x;
}

TEST(ImageReceptor, GridFiguresAreThoseOfTheHistoriesWeightedOneByOne) {
  const GridDesign grid = tiltedGrid();
  ImageReceptor receptor(kDepth, 0.0);
  receptor.setGrid(grid);
  const ReceptorSummary regions = regionsFor(receptor);
  const std::vector<Landing> histories = handMadeHistories(regions);
  for (std::size_t h = 0; h < histories.size(); ++h) {
    const Landing& l = histories[h];
    receptor.countHistory();
    if (l.column < 0) continue;
    // Started 5 cm above the plane, so as to land on the pixel's centre along its tilt.
    const Tilt tilt = tiltOf(h);
    const double cosTheta = std::sqrt(1.0 - tilt.sinTheta * tilt.sinTheta);
    const double x =
        ImageReceptor::kPixelCm * (l.column + 0.5) - 5.0 / cosTheta * tilt.sinTheta * tilt.cosPhi;
    const double y = ImageReceptor::kPixelCm * (l.row + 0.5);
    receptor.tally(
        leaving(x, y, 15.0, cosTheta, tilt.sinTheta, tilt.cosPhi, 0.0, l.primary, l.keV));
  }
  auto byHistory = [&](const RegionSum& sum) {
    double v = 0.0;
    for (std::size_t h = 0; h < histories.size(); ++h)
      v += gridShare(grid, histories[h], h, sum);
    return v;
  };
  auto covariance = [&](const RegionSum& a, const RegionSum& b) {
    const double n = static_cast<double>(histories.size());
    double sab = 0.0;
    for (std::size_t h = 0; h < histories.size(); ++h)
      sab += gridShare(grid, histories[h], h, a) * gridShare(grid, histories[h], h, b);
    return (sab - byHistory(a) * byHistory(b) / n) * n / (n - 1.0);
  };
  // A figure  prod s_i^k_i  and its first-order spread, from history-by-history sums.
  struct Factor {
    RegionSum sum;
    double power;
  };
  auto expected = [&](std::vector<Factor> factors) {
    double value = 1.0, relative = 0.0;
    for (const Factor& a : factors) {
      value *= std::pow(byHistory(a.sum), a.power);
      for (const Factor& b : factors)
        relative +=
            a.power * b.power * covariance(a.sum, b.sum) / (byHistory(a.sum) * byHistory(b.sum));
    }
    return Measured{value, std::fabs(value) * std::sqrt(relative)};
  };
  const PixelRegion c = regions.centre;
  const RegionSum ep{{c, 1.0, true, false}}, es{{c, 1.0, false, true}}, e{{c}};
  const RegionSum gp{{c, 1.0, true, false, true}}, gs{{c, 1.0, false, true, true}},
      g{{c, 1.0, true, true, true}};
  auto mean = [](std::initializer_list<PixelRegion> rs, bool withGrid) {
    RegionSum sum;
    for (const PixelRegion& r : rs)
      sum.push_back(
          {r, 1.0 / (r.pixelCount() * static_cast<double>(rs.size())), true, true, withGrid});
    return sum;
  };
  const RegionSum boneWater = mean({regions.boneWaterLeft, regions.boneWaterRight}, true);
  Measured boneRatio = expected({{mean({regions.bone}, true), 1.0}, {boneWater, -1.0}});
  Measured lungRatio =
      expected({{mean({regions.lung}, true), 1.0}, {mean({regions.lungWater}, true), -1.0}});
  const GridFigures f = gridFigures(receptor);
  const struct {
    const char* what;
    Measured got, want;
  } figures[] = {
      {"Tp", f.primaryTransmission, expected({{gp, 1}, {ep, -1}})},
      {"Ts", f.scatterTransmission, expected({{gs, 1}, {es, -1}})},
      {"Tt", f.totalTransmission, expected({{g, 1}, {e, -1}})},
      {"B", f.buckyFactor, expected({{e, 1}, {g, -1}})},
      {"K", f.contrastImprovement, expected({{gp, 1}, {ep, -1}, {e, 1}, {g, -1}})},
      {"selectivity", f.selectivity, expected({{gp, 1}, {ep, -1}, {es, 1}, {gs, -1}})},
      {"Q", f.qFactor, expected({{gp, 2}, {ep, -2}, {e, 1}, {g, -1}})},
      {"SPR", f.scatterToPrimaryCentreGrid, expected({{gs, 1}, {gp, -1}})},
      {"bone", f.boneContrastTotalGrid, {1.0 - boneRatio.value, boneRatio.sigma}},
      {"lung", f.lungContrastTotalGrid, {lungRatio.value - 1.0, lungRatio.sigma}},
  };
  for (const auto& x : figures) {
    EXPECT_NEAR(x.got.value, x.want.value, 1e-10 * std::fabs(x.want.value)) << x.what;
    EXPECT_GT(x.want.sigma, 0.0) << x.what;
    EXPECT_NEAR(x.got.sigma, x.want.sigma, 1e-7 * x.want.sigma) << x.what;
  }
  EXPECT_GT(f.primaryTransmission.value, 0.1);
  EXPECT_LT(f.primaryTransmission.value, 0.9);
  // The plain figures are those of the same photons without the grid.
  ImageReceptor plain = receptor;
  plain.setGrid(std::nullopt);
  EXPECT_TRUE(std::isnan(gridFigures(plain).primaryTransmission.value));
  EXPECT_EQ(plain.histories, 0u);  // a changed grid starts new images
}

// A narrow beam of primaries of one energy, all along one direction, into the centre: the covers
// lower its Tp by e^(−2μt/|cos θ|), the two covers crossed at the beam's angle, with μ the
// tabulated coefficient of a row's energy. The strips' share is the same with and without them.
TEST(ImageReceptor, TheCoversLowerANarrowBeamsPrimaryTransmissionByTheirTwoCrossings) {
  const auto& grid = kGridAttenuationTable;
  const auto& carbon = kGridCoverAttenuationTable;
  const struct {
    GridCover cover;
    double mm, keV, muPerCm;
  } beams[] = {
      {GridCover::Aluminium, 0.25, grid[23].energyKeV, grid[23].aluminiumPerCm},
      {GridCover::Aluminium, 2.0, grid[37].energyKeV, grid[37].aluminiumPerCm},
      {GridCover::CarbonFibre, 0.5, carbon[20].energyKeV, carbon[20].carbonFibrePerCm},
      {GridCover::CarbonFibre, 5.0, carbon[31].energyKeV, carbon[31].carbonFibrePerCm},
  };
  for (const auto& b : beams) {
    for (double sinTheta : {0.0, 0.3, 0.6}) {
      const double cosTheta = std::sqrt(1.0 - sinTheta * sinTheta);
      auto tp = [&](GridCover cover, double mm) {
        GridDesign design;
        design.cover = cover;
        design.coverMm = mm;
        ImageReceptor receptor(kDepth, 0.0);
        receptor.setGrid(design);
        for (int photon = 0; photon < 8; ++photon) {
          receptor.countHistory();
          // Started 5 cm above the plane, so as to land at (20.2, 20.3) along its tilt.
          receptor.tally(leaving(20.2 - 5.0 / cosTheta * sinTheta, 20.3, 15.0, cosTheta, sinTheta,
                                 1.0, 0.0, true, b.keV));
        }
        return gridFigures(receptor).primaryTransmission.value;
      };
      const double bare = tp(GridCover::None, 0.0);
      const double covered = tp(b.cover, b.mm);
      const double expected = std::exp(-2.0 * b.muPerCm * (0.1 * b.mm) / cosTheta);
      EXPECT_GT(bare, 0.0);
      EXPECT_NEAR(covered / bare, expected, 1e-13)
          << b.mm << " mm at " << b.keV << " keV, sin θ " << sinTheta;
    }
  }
}

TEST(ImageReceptor, TheGridImagesAreAddedCopiedAndClearedWithTheOthers) {
  ImageReceptor a(kDepth, 0.0);
  a.setGrid(tiltedGrid());
  auto copy = a.emptyCopy();
  ImageReceptor& b = static_cast<ImageReceptor&>(*copy);
  ASSERT_TRUE(b.grid().has_value());
  EXPECT_EQ(b.grid()->focusCm, 90.0);
  std::vector<double> ImageReceptor::*gridImages[] = {
      &ImageReceptor::primaryEnergyGridKeV,   &ImageReceptor::scatterEnergyGridKeV,
      &ImageReceptor::primaryCrossKeV2,       &ImageReceptor::scatterCrossKeV2,
      &ImageReceptor::primaryGridSquaresKeV2, &ImageReceptor::scatterGridSquaresKeV2,
      &ImageReceptor::airKermaGridSum,        &ImageReceptor::countGridSum};
  for (int k = 0; k < 8; ++k) {
    std::vector<double>& ia = a.*gridImages[k];
    std::vector<double>& ib = b.*gridImages[k];
    ASSERT_EQ(ia.size(), static_cast<std::size_t>(ImageReceptor::kPixels));
    for (int i = 0; i < ImageReceptor::kPixels; ++i) {
      ia[i] = 1.5 * i + 0.25 * k;
      ib[i] = 0.125 * i + 3.0 * k + 1.0;
    }
  }
  a.add(b);
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < ImageReceptor::kPixels; ++i)
      ASSERT_EQ((a.*gridImages[k])[i], 1.625 * i + 3.25 * k + 1.0) << k << " " << i;
  }
  a.clear();
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ((a.*gridImages[k]).back(), 0.0) << k;
}

// With a grid the receptor's CSV adds the design (before the table), the figures with their
// uncertainties, the two grid images' columns and the grid's profile columns, on images whose
// every pixel differs; without one it holds none of them.
TEST(ImageReceptor, TheCsvHoldsTheGridsDesignFiguresImagesAndProfile) {
  ImageReceptor receptor(kDepth, 0.0);
  EXPECT_EQ(receptorCsv(receptor, receptorCsvFigures(receptor), std::nullopt).find("grid"),
            std::string::npos);
  GridDesign design = tiltedGrid();
  design.interspace = GridInterspace::Fibre;
  design.upsideDown = true;
  design.cover = GridCover::CarbonFibre;
  design.coverMm = 1.25;
  receptor.setGrid(design);
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    receptor.primaryEnergyKeV[i] = 100.0 + i;
    receptor.scatterEnergyKeV[i] = 50.0 + 0.5 * i;
    receptor.primaryEnergyGridKeV[i] = 60.0 + 0.25 * i;
    receptor.scatterEnergyGridKeV[i] = 5.0 + 0.125 * i;
    receptor.primarySquaresKeV2[i] = receptor.primaryCrossKeV2[i] =
        receptor.primaryGridSquaresKeV2[i] = 1e4 + i;
    receptor.scatterSquaresKeV2[i] = receptor.scatterCrossKeV2[i] =
        receptor.scatterGridSquaresKeV2[i] = 3e3 + i;
  }
  receptor.histories = 50000;
  const std::string csv = receptorCsv(receptor, receptorCsvFigures(receptor), 50000);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < csv.size(); at = end + 1) {
    end = csv.find('\n', at);
    lines.push_back(csv.substr(at, end - at));
  }
  auto rowOf = [&](const std::string& key) {
    for (const std::string& line : lines) {
      if (line.starts_with(key + ",")) return line;
    }
    return std::string("(missing " + key + ")");
  };
  // The design before the table, as the stamp's lines are: it is partly words.
  const std::vector<std::string> designLines(lines.begin(), lines.begin() + 9);
  EXPECT_EQ(designLines, (std::vector<std::string>{
                             "# gridRatio,8", "# gridLinesPerCm,40", "# gridStripUm,36",
                             "# gridInterspace,fibre", "# gridFocusCm,90", "# gridDecentreCm,0.75",
                             "# gridUpsideDown,1", "# gridCover,fibre", "# gridCoverMm,1.25"}));
  EXPECT_EQ(lines[9],
            "kind,quantity,value,unit,uncertainty,xCm,yCm,primaryEnergyKeV,scatterEnergyKeV,"
            "primaryCount,scatterCount,primaryEnergyGridKeV,scatterEnergyGridKeV,primaryKeV,"
            "totalKeV,primaryGridKeV,totalGridKeV");
  // The other covers by name, as the picture's text chunks take them too.
  for (const auto& [cover, mm, name, thickness] :
       {std::tuple{GridCover::None, 0.0, "none", "0"},
        std::tuple{GridCover::Aluminium, 0.375, "aluminium", "0.375"}}) {
    GridDesign other = design;
    other.cover = cover;
    other.coverMm = mm;
    const auto fields = gridDesignFields(other);
    using Field = std::pair<std::string, std::string>;
    ASSERT_GE(fields.size(), 2u);
    EXPECT_EQ(fields[fields.size() - 2], Field("gridCover", name));
    EXPECT_EQ(fields.back(), Field("gridCoverMm", thickness));
  }
  const GridFigures f = gridFigures(receptor);
  for (const GridFigureField& field : kGridFigureFields) {
    const Measured m = f.*field.member;
    ASSERT_TRUE(std::isfinite(m.value) && m.sigma > 0.0) << field.key;
    EXPECT_EQ(rowOf("figure," + std::string(field.key)), "figure," + std::string(field.key) + "," +
                                                             csvNumber(m.value) + ",," +
                                                             csvNumber(m.sigma) + ",,,,,,,,,,,,");
  }
  // A row per pixel, y outermost, each with its grid images beside the plain ones.
  const auto firstPixel = std::find_if(
      lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("image,"); });
  ASSERT_NE(firstPixel, lines.end());
  for (int row = 0; row < ImageReceptor::kRows; ++row) {
    for (int column = 0; column < ImageReceptor::kColumns; ++column) {
      const int i = ImageReceptor::index(column, row);
      const std::string want =
          "image,,,,," + csvNumber(0.5 * column + 0.25) + "," + csvNumber(0.5 * row + 0.25) + "," +
          csvNumber(receptor.primaryEnergyKeV[i]) + "," + csvNumber(receptor.scatterEnergyKeV[i]) +
          ",0,0," + csvNumber(receptor.primaryEnergyGridKeV[i]) + "," +
          csvNumber(receptor.scatterEnergyGridKeV[i]) + ",,,,";
      ASSERT_EQ(*(firstPixel + i), want) << "column " << column << " row " << row;
    }
  }
  // The profile: the plain columns as before, then the grid's primary and total.
  const auto profile = firstPixel + ImageReceptor::kPixels;
  const std::vector<double> primary = centralProfile(receptor.primaryEnergyKeV);
  const std::vector<double> total = centralProfile(receptor.totalEnergyKeV());
  const std::vector<double> primaryGrid = centralProfile(receptor.primaryEnergyGridKeV);
  const std::vector<double> totalGrid = centralProfile(receptor.totalEnergyGridKeV());
  ASSERT_EQ(lines.end() - profile, ImageReceptor::kColumns);
  for (int column = 0; column < ImageReceptor::kColumns; ++column) {
    EXPECT_EQ(*(profile + column), "profile,,,,," + csvNumber(0.5 * column + 0.25) + ",,,,,,,," +
                                       csvNumber(primary[column]) + "," + csvNumber(total[column]) +
                                       "," + csvNumber(primaryGrid[column]) + "," +
                                       csvNumber(totalGrid[column]));
  }
  // Column 0 over rows 38 to 41: (60 + 0.25 i) + (5 + 0.125 i) at i = 80 × row, row 39.5 on
  // average.
  EXPECT_DOUBLE_EQ(totalGrid[0], 65.0 + 0.375 * 80.0 * 39.5);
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
    simulation->observers.add(
        std::make_unique<ImageReceptor>(simulation->tables->grid.phantomDepth, *gap));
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
  EXPECT_EQ(total(watched->observer<ImageReceptor>()->primaryCount),
            watched->counters.transmittedPrimary);
  EXPECT_GT(total(watched->observer<ImageReceptor>()->scatterCount), 0u);
  // "Reset" clears it with the counters.
  watched->clearHistogramAndCounters();
  EXPECT_EQ(total(watched->observer<ImageReceptor>()->scatterCount), 0u);
}

// A grid is a weight on what the receptor tallies: the run and the plain images are the same to
// the bit with it, and every grid pixel holds less than its plain twin wherever photons landed.
TEST(ImageReceptor, ARunAndItsPlainImagesAreTheSameWithAndWithoutAGrid) {
  auto plain = shippedSimulation(0.0);
  auto gridded = shippedSimulation(0.0);
  gridded->observer<ImageReceptor>()->setGrid(GridDesign{});
  NullRunView view;
  runSimulation(*plain, "20000", view);
  runSimulation(*gridded, "20000", view);
  test::expectTheSameRun(*plain, *gridded);
  const ImageReceptor& p = *plain->observer<ImageReceptor>();
  const ImageReceptor& g = *gridded->observer<ImageReceptor>();
  EXPECT_EQ(p.primaryCount, g.primaryCount);
  EXPECT_EQ(p.scatterCount, g.scatterCount);
  EXPECT_EQ(p.primaryEnergyKeV, g.primaryEnergyKeV);
  EXPECT_EQ(p.scatterSquaresKeV2, g.scatterSquaresKeV2);
  int landed = 0;
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    if (g.scatterEnergyKeV[i] == 0.0) continue;
    ++landed;
    ASSERT_GT(g.scatterEnergyGridKeV[i], 0.0) << i;
    ASSERT_LT(g.scatterEnergyGridKeV[i], g.scatterEnergyKeV[i]) << i;
    ASSERT_LT(g.airKermaGridSum[i], g.airKermaSum[i]) << i;
  }
  EXPECT_EQ(p.airKermaSum, g.airKermaSum);
  EXPECT_GT(landed, 1000);
}

// A grid focused on the focal spot meets every primary along its strips (slope 0), so at the
// centre, where the primaries have crossed 20 cm of water straight down, its primary transmission
// is on paper the grid's transmission (D/P) e^(-mu_i h) + (d/P) e^(-mu_Pb h) averaged over the
// energy of the primaries that reach the receptor: the tube spectrum p(E) hardened by the water,
//   Tp = sum p(E) E e^(-mu_w(E) 20 cm) T(E) / sum p(E) E e^(-mu_w(E) 20 cm).
// The run measures it on the primaries that happened to land there; 10^6 photons land about 300
// of them in the centre's 4 x 4 pixels, and the two must agree within the run's uncertainty.
TEST(ImageReceptor, AFocusedGridPassesThePrimariesAtTheCentreAsOnPaper) {
  auto simulation = shippedSimulation(0.0);
  const GridDesign grid;  // 10:1, 40 lines/cm, 36 um of lead, aluminium, focused at 100 cm
  simulation->observer<ImageReceptor>()->setGrid(grid);
  NullRunView view;
  runSimulation(*simulation, "1000000", view);
  const Measured tp = gridFigures(*simulation->observer<ImageReceptor>()).primaryTransmission;

  const GridAttenuation mu;
  const double period = grid.periodCm();
  const double h = grid.heightCm();
  double passed = 0.0, arrived = 0.0;
  for (int bin = 2; bin <= simulation->spectrum.lastBin; ++bin) {
    const double e = bin * kBinWidthKeV;
    FlightCoefficients water;
    interpolateCoefficients(*simulation->tables, e, water);
    const double fluence =
        simulation->spectrum.table[bin] * e * std::exp(-water.material[kWater].total * 20.0);
    const double t =
        grid.interspaceCm() / period * std::exp(-mu.interspacePerCm(grid.interspace, e) * h) +
        grid.stripCm() / period * std::exp(-mu.leadPerCm(e) * h);
    passed += fluence * t;
    arrived += fluence;
  }
  const double paper = passed / arrived;
  std::printf("10:1 grid at 100 kV: Tp measured %.4f +- %.4f, on paper %.4f\n", tp.value, tp.sigma,
              paper);
  EXPECT_GT(tp.sigma, 0.0);
  EXPECT_LT(tp.sigma, 0.02);
  EXPECT_NEAR(tp.value, paper, 3.0 * tp.sigma);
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
    const ImageReceptor& r = *simulation->observer<ImageReceptor>();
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
