#include "random/xoshiro256.h"

namespace qolva {
namespace {

std::uint64_t splitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

Xoshiro256::Xoshiro256(std::uint64_t seed) : s_{} {
  std::uint64_t state = seed;
  for (std::uint64_t& word : s_)
    word = splitMix64(state);
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

Xoshiro256 Xoshiro256::forBlock(ClockTime clock, std::uint64_t stream, std::uint64_t run,
                                std::uint64_t block) {
  // The exact engine's block seed, xored with a tag and mixed once more: one-to-one, so distinct
  // blocks stay distinct, and no block state of one engine is seeded like one of the other's.
  std::uint64_t state = LaggedFibonacci::blockSeed(clock, stream, run, block) ^ 0x5354554459ULL;
  return Xoshiro256(splitMix64(state));
}

}  // namespace qolva
