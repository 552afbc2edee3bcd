// Beam quality: figures that follow on paper for made-up spectra, and the shipped data's beams.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "physics/data_file.h"
#include "quality/air_energy_absorption.h"
#include "quality/air_kerma.h"
#include "quality/beam_quality.h"
#include "spectrum/beam_settings.h"

namespace qolva {
namespace {

using Bins = FilterAttenuationTables::Bins;

// A spectrum that holds only the given bins, with the given photon shares.
TubeSpectrum lines(std::initializer_list<std::pair<int, double>> bins, int lastBin = 300) {
  TubeSpectrum s;
  for (const auto& [bin, share] : bins)
    s.table[bin] = share;
  double running = 0.0;
  for (int i = 2; i <= lastBin; ++i) {
    running += s.table[i];
    s.cdf[i] = running;
  }
  s.lastBin = lastBin;
  return s;
}

// Attenuation that falls as E^-3 from `atFiftyKeV` per cm at 50 keV, like a photoelectric edge-free
// metal.
Bins falling(double atFiftyKeV) {
  Bins mu{};
  for (int i = 1; i <= kEnergyBins; ++i)
    mu[i] = atFiftyKeV * std::pow(50.0 / (0.5 * i), 3.0);
  return mu;
}

const PhysicsTables& shipped() {
  static const DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) ADD_FAILURE() << data.error;
  return *data.tables;
}

TEST(AirKerma, FollowsTheNistTableLogLog) {
  for (const auto& row : quality::kDryAir)
    EXPECT_NEAR(airMassEnergyAbsorption(row.energyKeV), row.muEnOverRho, 1e-12 * row.muEnOverRho);
  // Half way between 15 and 20 keV on a log scale lies the geometric mean of the two values.
  EXPECT_NEAR(airMassEnergyAbsorption(std::sqrt(15.0 * 20.0)), std::sqrt(1.334 * 0.5389), 1e-12);
  EXPECT_GT(airMassEnergyAbsorption(25.0), airMassEnergyAbsorption(30.0));
}

// The same doubles as the log-log interpolation written out from scratch (the segment found by a
// scan, its slope from its two rows), at each row, a step either side of it, between rows and
// beyond both ends: the receptor's and the backscatter's kerma sums are compared with the
// fixed-clock references to the bit, and every photon they count asks for μen/ρ.
TEST(AirKerma, IsTheLogLogInterpolationToTheBit) {
  const auto& table = quality::kDryAir;
  const std::size_t rows = std::size(table);
  auto scanned = [&](double e) {
    std::size_t i = 0;
    while (i + 2 < rows && e > table[i + 1].energyKeV)
      ++i;
    const double slope = std::log(table[i + 1].muEnOverRho / table[i].muEnOverRho) /
                         std::log(table[i + 1].energyKeV / table[i].energyKeV);
    return table[i].muEnOverRho * std::exp(slope * std::log(e / table[i].energyKeV));
  };
  std::vector<double> energies{0.5, 250.0, 1e4};
  for (const auto& row : table) {
    energies.push_back(row.energyKeV);
    energies.push_back(std::nextafter(row.energyKeV, 0.0));
    energies.push_back(std::nextafter(row.energyKeV, 1e9));
  }
  for (double e = 4.0; e < 160.0; e += 0.3701)
    energies.push_back(e);
  for (const double e : energies)
    EXPECT_EQ(airMassEnergyAbsorption(e), scanned(e)) << e;
}

TEST(BeamQuality, OneEnergyHalvesAtLnTwoOverMuAndIsHomogeneous) {
  const Bins mu = falling(0.5);
  const TubeSpectrum beam = lines({{100, 1.0}});  // 50 keV only
  const HalfValueLayers layers = halfValueLayers(beam, mu);
  const double expectedMm = 10.0 * std::log(2.0) / 0.5;
  EXPECT_NEAR(layers.firstMm, expectedMm, 1e-5);
  EXPECT_NEAR(layers.secondMm, expectedMm, 1e-5);
  EXPECT_NEAR(layers.homogeneity, 1.0, 1e-6);
  EXPECT_NEAR(effectiveEnergyKeV(mu, layers.firstMm), 50.0, 1e-4);

  FilterAttenuationTables filters;
  filters.aluminiumAttenuation = mu;
  filters.copperAttenuation = falling(5.0);
  const BeamQuality q = beamQuality(beam, filters);
  EXPECT_DOUBLE_EQ(q.meanEnergyKeV, 50.0);
  EXPECT_NEAR(q.effectiveEnergyKeV, 50.0, 1e-4);
  EXPECT_NEAR(q.copper.firstMm, 10.0 * std::log(2.0) / 5.0, 1e-5);
}

TEST(BeamQuality, TwoEnergiesHardenBehindTheFirstHalfValueLayer) {
  const Bins mu = falling(0.5);
  const TubeSpectrum beam = lines({{60, 0.5}, {160, 0.5}});  // 30 and 80 keV
  const HalfValueLayers layers = halfValueLayers(beam, mu);
  const double k0 = airKermaBehind(beam, mu, 0.0);
  EXPECT_NEAR(airKermaBehind(beam, mu, 0.1 * layers.firstMm) / k0, 0.5, 1e-7);
  EXPECT_NEAR(airKermaBehind(beam, mu, 0.1 * (layers.firstMm + layers.secondMm)) / k0, 0.25, 1e-7);
  EXPECT_LT(layers.homogeneity, 1.0);
  const double e = effectiveEnergyKeV(mu, layers.firstMm);
  EXPECT_GT(e, 30.0);
  EXPECT_LT(e, 80.0);
  EXPECT_DOUBLE_EQ(beamQuality(beam, FilterAttenuationTables{mu, mu, mu}).meanEnergyKeV, 55.0);
}

TEST(BeamQuality, BinsAboveTheSpectrumsLastBinAreNotPartOfIt) {
  const Bins mu = falling(0.5);
  TubeSpectrum beam = lines({{100, 1.0}}, 120);
  beam.table[250] = 10.0;  // left over from a computation at 150 kV
  EXPECT_NEAR(halfValueLayers(beam, mu).homogeneity, 1.0, 1e-6);
}

TEST(BeamQuality, AnEmptySpectrumHasNoHalfValueLayer) {
  const BeamQuality q = beamQuality(TubeSpectrum{}, shipped().filters);
  EXPECT_TRUE(std::isnan(q.aluminium.firstMm));
  EXPECT_TRUE(std::isnan(q.meanEnergyKeV));
  EXPECT_TRUE(std::isnan(q.effectiveEnergyKeV));
}

// The shipped data's beams harden as they should: every figure rises with the voltage, and added
// filtration raises HVL1 and h.
TEST(BeamQuality, ShippedBeamsHardenWithVoltageAndFiltration) {
  const FilterAttenuationTables& filters = shipped().filters;
  BeamQuality previous;
  for (const char* kv : {"40", "60", "80", "100", "120", "150"}) {
    SpectrumSettings settings{kv, "2.5", "0", "0"};
    TubeSpectrum spectrum;
    ASSERT_TRUE(computeSpectrum(filters, readBeamSettings(settings).beam, spectrum).ok);
    const BeamQuality q = beamQuality(spectrum, filters);
    EXPECT_GT(q.aluminium.firstMm, previous.aluminium.firstMm) << kv;
    EXPECT_GT(q.copper.firstMm, previous.copper.firstMm) << kv;
    EXPECT_GT(q.meanEnergyKeV, previous.meanEnergyKeV) << kv;
    EXPECT_GT(q.effectiveEnergyKeV, previous.effectiveEnergyKeV) << kv;
    EXPECT_LT(q.effectiveEnergyKeV, q.meanEnergyKeV) << kv;  // air kerma weighs the soft end
    EXPECT_GT(q.aluminium.homogeneity, 0.5) << kv;
    EXPECT_LT(q.aluminium.homogeneity, 1.0) << kv;
    previous = q;
  }
  // 100 kV with 3.5 mm Al in all: the textbook beam of an HVL near 4 mm Al.
  SpectrumSettings defaults;
  TubeSpectrum spectrum;
  ASSERT_TRUE(computeSpectrum(filters, readBeamSettings(defaults).beam, spectrum).ok);
  const BeamQuality q = beamQuality(spectrum, filters);
  EXPECT_GT(q.aluminium.firstMm, 3.5);
  EXPECT_LT(q.aluminium.firstMm, 4.5);
  SpectrumSettings copper{"100", "2.5", "1", "0.2"};
  ASSERT_TRUE(computeSpectrum(filters, readBeamSettings(copper).beam, spectrum).ok);
  const BeamQuality hard = beamQuality(spectrum, filters);
  EXPECT_GT(hard.aluminium.firstMm, q.aluminium.firstMm);
  EXPECT_GT(hard.aluminium.homogeneity, q.aluminium.homogeneity);
}

TEST(HvlMatch, TheThicknessFoundGivesTheWantedHvlBack) {
  const FilterAttenuationTables& filters = shipped().filters;
  const struct {
    const char* kv;
    double wantedMm;
  } cases[] = {{"100", 3.97}, {"60", 2.5}, {"150", 8.0}, {"80", 2.9}};
  for (const auto& c : cases) {
    SpectrumSettings settings{c.kv, "2.5", "99", "0"};  // the aluminium given is ignored
    const HvlMatch match =
        matchAddedAluminium(filters, readBeamSettings(settings).beam, c.wantedMm);
    ASSERT_TRUE(match.ok) << c.kv << ": " << match.error;
    EXPECT_GE(match.addedAluminiumMm, 0.0);
    EXPECT_LE(match.addedAluminiumMm, 50.0);
    settings.aluminium = millimetreText(match.addedAluminiumMm);
    TubeSpectrum spectrum;
    ASSERT_TRUE(computeSpectrum(filters, readBeamSettings(settings).beam, spectrum).ok);
    const double hvl1 = halfValueLayers(spectrum, filters.aluminiumAttenuation).firstMm;
    EXPECT_NEAR(hvl1, c.wantedMm, 0.005) << c.kv << " kV, " << settings.aluminium << " mm";
    EXPECT_DOUBLE_EQ(match.hvl1Mm, hvl1);
  }
}

TEST(HvlMatch, RefusesWhatNoThicknessReaches) {
  const FilterAttenuationTables& filters = shipped().filters;
  const struct {
    double inherentMm;
    double wantedMm;
    const char* message;
  } cases[] = {
      {2.5, 1.0, "the beam without added aluminium already has an HVL1 of 3."},
      {2.5, 40.0, "no added aluminium from 0 to 50 mm gives an HVL1 of 40.000 mm Al"},
      {2.5, -1.0, "a half-value layer is a thickness above 0 mm"},
      {2.5, std::nan(""), "a half-value layer is a thickness above 0 mm"},
  };
  for (const auto& c : cases) {
    const HvlMatch match =
        matchAddedAluminium(filters, {100.0, c.inherentMm, 0.0, 0.0}, c.wantedMm);
    EXPECT_FALSE(match.ok) << c.wantedMm;
    EXPECT_FALSE(match.refusedWithoutAluminium) << c.wantedMm;
    EXPECT_NE(match.error.find(c.message), std::string::npos) << match.error;
  }
  // A beam refused even without added aluminium: its refusal, for the caller to say with the
  // settings as typed.
  const HvlMatch negative = matchAddedAluminium(filters, {100.0, -1.0, 7.0, 0.0}, 3.0);
  EXPECT_FALSE(negative.ok);
  ASSERT_TRUE(negative.refusedWithoutAluminium);
  EXPECT_EQ(negative.refusedWithoutAluminium->reason, SpectrumRefusal::Reason::NegativeAluminium);
  EXPECT_EQ(negative.refusedWithoutAluminium->value, -1.0);
}

}  // namespace
}  // namespace qolva
