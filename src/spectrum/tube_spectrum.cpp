#include "spectrum/tube_spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "spectrum/spectrum_constants.h"

namespace qolva {

using namespace spectrum;

// Cubes and fourth powers in this model are taken with pow, not as repeated products, so that every
// machine evaluates the fitted polynomials alike. Squares are products: an optimising compiler
// turns pow(x, 2) into x * x whatever is written, so writing the product keeps an unoptimised
// build (the sanitizer tests) on the very same doubles as the program.

// Thomson-Whiddington constant of tungsten at tube voltage v (kV), fitted as a quartic.
double thomsonWhiddingtonConstant(double v) {
  return (((141766.0 + 12157.0 * v) - 111.046 * (v * v)) + 0.552536 * std::pow(v, 3)) -
         0.000970158 * std::pow(v, 4);
}

// Share of the characteristic K radiation, relative to the bremsstrahlung, in hundredths.
double characteristicFactor(double v) {
  if (!(v > kCharacteristicThresholdKV)) return 0.0;
  return (std::sqrt(8.79856 * v - 595.149) - 4.55528) / 4.39928;
}

double targetPathFactor() {
  return 1.0 / std::sin(kTargetAngleDegrees * kPi / 180.0);
}

namespace {

// Bremsstrahlung of photon energy e (keV) summed over the electron energies t = e, e + 0.5, ... up
// to the voltage, each attenuated on its way out of the depth at which the electron has slowed to
// t.
double bremsstrahlung(double e, double v, double twc, double csc, double targetMu) {
  double n = 0.0;
  for (double t = e; t <= v; t += kBinWidthKeV) {
    const double u = e / t;
    const double b = (0.03658 + 0.000029 * e) *
                     ((((1.0 - 5.049 * u) + 10.847 * (u * u)) - 10.516 * std::pow(u, 3)) +
                      3.842 * std::pow(u, 4));
    const double w = 1036.1 * std::exp(-0.04695 * t) + 202.41;
    const double d = csc * (((v * v) - (t * t)) / (twc * kTargetDensity));
    const double a = std::exp(-targetMu * d);
    n = n + (b * (1.0 + kElectronRestEnergyKeV / t) / w) * a;
  }
  return n;
}

SpectrumOutcome refusal(SpectrumRefusal::Reason reason, double value = 0.0) {
  SpectrumOutcome refused;
  refused.refusal.reason = reason;
  refused.refusal.value = value;
  return refused;
}

// A negative filter would amplify the soft end of the spectrum by factors like e^60, until nearly
// every photon lies below 5 keV and is drawn again; no beam passes through less than nothing. One
// box may still be negative as long as the aluminium adds up to a real filter.
std::optional<SpectrumOutcome> refuseImpossibleFilters(double netAluminiumMm, double copperMm) {
  using Reason = SpectrumRefusal::Reason;
  if (std::isnan(netAluminiumMm)) return refusal(Reason::AluminiumIsNoThickness);
  if (netAluminiumMm < 0.0) return refusal(Reason::NegativeAluminium, netAluminiumMm);
  if (!(copperMm >= 0.0)) return refusal(Reason::NegativeCopper, copperMm);
  return std::nullopt;
}

}  // namespace

double clampVoltageKV(double v) {
  if (v > kHighestVoltageKV) return kHighestVoltageKV;
  if (v < kLowestVoltageKV || std::isnan(v)) return kLowestVoltageKV;
  return v;
}

SpectrumOutcome computeSpectrum(const FilterAttenuationTables& filters, const BeamSettings& beam,
                                TubeSpectrum& spectrum) {
  const double v = clampVoltageKV(beam.voltageKV);
  const double inherentMm = beam.inherentMmAl;
  const double aluminiumMm = beam.aluminiumMm;
  const double copperMm = beam.copperMm;
  if (auto refused = refuseImpossibleFilters(inherentMm + aluminiumMm, copperMm)) return *refused;
  const double tInh = inherentMm * 0.1;  // cm Al
  const double tAl = aluminiumMm * 0.1;  // cm Al
  const double tCu = copperMm * 0.1;     // cm Cu

  const int n = static_cast<int>(std::floor(2.0 * v));
  const double twc = thomsonWhiddingtonConstant(v);
  const double k = characteristicFactor(v);
  const double csc = targetPathFactor();

  // Work on a copy, so that a refused spectrum leaves the previous one in place.
  TubeSpectrum next = spectrum;
  auto& table = next.table;
  for (int i = 2; i <= n; ++i) {
    table[i] = bremsstrahlung(0.5 * i, v, twc, csc, filters.targetAttenuation[i]);
  }

  if (v > kCharacteristicThresholdKV) {
    double sum = 0.0;
    for (int i = 2; i <= n; ++i)
      sum += table[i];
    const double lines = 0.01 * (k * sum);
    for (const KLine& line : kKLines)
      table[line.bin] += line.share * lines;
  }

  for (int i = 2; i <= n; ++i) {
    table[i] = table[i] * std::exp(-filters.aluminiumAttenuation[i] * (tAl + tInh)) *
               std::exp(-filters.copperAttenuation[i] * tCu) / (0.5 * i);
  }

  double sum = 0.0;
  for (int i = 2; i <= n; ++i)
    sum += table[i];
  if (!(sum > 0.0) || !std::isfinite(sum)) {
    return refusal((sum > 0.0 || std::isnan(sum)) ? SpectrumRefusal::Reason::Overflow
                                                  : SpectrumRefusal::Reason::AllAbsorbed);
  }
  for (int i = 2; i <= n; ++i) {
    next.filtered[i] = table[i];
    table[i] = table[i] / sum;
  }

  double running = 0.0;
  for (int i = 2; i <= n; ++i) {
    running = running + table[i];
    next.cdf[i] = running;
  }
  next.lastBin = n;
  // The search a draw would make, made once for every draw the generator can give.
  const double* first = next.cdf.data() + 1;
  const double* last = next.cdf.data() + n;
  for (unsigned entry = 0; entry < LaggedFibonacci::kModulus; ++entry) {
    const double r = entry / LaggedFibonacci::kDivisor;
    next.binOfDraw[entry] =
        static_cast<std::uint16_t>(std::lower_bound(first, last, r) - first + 1);
  }

  // Photons below 5 keV are drawn again; a spectrum with almost nothing above would keep a run
  // drawing for ever.
  const double sampleable = sampleableShare(next);
  if (!(sampleable >= kLeastSampleableShare)) {
    return refusal(SpectrumRefusal::Reason::TooFewSampleable, sampleable);
  }
  spectrum = next;
  return SpectrumOutcome{true, {}};
}

double sampleableShare(const TubeSpectrum& spectrum) {
  double share = 0.0;
  for (int i = kFirstSampledBin; i <= spectrum.lastBin; ++i)
    share += spectrum.table[i];
  return share;
}

double meanEnergyKeV(const TubeSpectrum& spectrum) {
  // The table sums to 1 only to rounding: divided by its own sum, the mean is the same whoever
  // asks for it.
  double photons = 0.0;
  double energy = 0.0;
  for (int i = 2; i <= spectrum.lastBin; ++i) {
    photons += spectrum.table[i];
    energy += spectrum.table[i] * (kBinWidthKeV * i);
  }
  return photons > 0.0 ? energy / photons : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace qolva
