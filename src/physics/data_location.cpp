#include "physics/data_location.h"

#include <filesystem>

namespace qolva {

std::vector<std::string> dataFileCandidates() {
  return {kDataFileName, QOLVA_SHIPPED_DATA, QOLVA_SOURCE_DATA};
}

std::string findDataFile() {
  const std::vector<std::string> candidates = dataFileCandidates();
  for (const std::string& path : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return candidates.front();
}

}  // namespace qolva
