#include "physics/data_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace qolva {
namespace {

// Thrown inside the reader with the full message; caught once at the top.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string quoted(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::string out = "\"";
  for (char c : s.substr(0, kShown)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  if (s.size() > kShown) out += "...";
  return out + "\"";
}

std::string formatNumber(double value) {
  std::ostringstream out;
  out.precision(10);
  out << value;
  return out.str();
}

// Tokens are plain decimal numbers: [sign] digits [. digits] [e [sign] digits], at least one digit
// before the exponent.
bool isDecimalNumber(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// Sequential reading by numbers (blanks, commas and line ends separate them) and by whole lines,
// keeping the line number for messages.
class Reader {
 public:
  Reader(std::string_view text, std::string_view fileName) : text_(text), fileName_(fileName) {}

  // Reads one number of the field `what` in the place `where`.
  double number(const std::string& where, const std::string& what) {
    while (pos_ < text_.size() && (isBlank(text_[pos_]) || text_[pos_] == '\n'))
      advance();
    if (pos_ >= text_.size()) fail(where, "the file ends early; expected " + what);
    const std::size_t start = pos_;
    tokenLine_ = line_;
    while (pos_ < text_.size() && !isSeparator(text_[pos_]))
      ++pos_;
    const std::string_view token = text_.substr(start, pos_ - start);
    // Blanks after a number are part of its separator, so "1 , 2" holds two numbers like "1,2".
    while (pos_ < text_.size() && isBlank(text_[pos_]))
      ++pos_;
    lastSeparatorWasLineEnd_ = pos_ >= text_.size() || text_[pos_] == '\n';
    if (pos_ < text_.size() && (text_[pos_] == ',' || text_[pos_] == '\n')) advance();
    if (!isDecimalNumber(token)) {
      failAt(tokenLine_, where, "expected " + what + ", a number, but found " + quoted(token));
    }
    const double value = std::strtod(std::string(token).c_str(), nullptr);
    if (!std::isfinite(value)) {
      failAt(tokenLine_, where, "expected " + what + ", but " + quoted(token) + " is out of range");
    }
    return value;
  }

  // After a number that must stand alone on its line: the rest of the line must be blank.
  void restOfLineBlank(const std::string& where) {
    if (lastSeparatorWasLineEnd_) return;
    while (pos_ < text_.size() && isBlank(text_[pos_]))
      ++pos_;
    if (pos_ < text_.size() && text_[pos_] != '\n') {
      failAt(tokenLine_, where,
             "the number must stand alone on its line, but the line goes on with " +
                 quoted(currentLineRest()));
    }
    if (pos_ < text_.size()) advance();
  }

  // Reads the rest of the current line without its line end.
  std::string_view line(const std::string& where, const std::string& what) {
    if (pos_ >= text_.size()) fail(where, "the file ends early; expected " + what);
    tokenLine_ = line_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\n')
      ++pos_;
    std::string_view result = text_.substr(start, pos_ - start);
    if (!result.empty() && result.back() == '\r') result.remove_suffix(1);
    if (pos_ < text_.size()) advance();
    return result;
  }

  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    failAt(line_, where, what);
  }
  // A limit broken by the value just read: reported at the line that held it.
  [[noreturn]] void refuseLast(const std::string& where, const std::string& what) const {
    failAt(tokenLine_, where, what);
  }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
  static bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
  }

  void advance() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }

  std::string_view currentLineRest() const {
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n')
      ++end;
    return text_.substr(pos_, end - pos_);
  }

  [[noreturn]] void failAt(int line, const std::string& where, const std::string& what) const {
    throw Refusal(std::string(fileName_) + ", line " + std::to_string(line) + " (" + where +
                  "): " + what);
  }

  std::string_view text_;
  std::string_view fileName_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int tokenLine_ = 1;
  bool lastSeparatorWasLineEnd_ = true;
};

std::string row(const std::string& block, int r) {
  return block + ", row " + std::to_string(r);
}

