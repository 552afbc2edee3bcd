#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "transport/simulation.h"

namespace qolva {

// How many of the plan's threads could be started, and why the others could not.
struct ThreadsStarted {
  int started = 1;
  std::string failure;  // empty when every thread started
};

// How a batch study spreads its histories: over threads of one process, and over processes or
// machines by stream number.
struct ParallelPlan {
  int threads = 1;
  // 0: the program's own stream for thread 0 (seeded and warmed up from the clock), as the
  // windows run; S >= 1: a family of streams of its own, independent of every other S.
  std::uint64_t stream = 0;
  ClockTime clock;
  // Once set, every thread ends its run after the history it is following, and no further run
  // begins. Null: the runs go to their end.
  const std::atomic<bool>* stop = nullptr;
  // Told, before the histories begin, when some threads could not be started.
  std::function<void(const ThreadsStarted&)> onThreadsRefused;
};

// What the threads of a batch run show: nothing, but each adds its photons to the shared
// `progress` in batches (so that threads seldom meet on it), and ends its simulation's run after
// the history in progress once the plan's stop is set. The check is one relaxed load per history.
class BatchThreadView : public NullRunView {
 public:
  explicit BatchThreadView(std::atomic<std::uint64_t>& progress) : progress_(progress) {}
  ~BatchThreadView() override { progress_ += pending_; }
  BatchThreadView(const BatchThreadView&) = delete;
  BatchThreadView& operator=(const BatchThreadView&) = delete;

  // The simulation this view's thread runs, and the flag that stops it.
  void watch(Simulation& simulation, const std::atomic<bool>* stop) {
    simulation_ = &simulation;
    stop_ = stop;
  }
  void showCount(Counter counter, std::uint64_t) final {
    if (counter != Counter::Incident) return;
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed))
      simulation_->stopRequested = true;
    if (++pending_ < kBatch) return;
    batchAdded(progress_ += pending_);
    pending_ = 0;
  }

 protected:
  // Called after a batch of this thread's photons has joined the progress, with the new total.
  virtual void batchAdded(std::uint64_t) {}

 private:
  static constexpr std::uint64_t kBatch = 4096;
  std::atomic<std::uint64_t>& progress_;
  std::uint64_t pending_ = 0;
  Simulation* simulation_ = nullptr;
  const std::atomic<bool>* stop_ = nullptr;
};

// The histories of a run of `perRun` split among `threads`: the first perRun mod threads threads
// take one more. Fixed, so that a result depends only on the clock, the settings and the count.
std::uint64_t shareOf(std::uint64_t perRun, int threads, int thread);

// Runs `runs` runs of `photonsText` photons with `simulation` (its spectrum and tallies set up)
// as thread 0, and each further thread on a copy of it with its own stream, then adds the copies'
// counts and tallies into `simulation` in thread order. With one thread and stream 0 this is
// exactly the single-threaded run. `progress` receives every thread's photons as they are done;
// `view0` is thread 0's view, the others show nothing.
//
// A thread that the system refuses to create (no memory or address space for its stack, a limit
// on processes) does not end the run: its share, with its own stream, is followed by the threads
// that did start once they are free, so the result is the same as with every thread.
ThreadsStarted runParallel(Simulation& simulation, const std::string& photonsText, int runs,
                           const ParallelPlan& plan, BatchThreadView& view0,
                           std::atomic<std::uint64_t>& progress);

// The processors this process may run on.
int usableCores();

}  // namespace qolva
