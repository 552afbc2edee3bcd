#pragma once

#include <cstdint>

namespace qolva {

// The counts a run shows; they accumulate over runs until the displays are reset.
struct RunCounters {
  std::uint64_t incident = 0;
  std::uint64_t photoelectric = 0;  // absorptions, and scattered photons stopped below 5 keV
  std::uint64_t coherent = 0;
  std::uint64_t incoherent = 0;
  std::uint64_t transmittedPrimary = 0;  // left the phantom without scattering

  // Adds one to a count and returns its new value.
  std::uint64_t increment(std::uint64_t RunCounters::*count) { return ++(this->*count); }
};

}  // namespace qolva
