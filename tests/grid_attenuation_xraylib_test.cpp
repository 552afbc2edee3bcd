// Checks the grid's attenuation table against xraylib, the library it was generated from.
#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <cstdio>

#include "receptor/antiscatter_grid.h"

namespace qolva {
namespace {

struct Exact {
  double lead, aluminium, fibre;
};
Exact exact(double keV) {
  return {CS_Total(82, keV, nullptr) * 11.35, CS_Total(13, keV, nullptr) * 2.699,
          CS_Total_CP("C6H10O5", keV, nullptr) * 1.0};
}

struct Worst {
  double error = 0.0;
  double atKeV = 0.0;
  void see(double interpolated, double exact, double keV) {
    const double e = std::fabs(interpolated / exact - 1.0);
    if (e > error) {
      error = e;
      atKeV = keV;
    }
  }
};

TEST(GridAttenuationAgainstXraylib, LogLogInterpolationStaysWithinATenthOfAPercent) {
  const GridAttenuation table;
  Worst lead, aluminium, fibre;
  auto check = [&](double keV) {
    const Exact x = exact(keV);
    lead.see(table.leadPerCm(keV), x.lead, keV);
    aluminium.see(table.interspacePerCm(GridInterspace::Aluminium, keV), x.aluminium, keV);
    fibre.see(table.interspacePerCm(GridInterspace::Fibre, keV), x.fibre, keV);
  };
  for (int step = 0; step <= 145000; ++step)
    check(5.0 + 0.001 * step);
  // Either side of every jump in the lead column, as close as 1e-8 keV.
  for (std::size_t i = 0; i + 1 < std::size(kGridAttenuationTable); ++i) {
    const double below = kGridAttenuationTable[i].energyKeV;
    const double above = kGridAttenuationTable[i + 1].energyKeV;
    if (above - below > 1e-6) continue;
    for (double offset : {1e-8, 1e-6, 1e-4, 1e-2}) {
      check(below - offset);
      check(above + offset);
    }
  }
  for (const auto& [name, worst] :
       {std::pair{"lead", lead}, std::pair{"aluminium", aluminium}, std::pair{"fibre", fibre}}) {
    std::printf("  %-9s largest error %.4f %% at %.4f keV\n", name, 100.0 * worst.error,
                worst.atKeV);
    EXPECT_LT(worst.error, 0.001) << name << " at " << worst.atKeV << " keV";
  }
}

// The carbon-fibre cover: 70 % carbon and 30 % epoxy resin (C21H24O4) by mass at 1.55 g/cm³,
// reckoned here from xraylib afresh; an aluminium cover is the aluminium interspace's column.
double carbonFibreCover(double keV) {
  return (0.70 * CS_Total(6, keV, nullptr) + 0.30 * CS_Total_CP("C21H24O4", keV, nullptr)) * 1.55;
}

TEST(GridAttenuationAgainstXraylib, TheCoversStayWithinATenthOfAPercent) {
  const GridAttenuation table;
  Worst carbon, aluminium;
  for (int step = 0; step <= 145000; ++step) {
    const double keV = 5.0 + 0.001 * step;
    carbon.see(table.coverPerCm(GridCover::CarbonFibre, keV), carbonFibreCover(keV), keV);
    aluminium.see(table.coverPerCm(GridCover::Aluminium, keV), CS_Total(13, keV, nullptr) * 2.699,
                  keV);
  }
  for (const auto& [name, worst] :
       {std::pair{"carbon fibre", carbon}, std::pair{"aluminium", aluminium}}) {
    std::printf("  %-12s cover, largest error %.4f %% at %.4f keV\n", name, 100.0 * worst.error,
                worst.atKeV);
    EXPECT_LT(worst.error, 0.001) << name << " at " << worst.atKeV << " keV";
  }
  // At the rows themselves the table holds xraylib's numbers to the last digits printed.
  for (const auto& row : kGridCoverAttenuationTable)
    EXPECT_NEAR(row.carbonFibrePerCm, carbonFibreCover(row.energyKeV), 1e-14 * row.carbonFibrePerCm)
        << row.energyKeV;
}

// Each lead edge above 5 keV (L3, L2, L1, K) is a pair of rows on either side of xraylib's jump,
// within a few eV of the edge energy xraylib gives.
TEST(GridAttenuationAgainstXraylib, EveryLeadEdgeIsBracketed) {
  int pairs = 0;
  for (int shell : {L3_SHELL, L2_SHELL, L1_SHELL, K_SHELL}) {
    const double edge = EdgeEnergy(82, shell, nullptr);
    bool found = false;
    for (std::size_t i = 0; i + 1 < std::size(kGridAttenuationTable); ++i) {
      const auto& a = kGridAttenuationTable[i];
      const auto& b = kGridAttenuationTable[i + 1];
      if (b.energyKeV - a.energyKeV < 1e-6 && std::fabs(a.energyKeV - edge) < 0.02) {
        EXPECT_GT(b.leadPerCm, 1.1 * a.leadPerCm) << edge;
        found = true;
        ++pairs;
      }
    }
    EXPECT_TRUE(found) << "no rows bracket the lead edge at " << edge << " keV";
  }
  EXPECT_EQ(pairs, 4);
}

}  // namespace
}  // namespace qolva
