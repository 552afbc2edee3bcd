#pragma once

#include <string>
#include <vector>

namespace qolva {

inline constexpr const char* kDataFileName = "material.dat";

// Where the data file is looked for, in order: the current directory, the installed data
// directory, and the source tree the program was built from (so that it runs from its build
// directory too).
std::vector<std::string> dataFileCandidates();

// The first candidate that exists, or the first candidate (the current directory's name) when none
// does, so that the reader's message names the place a user would look first.
std::string findDataFile();

}  // namespace qolva
