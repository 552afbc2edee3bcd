#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace qolva {

// What `qolva-batch merge` made of its command line: the merged run to print in `format`, or the
// status to end with (0 with nothing to print when it only answered --help).
struct MergeOutcome {
  int status = 0;
  nlohmann::json merged;  // null when there is nothing to print
  std::string format = "json";
  std::string outputPath;  // empty: standard output
};

// qolva-batch merge A.json B.json ...: the runs of a study split over processes or machines,
// added as if they had been one. argv[0] is "merge".
MergeOutcome runMerge(int argc, char** argv);

}  // namespace qolva
