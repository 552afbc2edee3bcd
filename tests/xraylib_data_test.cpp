// Checks the shipped data file against xraylib, the library it was generated from.
#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "physics/data_file.h"
#include "physics/flight.h"
#include "transport/interaction.h"

namespace qolva {
namespace {

// Compares the tables read from the data file with values computed directly by xraylib. Suite
// setup reads the file once into a static pointer that the tests share, and suite teardown deletes
// it. One group of tests checks numbers: coefficients interpolated in energy, scattering factor
// rows and the points between them, and filter attenuation. The other group draws scattering
// angles with the program's samplers and passes them, with the expected density, to chiSquare,
// which reduces the agreement to one figure.
class ShippedDataAgainstXraylib : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DataFileResult result = readDataFile(QOLVA_SOURCE_DATA);
    ASSERT_TRUE(result.ok()) << result.error;
    // release() gives up ownership, so the tables outlive the local result and TearDownTestSuite
    // has to delete them.
    tables_ = result.tables.release();
  }
  static void TearDownTestSuite() { delete tables_; }
  static PhysicsTables* tables_;
};
PhysicsTables* ShippedDataAgainstXraylib::tables_ = nullptr;

TEST_F(ShippedDataAgainstXraylib, InterpolatedCoefficientsStayWithinHalfAPercent) {
  using Coefficient = double (*)(const char*, double, xrl_error**);
  const struct {
    int material;
    const char* compound;
  } materials[] = {{kWater, "Water, Liquid"}, {kBone, "Bone, Cortical (ICRP)"}};
  const struct {
    const char* name;
    Coefficient exact;
    // A pointer to member pairs each xraylib function with the field that should match it, so one
    // loop serves all three columns.
    double MaterialCoefficients::*interpolated;
  } columns[] = {{"coherent", CS_Rayl_CP, &MaterialCoefficients::coherent},
                 {"incoherent", CS_Compt_CP, &MaterialCoefficients::incoherent},
                 {"photoelectric", CS_Photo_CP, &MaterialCoefficients::photoelectric}};
  FlightCoefficients coefficients;
  for (const auto& m : materials) {
    for (const auto& c : columns) {
      double worst = 0.0;
      double worstAt = 0.0;
      // Steps of 0.01 keV from 5.00 to 150.00 keV, both ends included. Computing e from the
      // integer step keeps rounding from building up.
      for (int step = 0; step <= 14500; ++step) {
        const double e = 5.0 + 0.01 * step;
        interpolateCoefficients(*tables_, e, coefficients);
        // Relative error as ratio minus one: a ratio of 1.004 or 0.996 gives 0.004, which the
        // limit of 0.005 still accepts.
        const double error = std::fabs(coefficients.material[m.material].*c.interpolated /
                                           c.exact(m.compound, e, nullptr) -
                                       1.0);
        if (error > worst) {
          worst = error;
          worstAt = e;
        }
      }
      std::printf("  %-22s %-13s largest error %.4f %% at %.2f keV\n", m.compound, c.name,
                  100.0 * worst, worstAt);
      EXPECT_LT(worst, 0.005) << m.compound << " " << c.name << " at " << worstAt << " keV";
    }
  }
}

// The squared form factor of water integrated over x^2, by the trapezoid rule on a fine grid:
// a second, independent integration to compare the table's cumulative with.
double cumulativeByTrapezoid(double x) {
  constexpr int kSteps = 20000;
  double sum = 0.0;
  // Since d(x^2) = 2q dq, the factor 2q turns the integral over x^2 into one over q. The squares
  // are added atom by atom, two hydrogens and one oxygen, without interference between them.
  auto f = [](double q) {
    const double h = FF_Rayl(1, q, nullptr);
    const double o = FF_Rayl(8, q, nullptr);
    return (2.0 * h * h + o * o) * 2.0 * q;
  };
  for (int i = 0; i < kSteps; ++i) {
    const double a = x * i / kSteps;
    const double b = x * (i + 1) / kSteps;
    sum += 0.5 * (b - a) * (f(a) + f(b));
  }
  return sum;
}

