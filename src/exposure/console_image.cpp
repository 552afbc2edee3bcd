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

std::vector<double> drawQuantumNoise(const std::vector<double>& meanQuanta,
                                     const std::vector<double>& signalPerQuantum,
                                     std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::vector<double> signal(meanQuanta.size(), 0.0);
  std::poisson_distribution<long long> poisson;
  using Param = std::poisson_distribution<long long>::param_type;
  for (std::size_t i = 0; i < meanQuanta.size(); ++i) {
    const double mean = meanQuanta[i];
    if (!(mean > 0.0)) continue;
    const auto count = static_cast<double>(poisson(generator, Param(mean)));
    signal[i] = count * signalPerQuantum[i];
  }
  return signal;
}

std::vector<double> logTransfer(const std::vector<double>& signal, double saturation,
                                double floor) {
  std::vector<double> out(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i)
    out[i] = std::log(std::clamp(signal[i], floor, saturation));
  return out;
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
  const double scale = 1.0 / recognition.latitudeLog;
  const double bottom = wl.level - 0.5 * wl.window;
  const double perWindow = 1.0 / wl.window;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double recognised = 0.5 + (values[i] - recognition.medianLog) * scale;
    // Much exposure (a high log signal) shows dark.
    grey[i] = 1.0 - std::clamp((recognised - bottom) * perWindow, 0.0, 1.0);
  }
  return grey;
}

}  // namespace qolva
