// Checks the detector layers' coefficient tables against xraylib, the library they were
// generated from.
#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "receptor/detector_layer.h"

namespace qolva {
namespace {

struct Layer {
  DetectorKind kind;
  const char* formula;
  std::vector<std::pair<int, double>> fluorescing;  // Z, mass fraction
};

const Layer kLayers[] = {
    {DetectorKind::CsI, "CsI", {{55, 132.90545 / 259.80992}, {53, 126.90447 / 259.80992}}},
    {DetectorKind::Gos, "Gd2O2S", {{64, 2 * 157.25 / 378.565}}},
    {DetectorKind::ASe, "Se", {{34, 1.0}}},
};

// The K shell's share of the compound's photoabsorption as the generator reckons it: (1 − 1/J)
// of the element's above its edge, J the K jump ratio.
double kShare(const Layer& layer, std::size_t j, double keV) {
  const int z = layer.fluorescing[j].first;
  const double edge = EdgeEnergy(z, K_SHELL, nullptr);
  // Where xraylib's own coefficient jumps, within some eV of EdgeEnergy.
  const bool above =
      keV > edge + 0.1 ||
      (keV >= edge - 0.1 && CS_Photo(z, keV, nullptr) >= 2.0 * CS_Photo(z, edge - 0.1, nullptr));
  if (!above) return 0.0;
  return (1.0 - 1.0 / JumpFactor(z, K_SHELL, nullptr)) * layer.fluorescing[j].second *
         CS_Photo(z, keV, nullptr) / CS_Photo_CP(layer.formula, keV, nullptr);
}

// Every coefficient within 0.1 % of xraylib, and each K share within 0.001 of it, at every
// 0.005 keV from 5 to 150 keV and either side of every edge; the largest errors are printed.
TEST(DetectorCoefficientsAgainstXraylib, InterpolationStaysWithinATenthOfAPercent) {
  for (const Layer& layer : kLayers) {
    const DetectorLayerModel model(detectorOfKind(layer.kind));
    double worst = 0.0, worstAt = 0.0, worstShare = 0.0;
    auto check = [&](double keV) {
      const LayerCoefficients c = model.coefficients(keV);
      const double exact[] = {
          CS_Total_CP(layer.formula, keV, nullptr), CS_Photo_CP(layer.formula, keV, nullptr),
          CS_Compt_CP(layer.formula, keV, nullptr), CS_Rayl_CP(layer.formula, keV, nullptr)};
      const double table[] = {c.totalCm2PerG, c.photoCm2PerG, c.incoherentCm2PerG,
                              c.coherentCm2PerG};
      for (int k = 0; k < 4; ++k) {
        const double e = std::fabs(table[k] / exact[k] - 1.0);
        if (e > worst) {
          worst = e;
          worstAt = keV;
        }
      }
      for (std::size_t j = 0; j < layer.fluorescing.size(); ++j)
        worstShare = std::max(worstShare, std::fabs(c.kShellShare[j] - kShare(layer, j, keV)));
    };
    for (int step = 0; step <= 29000; ++step)
      check(5.0 + 0.005 * step);
    const auto rows = model.rows();
    int edges = 0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      if (rows[i + 1].energyKeV - rows[i].energyKeV > 1e-6) continue;
      ++edges;
      EXPECT_GT(rows[i + 1].totalCm2PerG, 1.02 * rows[i].totalCm2PerG) << rows[i].energyKeV;
      for (double offset : {1e-8, 1e-6, 1e-4, 1e-2}) {
        check(rows[i].energyKeV - offset);
        check(rows[i + 1].energyKeV + offset);
      }
    }
    std::printf("  %-7s largest error %.4f %% at %.4f keV, K shares %.5f, %d edges\n",
                layer.formula, 100.0 * worst, worstAt, worstShare, edges);
    EXPECT_LT(worst, 0.001) << layer.formula << " at " << worstAt << " keV";
    EXPECT_LT(worstShare, 0.001) << layer.formula;
  }
}

// Every edge of the layers' elements from 4 to 150 keV is a pair of rows: caesium's and iodine's
// K and L edges, gadolinium's K and L edges and selenium's K edge.
TEST(DetectorCoefficientsAgainstXraylib, EveryEdgeIsBracketed) {
  for (const Layer& layer : kLayers) {
    const DetectorLayerModel model(detectorOfKind(layer.kind));
    const auto rows = model.rows();
    for (const auto& [z, share] : layer.fluorescing) {
      for (int shell : {K_SHELL, L1_SHELL, L2_SHELL, L3_SHELL}) {
        const double edge = EdgeEnergy(z, shell, nullptr);
        if (edge < 4.05) continue;
        bool found = false;
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
          found = found || (rows[i + 1].energyKeV - rows[i].energyKeV < 1e-6 &&
                            std::fabs(rows[i].energyKeV - edge) < 0.02);
        }
        EXPECT_TRUE(found) << layer.formula << ": no rows bracket the edge at " << edge;
      }
    }
  }
}

// The fluorescence constants are xraylib's.
TEST(DetectorCoefficientsAgainstXraylib, FluorescenceIsXraylibs) {
  for (const auto* table : {&kCsiFluorescence[0], &kCsiFluorescence[1], &kGosFluorescence[0],
                            &kSeleniumFluorescence[0]}) {
    const int z = table->atomicNumber;
    EXPECT_EQ(table->fluorescenceYield, FluorYield(z, K_SHELL, nullptr)) << z;
    EXPECT_EQ(table->alphaKeV, LineEnergy(z, KA_LINE, nullptr)) << z;
    EXPECT_EQ(table->betaShare, RadRate(z, KB_LINE, nullptr)) << z;
    EXPECT_EQ(table->kEdgeKeV, EdgeEnergy(z, K_SHELL, nullptr)) << z;
  }
}

}  // namespace
}  // namespace qolva