TEST_F(ShippedDataAgainstXraylib, ScatteringFactorRowsFollowXraylibBetweenTheRows) {
  const ScatteringFactorTable& table = tables_->scattering;
  const double tMax = table.coherentCumulativeMax;
  const double sMax = table.incoherentFunctionMax;
  double worstT = 0.0;
  double worstS = 0.0;
  // Rows are numbered from 1. The tolerance is a share of the table's maximum because the first
  // row is zero, where a relative tolerance would shrink to nothing.
  for (int r = 1; r <= kScatteringRows; ++r) {
    EXPECT_NEAR(table.coherentCumulative[r], cumulativeByTrapezoid(table.momentumTransfer[r]),
                1e-5 * tMax)
        << "row " << r;
  }
  for (int r = 2; r <= kScatteringRows; ++r) {
    const double x1 = table.momentumTransfer[r - 1];
    const double x2 = table.momentumTransfer[r];
    // Points inside the segment, since at the rows themselves interpolation returns the stored
    // values and would show no error. They also keep x above zero, which SF_Compt requires.
    for (double t : {0.25, 0.5, 0.75}) {
      const double x = x1 + t * (x2 - x1);
      const double linearT = table.coherentCumulative[r - 1] +
                             t * (table.coherentCumulative[r] - table.coherentCumulative[r - 1]);
      const double linearS = table.incoherentFunction[r - 1] +
                             t * (table.incoherentFunction[r] - table.incoherentFunction[r - 1]);
      const double exactS = 2.0 * SF_Compt(1, x, nullptr) + SF_Compt(8, x, nullptr);
      worstT = std::max(worstT, std::fabs(linearT - cumulativeByTrapezoid(x)) / tMax);
      worstS = std::max(worstS, std::fabs(linearS - exactS) / sMax);
    }
  }
  std::printf("  between rows: cumulative off by at most %.3f %% of its maximum, S by %.3f %%\n",
              100.0 * worstT, 100.0 * worstS);
  EXPECT_LT(worstT, 0.01);
  EXPECT_LT(worstS, 0.01);
  EXPECT_NEAR(sMax, 10.0, 0.05);  // ten electrons, all free at large momentum transfer
  // Exact comparison works here because the first row lies at x = 0, where both functions are zero
  // and are written without rounding.
  EXPECT_EQ(table.incoherentFunction[1], 0.0);
  EXPECT_EQ(table.coherentCumulative[1], 0.0);
}

TEST_F(ShippedDataAgainstXraylib, FilterTablesAreLinearAttenuationAtTheBinEnergies) {
  const struct {
    int z;
    double density;
    const FilterAttenuationTables::Bins& bins;
  } filters[] = {{74, 19.3, tables_->filters.targetAttenuation},
                 {13, 2.699, tables_->filters.aluminiumAttenuation},
                 {29, 8.96, tables_->filters.copperAttenuation}};
  for (const auto& f : filters) {
    // Bin i stands for 0.5 * i keV, so 1 and 300 are the ends, 0.5 and 150 keV. Bins 139 and 140,
    // at 69.5 and 70 keV, lie on either side of tungsten's K edge, so a table shifted by one bin
    // would show there.
    for (int i : {1, 20, 139, 140, 200, 300}) {
      // Mass attenuation times density gives 1/cm. The file keeps seven significant digits, a
      // relative rounding of at most 5e-7, which fits within 1e-6.
      EXPECT_NEAR(f.bins[i], CS_Total(f.z, 0.5 * i, nullptr) * f.density, 1e-6 * f.bins[i])
          << "Z " << f.z << " bin " << i;
    }
  }
}

}  // namespace
}  // namespace qolva

