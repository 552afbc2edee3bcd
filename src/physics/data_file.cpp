#include "physics/data_file.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "common/bounded_file.h"

namespace qolva {
namespace {

// Thrown inside the reader with the full message; caught once at the top.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the physics allows each table to hold, with a wide margin, so that any sound table reads and
// a number no material can have is refused where it stands. data/README.md gives the reasons.
namespace limit {
// Mass coefficients (cm^2/g) of the cross-section rows. No element's photoelectric coefficient
// reaches 2e5 above 100 eV (1.1e4 above 1 keV, just above an absorption edge); the Compton
// coefficient of any material stays above 1e-6 up to 100 GeV. The floor keeps every free path and
// every ratio of coefficients finite, whatever the density factors.
inline constexpr double kLowestCoefficient = 1e-12;
inline constexpr double kHighestCoefficient = 1e6;
inline constexpr double kHighestEnergyMeV = 1e5;  // 100 GeV, the end of the standard photon tables
// Momentum transfer x = sin(theta/2)/lambda (1/angstrom): never negative; the standard tables end
// at 1e9.
inline constexpr double kHighestMomentumTransfer = 1e9;
// The incoherent scattering function S(x) lies between 0 and the electrons of the scattering unit
// (10 for a water molecule); the coherent cumulative T(x), the squared form factor summed over
// x^2, stays below 1e4 for a single atom of any element.
inline constexpr double kHighestIncoherentFunction = 1000.0;
inline constexpr double kHighestCoherentCumulative = 1e6;
// Both samplers accept a draw with a probability that scales with the table value over its
// row-45 value. For every element, S(1/angstrom) is at least 0.48 of S(10/angstrom) and T(1) at
// least 0.34 of T(10); a last value more than ten times the value at 1/angstrom is no material's,
// and it would make the samplers reject nearly every draw.
inline constexpr double kCheckedMomentumTransfer = 1.0;
inline constexpr double kLargestRiseBeyondIt = 10.0;
// Linear attenuation coefficients of the filters (1/cm). Lithium, the lightest metal, attenuates
// 0.07/cm at 150 keV, and at 0.5 keV no metal reaches 1e7/cm (tungsten: 1.8e5). Above the floor, a
// quarter of any beam's air kerma is left behind less than the metre of filter the half-value
// layers are searched in.
inline constexpr double kLowestFilterAttenuation = 0.05;
inline constexpr double kHighestFilterAttenuation = 1e7;
// Density factors: the density (g/cm^3) of a code relative to its tabulated material, from a thin
// gas (air is 0.0012) to above osmium, the densest element (22.6).
inline constexpr double kLowestDensityFactor = 1e-4;
inline constexpr double kHighestDensityFactor = 25.0;
// The y cells: at least to the far face of the phantom box, at most a metre in all.
inline constexpr double kHighestYReachCm = 100.0;
}  // namespace limit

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
  // A limit broken by values read earlier, reported at the line that held the first of them.
  [[noreturn]] void refuseAt(int line, const std::string& where, const std::string& what) const {
    failAt(line, where, what);
  }
  // The line that held the last number or line read.
  int lastLine() const { return tokenLine_; }

