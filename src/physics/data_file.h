#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "physics/physics_tables.h"

namespace qolva {

// The outcome of reading the data file: either every table, or one message that names the file,
// the line, the block and row, and what was expected there.
struct DataFileResult {
  std::unique_ptr<PhysicsTables> tables;  // null when the file was refused
  std::string error;
  std::string path;  // the file that was read

  bool ok() const { return tables != nullptr; }
};

// Reads the text of a data file. fileName is only used in messages.
DataFileResult parseDataFile(std::string_view text, std::string_view fileName);

// The largest data file read: the shipped one is under 50 kB, and no layout of the format needs a
// tenth of this. A larger file, or anything but a regular file, is refused before it is read.
inline constexpr std::uint64_t kMaxDataFileBytes = 4'000'000;

// Reads the data file at path.
DataFileResult readDataFile(const std::string& path);

}  // namespace qolva
