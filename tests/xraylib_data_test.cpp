// Checks the shipped data file against xraylib, the library it was generated from.
#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <cstdio>

#include "physics/data_file.h"
#include "physics/flight.h"

namespace qolva {
namespace {

class ShippedDataAgainstXraylib : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DataFileResult result = readDataFile(QOLVA_SOURCE_DATA);
    ASSERT_TRUE(result.ok()) << result.error;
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
    double MaterialCoefficients::*interpolated;
  } columns[] = {{"coherent", CS_Rayl_CP, &MaterialCoefficients::coherent},
                 {"incoherent", CS_Compt_CP, &MaterialCoefficients::incoherent},
                 {"photoelectric", CS_Photo_CP, &MaterialCoefficients::photoelectric}};
  FlightCoefficients coefficients;
  for (const auto& m : materials) {
    for (const auto& c : columns) {
      double worst = 0.0;
      double worstAt = 0.0;
      for (int step = 0; step <= 14500; ++step) {
        const double e = 5.0 + 0.01 * step;
        interpolateCoefficients(*tables_, e, coefficients);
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
  for (int r = 1; r <= kScatteringRows; ++r) {
    EXPECT_NEAR(table.coherentCumulative[r], cumulativeByTrapezoid(table.momentumTransfer[r]),
                1e-5 * tMax)
        << "row " << r;
  }
  for (int r = 2; r <= kScatteringRows; ++r) {
    const double x1 = table.momentumTransfer[r - 1];
    const double x2 = table.momentumTransfer[r];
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
    for (int i : {1, 20, 139, 140, 200, 300}) {
      EXPECT_NEAR(f.bins[i], CS_Total(f.z, 0.5 * i, nullptr) * f.density, 1e-6 * f.bins[i])
          << "Z " << f.z << " bin " << i;
    }
  }
}

}  // namespace
}  // namespace qolva
