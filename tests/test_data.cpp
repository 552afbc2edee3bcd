/*
 * Builds a data file from strings and writes it out as text. validDataFile fills the fields from
 * short formulas, and render joins them in file order without checking any, so a value that a test
 * has broken reaches the text unchanged.
 */
#include "test_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qolva::test {
namespace {

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

}  // namespace

DataFileText validDataFile() {
  DataFileText f;
  f.water = {
      {"0.001", "1", "2", "1"}, {"0.05", "0.5", "0.2", "0.01"}, {"0.2", "0.05", "0.15", "0.001"}};
  f.bone = {{"0.001", "2", "2", "5"}, {"0.05", "1", "0.4", "0.1"}, {"0.2", "0.1", "0.3", "0.01"}};
  for (int r = 1; r <= 45; ++r) {
    // One electron: T(x) = x^2 (a squared form factor of 1) until it ends at x = 3, S(x) =
    // 1 - exp(-x); both level off well before x = 11, as a real atom's do.
    const double x = 0.25 * (r - 1);  // 0 to 11
    f.scattering.push_back({number(x), number(std::min(x * x, 9.0)), number(1.0 - std::exp(-x))});
  }
  for (int r = 1; r <= 300; ++r) {
    f.target.push_back(number(100.0 / r));
    f.aluminium.push_back(number(30.0 / r));
    f.copper.push_back(number(50.0 / r));
  }
  // The widths add up to 3 + 34 x 1 + 3 = 40 over 36 cells. They must be in place before fillMap,
  // which takes its number of layers from yWidths.
  f.yWidths.push_back("3");
  for (int i = 0; i < 34; ++i)
    f.yWidths.push_back("1");
  f.yWidths.push_back("3");
  f.fillMap('2');
  return f;
}

void DataFileText::fillMap(char code) {
  map.assign(yWidths.size(), std::vector<std::string>(20, std::string(36, code)));
}

std::string DataFileText::render() const {
  std::string out;
  auto row = [&](auto const& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += separator;
      out += fields[i];
    }
    out += '\n';
  };
  auto material = [&](auto const& rows) {
    // The count follows the rows, so removing a row keeps this header in step, whereas yCount is a
    // field of its own and can disagree with yWidths.
    row(std::array<std::string, 2>{std::to_string(rows.size()), "0"});
    for (auto const& r : rows)
      row(r);
  };
  auto filter = [&](std::vector<std::string> const& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The first column comes from the index: 0.0005 for the first value, 0.15 for the 300th.
      row(std::array<std::string, 2>{number(0.0005 * (i + 1)), values[i]});
    }
  };
  material(water);
  for (auto const& r : scattering)
    row(r);
  material(bone);
  filter(target);
  filter(aluminium);
  filter(copper);
  row(std::array<std::string, 4>{yCount, densityFactors[0], densityFactors[1], densityFactors[2]});
  row(yWidths);
  for (std::size_t y = 0; y < map.size(); ++y) {
    out += std::to_string(y + 1) + "\n";
    // Codes in a map line stand side by side, so the separator plays no part here.
    for (auto const& line : map[y])
      out += line + "\n";
  }
  return out;
}

}  // namespace qolva::test