int wholeCount(Reader& in, const std::string& where, const std::string& what, int lowest,
               int highest) {
  const double value = in.number(where, what);
  if (value != std::floor(value) || value < lowest || value > highest) {
    in.refuseLast(where, "expected " + what + ", a whole number from " + std::to_string(lowest) +
                             " to " + std::to_string(highest) + ", but found " +
                             formatNumber(value));
  }
  return static_cast<int>(value);
}

double positive(Reader& in, const std::string& where, const std::string& what) {
  const double value = in.number(where, what);
  if (!(value > 0.0)) {
    in.refuseLast(where, "expected " + what + " greater than 0, but found " + formatNumber(value));
  }
  return value;
}

void readMaterial(Reader& in, const std::string& name, CrossSectionRows& rows) {
  const std::string head = name + " head";
  rows.rowCount = wholeCount(in, head, "the " + name + " row count", 2, kMaxMaterialRows);
  in.number(head, "a second number (not used)");
  const std::string block = name + " rows";
  for (int r = 1; r <= rows.rowCount; ++r) {
    const std::string where = row(block, r);
    const double energyMeV = positive(in, where, "the energy in MeV");
    rows.energyKeV[r] = energyMeV * 1000.0;
    if (r > 1 && !(rows.energyKeV[r] > rows.energyKeV[r - 1])) {
      in.refuseLast(where, "expected an energy above the previous row's " +
                               formatNumber(rows.energyKeV[r - 1] / 1000.0) +
                               " MeV (energies must rise), but found " + formatNumber(energyMeV));
    }
    rows.coherent[r] = positive(in, where, "the coherent coefficient");
    rows.incoherent[r] = positive(in, where, "the incoherent coefficient");
    rows.photoelectric[r] = positive(in, where, "the photoelectric coefficient");
  }
  if (!(rows.energyKeV[rows.rowCount] > kHighestEnergyKeV)) {
    in.refuseLast(row(block, rows.rowCount),
                  "expected the last energy above 0.15 MeV (the highest photon energy), but "
                  "found " +
                      formatNumber(rows.energyKeV[rows.rowCount] / 1000.0));
  }
}

void readScatteringFactors(Reader& in, ScatteringFactorTable& table) {
  const std::string block = "scattering-factor rows";
  for (int r = 1; r <= kScatteringRows; ++r) {
    const std::string where = row(block, r);
    table.momentumTransfer[r] = in.number(where, "the momentum transfer");
    if (r > 1 && !(table.momentumTransfer[r] > table.momentumTransfer[r - 1])) {
      in.refuseLast(where, "expected a momentum transfer above the previous row's " +
                               formatNumber(table.momentumTransfer[r - 1]) + ", but found " +
                               formatNumber(table.momentumTransfer[r]));
    }
    table.coherentCumulative[r] = in.number(where, "the coherent cumulative value");
    if (r > 1 && table.coherentCumulative[r] < table.coherentCumulative[r - 1]) {
      in.refuseLast(where, "expected a coherent cumulative value not below the previous row's " +
                               formatNumber(table.coherentCumulative[r - 1]) + ", but found " +
                               formatNumber(table.coherentCumulative[r]));
    }
    // Sampling inverts the cumulative between rows 1 and 2 for the smallest draws; the two must
    // differ there or the inversion divides by zero.
    if (r == 2 && !(table.coherentCumulative[2] > table.coherentCumulative[1])) {
      in.refuseLast(where,
                    "expected the coherent cumulative value to rise from row 1 to row 2, "
                    "but both are " +
                        formatNumber(table.coherentCumulative[2]));
    }
    table.incoherentFunction[r] = in.number(where, "the incoherent scattering function");
  }
  const std::string last = row(block, kScatteringRows);
  if (table.momentumTransfer[kScatteringRows] < 10.0) {
    in.refuseLast(last, "expected the last momentum transfer to be at least 10, but found " +
                            formatNumber(table.momentumTransfer[kScatteringRows]));
  }
  table.coherentCumulativeMax = table.coherentCumulative[kScatteringRows];
  table.incoherentFunctionMax = table.incoherentFunction[kScatteringRows];
  if (!(table.coherentCumulativeMax > 0.0)) {
    in.refuseLast(last, "expected the last coherent cumulative value above 0, but found " +
                            formatNumber(table.coherentCumulativeMax));
  }
  if (!(table.incoherentFunctionMax > 0.0)) {
    in.refuseLast(last,
                  "expected the last incoherent scattering function value above 0, but "
                  "found " +
                      formatNumber(table.incoherentFunctionMax));
  }
}

