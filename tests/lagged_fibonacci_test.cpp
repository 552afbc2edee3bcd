#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "random/lagged_fibonacci.h"

namespace qolva {
namespace {

TEST(LaggedFibonacci, FirstDrawsAfterSeedingAreTenZerosThenHalf) {
  LaggedFibonacci random;
  // Entries 24 down to 15 are 0 and are added into entries 55 down to 46, also 0.
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(random.next(), 0.0) << "draw " << n;
  EXPECT_EQ(random.next(), 8192 / 16384.1);  // entry 14 is added in first
}

// The generator advances a whole table at a time; its draws must be those of the recurrence taken
// one step at a time, x(n) = x(n-24) + x(n-55) mod 2^14, from the seeded table (slot 55 holds
// x(1), slot 1 x(55)).
TEST(LaggedFibonacci, DrawsFollowTheRecurrenceStepByStep) {
  std::vector<int> x(56);
  int slot = LaggedFibonacci::kSeed;
  for (int k = 1; k <= 55; ++k) {
    x[56 - k] = slot;
    slot = (2 * slot) % 16384;
  }
  LaggedFibonacci random;
  for (int n = 56; n < 200'000; ++n) {
    x.push_back((x[n - 24] + x[n - 55]) % 16384);
    ASSERT_EQ(random.nextEntry(), x[n]) << "draw " << n - 55;
  }
}

TEST(LaggedFibonacci, WarmUpAtMinuteZeroDiscardsFiveHundredDraws) {
  LaggedFibonacci warmed;
  warmed.warmUp(ClockTime{0, 0});
  EXPECT_EQ(warmed.next(), 6992 / 16384.1);
  EXPECT_EQ(warmed.next(), 11612 / 16384.1);
  EXPECT_EQ(warmed.next(), 13998 / 16384.1);

  LaggedFibonacci byHand;
  for (int n = 0; n < 500; ++n)
    byHand.next();
  EXPECT_EQ(byHand.next(), 6992 / 16384.1);
}

TEST(LaggedFibonacci, WarmUpLengthFollowsMinutesAndSeconds) {
  LaggedFibonacci warmed;
  warmed.warmUp(ClockTime{59, 59});
  LaggedFibonacci byHand;
  for (int n = 0; n < 100 * 59 + 59 + 500; ++n)
    byHand.next();
  for (int n = 0; n < 100; ++n)
    ASSERT_EQ(warmed.next(), byHand.next());
}

TEST(LaggedFibonacci, DrawsStayBelowOneAndReachTheLargestValue) {
  LaggedFibonacci random;
  random.warmUp(ClockTime{12, 34});
  double largest = 0.0;
  bool sawZero = false;
  for (int n = 0; n < 2'000'000; ++n) {
    const double r = random.next();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    largest = std::max(largest, r);
    sawZero = sawZero || r == 0.0;
  }
  EXPECT_EQ(largest, 16383 / 16384.1);
  EXPECT_NEAR(largest, 0.9999328617, 1e-10);
  EXPECT_TRUE(sawZero);
}

}  // namespace
}  // namespace qolva

namespace qolva {
namespace {

// A block's stream is not the program's own stream seen from another starting point: its first
// eight draws (8 x 14 bits) occur nowhere in the first two million draws of the program's stream,
// where every clock's warm-up begins, nor in another block's.
TEST(LaggedFibonacci, StreamsOfBlocksAreNotShiftedCopies) {
  auto firstDraws = [](LaggedFibonacci g) {
    std::vector<double> d(8);
    for (double& x : d)
      x = g.next();
    return d;
  };
  const ClockTime clock{0, 0};
  const std::vector<double> block1 =
      firstDraws(LaggedFibonacci::independent(LaggedFibonacci::blockSeed(clock, 0, 1, 1)));
  const std::vector<double> block2 =
      firstDraws(LaggedFibonacci::independent(LaggedFibonacci::blockSeed(clock, 0, 1, 2)));
  EXPECT_NE(block1, block2);
  LaggedFibonacci own;
  std::deque<double> window;
  for (int n = 0; n < 2000000; ++n) {
    window.push_back(own.next());
    if (window.size() > 8) window.pop_front();
    if (window.size() == 8) {
      ASSERT_FALSE(std::equal(window.begin(), window.end(), block1.begin())) << n;
      ASSERT_FALSE(std::equal(window.begin(), window.end(), block2.begin())) << n;
    }
  }
  // Every clock, stream, run and block has its own seed, the keys not interchangeable; a stream
  // is the same for the same numbers.
  const std::uint64_t seed = LaggedFibonacci::blockSeed(clock, 1, 1, 0);
  for (const std::uint64_t other :
       {LaggedFibonacci::blockSeed({0, 1}, 1, 1, 0), LaggedFibonacci::blockSeed(clock, 2, 1, 0),
        LaggedFibonacci::blockSeed(clock, 1, 2, 0), LaggedFibonacci::blockSeed(clock, 1, 1, 1),
        LaggedFibonacci::blockSeed(clock, 1, 0, 1), LaggedFibonacci::blockSeed(clock, 0, 1, 1)})
    EXPECT_NE(seed, other);
  EXPECT_EQ(seed, LaggedFibonacci::blockSeed(clock, 1, 1, 0));
  EXPECT_EQ(firstDraws(LaggedFibonacci::independent(7)),
            firstDraws(LaggedFibonacci::independent(7)));
}

}  // namespace
}  // namespace qolva
