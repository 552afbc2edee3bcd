#pragma once

#include <array>

#include "random/lagged_fibonacci.h"

namespace qolva {

// Functions of a single draw, tabulated once for the 16 384 values a draw can take (entry /
// 16384.1): each is computed from the same double by the same expression as the history would
// compute it, so a lookup gives the very same result as the call it saves.
struct DrawTables {
  static constexpr int kEntries = static_cast<int>(LaggedFibonacci::kModulus);
  std::array<double, kEntries> minusLog{};    // -log(r), the free path's; entry 0 is never used
  std::array<double, kEntries> cosAzimuth{};  // cos and sin of the scattering azimuth r 2 pi
  std::array<double, kEntries> sinAzimuth{};

  static const DrawTables& get();
};

}  // namespace qolva
