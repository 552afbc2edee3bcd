#pragma once

#include <gtest/gtest.h>

#include "transport/simulation.h"

namespace qolva::test {

// Two simulations of the same clock and settings, one watched by tallies and one not, have run the
// same photons: the same histogram, counters and generator state.
inline void expectTheSameRun(Simulation& plain, Simulation& watched) {
  EXPECT_EQ(plain.energyHistogram, watched.energyHistogram);
  for (const CounterField& field : kCounterFields)
    EXPECT_EQ(plain.counters.*field.member, watched.counters.*field.member) << field.key;
  for (int d = 0; d < 100; ++d)
    ASSERT_EQ(plain.random.next(), watched.random.next()) << "draw " << d << " after the run";
}

}  // namespace qolva::test
