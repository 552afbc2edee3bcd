#pragma once

// A receptor filled by hand, behind a grid, in which every pixel differs: a primary image with the
// shadows of the bone rod and the lung block in it, a fog of scatter, the grid's weights falling
// off from the centre, and spreads small enough that each figure is shown to several decimals.
// With it, the regions the figures are taken over, worked out here on paper for the plane at the
// phantom's foot (no gap) and the focal spot 80 cm above the surface, and the figures themselves
// summed straight from the pixels.
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>

#include "receptor/image_receptor.h"

namespace qolva::test {

// The pixels a region's figure is taken over, bounds included.
struct Pixels {
  int firstColumn, lastColumn, firstRow, lastRow;
  int count() const { return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1); }
};

// Seen from the focal spot 90 cm above the rod's middle depth (10 cm) and the plane 100 cm below
// it, the objects are magnified 100 / 90 about x = y = 20 cm; a pixel counts when its centre,
// 0.5 (i + 0.5) cm, lies in the magnified interval. The rows: y 15 to 25 cm becomes 14.44 to
// 25.56 cm, rows 29 to 50.
namespace regions {
inline constexpr Pixels kCentre{38, 41, 38, 41};  // x, y 19 to 21 cm, on the axis
// The rod's middle, x 11 to 13 cm: 10.00 to 12.22 cm.
inline constexpr Pixels kBone{20, 23, 29, 50};
// Water beside it, x 6.5 to 8 cm (5.00 to 6.67 cm) and 16 to 17.5 cm (15.56 to 17.22 cm).
inline constexpr Pixels kBoneWaterLeft{10, 12, 29, 50};
inline constexpr Pixels kBoneWaterRight{31, 33, 29, 50};
// The lung block's middle, x 26 to 30 cm (26.67 to 31.11 cm), and the water on the axis' side of
// it, x 18.5 to 20.5 cm (18.33 to 20.56 cm).
inline constexpr Pixels kLung{53, 61, 29, 50};
inline constexpr Pixels kLungWater{37, 40, 29, 50};
}  // namespace regions

class HandMadeReceptor {
 public:
  // Histories enough that a figure's spread, from the squares below, is some 10⁻⁴ of it.
  static constexpr std::uint64_t kHistories = 100'000'000;

  // The rod (x 9 to 15 cm) shades columns 15 to 28, the lung block (x 22 to 34 cm) lightens
  // columns 44 to 70, as their magnified shadows do.
  static double primary(int c, int r) {
    const double shade = c >= 15 && c <= 28 ? 0.62 : c >= 44 && c <= 70 ? 1.45 : 1.0;
    return (2000.0 + 30.0 * r + 11.0 * c + 0.01 * ((c * r) % 13)) * shade;
  }
  static double scatter(int c, int r) { return 900.0 + 8.0 * r + 5.0 * c + 0.003 * ((c + r) % 7); }
  // The share of each photon's energy the grid passes: most of the primary, falling off a little
  // away from the centre, and a fifth of the scatter.
  static double primaryWeight(int c, int r) {
    return 0.72 - 0.0004 * std::abs(c - 39.5) - 0.0002 * std::abs(r - 39.5);
  }
  static double scatterWeight(int c, int r) { return 0.18 + 0.0003 * c + 0.0001 * r; }
  static double total(int c, int r) { return primary(c, r) + scatter(c, r); }
  static double totalGrid(int c, int r) {
    return primaryWeight(c, r) * primary(c, r) + scatterWeight(c, r) * scatter(c, r);
  }
  // The photons landed, and their air kerma sum (keV·cm²/g), different in every pixel.
  static std::uint64_t primaryCount(int c, int r) {
    return 40 + 3 * std::uint64_t(ImageReceptor::index(c, r));
  }
  static std::uint64_t scatterCount(int c, int r) { return 25 + 2 * std::uint64_t(r) + c; }
  static double airKerma(int c, int r) {
    return 0.06 * primary(c, r) + 0.09 * scatter(c, r) + 1e-4 * ImageReceptor::index(c, r);
  }
  static double airKermaGrid(int c, int r) {
    return 0.06 * primaryWeight(c, r) * primary(c, r) + 0.09 * scatterWeight(c, r) * scatter(c, r) +
           1e-4 * ImageReceptor::index(c, r);
  }
  static double countGrid(int c, int r) {
    return primaryWeight(c, r) * double(primaryCount(c, r)) +
           scatterWeight(c, r) * double(scatterCount(c, r));
  }

