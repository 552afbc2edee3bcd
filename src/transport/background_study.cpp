#include "transport/background_study.h"

#include <exception>

namespace qolva {

BackgroundStudy::BackgroundStudy(const Simulation& model, const Plan& plan)
    : plan_(plan),
      // The generator is never drawn from: with a stream number, every block has its own.
      study_(std::make_unique<Simulation>(model.tables, LaggedFibonacci{})) {
  study_->spectrum = model.spectrum;
  study_->experiment = model.experiment;
  study_->observers = model.observers.emptyCopy();
  job_ = std::make_unique<BackgroundJob>(
      [this](const std::atomic<bool>& stop, std::atomic<std::uint64_t>& progress) {
        try {
          ParallelPlan parallel;
          parallel.threads = plan_.threads;
          parallel.stream = plan_.stream;
          parallel.clock = plan_.clock;
          parallel.engine = plan_.engine;
          parallel.stop = &stop;
          parallel.leading = &leading_;
          BatchThreadView view(progress);
          followed_ = runBlocks(*study_, plan_.photons, 1, parallel, view, progress);
        } catch (const std::exception& e) {
          failure_ = e.what();
        }
      });
}

BackgroundStudy::~BackgroundStudy() {
  job_.reset();  // stops the blocks after the history each is following, and waits
}

const std::string& BackgroundStudy::failure() {
  job_->join();
  return failure_;
}

std::uint64_t BackgroundStudy::historiesFollowed() {
  job_->join();
  return failure_.empty() ? study_->counters.incident : 0;
}

int BackgroundStudy::threadsStarted() {
  job_->join();
  return followed_.threads.started;
}

double BackgroundStudy::seconds() {
  return job_->seconds();
}

std::uint64_t BackgroundStudy::addTalliesTo(Simulation& target) {
  job_->join();
  if (!failure_.empty()) return 0;
  target.observers.addFrom(study_->observers);
  return study_->counters.incident;
}

}  // namespace qolva
