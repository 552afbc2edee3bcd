#pragma once

#include <cstdint>

#include "random/lagged_fibonacci.h"

namespace qolva {

// xoshiro256++ (Blackman and Vigna 2019): 256 bits of state, period 2^256 - 1, a 64-bit output of
// a few shifts, rotations and additions. The study engine's generator: about a nanosecond a draw,
// against several for a counter-based generator of the same quality (ten rounds of Philox per
// four 32-bit words), and a history takes some thirty draws.
//
// Each block of a study gets a stream of its own by seeding the state from SplitMix64 keyed by
// the clock, the stream number, the run and the block, as its authors recommend. Two streams of a
// study are two starting points on one cycle of 2^256; that blocks of 2^30 draws out of a few
// million such starting points overlap has a chance far below 2^-150.
class Xoshiro256 {
 public:
  // The state from four words, not all zero (the one state that never leaves itself).
  Xoshiro256(std::uint64_t s0, std::uint64_t s1, std::uint64_t s2, std::uint64_t s3)
      : s_{s0, s1, s2, s3} {
    if ((s0 | s1 | s2 | s3) == 0) s_[0] = 1;
  }
  // The state from four successive SplitMix64 outputs of `seed`.
  explicit Xoshiro256(std::uint64_t seed);

  // The stream of block `block` of run `run` of stream `stream` of a study at `clock`: the same
  // keys as the exact engine's blocks, through a further mix, so that the two engines' streams
  // share nothing.
  static Xoshiro256 forBlock(ClockTime clock, std::uint64_t stream, std::uint64_t run,
                             std::uint64_t block);

  std::uint64_t nextBits() {
    const std::uint64_t result = rotl(s_[0] + s_[3], 23) + s_[0];
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  // A uniform number in [0, 1) on the 2^53 multiples of 2^-53.
  double next() { return static_cast<double>(nextBits() >> 11) * 0x1.0p-53; }
  // A uniform number in (0, 1], for a logarithm.
  double nextPositive() { return static_cast<double>((nextBits() >> 11) + 1) * 0x1.0p-53; }
  // Two uniform numbers in [0, 1) on the 2^32 multiples of 2^-32, from the two halves of one
  // draw: for a rejection test or a point of a rejection region, where 32 bits resolve far finer
  // than any figure of a study (and the exact engine's draws have 14).
  void nextPair(double& a, double& b) {
    const std::uint64_t bits = nextBits();
    a = static_cast<double>(bits >> 32) * 0x1.0p-32;
    b = static_cast<double>(bits & 0xffffffffULL) * 0x1.0p-32;
  }
  // A uniform integer 0 to 16383, the entries of the exact engine's tables of a draw: the top 14
  // bits.
  int nextEntry() { return static_cast<int>(nextBits() >> 50); }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

}  // namespace qolva
