#include "quality/air_kerma.h"

#include <cmath>
#include <cstddef>
#include <iterator>

#include "quality/air_energy_absorption.h"

namespace qolva {

double airMassEnergyAbsorption(double energyKeV) {
  using quality::kDryAir;
  constexpr std::size_t rows = std::size(kDryAir);
  // The segment [i, i + 1] that holds the energy; the first or last one beyond the table.
  std::size_t i = 0;
  while (i + 2 < rows && energyKeV > kDryAir[i + 1].energyKeV)
    ++i;
  const auto& a = kDryAir[i];
  const auto& b = kDryAir[i + 1];
  const double slope =
      std::log(b.muEnOverRho / a.muEnOverRho) / std::log(b.energyKeV / a.energyKeV);
  return a.muEnOverRho * std::exp(slope * std::log(energyKeV / a.energyKeV));
}

}  // namespace qolva
