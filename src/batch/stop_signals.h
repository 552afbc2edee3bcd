#pragma once

#include <atomic>

namespace qolva {

// SIGINT, SIGTERM and SIGHUP (Ctrl-C, a batch scheduler at its time limit, a closed terminal)
// stop a batch run after the histories in progress instead of losing it: the handler only sets
// the flag that the threads poll. From the first such signal on, each of them has its default
// action again, so a second one ends the process at once. A signal the process was started with
// ignored (nohup) stays ignored.
void stopOnSignals();

// Set by the first of those signals.
const std::atomic<bool>& stopSignalled();

// The first signal caught, or 0.
int caughtSignal();

}  // namespace qolva
