#include "batch/stop_signals.h"

#include <signal.h>

#include <csignal>

namespace qolva {
namespace {

// A handler may touch only lock-free atomics and volatile sig_atomic_t.
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

std::atomic<bool> stop{false};
volatile std::sig_atomic_t caught = 0;
volatile std::sig_atomic_t handled[kSignalCount] = {};

// Which signal came first; another thread may be handling a second one at the same moment.
std::atomic<int> first{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int signal) {
  int none = 0;
  if (!first.compare_exchange_strong(none, signal)) {
    // A second signal, caught by another thread before the first's handler put the default
    // action back: that action now, at once. Blocked in here, it is delivered on return.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    return;
  }
  caught = signal;
  stop.store(true, std::memory_order_relaxed);
  // sigaction is async-signal-safe. The three signals are blocked while this runs, so a second
  // one waits until the default action is back, and then ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (handled[i] != 0) sigaction(kStopSignals[i], &fallback, nullptr);
  }
}

}  // namespace

void stopOnSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : kStopSignals)
    sigaddset(&action.sa_mask, s);
  // Interrupted system calls (a thread's join, a write) go on as if nothing had happened.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction before {};
    if (sigaction(kStopSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    handled[i] = 1;
    sigaction(kStopSignals[i], &action, nullptr);
  }
}

const std::atomic<bool>& stopSignalled() {
  return stop;
}

int caughtSignal() {
  return caught;
}

}  // namespace qolva
