#pragma once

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

// Reads the data file at path.
DataFileResult readDataFile(const std::string& path);

}  // namespace qolva
