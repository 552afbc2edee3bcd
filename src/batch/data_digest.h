#pragma once

#include <optional>
#include <string>

namespace qolva {

// The SHA-256 of a data file's bytes, as 64 lowercase hex digits: a run records it so that merge
// can tell whether two runs followed their photons through the same phantom and tables, whatever
// the file was called on each machine. None when the file cannot be read; `error` then says why.
std::optional<std::string> dataFileSha256(const std::string& path, std::string& error);

// Whether `text` has the form dataFileSha256 gives.
bool isSha256Hex(const std::string& text);

}  // namespace qolva
