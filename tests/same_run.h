#pragma once

#include <gtest/gtest.h>

#include "transport/simulation.h"

namespace qolva::test {

// Two simulations of the same clock and settings, one watched by tallies and one not, have run the
// same photons: the same histogram, counters and generator state.
inline void expectTheSameRun(Simulation& plain, Simulation& watched) {
  EXPECT_EQ(plain.energyHistogram, watched.energyHistogram);
  EXPECT_EQ(plain.counters.photoelectric, watched.counters.photoelectric);
  EXPECT_EQ(plain.counters.coherent, watched.counters.coherent);
  EXPECT_EQ(plain.counters.incoherent, watched.counters.incoherent);
  EXPECT_EQ(plain.counters.transmittedPrimary, watched.counters.transmittedPrimary);
  for (int d = 0; d < 100; ++d)
    ASSERT_EQ(plain.random.next(), watched.random.next()) << "draw " << d << " after the run";
}

}  // namespace qolva::test