void readFilter(Reader& in, const std::string& name, FilterAttenuationTables::Bins& bins) {
  const std::string block = name + " rows";
  for (int r = 1; r <= kEnergyBins; ++r) {
    const std::string where = row(block, r);
    in.number(where, "the energy (not used)");
    bins[r] = in.number(where, "the attenuation coefficient");
  }
}

void readGrid(Reader& in, PhysicsTables& tables) {
  const std::string head = "grid head";
  const int yCount = wholeCount(in, head, "the y cell count", 1, kMaxCellsY);
  tables.densityFactors[1] = positive(in, head, "the density factor of code 1");
  tables.densityFactors[3] = positive(in, head, "the density factor of code 3");
  tables.densityFactors[4] = positive(in, head, "the density factor of code 4");
  tables.densityFactors[2] = 1.0;

  std::array<double, kMaxCellsY + 1> yWidths{};
  double reach = 0.0;
  for (int y = 1; y <= yCount; ++y) {
    yWidths[y] = positive(in, "y cell widths, cell " + std::to_string(y), "the width in cm");
    reach += yWidths[y];
  }
  if (reach < kRequiredYReachCm) {
    in.refuseLast("y cell widths, cell " + std::to_string(yCount),
                  "expected the y cells to reach at least 37 cm (the far face of the phantom), "
                  "but they reach " +
                      formatNumber(reach) + " cm");
  }
  tables.grid.y.setWidths(yCount, yWidths.data());

  for (int y = 1; y <= yCount; ++y) {
    const std::string slice = "map of y cell " + std::to_string(y);
    in.number(slice + ", head", "the slice's head number (not used)");
    in.restOfLineBlank(slice + ", head");
    for (int z = 1; z <= kCellsZ; ++z) {
      const std::string where = slice + ", depth line " + std::to_string(z);
      const std::string_view text = in.line(where, "a line of 36 material codes");
      for (int x = 1; x <= kCellsX; ++x) {
        const std::size_t column = static_cast<std::size_t>(x - 1);
        if (column >= text.size()) {
          in.refuseLast(where, "expected 36 material codes 1 to 4, but the line ends after " +
                                   std::to_string(text.size()) + " characters");
        }
        const char c = text[column];
        if (c < '1' || c > '4') {
          in.refuseLast(where, "expected a material code 1 to 4 in column " + std::to_string(x) +
                                   ", but found " + quoted(std::string_view(&c, 1)));
        }
        tables.materialMap.set(x, y, z, static_cast<std::uint8_t>(c - '0'));
      }
    }
  }
}

}  // namespace

DataFileResult parseDataFile(std::string_view text, std::string_view fileName) {
  DataFileResult result;
  auto tables = std::make_unique<PhysicsTables>();
  try {
    Reader in(text, fileName);
    readMaterial(in, "water", tables->crossSections[kWater]);
    readScatteringFactors(in, tables->scattering);
    readMaterial(in, "bone", tables->crossSections[kBone]);
    readFilter(in, "target", tables->filters.targetAttenuation);
    readFilter(in, "aluminium", tables->filters.aluminiumAttenuation);
    readFilter(in, "copper", tables->filters.copperAttenuation);
    readGrid(in, *tables);
  } catch (const Refusal& refusal) {
    result.error = refusal.what();
    return result;
  }
  setFixedGridWidths(tables->grid);
  tables->computeLogarithms();
  tables->makeSearchGuides();
  result.tables = std::move(tables);
  return result;
}

DataFileResult readDataFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    DataFileResult result;
    result.error = path + ": is a folder, not the data file";
    return result;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    DataFileResult result;
    result.error = path + ": cannot open the data file (" + std::strerror(errno) + ")";
    return result;
  }
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) {
    DataFileResult result;
    result.error = path + ": cannot read the data file";
    return result;
  }
  DataFileResult result = parseDataFile(content.str(), path);
  result.path = path;
  return result;
}

}  // namespace qolva