  // `receptor` behind `grid`, filled as above.
  static void fill(ImageReceptor& receptor, const GridDesign& grid) {
    receptor.setGrid(grid);  // starts new images
    receptor.histories = kHistories;
    // The squares as of histories that each carry a small share of a pixel's energy: large
    // enough that every region's sum has a spread, small beside the sums.
    const double spread = 200.0 / double(kHistories);
    for (int r = 0; r < ImageReceptor::kRows; ++r) {
      for (int c = 0; c < ImageReceptor::kColumns; ++c) {
        const int i = ImageReceptor::index(c, r);
        const double p = primary(c, r), s = scatter(c, r);
        const double wp = primaryWeight(c, r), ws = scatterWeight(c, r);
        receptor.primaryCount[i] = primaryCount(c, r);
        receptor.scatterCount[i] = scatterCount(c, r);
        receptor.primaryEnergyKeV[i] = p;
        receptor.scatterEnergyKeV[i] = s;
        receptor.primarySquaresKeV2[i] = spread * p * p;
        receptor.scatterSquaresKeV2[i] = spread * s * s;
        receptor.primaryEnergyGridKeV[i] = wp * p;
        receptor.scatterEnergyGridKeV[i] = ws * s;
        receptor.primaryCrossKeV2[i] = wp * spread * p * p;
        receptor.scatterCrossKeV2[i] = ws * spread * s * s;
        receptor.primaryGridSquaresKeV2[i] = wp * wp * spread * p * p;
        receptor.scatterGridSquaresKeV2[i] = ws * ws * spread * s * s;
        receptor.airKermaSum[i] = airKerma(c, r);
        receptor.airKermaSquares[i] = spread * airKerma(c, r) * airKerma(c, r);
        receptor.airKermaGridSum[i] = airKermaGrid(c, r);
        receptor.countGridSum[i] = countGrid(c, r);
      }
    }
  }
};

// The sum of `value(column, row)` over a region, and its mean per pixel.
template <class F>
double sumOver(const Pixels& p, F value) {
  double sum = 0.0;
  for (int r = p.firstRow; r <= p.lastRow; ++r) {
    for (int c = p.firstColumn; c <= p.lastColumn; ++c)
      sum += value(c, r);
  }
  return sum;
}
template <class F>
double meanOver(const Pixels& p, F value) {
  return sumOver(p, value) / p.count();
}

// The contrasts of an image as the panes state them: (water − bone) / water beside the rod, the
// water the mean of the two sides' means, and (lung − water) / water beside the lung block.
template <class F>
double boneContrast(F image) {
  const double water =
      0.5 * (meanOver(regions::kBoneWaterLeft, image) + meanOver(regions::kBoneWaterRight, image));
  return (water - meanOver(regions::kBone, image)) / water;
}
template <class F>
double lungContrast(F image) {
  const double water = meanOver(regions::kLungWater, image);
  return (meanOver(regions::kLung, image) - water) / water;
}

// A figure as a pane shows it, "0.7181 ± 0.0003" or "0.7181": its number, and half a unit of its
// last decimal (the most its rounding moved it); NaN without a number.
struct ShownNumber {
  double value = std::numeric_limits<double>::quiet_NaN();
  double rounding = std::numeric_limits<double>::quiet_NaN();
};
inline ShownNumber shownNumber(const QString& text) {
  const QString first = text.section(QLatin1Char(' '), 0, 0);
  bool ok = false;
  const double v = first.toDouble(&ok);
  if (!ok) return {};
  const qsizetype point = first.indexOf(QLatin1Char('.'));
  const qsizetype decimals = point < 0 ? 0 : first.size() - point - 1;
  return {v, 0.5 * std::pow(10.0, -double(decimals))};
}

}  // namespace qolva::test
