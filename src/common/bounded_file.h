#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qolva {

// The whole text of a file, or why it was not read.
struct BoundedFile {
  bool ok = false;
  std::string content;  // the file's bytes, when ok
  std::string error;    // when not ok: the path and the reason, e.g. "x.dat: not a regular file"
};

// Reads the whole of a regular file of at most maxBytes bytes. Anything else is refused at once
// without reading it: a FIFO or a terminal (which could block forever), a device such as /dev/zero
// (which never ends), a folder, and a file larger than maxBytes (whose size is known before a byte
// is read). `kind` names the file in messages without an article, e.g. "data file":
//   "PATH: cannot open the data file (No such file or directory)"
//   "PATH: not a regular file (a FIFO)"
//   "PATH is 2.1 GB (2147483648 bytes); a data file is at most 4 MB"
BoundedFile readBoundedFile(const std::string& path, std::uint64_t maxBytes, std::string_view kind);

// A byte count for messages: "48559 bytes" below 10 kB, otherwise in kB, MB or GB with one
// decimal ("2.1 GB"); a whole number of megabytes is written without one ("4 MB").
std::string describeByteCount(std::uint64_t bytes);

}  // namespace qolva
