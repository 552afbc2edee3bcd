/*
 * Runs a command through the shell and returns its exit status and output, which pass through
 * out.txt and err.txt in the working directory; each run overwrites them.
 */
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qolva::test {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command line in `directory` with standard output and error captured.
inline Outcome runIn(const std::filesystem::path& directory, const std::string& commandLine) {
  const std::string line =
      "cd '" + directory.string() + "' && " + commandLine + " >out.txt 2>err.txt </dev/null";
  const int raw = std::system(line.c_str());
  Outcome o;
  // An exit code is 0 to 255, so -1 marks a shell that did not exit normally.
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = slurp(directory / "out.txt");
  o.err = slurp(directory / "err.txt");
  return o;
}

}  // namespace qolva::test
