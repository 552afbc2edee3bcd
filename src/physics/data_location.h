#pragma once

#include <string>
#include <vector>

#include "physics/data_file.h"

namespace qolva {

inline constexpr const char* kDataFileName = "material.dat";

// Where the data file is looked for, in order: the current directory; the installed data
// directory; the data directory beside an installed program that was moved elsewhere; and a copy
// in the directory of the program itself, where the build puts one so that the program runs from
// its build directory.
std::vector<std::string> dataFileCandidates();

// Reads the first candidate that exists. When there is none, the message names every place that
// was looked in.
DataFileResult readInstalledDataFile();

}  // namespace qolva
