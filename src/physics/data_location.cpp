#include "physics/data_location.h"

#include <filesystem>

namespace qolva {
namespace {

std::filesystem::path programDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace

std::vector<std::string> dataFileCandidates() {
  std::vector<std::string> candidates = {kDataFileName, QOLVA_SHIPPED_DATA};
  const std::filesystem::path here = programDirectory();
  if (!here.empty()) {
    candidates.push_back((here.parent_path() / "share" / "qolva" / kDataFileName).string());
    candidates.push_back((here / "data" / kDataFileName).string());
  }
  return candidates;
}

DataFileResult readInstalledDataFile() {
  const std::vector<std::string> candidates = dataFileCandidates();
  for (const std::string& path : candidates) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return readDataFile(path);
  }
  DataFileResult missing;
  missing.error = std::string(kDataFileName) + ": the data file is missing; looked for";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    missing.error += (i == 0 ? " " : ", ") + candidates[i];
  }
  return missing;
}

}  // namespace qolva
