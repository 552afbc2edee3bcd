#include "quality/air_kerma.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "quality/air_energy_absorption.h"

namespace qolva {

namespace {

constexpr std::size_t kRows = std::size(quality::kDryAir);

// The log-log slope of each segment [i, i + 1], worked out once: the very doubles the same
// expression gives at every call. Every photon a tally counts asks for μen/ρ, so its cost is
// the lookup, one logarithm and one exponential.
const std::array<double, kRows - 1>& segmentSlopes() {
  static const std::array<double, kRows - 1> slopes = [] {
    std::array<double, kRows - 1> s{};
    for (std::size_t i = 0; i + 1 < kRows; ++i) {
      const auto& a = quality::kDryAir[i];
      const auto& b = quality::kDryAir[i + 1];
      s[i] = std::log(b.muEnOverRho / a.muEnOverRho) / std::log(b.energyKeV / a.energyKeV);
    }
    return s;
  }();
  return slopes;
}

}  // namespace

double airMassEnergyAbsorption(double energyKeV) {
  using quality::kDryAir;
  // The segment [i, i + 1] that holds the energy (the first whose upper end is not below it);
  // the first or last one beyond the table.
  const auto above = std::lower_bound(
      std::begin(kDryAir) + 1, std::end(kDryAir) - 1, energyKeV,
      [](const quality::AirEnergyAbsorptionRow& row, double e) { return row.energyKeV < e; });
  const std::size_t i = static_cast<std::size_t>(above - std::begin(kDryAir)) - 1;
  const auto& a = kDryAir[i];
  return a.muEnOverRho * std::exp(segmentSlopes()[i] * std::log(energyKeV / a.energyKeV));
}

}  // namespace qolva
