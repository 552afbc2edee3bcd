#include "exposure/console_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

namespace qolva {

std::uint64_t noiseSeed(std::initializer_list<double> settings, std::uint64_t draw) {
  // FNV-1a over the settings' bits and the draw's number.
  std::uint64_t h = 14695981039346656037ull;
  auto mix = [&h](std::uint64_t v) {
    for (int byte = 0; byte < 8; ++byte) {
      h ^= (v >> (8 * byte)) & 0xffu;
      h *= 1099511628211ull;
    }
  };
  for (double s : settings)
    mix(std::bit_cast<std::uint64_t>(s));
  mix(draw);
  return h;
}

namespace {

double uniform(std::mt19937_64& g) {
  return static_cast<double>(g() >> 11) * 0x1.0p-53;  // [0, 1), 53 bits
}

// A Poisson count of mean `mu`, exactly: below 10 by inverting the distribution from 0 up; from
// 10 by Hörmann's transformed rejection with squeeze (PTRS, "The transformed rejection method for
// generating Poisson random variables", Insurance: Mathematics and Economics 12, 1993), which
// takes about 1.1 pairs of uniform numbers a count and, each mean its own, needs no table.
long long poissonCount(double mu, std::mt19937_64& g) {
  if (mu < 10.0) {
    double p = std::exp(-mu);
    double cumulative = p;
    const double u = uniform(g);
    long long k = 0;
    while (u > cumulative && k < 1000) {
      ++k;
      p *= mu / static_cast<double>(k);
      cumulative += p;
    }
    return k;
  }
  const double slam = std::sqrt(mu);
  const double logMu = std::log(mu);
  const double b = 0.931 + 2.53 * slam;
  const double a = -0.059 + 0.02483 * b;
  const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
  const double vr = 0.9277 - 3.6224 / (b - 2.0);
  for (;;) {
    const double u = uniform(g) - 0.5;
    const double v = uniform(g);
    const double us = 0.5 - std::fabs(u);
    const double k = std::floor((2.0 * a / us + b) * u + mu + 0.43);
    if (us >= 0.07 && v <= vr) return static_cast<long long>(k);
    if (k < 0.0 || (us < 0.013 && v > us)) continue;
    if (std::log(v) + std::log(invAlpha) - std::log(a / (us * us) + b) <=
        -mu + k * logMu - std::lgamma(k + 1.0))
      return static_cast<long long>(k);
  }
}

}  // namespace

std::vector<double> drawQuantumNoise(const std::vector<double>& meanQuanta,
                                     const std::vector<double>& signalPerQuantum,
                                     std::uint64_t seed) {
  std::vector<double> signal(meanQuanta.size(), 0.0);
  drawQuantumNoise(meanQuanta, signalPerQuantum, seed, signal);
  return signal;
}

void drawQuantumNoise(std::span<const double> meanQuanta, std::span<const double> signalPerQuantum,
                      std::uint64_t seed, std::span<double> signal) {
  std::mt19937_64 generator(seed);
  for (std::size_t i = 0; i < meanQuanta.size(); ++i) {
    const double mean = meanQuanta[i];
    signal[i] = 0.0;
    if (!(mean > 0.0)) continue;
    signal[i] = static_cast<double>(poissonCount(mean, generator)) * signalPerQuantum[i];
  }
}

std::vector<double> logTransfer(const std::vector<double>& signal, double saturation,
                                double floor) {
  std::vector<double> out(signal.size());
  logTransfer(signal, saturation, floor, out);
  return out;
}

void logTransfer(std::span<const double> signal, double saturation, double floor,
                 std::span<double> out) {
  for (std::size_t i = 0; i < signal.size(); ++i)
    out[i] = std::log(std::clamp(signal[i], floor, saturation));
}

ExposureRecognition recogniseExposure(const std::vector<double>& logValues,
                                      const std::vector<std::uint8_t>& fieldMask,
                                      double latitudeDecades) {
  std::vector<double> inField;
  inField.reserve(logValues.size());
  for (std::size_t i = 0; i < logValues.size(); ++i) {
    if (fieldMask[i] != 0) inField.push_back(logValues[i]);
  }
  ExposureRecognition r;
  r.latitudeLog = latitudeDecades * std::log(10.0);
  if (inField.empty()) return r;
  const auto middle = inField.begin() + static_cast<std::ptrdiff_t>(inField.size() / 2);
  std::nth_element(inField.begin(), middle, inField.end());
  r.medianLog = *middle;
  return r;
}

std::vector<double> displayGrey(const std::vector<double>& values,
                                const ExposureRecognition& recognition, const WindowLevel& wl) {
  std::vector<double> grey(values.size());
  displayGrey(values, recognition, wl, grey);
  return grey;
}

void displayGrey(std::span<const double> values, const ExposureRecognition& recognition,
                 const WindowLevel& wl, std::span<double> grey) {
  const double scale = 1.0 / recognition.latitudeLog;
  const double bottom = wl.level - 0.5 * wl.window;
  const double perWindow = 1.0 / wl.window;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double recognised = 0.5 + (values[i] - recognition.medianLog) * scale;
    // Much exposure (a high log signal) shows dark.
    grey[i] = 1.0 - std::clamp((recognised - bottom) * perWindow, 0.0, 1.0);
  }
}

}  // namespace qolva
