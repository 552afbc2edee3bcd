#include "transport/background_study.h"

#include <chrono>
#include <exception>

namespace qolva {

BackgroundStudy::BackgroundStudy(const Simulation& model, const Plan& plan)
    : plan_(plan),
      // The generator is never drawn from: with a stream number, every block has its own.
      study_(std::make_unique<Simulation>(model.tables, LaggedFibonacci{})) {
  study_->spectrum = model.spectrum;
  study_->experiment = model.experiment;
  study_->observers = model.observers.emptyCopy();
  thread_ = std::thread([this] {
    const auto start = std::chrono::steady_clock::now();
    try {
      ParallelPlan parallel;
      parallel.threads = plan_.threads;
      parallel.stream = plan_.stream;
      parallel.clock = plan_.clock;
      parallel.engine = plan_.engine;
      parallel.stop = &stop_;
      parallel.leading = &leading_;
      BatchThreadView view(progress_);
      followed_ = runBlocks(*study_, plan_.photons, 1, parallel, view, progress_);
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    finished_.store(true, std::memory_order_release);
  });
}

BackgroundStudy::~BackgroundStudy() {
  stop();
  join();
}

void BackgroundStudy::join() {
  if (thread_.joinable()) thread_.join();
}

const std::string& BackgroundStudy::failure() {
  join();
  return failure_;
}

std::uint64_t BackgroundStudy::historiesFollowed() {
  join();
  return failure_.empty() ? study_->counters.incident : 0;
}

int BackgroundStudy::threadsStarted() {
  join();
  return followed_.threads.started;
}

double BackgroundStudy::seconds() {
  join();
  return seconds_;
}

std::uint64_t BackgroundStudy::addTalliesTo(Simulation& target) {
  join();
  if (!failure_.empty()) return 0;
  target.observers.addFrom(study_->observers);
  return study_->counters.incident;
}

}  // namespace qolva
