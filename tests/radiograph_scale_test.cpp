// The one grey scale of the receptor's radiographs, shown by the pane and written by qolva-batch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "receptor/radiograph_scale.h"

namespace qolva {
namespace {

// 101 exposed pixels of energies 10 x 1.1^i, every one different, among unexposed ones and in an
// order that is not sorted: the window runs from the third smallest (the 2nd percentile of 101)
// to the largest, wherever they lie.
TEST(RadiographScale, WindowFromTheSecondPercentileToTheLargest) {
  std::vector<double> image(160, 0.0);
  for (int i = 0; i <= 100; ++i)
    image[(i * 37) % 160] = 10.0 * std::pow(1.1, i);
  const RadiographScale s = radiographScale(image);
  EXPECT_EQ(s.faintestKeV, 10.0 * std::pow(1.1, 2));
  EXPECT_EQ(s.largestKeV, 10.0 * std::pow(1.1, 100));
  EXPECT_EQ(s.exposure(s.largestKeV), 1.0);
  EXPECT_EQ(s.exposure(s.faintestKeV), 0.0);
  EXPECT_EQ(s.exposure(10.0), 0.0);  // below the faint end
  EXPECT_EQ(s.exposure(0.0), 0.0);   // unexposed
  EXPECT_EQ(s.exposure(1e30), 1.0);  // beyond the largest: never past white
  // Logarithmic: the geometric middle of the window is halfway, a tenth of the way up in log is a
  // tenth.
  EXPECT_NEAR(s.exposure(std::sqrt(s.faintestKeV * s.largestKeV)), 0.5, 1e-12);
  EXPECT_NEAR(s.exposure(10.0 * std::pow(1.1, 2 + 9.8)), 0.1, 1e-12);
}

TEST(RadiographScale, ImagesWithoutAWindow) {
  const RadiographScale none = radiographScale(std::vector<double>(50, 0.0));
  EXPECT_EQ(none.faintestKeV, 0.0);
  EXPECT_EQ(none.largestKeV, 0.0);
  EXPECT_EQ(none.exposure(0.0), 0.0);
  // Every exposed pixel alike: each is as exposed as the image gets.
  std::vector<double> flat(50, 0.0);
  flat[3] = flat[17] = flat[49] = 7.5;
  const RadiographScale even = radiographScale(flat);
  EXPECT_EQ(even.exposure(7.5), 1.0);
  EXPECT_EQ(even.exposure(0.0), 0.0);
  // One exposed pixel among many: it is both ends.
  std::vector<double> one(50, 0.0);
  one[49] = 2.0;
  EXPECT_EQ(radiographScale(one).faintestKeV, 2.0);
}

}  // namespace
}  // namespace qolva
