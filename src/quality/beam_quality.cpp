#include "quality/beam_quality.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "quality/air_kerma.h"
#include "quality/quality_constants.h"

namespace qolva {
namespace {

using Bins = FilterAttenuationTables::Bins;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Air kerma per bin of the unfiltered beam: photons × energy × the air's energy absorption.
Bins kermaWeights(const TubeSpectrum& spectrum) {
  Bins w{};
  for (int i = 2; i <= spectrum.lastBin; ++i) {
    const double e = kBinWidthKeV * i;
    w[i] = spectrum.table[i] * e * airMassEnergyAbsorption(e);
  }
  return w;
}

double kermaBehind(const Bins& w, int lastBin, const Bins& mu, double tCm) {
  double kerma = 0.0;
  for (int i = 2; i <= lastBin; ++i)
    kerma += w[i] * std::exp(-mu[i] * tCm);
  return kerma;
}

// The thickness (cm) behind which `fraction` of the air kerma is left. The kerma falls
// monotonically with thickness, so halving an interval that brackets it converges; NaN when no
// thickness up to a metre gets there.
double thicknessForFraction(const Bins& w, int lastBin, const Bins& mu, double fraction) {
  const double wanted = fraction * kermaBehind(w, lastBin, mu, 0.0);
  if (!(wanted > 0.0)) return kNaN;
  double lo = 0.0;
  double hi = 0.01;
  while (kermaBehind(w, lastBin, mu, hi) > wanted) {
    lo = hi;
    hi *= 2.0;
    if (hi > quality::kThickestFilterCm) return kNaN;
  }
  while (hi - lo > quality::kThicknessToleranceCm) {
    const double mid = 0.5 * (lo + hi);
    (kermaBehind(w, lastBin, mu, mid) > wanted ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

HalfValueLayers layersFromWeights(const Bins& w, int lastBin, const Bins& mu) {
  const double half = thicknessForFraction(w, lastBin, mu, 0.5);
  const double quarter = thicknessForFraction(w, lastBin, mu, 0.25);
  HalfValueLayers layers;
  layers.firstMm = 10.0 * half;
  layers.secondMm = 10.0 * (quarter - half);
  layers.homogeneity = layers.firstMm / layers.secondMm;
  return layers;
}

}  // namespace

double airKermaBehind(const TubeSpectrum& spectrum, const Bins& mu, double tCm) {
  return kermaBehind(kermaWeights(spectrum), spectrum.lastBin, mu, tCm);
}

HalfValueLayers halfValueLayers(const TubeSpectrum& spectrum, const Bins& mu) {
  return layersFromWeights(kermaWeights(spectrum), spectrum.lastBin, mu);
}

double effectiveEnergyKeV(const Bins& aluminium, double hvl1Mm) {
  const double wanted = std::log(2.0) / (0.1 * hvl1Mm);  // per cm
  if (!std::isfinite(wanted)) return kNaN;
  for (int i = quality::kAluminiumAboveKEdgeBin; i < kEnergyBins; ++i) {
    const double muA = aluminium[i];
    const double muB = aluminium[i + 1];
    if (!(muA >= wanted && wanted >= muB) || !(muB > 0.0)) continue;
    const double eA = kBinWidthKeV * i;
    const double eB = kBinWidthKeV * (i + 1);
    if (muA == muB) return eA;
    const double along = std::log(wanted / muA) / std::log(muB / muA);
    return eA * std::exp(along * std::log(eB / eA));
  }
  return kNaN;
}

BeamQuality beamQuality(const TubeSpectrum& spectrum, const FilterAttenuationTables& filters) {
  BeamQuality q;
  q.meanEnergyKeV = meanEnergyKeV(spectrum);
  const Bins w = kermaWeights(spectrum);
  q.aluminium = layersFromWeights(w, spectrum.lastBin, filters.aluminiumAttenuation);
  q.copper = layersFromWeights(w, spectrum.lastBin, filters.copperAttenuation);
  q.effectiveEnergyKeV = effectiveEnergyKeV(filters.aluminiumAttenuation, q.aluminium.firstMm);
  return q;
}

std::string fixedText(double value, int decimals) {
  // Not printf: the window program runs in the user's locale, whose decimal comma the settings
  // boxes would not read.
  char text[64];
  // A number far beyond any thickness or energy (1e61 would need 62 digits, more than the
  // buffer holds) is written with an exponent, short.
  constexpr double kLongestFixed = 1e9;
  std::to_chars_result r{text, std::errc::value_too_large};
  if (std::fabs(value) < kLongestFixed || !std::isfinite(value))
    r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc{}) {
    r = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                      std::max(decimals, 1) + 3);
  }
  return r.ec == std::errc{} ? std::string(text, r.ptr) : std::string("?");
}

std::string millimetreText(double mm) {
  return fixedText(mm, 2);
}

namespace {

struct Trial {
  double hvl1Mm = kNaN;
  std::optional<SpectrumRefusal> refusal;
};

Trial hvl1WithAddedAluminium(const FilterAttenuationTables& filters, BeamSettings beam,
                             double addedMm) {
  beam.aluminiumMm = addedMm;
  TubeSpectrum spectrum;
  const SpectrumOutcome outcome = computeSpectrum(filters, beam, spectrum);
  Trial trial;
  if (!outcome.ok) {
    trial.refusal = outcome.refusal;
    return trial;
  }
  trial.hvl1Mm = halfValueLayers(spectrum, filters.aluminiumAttenuation).firstMm;
  return trial;
}

}  // namespace

HvlMatch matchAddedAluminium(const FilterAttenuationTables& filters, const BeamSettings& beam,
                             double wantedHvl1Mm) {
  HvlMatch match;
  const std::string wanted = fixedText(wantedHvl1Mm, 3) + " mm Al";
  if (!(wantedHvl1Mm > 0.0) || !std::isfinite(wantedHvl1Mm)) {
    match.error = "a half-value layer is a thickness above 0 mm, not " + wanted;
    return match;
  }
  const double most = quality::kMostAddedAluminiumMm;
  const Trial none = hvl1WithAddedAluminium(filters, beam, 0.0);
  if (none.refusal) {
    match.refusedWithoutAluminium = none.refusal;
    return match;
  }
  if (wantedHvl1Mm < none.hvl1Mm) {
    match.error = "the beam without added aluminium already has an HVL1 of " +
                  fixedText(none.hvl1Mm, 3) + " mm Al, more than the wanted " + wanted;
    return match;
  }
  const Trial thickest = hvl1WithAddedAluminium(filters, beam, most);
  if (!(thickest.hvl1Mm >= wantedHvl1Mm)) {
    match.error = "no added aluminium from 0 to 50 mm gives an HVL1 of " + wanted +
                  " (50 mm gives " + fixedText(thickest.hvl1Mm, 3) + " mm Al)";
    return match;
  }
  // Filtering hardens the beam, so HVL1 rises with the added thickness.
  double lo = 0.0;
  double hi = most;
  while (hi - lo > quality::kMatchToleranceMm) {
    const double mid = 0.5 * (lo + hi);
    (hvl1WithAddedAluminium(filters, beam, mid).hvl1Mm < wantedHvl1Mm ? lo : hi) = mid;
  }
  match.ok = true;
  // Rounded to the 0.01 mm that the settings box and the run's report write: the decimal's nearest
  // double, as reading the box would give it.
  const std::string text = millimetreText(0.5 * (lo + hi));
  std::from_chars(text.data(), text.data() + text.size(), match.addedAluminiumMm);
  match.hvl1Mm = hvl1WithAddedAluminium(filters, beam, match.addedAluminiumMm).hvl1Mm;
  return match;
}

}  // namespace qolva
