// Work on a thread of its own: what the window's thread sees of its progress and its end, and how
// it is stopped.
#include "transport/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qolva {
namespace {

TEST(BackgroundJob, ItsProgressAndWhatItWroteAreSeenOnceItHasFinished) {
  std::uint64_t written = 0;
  BackgroundJob job([&written](const std::atomic<bool>&, std::atomic<std::uint64_t>& progress) {
    for (int i = 1; i <= 7; ++i)
      progress.store(static_cast<std::uint64_t>(i) * 10);
    written = 42;
  });
  while (!job.finished())
    std::this_thread::yield();
  job.join();
  EXPECT_EQ(job.progress(), 70u);
  EXPECT_EQ(written, 42u);
  EXPECT_GE(job.seconds(), 0.0);
}

TEST(BackgroundJob, StopIsSeenByTheWorkWhichThenEnds) {
  std::atomic<bool> began{false};
  BackgroundJob job([&began](const std::atomic<bool>& stop, std::atomic<std::uint64_t>& progress) {
    began = true;
    while (!stop.load())
      progress.fetch_add(1);
  });
  while (!began.load())
    std::this_thread::yield();
  EXPECT_FALSE(job.finished());
  job.stop();
  job.join();
  EXPECT_TRUE(job.finished());
}

TEST(BackgroundJob, GoingOutOfScopeStopsAndWaitsForTheWork) {
  std::atomic<bool> ended{false};
  {
    BackgroundJob job([&ended](const std::atomic<bool>& stop, std::atomic<std::uint64_t>&) {
      while (!stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ended = true;
    });
  }
  EXPECT_TRUE(ended.load());
}

}  // namespace
}  // namespace qolva
