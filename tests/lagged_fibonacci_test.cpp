#include <gtest/gtest.h>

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
