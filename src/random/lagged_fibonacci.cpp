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

namespace {

// SplitMix64 (Steele, Lea and Flood 2014): a 64-bit state stepped by the golden-ratio increment
// and mixed by two multiply-xorshift rounds.
std::uint64_t splitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

LaggedFibonacci LaggedFibonacci::independent(std::uint64_t seed) {
  LaggedFibonacci g;
  std::uint64_t state = seed;
  bool anyOdd = false;
  for (int k = 1; k <= kLag; ++k) {
    g.table_[k] = static_cast<std::uint16_t>(splitMix64(state) >> 50);  // the top 14 bits
    anyOdd = anyOdd || (g.table_[k] & 1) != 0;
  }
  if (!anyOdd) g.table_[1] |= 1;
  return g;
}

// Each key joins by xor after a full mix of the keys before it; a mix is one-to-one on 64 bits,
// so for fixed earlier keys the seed is one-to-one in the last. A fourth mix keeps these seeds
// apart from the three-mix seeds the threads of earlier versions used.
std::uint64_t LaggedFibonacci::blockSeed(ClockTime clock, std::uint64_t stream, std::uint64_t run,
                                         std::uint64_t block) {
  std::uint64_t state = static_cast<std::uint64_t>(60 * clock.minutes + clock.seconds);
  std::uint64_t seed = splitMix64(state);
  for (const std::uint64_t key : {stream, run, block}) {
    state = seed ^ key;
    seed = splitMix64(state);
  }
  return seed;
}

void LaggedFibonacci::advanceRound() {
  constexpr int kShortLag = kLag - 24;  // x(n-24) lies 31 slots below, or 24 above
  for (int slot = kLag; slot > kShortLag; --slot)
    table_[slot] = static_cast<std::uint16_t>((table_[slot] + table_[slot - kShortLag]) % kModulus);
  for (int slot = kShortLag; slot >= 1; --slot)
    table_[slot] = static_cast<std::uint16_t>((table_[slot] + table_[slot + 24]) % kModulus);
  nextSlot_ = kLag;
}

void LaggedFibonacci::warmUp(ClockTime clock) {
  const int draws = 100 * clock.minutes + clock.seconds + kWarmUpBase;
  for (int n = 0; n < draws; ++n)
    next();
}

}  // namespace qolva
