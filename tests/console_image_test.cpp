// The console's processing of the detector's image: noise, log transfer, exposure recognition,
// window and level.
#include "exposure/console_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace qolva {
namespace {

constexpr int kSide = 200;

// A hand-made mean image of detected quanta: a collimated field (the inner 160 × 160 elements)
// of `perElement` quanta, a bone shadow passing 60 % of them, nothing outside the field.
struct Phantom {
  std::vector<double> quanta, keVPerQuantum;
  std::vector<std::uint8_t> field;
};
Phantom phantom(double perElement) {
  Phantom p;
  p.quanta.assign(kSide * kSide, 0.0);
  p.keVPerQuantum.assign(kSide * kSide, 45.0);
  p.field.assign(kSide * kSide, 0);
  for (int row = 20; row < 180; ++row) {
    for (int column = 20; column < 180; ++column) {
      const bool bone = column >= 80 && column < 120 && row >= 60 && row < 140;
      p.quanta[row * kSide + column] = perElement * (bone ? 0.6 : 1.0);
      p.field[row * kSide + column] = 1;
    }
  }
  return p;
}

struct Patch {
  double mean = 0.0, sd = 0.0;
  int n = 0;
};
// The mean and spread of the grey over the open field left of the bone (columns 25 to 74).
Patch openField(const std::vector<double>& grey) {
  Patch p;
  double sum = 0.0, squares = 0.0;
  for (int row = 25; row < 175; ++row) {
    for (int column = 25; column < 75; ++column) {
      const double g = grey[row * kSide + column];
      sum += g;
      squares += g * g;
      ++p.n;
    }
  }
  p.mean = sum / p.n;
  p.sd = std::sqrt((squares - sum * sum / p.n) / (p.n - 1));
  return p;
}

std::vector<double> console(const Phantom& p, std::uint64_t seed) {
  const std::vector<double> signal = drawQuantumNoise(p.quanta, p.keVPerQuantum, seed);
  const std::vector<double> logs = logTransfer(signal, 1e30, 1.0);
  return displayGrey(logs, recogniseExposure(logs, p.field), WindowLevel{});
}

// Exposure recognition maps two exposures a factor 10 apart to the same greys: the open field's
// mean grey is the same within its noise (and the counts' discreteness), and the noise is √10
// smaller at ten times the mAs, within the uncertainty of two spreads measured over 7500 elements
// (each to 0.8 %, their ratio to 1.2 %; 4 standard deviations allowed).
TEST(ConsoleImage, ExposureRecognitionMakesTenTimesTheMAsLookTheSameButSmoother) {
  const Patch low = openField(console(phantom(300.0), noiseSeed({1.0}, 0)));
  const Patch high = openField(console(phantom(3000.0), noiseSeed({10.0}, 0)));
  const double meanSigma = std::hypot(low.sd, high.sd) / std::sqrt(low.n);
  // Beside the noise, what the counts' discreteness leaves at the lower mAs: the median is a
  // whole count, up to half a count (1/600 in log) from the open field's mean, and the log of a
  // Poisson count lies 1/(2μ) below the log of its mean: 1/300 in log, over the latitude ln 10.
  const double discreteness = (1.0 / 300.0) / std::log(10.0);
  EXPECT_NEAR(low.mean, high.mean, 4.0 * meanSigma + discreteness);
  const double ratio = low.sd / high.sd;
  const double ratioSigma = ratio * std::sqrt(2.0 / (2.0 * (low.n - 1)));
  EXPECT_NEAR(ratio, std::sqrt(10.0), 4.0 * ratioSigma);
  // Without recognition (a fixed map) the two would be a decade of signal apart: grey 1 apart.
  EXPECT_GT(low.mean, 0.2);
  EXPECT_LT(low.mean, 0.8);
  // The bone is lighter than the open field, much exposure darker.
  const std::vector<double> grey = console(phantom(3000.0), noiseSeed({10.0}, 0));
  EXPECT_GT(grey[100 * kSide + 100], grey[100 * kSide + 50] + 0.1);
}

// The noise: each element a Poisson count of its mean, times the energy per quantum; the same seed
// the same picture, another draw another; its mean and variance those of Poisson.
TEST(ConsoleImage, QuantumNoiseIsPoissonAndKeyedByTheSettings) {
  const Phantom p = phantom(50.0);
  const std::uint64_t seed = noiseSeed({70.0, 10.0, 250.0}, 0);
  EXPECT_EQ(seed, noiseSeed({70.0, 10.0, 250.0}, 0));
  EXPECT_NE(seed, noiseSeed({70.0, 10.0, 250.0}, 1));
  EXPECT_NE(seed, noiseSeed({70.0, 10.0, 251.0}, 0));
  const std::vector<double> a = drawQuantumNoise(p.quanta, p.keVPerQuantum, seed);
  EXPECT_EQ(a, drawQuantumNoise(p.quanta, p.keVPerQuantum, seed));
  EXPECT_NE(a, drawQuantumNoise(p.quanta, p.keVPerQuantum, noiseSeed({70.0, 10.0, 250.0}, 1)));
  double sum = 0.0, squares = 0.0;
  int n = 0;
  for (int row = 25; row < 175; ++row) {
    for (int column = 25; column < 75; ++column) {
      const double count = a[row * kSide + column] / 45.0;
      EXPECT_EQ(count, std::round(count));
      sum += count;
      squares += count * count;
      ++n;
    }
  }
  const double mean = sum / n;
  const double variance = (squares - sum * sum / n) / (n - 1);
  EXPECT_NEAR(mean, 50.0, 4.0 * std::sqrt(50.0 / n));
  // The variance of a sample variance of Poisson counts: about 2μ²/n.
  EXPECT_NEAR(variance, 50.0, 4.0 * std::sqrt(2.0 * 50.0 * 50.0 / n));
  EXPECT_EQ(a[0], 0.0);  // outside the field
  // Both ways of drawing a count, below a mean of 10 by inversion and above by rejection, give
  // Poisson's mean, variance and chance of none, over a million elements each: enough to see a
  // mean off by 0.02 of a count at 23.5 (the squeeze of the rejection a little too generous).
  constexpr int kDraws = 1000000;
  for (double mu : {0.7, 6.0, 9.99, 10.0, 23.5, 900.0}) {
    const std::vector<double> counts = drawQuantumNoise(
        std::vector<double>(kDraws, mu), std::vector<double>(kDraws, 1.0), noiseSeed({mu}, 0));
    double s = 0.0, s2 = 0.0;
    int zeros = 0;
    for (const double k : counts) {
      s += k;
      s2 += k * k;
      zeros += k == 0.0;
    }
    const double m = kDraws;
    const double mean = s / m;
    const double var = (s2 - s * s / m) / (m - 1);
    EXPECT_NEAR(mean, mu, 4.0 * std::sqrt(mu / m)) << mu;
    EXPECT_NEAR(var, mu, 4.0 * std::sqrt((2.0 * mu * mu + mu) / m)) << mu;
    const double none = std::exp(-mu);
    EXPECT_NEAR(zeros / m, none, 4.0 * std::sqrt(none * (1 - none) / m) + 1e-9) << mu;
  }
}

// The log transfer saturates: beyond the saturation every element reads the same, so an
// overexposed lung's edge burns out to one grey; and window and level map as a radiograph is read.
TEST(ConsoleImage, SaturationBurnsOutAndWindowLevelMapTheGreys) {
  const std::vector<double> signal = {0.0, 10.0, 100.0, 1000.0, 1e4, 1e5};
  const std::vector<double> logs = logTransfer(signal, 1000.0, 1.0);
  EXPECT_EQ(logs[0], 0.0);
  EXPECT_DOUBLE_EQ(logs[2], std::log(100.0));
  EXPECT_EQ(logs[3], logs[4]);
  EXPECT_EQ(logs[4], logs[5]);
  ExposureRecognition r;
  r.medianLog = std::log(100.0);
  r.latitudeLog = std::log(1e4);  // four decades across the grey range
  const std::vector<double> grey = displayGrey(logs, r, WindowLevel{});
  EXPECT_DOUBLE_EQ(grey[2], 0.5);
  EXPECT_NEAR(grey[1], 0.75, 1e-12);  // a decade less: lighter
  EXPECT_NEAR(grey[3], 0.25, 1e-12);
  EXPECT_EQ(grey[4], grey[3]);  // burnt out
  EXPECT_EQ(grey[0], 1.0);      // no signal: white
  // A narrower window raises the contrast about the level; a higher level lightens the image.
  const std::vector<double> narrow = displayGrey(logs, r, WindowLevel{0.5, 0.5});
  EXPECT_NEAR(narrow[1], 1.0, 1e-12);
  EXPECT_NEAR(narrow[3], 0.0, 1e-12);
  const std::vector<double> higher = displayGrey(logs, r, WindowLevel{1.0, 0.6});
  EXPECT_NEAR(higher[2], 0.6, 1e-12);
  // Recognition takes the field's median only: a value outside the field does not move it.
  const std::vector<double> values = {5.0, 1.0, 2.0, 3.0, 7.0};
  const std::vector<std::uint8_t> field = {0, 1, 1, 1, 0};
  EXPECT_EQ(recogniseExposure(values, field).medianLog, 2.0);
  EXPECT_DOUBLE_EQ(recogniseExposure(values, field, 2.0).latitudeLog, std::log(100.0));
}

}  // namespace
}  // namespace qolva
