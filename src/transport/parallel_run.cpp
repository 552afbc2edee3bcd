#include "transport/parallel_run.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace qolva {
namespace {

// A simulation of the same tables, spectrum and tallies as `model`, with nothing counted yet.
std::unique_ptr<Simulation> freshLike(const Simulation& model, LaggedFibonacci stream) {
  auto copy = std::make_unique<Simulation>(model.tables, stream);
  copy->spectrum = model.spectrum;
  copy->experiment = model.experiment;
  copy->observers = model.observers.emptyCopy();
  return copy;
}

}  // namespace

std::unique_ptr<Simulation> LeadingBlocks::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  wanted_ = true;
  return std::move(handed_);
}

void LeadingBlocks::offer(const Simulation& sum) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!wanted_) return;
  }
  // Copied outside the lock: a window taking meanwhile finds nothing new, as it would have. Where
  // memory is short, the window goes without, not the run.
  std::unique_ptr<Simulation> copy;
  try {
    copy = freshLike(sum, LaggedFibonacci{});
    copy->add(sum);
  } catch (const std::bad_alloc&) {
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  handed_ = std::move(copy);
  wanted_ = false;
}

namespace {

bool stopped(const ParallelPlan& plan) {
  return plan.stop != nullptr && plan.stop->load(std::memory_order_relaxed);
}

// The blocks of a study, numbered in order of run and block, handed out in that order, and their
// tallies summed in that order whichever thread finishes first.
class BlockSchedule {
 public:
  BlockSchedule(Simulation& simulation, std::uint64_t perRun, int runs, const ParallelPlan& plan)
      : simulation_(simulation),
        model_(freshLike(simulation, LaggedFibonacci{})),
        sums_(freshLike(simulation, LaggedFibonacci{})),
        plan_(plan),
        perRun_(perRun),
        blocksPerRun_(perRun / kBlockHistories + (perRun % kBlockHistories != 0 ? 1 : 0)),
        blocks_(blocksPerRun_ * static_cast<std::uint64_t>(runs)),
        nextToAdd_(following(0)) {}

  std::uint64_t blocks() const { return blocks_; }

  // Tallies for `n` blocks at a time, made before the threads start: so that where memory is
  // short, it is the threads that cannot be started, not a block that finds no room mid-run.
  void reserve(std::uint64_t n) {
    for (std::uint64_t k = 0; k < n; ++k)
      free_.push_back(freshLike(*model_, LaggedFibonacci{}));
  }

  // Takes blocks until none is left or the stop is set. What a thread throws (no memory for a
  // block's tallies) ends every thread's work and is thrown again by rethrowFailure().
  void work(BatchThreadView& view) noexcept {
    try {
      while (!stopped(plan_) && !failed_) {
        const std::uint64_t i = next_.fetch_add(1);
        if (i >= blocks_) return;
        if (ownStream(i)) {
          followOwnStream(i, view);
        } else {
          followOwnBlock(i, view);
        }
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      failed_ = true;
      ownStreamDone_.notify_all();
      freed_.notify_all();
    }
  }
  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  // After every thread has ended: the other blocks' sums join the program's own stream's, and
  // what each run holds is listed.
  BlocksFollowed finish() {
    if (addedAny_) simulation_.add(*sums_);
    BlocksFollowed followed;
    const std::uint64_t begun = std::min(next_.load(), blocks_);
    std::sort(shortBlocks_.begin(), shortBlocks_.end());
    auto shortOne = shortBlocks_.begin();
    const std::uint64_t runs = blocksPerRun_ == 0 ? 0 : blocks_ / blocksPerRun_;
    for (std::uint64_t r = 0; r < runs && r * blocksPerRun_ < begun; ++r) {
      RunBlocks run;
      run.run = r + 1;
      run.blocks = std::min(blocksPerRun_, begun - r * blocksPerRun_);
      run.photons = run.blocks * kBlockHistories;
      for (; shortOne != shortBlocks_.end() && shortOne->first < r * blocksPerRun_ + run.blocks;
           ++shortOne) {
        const std::uint64_t block = shortOne->first - r * blocksPerRun_;
        run.photons -= kBlockHistories - shortOne->second;
        run.shortBlocks.emplace_back(block, shortOne->second);
      }
      followed.runs.push_back(std::move(run));
    }
    followed.runsDone = static_cast<int>(followed.runs.size());
    return followed;
  }

 private:
  std::uint64_t runOf(std::uint64_t i) const { return i / blocksPerRun_ + 1; }
  std::uint64_t blockOf(std::uint64_t i) const { return i % blocksPerRun_; }
  std::uint64_t historiesOf(std::uint64_t i) const {
    const std::uint64_t block = blockOf(i);
    return block + 1 < blocksPerRun_ ? kBlockHistories : perRun_ - block * kBlockHistories;
  }
  bool ownStream(std::uint64_t i) const {
    return plan_.engine == Engine::Exact && plan_.stream == 0 && blockOf(i) == 0;
  }
  // The first block from i on that is summed apart from the program's own stream.
  std::uint64_t following(std::uint64_t i) const {
    while (i < blocks_ && ownStream(i))
      ++i;
    return i;
  }

  // Block 0 of a run of stream 0: the program's own stream goes on where the run before left
  // it, straight into the simulation, as the windows' runs do; so it waits for that run's block 0.
  void followOwnStream(std::uint64_t i, BatchThreadView& view) {
    const std::uint64_t run = runOf(i);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ownStreamDone_.wait(lock, [&] { return ownStreamRuns_ == run - 1 || failed_; });
      if (failed_) return;
    }
    const std::uint64_t before = simulation_.counters.incident;
    view.watch(simulation_, plan_.stop);
    if (!stopped(plan_)) runHistories(simulation_, historiesOf(i), view);
    const std::uint64_t done = simulation_.counters.incident - before;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (done < kBlockHistories) shortBlocks_.emplace_back(i, done);
      ++ownStreamRuns_;
    }
    ownStreamDone_.notify_all();
  }

