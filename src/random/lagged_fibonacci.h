#pragma once

#include <array>
#include <cstdint>

namespace qolva {

// The minutes and seconds of the time of day that decide the length of the generator's warm-up.
struct ClockTime {
  int minutes = 0;  // 0 to 59
  int seconds = 0;  // 0 to 59
};

// The local time of day, as the program reads it once at start-up.
ClockTime localClockTime();

// Additive lagged-Fibonacci generator, x(n) = (x(n-24) + x(n-55)) mod 2^14, seeded from a fixed
// seed. Two program runs differ only by the warm-up, whose length comes from the clock; so there
// are 3600 distinct streams, and a fixed clock replays one of them exactly.
class LaggedFibonacci {
 public:
  static constexpr int kLag = 55;
  static constexpr unsigned kModulus = 16384;
  // Not 16384: dividing by a little more keeps every draw strictly below 1.
  static constexpr double kDivisor = 16384.1;
  static constexpr int kSeed = 3783;
  static constexpr int kWarmUpBase = 500;

  // Seeded, without warm-up.
  LaggedFibonacci();

  // A stream of the same recurrence from another 55-entry table, filled from a well-mixed 64-bit
  // generator (SplitMix64) seeded with `seed`. The program's own stream and its warm-ups are one
  // cycle seen from a few thousand starting points, so two clocks repeat each other's photons; a
  // table filled this way starts elsewhere on the recurrence's long cycle. At least one entry is
  // odd, which the recurrence needs to reach its full period.
  static LaggedFibonacci independent(std::uint64_t seed);

  // The seed of block `block` of run `run` of stream `stream` of a batch study: distinct for
  // every such triple and every clock.
  static std::uint64_t blockSeed(ClockTime clock, std::uint64_t stream, std::uint64_t run,
                                 std::uint64_t block);

  // Discards 100 * minutes + seconds + 500 draws.
  void warmUp(ClockTime clock);

  // One step: a uniform number in [0, 16383 / 16384.1], possibly exactly 0, never 1.
  double next() { return nextEntry() / kDivisor; }

  // One step, as the table entry 0 to 16383 that next() divides by 16384.1: a function of a draw
  // can be tabulated once for the 16 384 entries and give the very same doubles.
  int nextEntry() {
    if (nextSlot_ == 0) advanceRound();
    return table_[nextSlot_--];
  }

 private:
  // One round of the recurrence: slots 55 down to 1 each take the sum with the slot 31 below it
  // (24 above, past slot 1), in that order, so that slots from 24 down add a value of this round.
  // A step at a time would do the same sums in the same order; the draws are the new values from
  // slot 55 down.
  void advanceRound();

  std::array<std::uint16_t, kLag + 1> table_{};  // slots 1 to 55; two entries sum to at most 32766
  int nextSlot_ = 0;  // the slot the next draw returns; 0 when the round is used up
};

}  // namespace qolva
