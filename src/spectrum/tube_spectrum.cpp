#include "spectrum/tube_spectrum.h"

#include <cmath>

#include "common/typed_number.h"
#include "spectrum/spectrum_constants.h"

namespace qolva {

using namespace spectrum;

// Powers in this model are taken with pow, not as repeated products, so that every machine
// evaluates the fitted polynomials alike.

// Thomson-Whiddington constant of tungsten at tube voltage v (kV), fitted as a quartic.
double thomsonWhiddingtonConstant(double v) {
  return (((141766.0 + 12157.0 * v) - 111.046 * std::pow(v, 2)) + 0.552536 * std::pow(v, 3)) -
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
                     ((((1.0 - 5.049 * u) + 10.847 * std::pow(u, 2)) - 10.516 * std::pow(u, 3)) +
                      3.842 * std::pow(u, 4));
    const double w = 1036.1 * std::exp(-0.04695 * t) + 202.41;
    const double d = csc * ((std::pow(v, 2) - std::pow(t, 2)) / (twc * kTargetDensity));
    const double a = std::exp(-targetMu * d);
    n = n + (b * (1.0 + kElectronRestEnergyKeV / t) / w) * a;
  }
  return n;
}

std::string describe(const SpectrumSettings& s) {
  return s.voltage + " kV, " + s.inherent + " mm Al inherent, " + s.aluminium + " mm Al and " +
         s.copper + " mm Cu added";
}

}  // namespace

SpectrumOutcome computeSpectrum(const FilterAttenuationTables& filters, SpectrumSettings& settings,
                                TubeSpectrum& spectrum) {
  double v = readTypedNumber(settings.voltage);
  if (v > kHighestVoltageKV) {
    settings.voltage = "150";
    v = kHighestVoltageKV;
  } else if (v < kLowestVoltageKV || std::isnan(v)) {
    settings.voltage = "30.0";
    v = kLowestVoltageKV;
  }
  const double tInh = readTypedNumber(settings.inherent) * 0.1;  // cm Al
  const double tAl = readTypedNumber(settings.aluminium) * 0.1;  // cm Al
  const double tCu = readTypedNumber(settings.copper) * 0.1;     // cm Cu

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
    SpectrumOutcome refused;
    refused.error = (sum > 0.0 || std::isnan(sum))
                        ? "the filtration makes the spectrum overflow (" + describe(settings) +
                              "): no photon numbers can be computed"
                        : "the filtration absorbs the whole spectrum (" + describe(settings) + ")";
    return refused;
  }
  for (int i = 2; i <= n; ++i)
    table[i] = table[i] / sum;

  double running = 0.0;
  for (int i = 2; i <= n; ++i) {
    running = running + table[i];
    next.cdf[i] = running;
  }
  next.lastBin = n;
  spectrum = next;
  return SpectrumOutcome{true, {}};
}

double meanEnergyKeV(const TubeSpectrum& spectrum) {
  double mean = 0.0;
  for (int i = 2; i <= spectrum.lastBin; ++i)
    mean += spectrum.table[i] * (kBinWidthKeV * i);
  return mean;
}

}  // namespace qolva