  // Tallies for a block: one summed and cleared before, else new ones, else (no memory for them)
  // the next to be summed, which a block in progress will free.
  std::unique_ptr<Simulation> freeTallies() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) return take();
    }
    try {
      return freshLike(*model_, LaggedFibonacci{});
    } catch (const std::bad_alloc&) {
      std::unique_lock<std::mutex> lock(mutex_);
      freed_.wait(lock, [&] { return !free_.empty() || failed_; });
      if (failed_) throw;
      return take();
    }
  }
  std::unique_ptr<Simulation> take() {
    std::unique_ptr<Simulation> tallies = std::move(free_.back());
    free_.pop_back();
    return tallies;
  }

  void followOwnBlock(std::uint64_t i, BatchThreadView& view) {
    std::unique_ptr<Simulation> block = freeTallies();
    view.watch(*block, plan_.stop);
    if (plan_.engine == Engine::Study) {
      Xoshiro256 random = Xoshiro256::forBlock(plan_.clock, plan_.stream, runOf(i), blockOf(i));
      if (!stopped(plan_)) runStudyHistories(*block, historiesOf(i), random, view);
    } else {
      block->random = LaggedFibonacci::independent(
          LaggedFibonacci::blockSeed(plan_.clock, plan_.stream, runOf(i), blockOf(i)));
      if (!stopped(plan_)) runHistories(*block, historiesOf(i), view);
    }
    const std::uint64_t done = block->counters.incident;
    std::lock_guard<std::mutex> lock(mutex_);
    if (done < kBlockHistories) shortBlocks_.emplace_back(i, done);
    waiting_.emplace(i, std::move(block));
    // Every block begun before a stop is finished, so the waiting ones always join in the end.
    bool summed = false;
    while (!waiting_.empty() && waiting_.begin()->first == nextToAdd_) {
      sums_->add(*waiting_.begin()->second);
      addedAny_ = summed = true;
      waiting_.begin()->second->clearHistogramAndCounters();
      free_.push_back(std::move(waiting_.begin()->second));
      waiting_.erase(waiting_.begin());
      nextToAdd_ = following(nextToAdd_ + 1);
      freed_.notify_all();
    }
    // Under the lock, so that no other thread adds to the sums while they are copied.
    if (summed && plan_.leading != nullptr) plan_.leading->offer(*sums_);
  }

  Simulation& simulation_;
  const std::unique_ptr<const Simulation> model_;  // read by every thread, written by none
  const std::unique_ptr<Simulation> sums_;         // the blocks not of the program's own stream
  const ParallelPlan& plan_;
  const std::uint64_t perRun_;
  const std::uint64_t blocksPerRun_;
  const std::uint64_t blocks_;
  std::atomic<std::uint64_t> next_{0};
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;  // guarded by mutex_

  std::mutex mutex_;  // guards what follows
  std::condition_variable ownStreamDone_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Simulation>> free_;  // tallies summed and cleared
  std::uint64_t ownStreamRuns_ = 0;  // the runs whose block 0 of the program's own stream is done
  std::map<std::uint64_t, std::unique_ptr<Simulation>> waiting_;  // done, not yet summed
  std::uint64_t nextToAdd_;
  bool addedAny_ = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shortBlocks_;  // (block number, histories)
};

}  // namespace

BlocksFollowed runBlocks(Simulation& simulation, std::uint64_t perRun, int runs,
                         const ParallelPlan& plan, BatchThreadView& view0,
                         std::atomic<std::uint64_t>& progress) {
  if (plan.singleStream && plan.engine == Engine::Exact) {
    BlocksFollowed followed;
    view0.watch(simulation, plan.stop);
    for (; followed.runsDone < runs && !stopped(plan); ++followed.runsDone)
      runHistories(simulation, perRun, view0);
    return followed;
  }
  BlockSchedule schedule(simulation, perRun, runs, plan);
  // More threads than blocks would find nothing to do.
  const std::uint64_t wanted =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(1, plan.threads)),
                              std::max<std::uint64_t>(1, schedule.blocks()));
  schedule.reserve(wanted);
  ThreadsStarted started;
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(wanted - 1));
  for (std::uint64_t k = 1; k < wanted; ++k) {
    try {
      workers.emplace_back([&] {
        BatchThreadView view(progress);
        schedule.work(view);
      });
    } catch (const std::system_error& e) {
      started.failure = e.what();
      break;
    }
  }
  started.started = static_cast<int>(workers.size()) + 1;
  if (!started.failure.empty() && plan.onThreadsRefused) plan.onThreadsRefused(started);
  schedule.work(view0);
  for (std::thread& w : workers)
    w.join();
  schedule.rethrowFailure();
  BlocksFollowed followed = schedule.finish();
  followed.threads = started;
  return followed;
}

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qolva
