#include "transport/background_job.h"

#include <chrono>
#include <utility>

namespace qolva {

BackgroundJob::BackgroundJob(Work work) {
  thread_ = std::thread([this, work = std::move(work)] {
    const auto began = std::chrono::steady_clock::now();
    work(stop_, progress_);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    finished_.store(true, std::memory_order_release);
  });
}

BackgroundJob::~BackgroundJob() {
  stop();
  join();
}

void BackgroundJob::join() {
  if (thread_.joinable()) thread_.join();
}

double BackgroundJob::seconds() {
  join();
  return seconds_;
}

}  // namespace qolva
