#pragma once

#include <array>
#include <string>
#include <vector>

namespace qolva::test {

// A data file held as values, so that a test can break one field and render the text. The default
// is a small valid file: three energies per material, a smooth scattering-factor table, filters,
// and a uniform water phantom with 36 y cells of the x layout.
struct DataFileText {
  std::vector<std::array<std::string, 4>> water;       // MeV, coherent, incoherent, photoelectric
  std::vector<std::array<std::string, 3>> scattering;  // x, cumulative, incoherent function
  std::vector<std::array<std::string, 4>> bone;
  std::vector<std::string> target, aluminium, copper;  // 300 values each
  std::string yCount = "36";
  std::array<std::string, 3> densityFactors = {"0.25", "1", "1.3"};
  std::vector<std::string> yWidths;
  std::vector<std::vector<std::string>> map;  // per y cell, 20 lines
  std::string separator = " ";

  std::string render() const;
  // Fills every map line with the same code.
  void fillMap(char code);
};

DataFileText validDataFile();

}  // namespace qolva::test
