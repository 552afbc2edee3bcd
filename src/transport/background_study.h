#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "transport/background_job.h"
#include "transport/parallel_run.h"
#include "transport/simulation.h"

namespace qolva {

// A study of many photons followed on a thread of its own while the windows go on with theirs,
// in the batch engine's blocks over as many threads as it is given. It runs in a simulation of its
// own, made from the one it studies: the same tables, spectrum and field, empty copies of its
// tallies, and none of its generator (every block follows a stream of its own, keyed by the clock,
// the study's stream number and the block). So the simulation it was made from is left as it was,
// counters, histogram and generator alike, until the study's tallies are added to its own.
class BackgroundStudy {
 public:
  struct Plan {
    std::uint64_t photons = 0;
    std::uint64_t stream = 1;  // from 1: no block of a study is the program's own stream
    ClockTime clock;
    int threads = 1;
    // The exact engine's blocks, or the study engine's: the same physics, about two and a half
    // times as fast, equal to the exact engine's within the statistics.
    Engine engine = Engine::Exact;
  };

  // Starts the study. Throws std::system_error when not even its first thread can be started.
  BackgroundStudy(const Simulation& model, const Plan& plan);
  // Stops the threads after the history each is following, and waits for them.
  ~BackgroundStudy();
  BackgroundStudy(const BackgroundStudy&) = delete;
  BackgroundStudy& operator=(const BackgroundStudy&) = delete;

  const Plan& plan() const { return plan_; }
  // The histories followed so far, in batches of a few thousand per thread.
  std::uint64_t photonsDone() const { return job_->progress(); }
  // Every thread has ended: the study ran to its count, was stopped, or failed.
  bool finished() const { return job_->finished(); }
  // The sum of the blocks finished so far, as far as they lead, when more have been summed since
  // the last call; else null. What it holds is a beginning of what the study ends with.
  std::unique_ptr<Simulation> takeLeadingBlocks() { return leading_.take(); }
  // Each thread ends after the history it is following, and no further block begins.
  void stop() { job_->stop(); }
  bool stopRequested() const { return job_->stopRequested(); }

  // The following, once finished() (they wait for the thread otherwise).
  // Why the study failed (no memory for a block's tallies); empty when it did not.
  const std::string& failure();
  // The histories the study's tallies hold, and the threads it ran on.
  std::uint64_t historiesFollowed();
  int threadsStarted();
  // Seconds from the start to the last history.
  double seconds();
  // Adds the study's tallies (those the model had) to `target`'s of the same kinds and settings;
  // the counters, histogram and generator of `target` are left alone. Returns the histories added;
  // nothing is added after a failure.
  std::uint64_t addTalliesTo(Simulation& target);

 private:
  const Plan plan_;
  std::unique_ptr<Simulation> study_;
  LeadingBlocks leading_;
  // Written by the study's work before it returns, read after it has been joined.
  BlocksFollowed followed_;
  std::string failure_;
  // Last, so that it is the first to go: its thread is stopped and joined before what it writes.
  std::unique_ptr<BackgroundJob> job_;
};

}  // namespace qolva