namespace qolva {
namespace {

// Sampled scattering angles against the differential cross sections, compared in the momentum
// transfer x = E sin(theta/2) / 12.4 over twenty bins of equal expected probability. A chi-square
// with 19 degrees of freedom exceeds 64 with a probability of about 1e-6 (Wilson-Hilferty), so the
// threshold fails a correct sampler about once in a million runs; the interpolation of the tables
// (0.1 %) stays far below the 1 % statistical spread of a bin of 5000 samples.
constexpr int kSamples = 100000;
constexpr int kBins = 20;
constexpr double kChiSquareLimit = 64.0;

// The density needs no normalisation, because the bin edges depend only on fractions of its
// integral. It must not be negative, or the cumulative would not be sorted for the binary search.
template <class Density, class Sampler>
double chiSquare(double energyKeV, Density density, Sampler sample) {
  // The largest x belongs to backscatter, where sin(theta/2) = 1; at 60 keV it is about 4.84.
  const double xMax = energyKeV / 12.4;
  constexpr int kGrid = 40000;
  std::vector<double> cdf(kGrid + 1, 0.0);
  for (int i = 1; i <= kGrid; ++i) {
    const double a = xMax * (i - 1) / kGrid;
    const double b = xMax * i / kGrid;
    // Simpson's rule on each grid cell, with the midpoint as the middle node.
    cdf[i] = cdf[i - 1] + (b - a) / 6.0 * (density(a) + 4.0 * density(0.5 * (a + b)) + density(b));
  }
  std::vector<double> edges;  // x at which the expected probability reaches j / kBins
  for (int j = 1; j < kBins; ++j) {
    const double target = cdf[kGrid] * j / kBins;
    // The edge is the first grid point whose cumulative reaches the target, so it lies at most one
    // cell, xMax / 40000, too high.
    const auto it = std::lower_bound(cdf.begin(), cdf.end(), target);
    edges.push_back(xMax * static_cast<double>(it - cdf.begin()) / kGrid);
  }
  std::vector<int> observed(kBins, 0);
  for (int n = 0; n < kSamples; ++n) {
    const double cosTheta = sample();
    // (1 - cos theta) / 2 equals sin^2(theta/2). The clamp keeps a cosine rounded slightly above 1
    // from giving the root of a negative number. At 60 keV a cosine of 0 gives x = 3.42.
    const double x = energyKeV * std::sqrt(std::max(0.0, (1.0 - cosTheta) / 2.0)) / 12.4;
    // The index is the number of edges not above x, from 0 to 19, so values past the last edge
    // still land in the final bin.
    ++observed[std::upper_bound(edges.begin(), edges.end(), x) - edges.begin()];
  }
  double chi = 0.0;
  const double expected = static_cast<double>(kSamples) / kBins;
  // A bin holding 5100 samples where 5000 are expected adds 100 * 100 / 5000 = 2.
  for (int count : observed)
    chi += (count - expected) * (count - expected) / expected;
  return chi;
}

TEST_F(ShippedDataAgainstXraylib, IncoherentAnglesFollowKleinNishinaTimesTheIncoherentFunction) {
  for (double e : {20.0, 60.0, 140.0}) {
    auto density = [e](double x) {
      const double s = 12.4 * x / e;
      const double mu = 1.0 - 2.0 * s * s;
      // At 140 keV and mu = -1 this is 1 / (1 + 0.274 * 2), about 0.65.
      const double ratio = 1.0 / (1.0 + e / 511.0 * (1.0 - mu));  // E' / E
      const double kleinNishina = ratio * ratio * (ratio + 1.0 / ratio - (1.0 - mu * mu));
      // The grid in chiSquare starts at x = 0, which SF_Compt refuses; the function is zero there
      // anyway.
      const double function =
          x > 0.0 ? 2.0 * SF_Compt(1, x, nullptr) + SF_Compt(8, x, nullptr) : 0.0;
      return kleinNishina * function * x;  // |d mu / d x| is proportional to x
    };
    LaggedFibonacci random;
    random.warmUp(ClockTime{1, 2});
    // The sampler holds the generator by reference, so its state advances from one draw to the
    // next.
    const double chi = chiSquare(
        e, density, [&] { return sampleIncoherent(e, tables_->scattering, random).cosTheta; });
    std::printf("  incoherent at %5.1f keV: chi-square %.1f (19 degrees of freedom)\n", e, chi);
    EXPECT_LT(chi, kChiSquareLimit) << e << " keV";
  }
}

TEST_F(ShippedDataAgainstXraylib, CoherentAnglesFollowThomsonTimesTheSquaredFormFactor) {
  for (double e : {20.0, 60.0, 140.0}) {
    auto density = [e](double x) {
      const double s = 12.4 * x / e;
      const double mu = 1.0 - 2.0 * s * s;
      const double h = FF_Rayl(1, x, nullptr);
      const double o = FF_Rayl(8, x, nullptr);
      // The trailing x is again the change of variable from mu to x; constant factors are dropped
      // because chiSquare ignores scale.
      return (1.0 + mu * mu) * (2.0 * h * h + o * o) * x;
    };
    LaggedFibonacci random;
    random.warmUp(ClockTime{3, 4});
    const double chi = chiSquare(
        e, density, [&] { return sampleCoherent(e, tables_->scattering, random).cosTheta; });
    std::printf("  coherent at %5.1f keV: chi-square %.1f (19 degrees of freedom)\n", e, chi);
    EXPECT_LT(chi, kChiSquareLimit) << e << " keV";
  }
}

}  // namespace
}  // namespace qolva
