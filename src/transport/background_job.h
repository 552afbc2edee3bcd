#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace qolva {

// Work on a thread of its own while the windows go on with theirs. The work is given the flag that
// asks it to stop and a counter to tell its progress by; the window's thread looks at both, and
// reads what the work wrote once it has finished and been joined.
class BackgroundJob {
 public:
  using Work =
      std::function<void(const std::atomic<bool>& stop, std::atomic<std::uint64_t>& progress)>;

  // Starts `work`, which must not throw. Throws std::system_error when the thread cannot start.
  explicit BackgroundJob(Work work);
  // Asks the work to stop and waits for it.
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  std::uint64_t progress() const { return progress_.load(std::memory_order_relaxed); }
  // The work has returned.
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  // The work is asked to end after what it is doing.
  void stop() { stop_.store(true, std::memory_order_relaxed); }
  bool stopRequested() const { return stop_.load(std::memory_order_relaxed); }
  // Waits for the work to return; afterwards what it wrote may be read on this thread.
  void join();
  // Seconds from the start to the work's return (waits for it).
  double seconds();

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> progress_{0};
  std::atomic<bool> finished_{false};
  double seconds_ = 0.0;  // written by the thread before finished_
  std::thread thread_;
};

}  // namespace qolva
