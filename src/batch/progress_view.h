#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "transport/parallel_run.h"

namespace qolva {

// Shows nothing, but reports the progress of all threads on a terminal once a run has taken more
// than a second.
class ProgressView final : public BatchThreadView {
 public:
  ProgressView(std::uint64_t total, bool enabled, std::atomic<std::uint64_t>& progress)
      : BatchThreadView(progress), total_(total), enabled_(enabled) {}
  ~ProgressView() override {
    if (shown_) std::fprintf(stderr, "\n");
  }

 private:
  void batchAdded(std::uint64_t done) override {
    if (!enabled_) return;
    const double elapsed = secondsSince(start_);
    if (elapsed < 1.0 || done > total_ || elapsed < lastShown_ + 0.25) return;
    lastShown_ = elapsed;
    const double left = elapsed * static_cast<double>(total_ - done) / static_cast<double>(done);
    std::fprintf(stderr, "\r%llu of %llu photons, about %.0f s left   ",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 left);
    shown_ = true;
  }

  using Clock = std::chrono::steady_clock;
  static double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  }
  std::uint64_t total_;
  bool enabled_;
  bool shown_ = false;
  double lastShown_ = 0.0;  // seconds into the run of the last progress line
  Clock::time_point start_ = Clock::now();
};

}  // namespace qolva
