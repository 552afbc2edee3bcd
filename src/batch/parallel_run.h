#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "transport/simulation.h"

namespace qolva {

// How a batch study spreads its histories: over threads of one process, and over processes or
// machines by stream number.
struct ParallelPlan {
  int threads = 1;
  // 0: the program's own stream for thread 0 (seeded and warmed up from the clock), as the
  // windows run; S >= 1: a family of streams of its own, independent of every other S.
  std::uint64_t stream = 0;
  ClockTime clock;
};

// The histories of a run of `perRun` split among `threads`: the first perRun mod threads threads
// take one more. Fixed, so that a result depends only on the clock, the settings and the count.
std::uint64_t shareOf(std::uint64_t perRun, int threads, int thread);

// Runs `runs` runs of `photonsText` photons with `simulation` (its spectrum and tallies set up)
// as thread 0, and each further thread on a copy of it with its own stream, then adds the copies'
// counts and tallies into `simulation` in thread order. With one thread and stream 0 this is
// exactly the single-threaded run. `progress` receives every thread's photons as they are done;
// `view0` is thread 0's view, the others show nothing.
void runParallel(Simulation& simulation, const std::string& photonsText, int runs,
                 const ParallelPlan& plan, RunView& view0, std::atomic<std::uint64_t>& progress);

// The processors this process may run on.
int usableCores();

}  // namespace qolva
