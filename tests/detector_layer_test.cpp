// The detector layers: what a photon of a given energy and angle leaves in CsI, Gd2O2S and a-Se.
#include "receptor/detector_layer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "quality/air_kerma.h"
#include "receptor/image_receptor.h"

namespace qolva {
namespace {

DetectorDesign bare(DetectorKind kind) {
  DetectorDesign d = detectorOfKind(kind);
  d.coverMm = 0.0;
  return d;
}

// q = 1 − exp(−μ·m/c) on paper: μ the total mass attenuation of CsI from xraylib (CS_Total_CP,
// 4.0.0) written out, m 0.216 g/cm², at energies on both sides of iodine's and caesium's K edges
// (33.17, 35.98 keV) and at two angles. The table interpolates μ within 0.1 %, which moves q by
// at most 0.1 % × μm·e^(−μm/c)/c < 0.0005 here.
TEST(DetectorLayer, TheInteractionChanceOfCsIIsTheExponentialOfItsAttenuation) {
  const DetectorLayerModel csi(bare(DetectorKind::CsI));
  const struct {
    double keV, muCm2PerG;
  } cases[] = {{30.0, 9.04657}, {40.0, 22.9696}, {100.0, 2.03535}};
  for (const auto& c : cases) {
    for (double cosTheta : {1.0, 0.5}) {
      const double q = 1.0 - std::exp(-c.muCm2PerG * 0.216 / cosTheta);
      EXPECT_NEAR(csi.exact(c.keV, cosTheta).quanta, q, 5e-4) << c.keV << " keV, cos " << cosTheta;
    }
  }
}

// The energy left, integrated over the depth by an independent rule (a midpoint sum over 20 000
// slices of the layer, straight from the physics: the chance to be absorbed or scattered in each
// slice, times what stays of E there), against the model's quadrature in the interaction's
// cumulative chance. A fault in the change of variable, the weights, or a face left out of the
// escape shows as a difference far above 1e-4.
double bySlices(const DetectorLayerModel& model, double keV, double cosTheta) {
  const LayerCoefficients k = model.coefficients(keV);
  const double m = model.design().layerMgPerCm2 * 1e-3;
  const double depositing = k.photoCm2PerG + k.incoherentCm2PerG;
  const double electron = comptonElectronShare(keV);
  const double muScattered = model.coefficients(keV * (1.0 - electron)).totalCm2PerG;
  auto escape = [m](double mu, double t) {
    return 0.5 * (exponentialIntegral2(mu * t) + exponentialIntegral2(mu * (m - t)));
  };
  const std::span<const DetectorFluorescence> lines =
      model.design().kind == DetectorKind::CsI
          ? std::span<const DetectorFluorescence>(kCsiFluorescence)
          : std::span<const DetectorFluorescence>(kGosFluorescence);
  constexpr int kSlices = 20000;
  double left = 0.0;
  for (int s = 0; s < kSlices; ++s) {
    const double t = (s + 0.5) * m / kSlices;
    const double chance =
        std::exp(-depositing * t / cosTheta) * depositing / cosTheta * (m / kSlices);
    double photo = keV;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      const DetectorFluorescence& f = lines[j];
      photo -= f.fluorescenceYield * k.kShellShare[j] *
               (f.alphaShare * f.alphaKeV * escape(model.coefficients(f.alphaKeV).totalCm2PerG, t) +
                f.betaShare * f.betaKeV * escape(model.coefficients(f.betaKeV).totalCm2PerG, t));
    }
    const double compton = keV * (electron + (1.0 - electron) * (1.0 - escape(muScattered, t)));
    left += chance * (k.photoCm2PerG * photo + k.incoherentCm2PerG * compton) / depositing;
  }
  return left;
}

TEST(DetectorLayer, TheEnergyLeftIsTheDepthIntegralOfWhatEachInteractionLeaves) {
  for (DetectorKind kind : {DetectorKind::CsI, DetectorKind::Gos}) {
    const DetectorLayerModel model(bare(kind));
    for (double keV : {30.0, 40.0, 60.0, 100.0}) {
      for (double cosTheta : {1.0, 0.5}) {
        const double slices = bySlices(model, keV, cosTheta);
        EXPECT_NEAR(model.exact(keV, cosTheta).energyKeV / slices, 1.0, 1e-4)
            << detectorName(kind) << " " << keV << " keV, cos " << cosTheta;
      }
    }
  }
}

// Across iodine's K edge the share a CsI layer keeps of each absorbed photon falls from nearly
// all (only the few per cent of Compton scattering carry energy away) to what the K fluorescence
// that leaves the layer allows; it stays far above μen/μ (0.41 at 40 keV), which counts every
// fluorescence photon as lost, because in 216 mg/cm² most of them are absorbed again. A shallow
// photon loses more of its fluorescence through the front face than one at normal incidence.
TEST(DetectorLayer, CsIKeepsMostOfItsKFluorescenceAboveTheEdge) {
  const DetectorLayerModel csi(bare(DetectorKind::CsI));
  const double below = csi.keptShare(33.1, 1.0);
  const double above = csi.keptShare(33.3, 1.0);
  EXPECT_GT(below, 0.995);
  EXPECT_LT(above, 0.90);
  EXPECT_GT(above, 0.70);
  const double muEnOverMu40 = 9.41217 / 22.9696;  // xraylib CS_Energy_CP / CS_Total_CP
  EXPECT_GT(csi.keptShare(40.0, 1.0), muEnOverMu40 + 0.3);
  EXPECT_LT(csi.keptShare(40.0, 0.1), csi.keptShare(40.0, 1.0) - 0.05);
  // Gd2O2S: below gadolinium's edge (50.24 keV) nothing of note escapes; above, its Kα line at
  // 42.7 keV, which a 133 mg/cm² screen passes half of, takes a fifth and more.
  const DetectorLayerModel gos(bare(DetectorKind::Gos));
  EXPECT_GT(gos.keptShare(50.1, 1.0), 0.97);
  EXPECT_LT(gos.keptShare(50.4, 1.0), 0.80);
}

// At grazing incidence a real layer saturates: every photon interacts (q → 1) and the energy
// left stays below E, where the air kerma grows as 1/|cos θ| without bound.
TEST(DetectorLayer, AGrazingPhotonSaturatesTheLayerInsteadOfGrowingAsOneOverCos) {
  const DetectorResponse csi(detectorOfKind(DetectorKind::CsI));
  const DetectorResponse kerma(detectorOfKind(DetectorKind::AirKerma));
  const DetectorHit grazing = csi(60.0, 0.01);
  const DetectorHit normal = csi(60.0, 1.0);
  // The cover, crossed at 0.01, takes its share: 1 mm of carbon fibre at 60 keV.
  const double cover = std::exp(-0.27794551683411933 * 0.1 / 0.01);
  EXPECT_NEAR(grazing.quanta, cover, 2e-3);
  EXPECT_LT(grazing.energyKeV, 60.0);
  EXPECT_LT(grazing.energyKeV / normal.energyKeV, 1.5);
  EXPECT_NEAR(kerma(60.0, 0.01).energyKeV / kerma(60.0, 1.0).energyKeV, 100.0, 1e-9);
  // The ideal references: the energy detector every photon's whole energy, the air kerma its
  // kerma term E·(μen/ρ)air/|cos θ|.
  const DetectorResponse energy(detectorOfKind(DetectorKind::Energy));
  EXPECT_EQ(energy(47.5, 0.3).energyKeV, 47.5);
  EXPECT_EQ(energy(47.5, 0.3).quanta, 1.0);
  EXPECT_EQ(kerma(47.5, 0.5).energyKeV, 47.5 * airMassEnergyAbsorption(47.5) / 0.5);
}

// The cover attenuates q and ε alike, by exp(−μc·tc/c) with the carbon fibre's coefficient.
TEST(DetectorLayer, TheCoverTakesItsShareOfBothQuantaAndEnergy) {
  DetectorDesign covered = detectorOfKind(DetectorKind::CsI);
  covered.coverMm = 5.0;
  const DetectorLayerModel withCover(covered);
  const DetectorLayerModel without(bare(DetectorKind::CsI));
  for (double cosTheta : {1.0, 0.4}) {
    const double share = std::exp(-0.27794551683411933 * 0.5 / cosTheta);  // 60.09 keV row
    EXPECT_NEAR(withCover.exact(60.09, cosTheta).quanta / without.exact(60.09, cosTheta).quanta,
                share, 1e-12);
    EXPECT_NEAR(
        withCover.exact(60.09, cosTheta).energyKeV / without.exact(60.09, cosTheta).energyKeV,
        share, 1e-12);
  }
}

// The receptor's table of the kept share against the model: within 0.1 % over nearly all of
// 5 to 150 keV and every angle; the worst is 0.36 %, in Gd2O2S just above 55 keV, where the
// mean energy of the Compton-scattered photon, at which its escape is reckoned, crosses
// gadolinium's K edge, a step the table's 0.5 keV spans.
TEST(DetectorLayer, TheResponseTableFollowsTheModelWithinItsStatedError) {
  for (DetectorKind kind : {DetectorKind::CsI, DetectorKind::Gos, DetectorKind::ASe}) {
    const DetectorDesign design = detectorOfKind(kind);
    const DetectorLayerModel model(design);
    const DetectorResponse table(design);
    double worst = 0.0;
    double worstAway = 0.0;  // away from the step of the scattered photon's edge
    for (double keV = 5.05; keV < 150.0; keV += 0.37) {
      for (double cosTheta : {1.0, 0.93, 0.71, 0.45, 0.2, 0.05, 0.004}) {
        const double error =
            std::fabs(table(keV, cosTheta).energyKeV / model.exact(keV, cosTheta).energyKeV - 1.0);
        worst = std::max(worst, error);
        if (!(kind == DetectorKind::Gos && keV > 54.0 && keV < 56.5))
          worstAway = std::max(worstAway, error);
      }
    }
    EXPECT_LT(worst, 0.004) << detectorName(kind);
    EXPECT_LT(worstAway, 0.001) << detectorName(kind);
  }
}

TEST(DetectorLayer, ExponentialIntegralAndComptonShareMatchTheirTables) {
  // E₂ from Abramowitz and Stegun, table 5.1.
  EXPECT_NEAR(exponentialIntegral2(0.0), 1.0, 1e-15);
  EXPECT_NEAR(exponentialIntegral2(0.5), 0.3266438624, 1e-9);
  EXPECT_NEAR(exponentialIntegral2(1.0), 0.1484955068, 1e-9);
  EXPECT_NEAR(exponentialIntegral2(2.0), 0.0375342618, 1e-9);
  EXPECT_NEAR(exponentialIntegral2(10.0), 3.830240465e-6, 1e-14);
  // σtr/σ of Klein–Nishina, as Attix tabulates it (Introduction to Radiological Physics and
  // Radiation Dosimetry, fig. 7.7 and its table): 0.138 at 100 keV, 0.440 at 1 MeV.
  EXPECT_NEAR(comptonElectronShare(100.0), 0.138, 0.001);
  EXPECT_NEAR(comptonElectronShare(1000.0), 0.440, 0.002);
}

TEST(DetectorLayer, DesignsOutsideTheirRangesAreRefusedByName) {
  EXPECT_EQ(detectorDesignError(detectorOfKind(DetectorKind::CsI)), "");
  EXPECT_EQ(detectorDesignError(detectorOfKind(DetectorKind::AirKerma)), "");
  DetectorDesign d = detectorOfKind(DetectorKind::Gos);
  for (double mg : {9.99, 1000.5, std::nan("")}) {
    d.layerMgPerCm2 = mg;
    EXPECT_NE(detectorDesignError(d).find("mg/cm²"), std::string::npos) << mg;
  }
  d = detectorOfKind(DetectorKind::ASe);
  d.coverMm = 5.01;
  EXPECT_NE(detectorDesignError(d).find("cover"), std::string::npos);
  EXPECT_EQ(detectorOfKind(DetectorKind::CsI).layerMgPerCm2, 216.0);
  EXPECT_EQ(detectorOfKind(DetectorKind::Gos).layerMgPerCm2, 133.0);
  EXPECT_EQ(detectorOfKind(DetectorKind::ASe).layerMgPerCm2, 214.0);
  for (DetectorKind kind : {DetectorKind::AirKerma, DetectorKind::Energy, DetectorKind::CsI,
                            DetectorKind::Gos, DetectorKind::ASe})
    EXPECT_EQ(detectorNamed(detectorName(kind)), kind);
  EXPECT_FALSE(detectorNamed("CsI").has_value());
}

// The receptor keeps, per pixel, Σε and Σq with their squares, and with a grid Σwε, Σwq, their
// squares and Σwε², and the scattered photons' share of each with its squares: from photons landing
// in pixels of distinct energies and angles, each pixel holds exactly what the response gives its
// photon.
TEST(DetectorLayer, TheReceptorSumsTheDetectorsSignalAndQuantaPerPixel) {
  ImageReceptor receptor(20.0, 0.0);
  receptor.setGrid(GridDesign{});
  receptor.setDetector(detectorOfKind(DetectorKind::CsI));
  const DetectorResponse& response = *receptor.detectorResponse();
  struct Landing {
    double x, y, keV, cosTheta;
  } landings[] = {{20.2, 20.2, 40.0, 1.0}, {20.2, 20.2, 70.0, 0.8}, {5.3, 33.9, 25.0, 0.6}};
  double expectedSignal = 0.0, expectedSquares = 0.0, expectedGrid = 0.0, expectedCross = 0.0;
  std::vector<std::array<double, 8>> scatter;
  for (const Landing& l : landings) {
    PhotonState p;
    p.z = 20.0;
    p.x = l.x;
    p.y = l.y;
    p.cosTheta = l.cosTheta;
    p.sinTheta = std::sqrt(1.0 - l.cosTheta * l.cosTheta);
    p.cosPhi = 1.0;
    p.sinPhi = 0.0;
    p.energy = l.keV;
    p.isPrimary = l.keV < 50.0;
    receptor.countHistory();
    receptor.tally(p);
    const DetectorHit hit = response(l.keV, l.cosTheta);
    if (l.x > 20.0) {
      const double w = receptor.gridWeight(p, l.x);
      expectedSignal += hit.energyKeV;
      expectedSquares += hit.energyKeV * hit.energyKeV;
      expectedGrid += w * hit.energyKeV;
      expectedCross += w * hit.energyKeV * hit.energyKeV;
      if (!p.isPrimary) {
        // The scattered photons' share, plain and through the grid, with their squares.
        scatter.push_back({hit.energyKeV, hit.quanta, hit.energyKeV * hit.energyKeV,
                           hit.quanta * hit.quanta, w * hit.energyKeV, w * hit.quanta,
                           w * hit.energyKeV * w * hit.energyKeV, w * hit.quanta * w * hit.quanta});
      }
    }
  }
  const int centre = ImageReceptor::index(40, 40);
  EXPECT_EQ(receptor.detectorSignalKeV[centre], expectedSignal);
  EXPECT_EQ(receptor.detectorSignalSquaresKeV2[centre], expectedSquares);
  EXPECT_EQ(receptor.detectorSignalGridKeV[centre], expectedGrid);
  EXPECT_EQ(receptor.detectorSignalCrossKeV2[centre], expectedCross);
  const int corner = ImageReceptor::index(10, 67);
  EXPECT_EQ(receptor.detectorQuanta[corner], response(25.0, 0.6).quanta);
  // One scattered photon landed in the centre, none in the corner.
  ASSERT_EQ(scatter.size(), 1u);
  const std::vector<double>* shares[] = {&receptor.scatterDetectorSignalKeV,
                                         &receptor.scatterDetectorQuanta,
                                         &receptor.scatterDetectorSignalSquaresKeV2,
                                         &receptor.scatterDetectorQuantaSquares,
                                         &receptor.scatterDetectorSignalGridKeV,
                                         &receptor.scatterDetectorQuantaGrid,
                                         &receptor.scatterDetectorSignalGridSquaresKeV2,
                                         &receptor.scatterDetectorQuantaGridSquares};
  for (std::size_t k = 0; k < std::size(shares); ++k) {
    EXPECT_EQ((*shares[k])[centre], scatter[0][k]) << k;
    EXPECT_EQ((*shares[k])[corner], 0.0) << k;
  }
  EXPECT_NE(scatter[0][2], scatter[0][6]);  // the grid passes only a share of it
  // Added to a copy, every sum doubles; a cleared receptor holds nothing.
  auto copy = receptor.emptyCopy();
  copy->addFrom(receptor);
  copy->addFrom(receptor);
  const auto& doubled = static_cast<const ImageReceptor&>(*copy);
  EXPECT_EQ(doubled.detectorSignalGridKeV[centre], 2.0 * expectedGrid);
  EXPECT_EQ(doubled.detectorQuantaGridSquares[corner],
            2.0 * receptor.detectorQuantaGridSquares[corner]);
  EXPECT_EQ(doubled.scatterDetectorSignalGridSquaresKeV2[centre], 2.0 * scatter[0][6]);
  EXPECT_EQ(doubled.scatterDetectorQuantaSquares[centre], 2.0 * scatter[0][3]);
  receptor.clear();
  EXPECT_EQ(receptor.detectorSignalKeV[centre], 0.0);
  EXPECT_EQ(receptor.scatterDetectorSignalSquaresKeV2[centre], 0.0);
  // The air-kerma detector keeps no images of its own.
  receptor.setDetector(DetectorDesign{});
  EXPECT_TRUE(receptor.detectorSignalKeV.empty());
  EXPECT_TRUE(receptor.detectorSignalGridKeV.empty());
}

}  // namespace
}  // namespace qolva