  // After the last block only blank lines may follow: anything else is a file of another layout
  // or a map with more slices than its count, and would otherwise be dropped unseen.
  void nothingMore(const std::string& where) {
    while (pos_ < text_.size() && (isBlank(text_[pos_]) || text_[pos_] == '\n'))
      advance();
    if (pos_ < text_.size()) {
      failAt(line_, where,
             "expected nothing after the last map line, but found " + quoted(currentLineRest()));
    }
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

// A number from lowest to highest, both included.
double within(Reader& in, const std::string& where, const std::string& what, double lowest,
              double highest, const std::string& unit) {
  const double value = in.number(where, what);
  if (!(value >= lowest && value <= highest)) {
    in.refuseLast(where, "expected " + what + " from " + formatNumber(lowest) + " to " +
                             formatNumber(highest) + unit + ", but found " + formatNumber(value));
  }
  return value;
}

// A number above 0 and at most highest.
double positiveUpTo(Reader& in, const std::string& where, const std::string& what, double highest,
                    const std::string& unit) {
  const double value = in.number(where, what);
  if (!(value > 0.0 && value <= highest)) {
    in.refuseLast(where, "expected " + what + " greater than 0 and at most " +
                             formatNumber(highest) + unit + ", but found " + formatNumber(value));
  }
  return value;
}

// The value at x of a column interpolated linearly between the rows, as the samplers do; the
// last row's momentum transfer is above x.
double interpolatedAt(const ScatteringFactorTable& table,
                      const ScatteringFactorTable::Column& column, double x) {
  const auto& X = table.momentumTransfer;
  int i = 2;
  while (X[i] <= x)
    ++i;
  return column[i - 1] + (column[i] - column[i - 1]) / (X[i] - X[i - 1]) * (x - X[i - 1]);
}

// Below its first row a material's coefficients are extrapolated log-log from rows 1 and 2, down
// to the lowest photon energy; they must stay within the range a row may hold.
void checkExtrapolation(Reader& in, const std::string& block, int firstRowLine,
                        const CrossSectionRows& rows) {
  if (!(rows.energyKeV[1] > kLowestEnergyKeV)) return;
  const double t = (std::log(kLowestEnergyKeV) - std::log(rows.energyKeV[1])) /
                   (std::log(rows.energyKeV[2]) - std::log(rows.energyKeV[1]));
  const struct {
    const char* name;
    const CrossSectionRows::Column& values;
  } columns[] = {{"coherent", rows.coherent},
                 {"incoherent", rows.incoherent},
                 {"photoelectric", rows.photoelectric}};
  for (const auto& column : columns) {
    const double v1 = std::log(column.values[1]);
    const double value = std::exp(v1 + t * (std::log(column.values[2]) - v1));
    if (!(value >= limit::kLowestCoefficient && value <= limit::kHighestCoefficient)) {
      in.refuseAt(firstRowLine, block + ", rows 1 and 2",
                  std::string("the ") + column.name +
                      " coefficient extrapolated from rows 1 and 2 down to 5 keV, the lowest "
                      "photon energy, is " +
                      formatNumber(value) + " cm^2/g, outside " +
                      formatNumber(limit::kLowestCoefficient) + " to " +
                      formatNumber(limit::kHighestCoefficient) +
                      " cm^2/g; give a row at or below 0.005 MeV");
    }
  }
}

void readMaterial(Reader& in, const std::string& name, CrossSectionRows& rows) {
  const std::string head = name + " head";
  rows.rowCount = wholeCount(in, head, "the " + name + " row count", 2, kMaxMaterialRows);
  in.number(head, "a second number (not used)");
  const std::string block = name + " rows";
  int firstRowLine = 0;
  for (int r = 1; r <= rows.rowCount; ++r) {
    const std::string where = row(block, r);
    const double energyMeV =
        positiveUpTo(in, where, "the energy in MeV", limit::kHighestEnergyMeV, " MeV");
    if (r == 1) firstRowLine = in.lastLine();
    rows.energyKeV[r] = energyMeV * 1000.0;
    if (r > 1 && !(rows.energyKeV[r] > rows.energyKeV[r - 1])) {
      in.refuseLast(where, "expected an energy above the previous row's " +
                               formatNumber(rows.energyKeV[r - 1] / 1000.0) +
                               " MeV (energies must rise), but found " + formatNumber(energyMeV));
    }
    const auto coefficient = [&](const char* what) {
      return within(in, where, what, limit::kLowestCoefficient, limit::kHighestCoefficient,
                    " cm^2/g");
    };
    rows.coherent[r] = coefficient("the coherent coefficient");
    rows.incoherent[r] = coefficient("the incoherent coefficient");
    rows.photoelectric[r] = coefficient("the photoelectric coefficient");
  }
  if (!(rows.energyKeV[rows.rowCount] > kHighestEnergyKeV)) {
    in.refuseLast(row(block, rows.rowCount),
                  "expected the last energy above 0.15 MeV (the highest photon energy), but "
                  "found " +
                      formatNumber(rows.energyKeV[rows.rowCount] / 1000.0));
  }
  checkExtrapolation(in, block, firstRowLine, rows);
}

void readScatteringFactors(Reader& in, ScatteringFactorTable& table) {
  const std::string block = "scattering-factor rows";
  for (int r = 1; r <= kScatteringRows; ++r) {
    const std::string where = row(block, r);
    table.momentumTransfer[r] = within(in, where, "the momentum transfer", 0.0,
                                       limit::kHighestMomentumTransfer, " 1/angstrom");
    if (r > 1 && !(table.momentumTransfer[r] > table.momentumTransfer[r - 1])) {
      in.refuseLast(where, "expected a momentum transfer above the previous row's " +
                               formatNumber(table.momentumTransfer[r - 1]) + ", but found " +
                               formatNumber(table.momentumTransfer[r]));
    }
    table.coherentCumulative[r] = within(in, where, "the coherent cumulative value", 0.0,
                                         limit::kHighestCoherentCumulative, "");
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
    table.incoherentFunction[r] = within(in, where, "the incoherent scattering function", 0.0,
                                         limit::kHighestIncoherentFunction, "");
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
  const auto notFarAbove = [&](const ScatteringFactorTable::Column& column, double last,
                               const std::string& what, const std::string& sampler) {
    const double atCheck = interpolatedAt(table, column, limit::kCheckedMomentumTransfer);
    if (!(last <= limit::kLargestRiseBeyondIt * atCheck)) {
      in.refuseLast(row(block, kScatteringRows),
                    "expected the last " + what + " value at most " +
                        formatNumber(limit::kLargestRiseBeyondIt) +
                        " times its value at x = " + formatNumber(limit::kCheckedMomentumTransfer) +
                        " (" + formatNumber(atCheck) + "), but found " + formatNumber(last) + "; " +
                        sampler + " would reject nearly every draw");
    }
  };
  notFarAbove(table.coherentCumulative, table.coherentCumulativeMax, "coherent cumulative",
              "coherent scattering");
  notFarAbove(table.incoherentFunction, table.incoherentFunctionMax,
              "incoherent scattering function", "the binding correction of incoherent scattering");
}

void readFilter(Reader& in, const std::string& name, FilterAttenuationTables::Bins& bins) {
  const std::string block = name + " rows";
  for (int r = 1; r <= kEnergyBins; ++r) {
    const std::string where = row(block, r);
    in.number(where, "the energy (not used)");
    bins[r] = within(in, where, "the attenuation coefficient", limit::kLowestFilterAttenuation,
                     limit::kHighestFilterAttenuation, " per cm");
  }
}

void readGrid(Reader& in, PhysicsTables& tables) {
  const std::string head = "grid head";
  const int yCount = wholeCount(in, head, "the y cell count", 1, kMaxCellsY);
  const auto density = [&](const char* what) {
    return within(in, head, what, limit::kLowestDensityFactor, limit::kHighestDensityFactor, "");
  };
  tables.densityFactors[1] = density("the density factor of code 1");
  tables.densityFactors[3] = density("the density factor of code 3");
  tables.densityFactors[4] = density("the density factor of code 4");
  tables.densityFactors[2] = 1.0;

  std::array<double, kMaxCellsY + 1> yWidths{};
  double reach = 0.0;
  for (int y = 1; y <= yCount; ++y) {
    const std::string where = "y cell widths, cell " + std::to_string(y);
    yWidths[y] = positiveUpTo(in, where, "the width", limit::kHighestYReachCm, " cm");
    // A width too small to move the wall past the previous one would make a cell of no extent.
    if (!(reach + yWidths[y] > reach)) {
      in.refuseLast(where,
                    "expected a width that moves the cell's far wall beyond the previous "
                    "wall at " +
                        formatNumber(reach) + " cm, but " + formatNumber(yWidths[y]) +
                        " cm does not");
    }
    reach += yWidths[y];
    if (reach > limit::kHighestYReachCm) {
      in.refuseLast(where, "expected the y cells to reach at most " +
                               formatNumber(limit::kHighestYReachCm) + " cm, but they reach " +
                               formatNumber(reach) + " cm at this cell");
    }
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
    in.nothingMore("after the map");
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
  BoundedFile file = readBoundedFile(path, kMaxDataFileBytes, "data file");
  if (!file.ok) {
    DataFileResult result;
    result.error = std::move(file.error);
    return result;
  }
  DataFileResult result = parseDataFile(file.content, path);
  result.path = path;
  return result;
}

}  // namespace qolva
