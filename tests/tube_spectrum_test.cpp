/*
 * Checks the path from typed tube voltage and filter texts to a sampled photon spectrum, and the
 * wording of a refusal. Most cases send texts through readBeamSettings, which yields numbers and a
 * voltage text, and pass the numbers to computeSpectrum with made-up attenuation tables. That call
 * either fills the caller's TubeSpectrum or returns a refusal and leaves it as it was. A refusal
 * becomes a message only when quoteRefusal joins it with the texts shown in the boxes. Throughout,
 * bin i stands for 0.5·i keV, so a 100 kV spectrum ends at bin 200.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "spectrum/beam_settings.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {
namespace {

// Filters that attenuate like a real aluminium and copper filter would, roughly: strongly at low
// energy, weakly at high energy.
FilterAttenuationTables roughFilters() {
  FilterAttenuationTables f;
  // Bins count from 1, so index 0 is never set. At bin 20, e is 10 keV and the three coefficients
  // are 2002, 70.4 and 1801.5. The added constants keep every coefficient above zero at high
  // energy.
  for (int i = 1; i <= kEnergyBins; ++i) {
    const double e = 0.5 * i;
    f.targetAttenuation[i] = 2000.0 * std::pow(10.0 / e, 2.8) + 2.0;
    f.aluminiumAttenuation[i] = 70.0 * std::pow(10.0 / e, 3.0) + 0.4;
    f.copperAttenuation[i] = 1800.0 * std::pow(10.0 / e, 3.0) + 1.5;
  }
  return f;
}

// The settings texts read as the settings window reads them.
BeamSettings read(const SpectrumSettings& texts) {
  return readBeamSettings(texts).beam;
}

// A refusal as qolva-batch says it, the settings named as the window would show them.
std::string messageOf(const SpectrumOutcome& outcome, const SpectrumSettings& typed) {
  // The outcome carries no typed text, so the settings are read a second time here to learn which
  // voltage text the box would show. Pass the same texts that produced the outcome, or the message
  // will quote settings that were not refused.
  return englishMessage(
      quoteRefusal(outcome.refusal, shownSettings(typed, readBeamSettings(typed))));
}

// Each tolerance is half a unit of the last decimal quoted for the rounded figures. The factor at
// 70 kV is compared exactly, because the characteristic lines must vanish there and not merely be
// small.
TEST(TubeSpectrum, ModelFigures) {
  EXPECT_NEAR(thomsonWhiddingtonConstant(100.0), 702526.2, 1e-6);
  EXPECT_NEAR(thomsonWhiddingtonConstant(150.0), 840447.5125, 1e-6);
  EXPECT_EQ(characteristicFactor(70.0), 0.0);
  EXPECT_NEAR(characteristicFactor(80.0), 1.3348, 5e-5);
  EXPECT_NEAR(characteristicFactor(100.0), 2.8000, 5e-5);
  EXPECT_NEAR(characteristicFactor(150.0), 5.0835, 5e-5);
  EXPECT_NEAR(targetPathFactor(), 4.809735, 5e-7);
}

TEST(TubeSpectrum, ClampsTheVoltage) {
  const FilterAttenuationTables filters = roughFilters();
  // The last bin is twice the clamped voltage, rounded down: 80.3 kV gives 160.6 and so bin 160.
  // Not-a-number goes to the lower limit like any voltage that is too small.
  const struct {
    double kV;
    int lastBin;
  } cases[] = {{200.0, 300}, {10.0, 60}, {30.0, 60},    {150.0, 300}, {80.3, 160},
               {NAN, 60},    {-5.0, 60}, {150.25, 300}, {29.99, 60}};
  for (const auto& c : cases) {
    BeamSettings beam;
    // The number goes in directly, without readBeamSettings, so this tests the clamp inside
    // computeSpectrum itself. A caller that builds its own BeamSettings depends on it.
    beam.voltageKV = c.kV;
    TubeSpectrum spectrum;
    ASSERT_TRUE(computeSpectrum(filters, beam, spectrum).ok) << c.kV;
    EXPECT_EQ(spectrum.lastBin, c.lastBin) << c.kV;
  }
  // The clamped voltage gives the very spectrum of the voltage it is clamped to.
  BeamSettings high;
  high.voltageKV = 1e300;
  BeamSettings top;
  top.voltageKV = 150.0;
  TubeSpectrum a;
  TubeSpectrum b;
  ASSERT_TRUE(computeSpectrum(filters, high, a).ok);
  ASSERT_TRUE(computeSpectrum(filters, top, b).ok);
  EXPECT_EQ(a.table, b.table);
}

// The settings texts are read once where they are typed: each as a typed number, the voltage
// clamped, and the voltage box then showing "150" or "30.0" in place of a clamped voltage.
TEST(BeamSettings, ReadsTheTextsAsTheBoxesDo) {
  // A voltage typed exactly at a limit keeps its text, so "30" stays "30", while one raised to the
  // limit is shown as "30.0". That difference tells a clamped voltage from a typed one.
  const struct {
    SpectrumSettings typed;
    BeamSettings read;
    const char* voltageShown;
  } cases[] = {
      {{"100", "2.5", "1", "0"}, {100.0, 2.5, 1.0, 0.0}, "100"},
      {{"200", "2.5", "1", "0"}, {150.0, 2.5, 1.0, 0.0}, "150"},
      {{"150", "3", "0.5", "0.1"}, {150.0, 3.0, 0.5, 0.1}, "150"},
      {{"150.01", "0", "0", "0"}, {150.0, 0.0, 0.0, 0.0}, "150"},
      {{"1e999", "0", "0", "0"}, {150.0, 0.0, 0.0, 0.0}, "150"},
      {{"30", "0", "0", "0"}, {30.0, 0.0, 0.0, 0.0}, "30"},
      {{"29.9", "0", "0", "0"}, {30.0, 0.0, 0.0, 0.0}, "30.0"},
      {{"10", "0", "0", "0"}, {30.0, 0.0, 0.0, 0.0}, "30.0"},
      {{"", "", "", ""}, {30.0, 0.0, 0.0, 0.0}, "30.0"},
      {{"abc", "x", "y", "z"}, {30.0, 0.0, 0.0, 0.0}, "30.0"},
      {{"-80", "0", "0", "0"}, {30.0, 0.0, 0.0, 0.0}, "30.0"},
      {{"80.3", "2.5", "1", "0"}, {80.3, 2.5, 1.0, 0.0}, "80.3"},
      // Not wholly a number: the leading number, and the text shown as typed when in range.
      {{"100kV", "1,5", "2 mm", "0.5mm"}, {100.0, 1.0, 2.0, 0.5}, "100kV"},
      {{" 1 2 0 ", "2 . 5", "&H10", "1e-1"}, {120.0, 2.5, 16.0, 0.1}, " 1 2 0 "},
      // Full-width digits, point and signs, as a Japanese input method types them.
      {{"１２０", "２．５", "－１", "０．２"}, {120.0, 2.5, -1.0, 0.2}, "１２０"},
      {{"２００", "0", "0", "0"}, {150.0, 0.0, 0.0, 0.0}, "150"},
      {{"２０", "0", "0", "0"}, {30.0, 0.0, 0.0, 0.0}, "30.0"},
  };
  for (const auto& c : cases) {
    const BeamReading reading = readBeamSettings(c.typed);
    const std::string label =
        c.typed.voltage + " " + c.typed.inherent + " " + c.typed.aluminium + " " + c.typed.copper;
    EXPECT_EQ(reading.beam.voltageKV, c.read.voltageKV) << label;
    EXPECT_EQ(reading.beam.inherentMmAl, c.read.inherentMmAl) << label;
    EXPECT_EQ(reading.beam.aluminiumMm, c.read.aluminiumMm) << label;
    EXPECT_EQ(reading.beam.copperMm, c.read.copperMm) << label;
    EXPECT_EQ(reading.voltageText, c.voltageShown) << label;
    // Only the voltage text may be replaced. A filter text stays as typed even when it reads as
    // something else, such as "x", which counts as 0 mm.
    const SpectrumSettings shown = shownSettings(c.typed, reading);
    EXPECT_EQ(shown.voltage, c.voltageShown) << label;
    EXPECT_EQ(shown.inherent, c.typed.inherent) << label;
    EXPECT_EQ(shown.aluminium, c.typed.aluminium) << label;
    EXPECT_EQ(shown.copper, c.typed.copper) << label;
  }
}

TEST(TubeSpectrum, RunningSumRisesToOneAndBinOneStaysEmpty) {
  const FilterAttenuationTables filters = roughFilters();
  for (const char* kv : {"30", "80.3", "100", "150"}) {
    SpectrumSettings settings;
    settings.voltage = kv;
    TubeSpectrum spectrum;
    ASSERT_TRUE(computeSpectrum(filters, read(settings), spectrum).ok);
    EXPECT_EQ(spectrum.table[1], 0.0);
    EXPECT_EQ(spectrum.cdf[1], 0.0);
    // The first comparison is bin 3 against bin 2, since bin 1 has its own exact checks above.
    // Equal neighbours are allowed: a bin without photons adds nothing to the running sum.
    for (int i = 3; i <= spectrum.lastBin; ++i)
      ASSERT_GE(spectrum.cdf[i], spectrum.cdf[i - 1]) << kv;
    EXPECT_NEAR(spectrum.cdf[spectrum.lastBin], 1.0, 1e-12) << kv;
  }
}

TEST(TubeSpectrum, CharacteristicLinesOnlyAboveSeventyKilovolts) {
  // Without filtration a line shows as a bin far above its neighbours.
  FilterAttenuationTables filters = roughFilters();
  // Divides bin 119 (59.5 keV) by the mean of the bins on either side, so a smooth continuum gives
  // about 1 whatever its height. The check inside is EXPECT_TRUE because ASSERT_TRUE returns
  // without a value, which a lambda returning a number cannot do.
  auto lineExcess = [&](const char* kv) {
    SpectrumSettings settings{kv, "0", "0", "0"};
    TubeSpectrum spectrum;
    EXPECT_TRUE(computeSpectrum(filters, read(settings), spectrum).ok);
    return spectrum.table[119] / (0.5 * (spectrum.table[118] + spectrum.table[120]));
  };
  EXPECT_NEAR(lineExcess("70"), 1.0, 0.02);
  EXPECT_GT(lineExcess("70.5"), 1.0);
  EXPECT_GT(lineExcess("100"), 2.0);
  SpectrumSettings settings{"100", "0", "0", "0"};
  TubeSpectrum spectrum;
  ASSERT_TRUE(computeSpectrum(filters, read(settings), spectrum).ok);
  // These bins lie at 58, 67 and 69 keV. Each must stand a fifth above the bin 0.5 keV below it, a
  // step over which the smooth fixture tables change little.
  for (int bin : {116, 134, 138}) {
    EXPECT_GT(spectrum.table[bin], 1.2 * spectrum.table[bin - 1]) << bin;
  }
}

// Recomputes the model independently. 60 kV lies below the 70 kV where characteristic lines begin,
// and zero coefficients remove all attenuation, so only the continuum sum is left to compare.
TEST(TubeSpectrum, WithoutAbsorptionABinIsThePlainSumOverElectronEnergies) {
  FilterAttenuationTables filters;  // all coefficients 0
  SpectrumSettings settings{"60", "0", "0", "0"};
  TubeSpectrum spectrum;
  ASSERT_TRUE(computeSpectrum(filters, read(settings), spectrum).ok);
  std::array<double, 121> byHand{};
  double sum = 0.0;
  for (int i = 2; i <= 120; ++i) {
    const double e = 0.5 * i;
    // An electron cannot give a photon more energy than it has, so the sum starts at the photon's
    // own energy. Bin 119 adds the terms for 59.5 and 60, bin 120 only the one for 60. Steps of
    // 0.5 are exact in binary, so the end point is not lost to rounding.
    for (double t = e; t <= 60.0; t += 0.5) {
      const double u = e / t;
      const double b = (0.03658 + 0.000029 * e) * (1 - 5.049 * u + 10.847 * u * u -
                                                   10.516 * u * u * u + 3.842 * u * u * u * u);
      byHand[i] += b * (1 + 511 / t) / (1036.1 * std::exp(-0.04695 * t) + 202.41);
    }
    // The division must come before the bin joins the total, because the table holds shares of the
    // divided values. Any constant factor of the model cancels in that normalisation.
    byHand[i] /= e;
    sum += byHand[i];
  }
  for (int i = 2; i <= 120; ++i)
    EXPECT_NEAR(spectrum.table[i], byHand[i] / sum, 1e-12) << i;
}

TEST(TubeSpectrum, RefusesImpossibleFiltrationAndKeepsThePreviousSpectrum) {
  using Reason = SpectrumRefusal::Reason;
  const FilterAttenuationTables filters = roughFilters();
  TubeSpectrum spectrum;
  SpectrumSettings good;
  ASSERT_TRUE(computeSpectrum(filters, read(good), spectrum).ok);
  const TubeSpectrum before = spectrum;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // A text such as "1e999" reads as infinity. Infinite copper absorbs everything, but infinite
  // inherent filtration plus an equally infinite negative aluminium box has no defined sum and
  // gets its own reason. The value 2.5 - 2.55 is left as an expression because the comparison is
  // exact and the difference is not the double nearest −0.05.
  const struct {
    const char* inherent;
    const char* al;
    const char* cu;
    Reason reason;
    double value;  // the number the refusal reports; NaN where it reports none
    const char* message;
  } cases[] = {
      {"2.5", "1e6", "0", Reason::AllAbsorbed, NAN, "the filtration absorbs the whole spectrum"},
      {"2.5", "0", "1e999", Reason::AllAbsorbed, NAN, "absorbs the whole spectrum"},
      // Any negative net aluminium once hung the run: its soft end drowned everything at 5 keV.
      {"0", "-0.1", "0", Reason::NegativeAluminium, -0.1,
       "the aluminium filters add up to a negative thickness, net −0.1 mm"},
      {"2.5", "-2.55", "0", Reason::NegativeAluminium, 2.5 - 2.55, "net −0.05 mm"},
      {"2.5", "-1e6", "0", Reason::NegativeAluminium, 2.5 - 1e6, "net −999998 mm"},
      {"2.5", "0", "-0.01", Reason::NegativeCopper, -0.01,
       "the copper filter has a negative thickness, −0.01 mm"},
      {"2.5", "0", "-1e999", Reason::NegativeCopper, -kInf, "negative thickness, −inf mm"},
      {"1e999", "-1e999", "0", Reason::AluminiumIsNoThickness, NAN,
       "the aluminium filters do not add up to a thickness"},
  };
  for (const auto& c : cases) {
    SpectrumSettings settings{"150", c.inherent, c.al, c.cu};
    const SpectrumOutcome outcome = computeSpectrum(filters, read(settings), spectrum);
    EXPECT_FALSE(outcome.ok) << c.inherent << " " << c.al << " " << c.cu;
    EXPECT_EQ(outcome.refusal.reason, c.reason) << c.message;
    // Not-a-number equals nothing, itself included, so rows without a reported value have to skip
    // this comparison.
    if (!std::isnan(c.value)) {
      EXPECT_EQ(outcome.refusal.value, c.value) << c.message;
    }
    const std::string message = messageOf(outcome, settings);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // The settings are quoted as typed, while the net figure is formatted anew. One message can
    // therefore hold "-0.1 mm Al" with a hyphen and "net −0.1 mm" with a true minus.
    EXPECT_NE(message.find(std::string("(150 kV, ") + c.inherent + " mm Al inherent, " + c.al +
                           " mm Al and " + c.cu + " mm Cu added)"),
              std::string::npos)
        << message;
    // One spectrum serves every row and is never reset, so a refusal that wrote even part of its
    // result would show up here.
    EXPECT_EQ(spectrum.table, before.table);
    EXPECT_EQ(spectrum.cdf, before.cdf);
    EXPECT_EQ(spectrum.lastBin, before.lastBin);
  }
}

TEST(TubeSpectrum, RefusalsReportTheClampedVoltage) {
  const FilterAttenuationTables filters = roughFilters();
  TubeSpectrum spectrum;
  for (const auto& [typed, reported] : {std::pair{"200", "150"}, std::pair{"abc", "30.0"}}) {
    // The copper of -1 mm forces a refusal at either voltage, so the message can be examined for
    // the clamped voltage.
    SpectrumSettings settings{typed, "2.5", "0", "-1"};
    const SpectrumOutcome outcome = computeSpectrum(filters, read(settings), spectrum);
    ASSERT_FALSE(outcome.ok);
    EXPECT_NE(messageOf(outcome, settings).find(std::string("(") + reported + " kV, 2.5 mm Al"),
              std::string::npos)
        << messageOf(outcome, settings);
  }
}

TEST(TubeSpectrum, RefusalNumbersHaveATrueMinusAndAPoint) {
  // The digits are significant digits, not decimals: 0.000123456 to three gives 0.000123. A number
  // with more digits before the point than allowed takes an exponent, as −1234567 does at six.
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {-2.5, 6, "−2.5"},
      {2.5, 6, "2.5"},
      {-999998.0, 6, "−999998"},
      {-1234567.0, 6, "−1.23457e+06"},
      {0.000123456, 3, "0.000123"},
      {0.0, 3, "0"},
      {-std::numeric_limits<double>::infinity(), 6, "−inf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusalNumberText(c.value, c.digits), c.text) << c.value;
}

// The sign is judged on the sum of inherent and added aluminium, not on each box: 2.5 + (−1) must
// act as 1.5 mm. A sum of exactly zero is accepted too.
TEST(TubeSpectrum, ANegativeBoxThatOnlyLowersTheTotalIsAllowed) {
  const FilterAttenuationTables filters = roughFilters();
  TubeSpectrum lowered;
  TubeSpectrum net;
  SpectrumSettings negativeBox{"100", "2.5", "-1", "0"};
  SpectrumSettings sameTotal{"100", "1.5", "0", "0"};
  ASSERT_TRUE(computeSpectrum(filters, read(negativeBox), lowered).ok);
  ASSERT_TRUE(computeSpectrum(filters, read(sameTotal), net).ok);
  for (int i = 2; i <= 200; ++i)
    EXPECT_NEAR(lowered.table[i], net.table[i], 1e-15) << i;
  SpectrumSettings nothing{"100", "0", "0", "0"};
  EXPECT_TRUE(computeSpectrum(filters, read(nothing), net).ok);
}

TEST(TubeSpectrum, RefusesASpectrumWithHardlyAnythingToSample) {
  // A filter that is opaque from 5 keV up leaves only photons that a run draws again.
  FilterAttenuationTables filters = roughFilters();
  for (int i = kFirstSampledBin; i <= kEnergyBins; ++i)
    filters.aluminiumAttenuation[i] = 1e4;
  // Clearing the filter below the first sampled bin lets soft photons through, so the spectrum is
  // not wholly absorbed. Without this the refusal could be for another reason than the one under
  // test.
  for (int i = 2; i < kFirstSampledBin; ++i)
    filters.aluminiumAttenuation[i] = 0.0;
  TubeSpectrum spectrum;
  SpectrumSettings settings{"100", "1", "0", "0"};
  const SpectrumOutcome outcome = computeSpectrum(filters, read(settings), spectrum);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.refusal.reason, SpectrumRefusal::Reason::TooFewSampleable);
  EXPECT_LT(outcome.refusal.value, 1e-3);
  EXPECT_GE(outcome.refusal.value, 0.0);
  const std::string message = messageOf(outcome, settings);
  EXPECT_NE(message.find("at or above 5 keV"), std::string::npos) << message;
  EXPECT_NE(message.find("only a share of " + refusalNumberText(outcome.refusal.value, 3)),
            std::string::npos)
      << message;
  // This spectrum was never filled, so the refusal must leave it marked as not ready for a run.
  EXPECT_FALSE(spectrum.ready());
}

TEST(TubeSpectrum, MessagesQuoteLongTextsShortened) {
  const FilterAttenuationTables filters = roughFilters();
  TubeSpectrum spectrum;
  SpectrumSettings settings{"100", "2.5", "0", "-" + std::string(32767, '9')};
  const SpectrumOutcome outcome = computeSpectrum(filters, read(settings), spectrum);
  ASSERT_FALSE(outcome.ok);
  // Twenty characters are kept, the minus sign among them, and the ellipsis follows.
  EXPECT_EQ(quoteRefusal(outcome.refusal, settings).settings.copper, "-9999999999999999999…");
  const std::string message = messageOf(outcome, settings);
  EXPECT_NE(message.find("-9999999999999999999… mm Cu"), std::string::npos) << message;
  EXPECT_LT(message.size(), 300u);
  // Twenty-one Japanese characters: cut after twenty, never inside one.
  std::string wide;
  for (int i = 0; i < 21; ++i)
    wide += "〇";
  SpectrumSettings japanese{"100", "2.5", "0", wide};
  SpectrumOutcome shown = computeSpectrum(filters, read(japanese), spectrum);
  // The aluminium is what gets this beam refused; the long copper text is only there to be quoted.
  // Each of its characters takes three bytes in UTF-8, so twenty whole ones are the first 60
  // bytes.
  japanese.aluminium = "1e6";
  shown = computeSpectrum(filters, read(japanese), spectrum);
  ASSERT_FALSE(shown.ok);
  EXPECT_EQ(quoteRefusal(shown.refusal, japanese).settings.copper, wide.substr(0, 60) + "…");
}

TEST(TubeSpectrum, BinsAboveALowerVoltageKeepTheirOldValues) {
  const FilterAttenuationTables filters = roughFilters();
  TubeSpectrum spectrum;
  SpectrumSettings high{"150", "2.5", "1", "0"};
  ASSERT_TRUE(computeSpectrum(filters, read(high), spectrum).ok);
  const double old250 = spectrum.cdf[250];
  SpectrumSettings low{"60", "2.5", "1", "0"};
  ASSERT_TRUE(computeSpectrum(filters, read(low), spectrum).ok);
  EXPECT_EQ(spectrum.lastBin, 120);
  // Bin 250 (125 keV) still holds the running sum of the 150 kV spectrum. Code that reads the
  // arrays must therefore stop at lastBin, here 120, and not at the end of the array.
  EXPECT_EQ(spectrum.cdf[250], old250);
  EXPECT_NEAR(spectrum.cdf[120], 1.0, 1e-12);
}

TEST(TubeSpectrum, MeanEnergyHardensWithFiltration) {
  const FilterAttenuationTables filters = roughFilters();
  TubeSpectrum soft;
  TubeSpectrum hard;
  SpectrumSettings a{"100", "2.5", "0", "0"};
  // Half a millimetre of copper is the only difference. In the rough tables its coefficient falls
  // from 1801.5 at 10 keV to 15.9 at 50 keV, so it removes mostly soft photons and raises the
  // mean.
  SpectrumSettings b{"100", "2.5", "0", "0.5"};
  ASSERT_TRUE(computeSpectrum(filters, read(a), soft).ok);
  ASSERT_TRUE(computeSpectrum(filters, read(b), hard).ok);
  EXPECT_GT(meanEnergyKeV(soft), 5.0);
  EXPECT_LT(meanEnergyKeV(soft), 100.0);
  EXPECT_GT(meanEnergyKeV(hard), meanEnergyKeV(soft));
}

}  // namespace
}  // namespace qolva
