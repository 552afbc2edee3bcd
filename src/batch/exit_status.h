#pragma once

namespace qolva {

// The exit statuses of qolva-batch, a run and merge alike; a signal that stops a run ends it with
// 128 + the signal's number, as a shell reports it.
constexpr int kUsageError = 2;       // a bad option, or runs that cannot be merged
constexpr int kDataError = 3;        // an unreadable or refused data file or run file
constexpr int kSpectrumRefused = 4;  // a filtration that makes the spectrum impossible
constexpr int kOutputError = 5;      // the result or an output file could not be written
constexpr int kInternalError = 70;   // EX_SOFTWARE: out of memory, or a fault of the program

}  // namespace qolva
