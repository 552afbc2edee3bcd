#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transport/simulation.h"
#include "transport/study_engine.h"

namespace qolva {

// The histories of a batch run come in blocks of this many, each block with a stream of its own
// (block 0 of stream 0 the program's own), so that what a run holds depends on what was asked
// for and never on the threads that followed it. 2^16: small beside a study of millions, so
// that fifteen threads keep busy to the end; large beside the cost of setting a block up (a
// table of 55 draws, fresh tallies, one addition of them).
inline constexpr std::uint64_t kBlockHistories = 65536;

// How many of the plan's threads could be started, and why the others could not.
struct ThreadsStarted {
  int started = 1;
  std::string failure;  // empty when every thread started
};

// What a window shows of a study while it runs: the sum of the blocks finished so far, as far as
// they lead (block 0, 1, ... with none missing), summed in block order as the run itself sums them,
// so that what is shown is always a beginning of what the run ends with. A thread of the run hands
// a copy over each time more blocks have been summed and the last copy was taken, so that a window
// that stops asking costs the run nothing. Of a run of stream 0 it holds the blocks summed apart
// from the program's own stream.
class LeadingBlocks {
 public:
  // The sum handed over since the last take, or null: its counters, histogram and tallies, its
  // incident count the histories it holds. Any thread.
  std::unique_ptr<Simulation> take();

  // Called by the run with the sum of its leading blocks, while nothing adds to it.
  void offer(const Simulation& sum);

 private:
  std::mutex mutex_;                    // guards what follows
  std::unique_ptr<Simulation> handed_;  // not taken yet
  bool wanted_ = true;                  // the last copy was taken
};

// How a batch study spreads its histories: over threads of one process, and over processes or
// machines by stream number.
struct ParallelPlan {
  int threads = 1;
  // 0: block 0 of each run follows the program's own stream (seeded and warmed up from the
  // clock), as the windows run, and every other block a stream of its own; S >= 1: every block a
  // stream of its own, independent of every other S.
  std::uint64_t stream = 0;
  ClockTime clock;
  // The program's own stream for every history, on one thread, as the windows follow any count.
  bool singleStream = false;
  // The engine of every block. The study engine has no program's own stream: with stream 0 its
  // block 0 too follows a stream keyed by (clock, 0, run, 0). A single stream is the exact
  // engine's.
  Engine engine = Engine::Exact;
  // Once set, every thread ends its block after the history it is following, and no further
  // block begins. Null: the runs go to their end.
  const std::atomic<bool>* stop = nullptr;
  // Told, before the histories begin, when some threads could not be started.
  std::function<void(const ThreadsStarted&)> onThreadsRefused;
  // Null: nobody looks at the run before its end.
  LeadingBlocks* leading = nullptr;
};

// The blocks of one run that a batch run began: blocks 0 to blocks - 1, each holding
// kBlockHistories histories except those listed as short (the last block of a run of a count that
// is not a multiple, and the blocks a stop cut off), with the histories they hold.
struct RunBlocks {
  std::uint64_t run = 1;  // from 1
  std::uint64_t blocks = 0;
  std::uint64_t photons = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shortBlocks;  // (block, histories)
};

// What a batch run followed: its runs' blocks (empty for the single stream), and its threads.
struct BlocksFollowed {
  std::vector<RunBlocks> runs;
  int runsDone = 0;  // the runs begun; the last may have been cut off by a stop
  ThreadsStarted threads;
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

// Runs `runs` runs of `perRun` histories into `simulation` (its spectrum and tallies set up, its
// generator the program's own stream warmed up by the clock), in blocks of kBlockHistories.
//
// Block b of run r follows the stream seeded from (clock, stream, r, b); but with stream 0,
// block 0 of every run follows the program's own stream, continued from run to run as pressing
// "Start" again does, and tallied straight into `simulation`: a run of up to one block is the
// windows' run, to the last digit of every tally. Threads take the blocks in order as they free
// up; each other block is tallied on its own and added, in order of run and block, after the
// blocks of the program's own stream. So the result depends on the clock, the stream, the
// settings and the counts only, never on the thread count.
//
// `progress` receives every thread's photons as they are done; `view0` is the calling thread's
// view, the others show nothing. A thread that the system refuses to create (no memory or
// address space for its stack, a limit on processes) leaves its blocks to those that started.
BlocksFollowed runBlocks(Simulation& simulation, std::uint64_t perRun, int runs,
                         const ParallelPlan& plan, BatchThreadView& view0,
                         std::atomic<std::uint64_t>& progress);

// The processors this process may run on.
int usableCores();

}  // namespace qolva
