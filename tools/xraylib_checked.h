#pragma once

// What the data generators share: an xraylib call that fails ends the generator with xraylib's
// own message, so a table is never written from a value xraylib could not give.

#include <xraylib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qolva::tools {

// Ends the generator `tool` with `message` on standard error.
[[noreturn]] inline void die(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  std::exit(1);
}

// `value`, unless the call that gave it set `*error`: then the generator ends, naming `what`.
// The error is taken by address and read here, after the call: passed by value in the same call
// as the one that sets it, it could be read before that call ran (the order in which a call's
// arguments are evaluated is unspecified), and a failure would go unseen.
inline double checked(const char* tool, double value, xrl_error** error, const std::string& what) {
  if (*error != nullptr) {
    const std::string message = (*error)->message;
    xrl_error_free(*error);
    *error = nullptr;
    die(tool, what + ": " + message);
  }
  return value;
}

}  // namespace qolva::tools
