#include "random/lagged_fibonacci.h"

#include <ctime>

namespace qolva {

ClockTime localClockTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ClockTime{local.tm_min, local.tm_sec};
}

LaggedFibonacci::LaggedFibonacci() {
  table_[1] = kSeed;
  for (int k = 2; k <= kLag; ++k) {
    table_[k] = static_cast<std::uint16_t>((2 * table_[k - 1]) % kModulus);
  }
}

void LaggedFibonacci::warmUp(ClockTime clock) {
  const int draws = 100 * clock.minutes + clock.seconds + kWarmUpBase;
  for (int n = 0; n < draws; ++n)
    next();
}

}  // namespace qolva
