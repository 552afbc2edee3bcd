// Writes the program's data file from xraylib's photon interaction data:
//   make_material_dat OUTPUT
// Every number in the file comes from here; data/README.md says what each block holds.
#include <xraylib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "xraylib_checked.h"

namespace {

constexpr const char* kWater = "Water, Liquid";
constexpr const char* kBone = "Bone, Cortical (ICRP)";
constexpr double kLowestKeV = 5.0;
constexpr double kHighestKeV = 150.0;
constexpr int kMaxRows = 37;
// The program interpolates log-log between rows; the grid keeps that within this share of xraylib
// for every column, well inside the 0.5 % that the data promises.
constexpr double kGridTolerance = 0.001;
constexpr int kScatteringRows = 45;
constexpr double kLastMomentumTransfer = 10.0;  // 1/angstrom

constexpr const char* kTool = "make_material_dat";
using qolva::tools::checked;
using qolva::tools::die;

using Coefficient = double (*)(const char*, double, xrl_error**);
constexpr std::array<Coefficient, 3> kColumns = {CS_Rayl_CP, CS_Compt_CP, CS_Photo_CP};

double coefficient(int column, const char* material, double energyKeV) {
  xrl_error* error = nullptr;
  const double value = kColumns[column](material, energyKeV, &error);
  return checked(kTool, value, &error, std::string("coefficient of ") + material);
}

// The values as the file will hold them, so that the grid is checked against what is read.
double asWritten(double value, const char* format) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return std::strtod(buffer, nullptr);
}
double energyAsWritten(double keV) {
  return asWritten(keV / 1000.0, "%.5f") * 1000.0;
}
double coefficientAsWritten(double value) {
  return asWritten(value, "%.6e");
}

// Largest relative error of log-log interpolation between e1 and e2 over all three columns.
double intervalError(const char* material, double e1, double e2) {
  double worst = 0.0;
  constexpr int kSamples = 60;
  for (int column = 0; column < 3; ++column) {
    const double v1 = coefficientAsWritten(coefficient(column, material, e1));
    const double v2 = coefficientAsWritten(coefficient(column, material, e2));
    for (int s = 1; s < kSamples; ++s) {
      const double e = e1 * std::pow(e2 / e1, static_cast<double>(s) / kSamples);
      const double t = (std::log(e) - std::log(e1)) / (std::log(e2) - std::log(e1));
      const double interpolated = std::exp(std::log(v1) + t * (std::log(v2) - std::log(v1)));
      const double exact = coefficient(column, material, e);
      worst = std::max(worst, std::fabs(interpolated / exact - 1.0));
    }
  }
  return worst;
}

// Energies from 5 keV to the first above 150 keV, each step as long as the tolerance allows.
std::vector<double> energyGrid(const char* material) {
  std::vector<double> grid = {kLowestKeV};
  while (grid.back() <= kHighestKeV) {
    const double from = grid.back();
    double lo = 1.0;  // log step factors: lo is known good, hi too long
    double hi = 4.0;
    for (int i = 0; i < 40; ++i) {
      const double mid = std::sqrt(lo * hi);
      const double to = energyAsWritten(std::min(from * mid, 200.0));
      (intervalError(material, from, to) < kGridTolerance ? lo : hi) = mid;
    }
    const double to = energyAsWritten(std::min(from * lo, 200.0));
    if (!(to > from)) die(kTool, std::string("no energy step fits the tolerance for ") + material);
    grid.push_back(to);
  }
  if (grid.size() > static_cast<std::size_t>(kMaxRows)) {
    die(kTool, std::string("the energy grid of ") + material + " needs more than 37 rows");
  }
  return grid;
}

void writeMaterial(std::FILE* out, const char* material) {
  const std::vector<double> grid = energyGrid(material);
  std::fprintf(out, "%zu 0\n", grid.size());
  for (double e : grid) {
    std::fprintf(out, "%.5f", e / 1000.0);
    for (int column = 0; column < 3; ++column) {
      std::fprintf(out, " %.6e", coefficient(column, material, e));
    }
    std::fprintf(out, "\n");
  }
}

// Water as two hydrogen atoms and one oxygen atom, scattering independently.
double formFactorSquared(double x) {
  xrl_error* error = nullptr;
  const double h = checked(kTool, FF_Rayl(1, x, &error), &error, "FF_Rayl of H");
  const double o = checked(kTool, FF_Rayl(8, x, &error), &error, "FF_Rayl of O");
  return 2.0 * h * h + o * o;
}

// xraylib tabulates oxygen's incoherent scattering function from this momentum transfer on and
// refuses to extrapolate below it. There S_O is under 2·10⁻⁴ (it tends to 8 at large x) and is
// taken as 0; only the curvature estimate that places the rows near x = 0 reads it there, every
// row written lies at or above it.
constexpr double kOxygenFirstMomentumTransfer = 0.001;  // 1/angstrom

double incoherentFunction(double x) {
  if (x <= 0.0) return 0.0;  // S(0) = 0; SF_Compt refuses x = 0
  xrl_error* error = nullptr;
  const double h = checked(kTool, SF_Compt(1, x, &error), &error, "SF_Compt of H");
  const double o = x < kOxygenFirstMomentumTransfer
                       ? 0.0
                       : checked(kTool, SF_Compt(8, x, &error), &error, "SF_Compt of O");
  return 2.0 * h + o;
}

// Integral of F^2 over x^2 from 0 to x, by Simpson's rule on a fine grid in x.
class CoherentCumulative {
 public:
  CoherentCumulative() {
    values_.push_back(0.0);
    auto f = [](double x) { return formFactorSquared(x) * 2.0 * x; };
    for (int i = 1; i <= kSteps; ++i) {
      const double a = (i - 1) * kStep;
      const double b = i * kStep;
      values_.push_back(values_.back() + kStep / 6.0 * (f(a) + 4.0 * f(0.5 * (a + b)) + f(b)));
    }
  }
  double at(double x) const {
    const double position = x / kStep;
    const int i = std::min(static_cast<int>(position), kSteps - 1);
    const double t = position - i;
    return values_[i] + t * (values_[i + 1] - values_[i]);
  }
  static constexpr double kStep = 1e-4;
  static constexpr int kSteps = static_cast<int>(kLastMomentumTransfer / kStep);

 private:
  std::vector<double> values_;
};

// Rows placed where linear interpolation needs them: the error of a linear segment grows with the
// curvature of what it follows, so the rows are spread evenly in the integral of the square root
// of the curvature of the cumulative and of the incoherent function, each relative to its maximum.
std::vector<double> momentumGrid(const CoherentCumulative& cumulative) {
  constexpr double kH = 1e-3;
  constexpr int kSamples = static_cast<int>(kLastMomentumTransfer / kH);
  const double tMax = cumulative.at(kLastMomentumTransfer);
  const double sMax = incoherentFunction(kLastMomentumTransfer);
  auto curvature = [&](auto&& f, double x, double scale) {
    const double a = std::max(x - kH, 0.0);
    const double b = a + 2.0 * kH;
    return std::sqrt(std::fabs(f(a) - 2.0 * f(a + kH) + f(b)) / (kH * kH) / scale);
  };
  auto t = [&](double x) { return cumulative.at(x); };
  std::vector<double> measure = {0.0};
  for (int i = 1; i <= kSamples; ++i) {
    const double x = (i - 0.5) * kH;
    const double density = curvature(t, x, tMax) + curvature(incoherentFunction, x, sMax) + 0.05;
    measure.push_back(measure.back() + density * kH);
  }
  std::vector<double> grid = {0.0};
  std::size_t i = 0;
  for (int r = 1; r < kScatteringRows - 1; ++r) {
    const double target = measure.back() * r / (kScatteringRows - 1);
    while (measure[i + 1] < target)
      ++i;
    grid.push_back(asWritten((i + 1) * kH, "%.4f"));
  }
  grid.push_back(kLastMomentumTransfer);
  return grid;
}

void writeScatteringFactors(std::FILE* out) {
  const CoherentCumulative cumulative;
  for (double x : momentumGrid(cumulative)) {
    std::fprintf(out, "%.4f %.6e %.6e\n", x, cumulative.at(x), incoherentFunction(x));
  }
}

void writeFilter(std::FILE* out, int element, double density) {
  for (int i = 1; i <= 300; ++i) {
    const double e = 0.5 * i;
    xrl_error* error = nullptr;
    const double mu = checked(kTool, CS_Total(element, e, &error), &error, "CS_Total") * density;
    std::fprintf(out, "%.4f %.6e\n", e / 1000.0, mu);
  }
}

// The phantom of the settings window. x cell 1 spans 0-3 cm, cell k (2..35) k+1 to k+2 cm, cell 36
// 37-40 cm; z cell k spans k-1 to k cm.
constexpr int kWaterCode = 2;
constexpr int kLungCode = 3;
constexpr int kBoneCode = 4;
constexpr double kLungFactor = 0.25;
constexpr double kBoneFactor = 1.3;
constexpr double kUnusedCodeFactor = 1.0;  // code 1 is not in the map

int phantomCode(int xCell, int zCell) {
  const double xLow = xCell == 1 ? 0.0 : xCell + 1.0;
  const double xHigh = xCell == 36 ? 40.0 : (xCell == 1 ? 3.0 : xCell + 2.0);
  const double zLow = zCell - 1.0;
  const double zHigh = zCell;
  auto inside = [&](double x1, double x2, double z1, double z2) {
    return xLow >= x1 && xHigh <= x2 && zLow >= z1 && zHigh <= z2;
  };
  if (inside(9, 15, 7, 13)) return kBoneCode;
  if (inside(22, 34, 3, 17)) return kLungCode;
  return kWaterCode;
}

void writeGrid(std::FILE* out) {
  std::vector<double> widths = {3.0};
  for (int i = 0; i < 34; ++i)
    widths.push_back(1.0);
  widths.push_back(3.0);
  std::fprintf(out, "%zu %.2f %.2f %.2f\n", widths.size(), kUnusedCodeFactor, kLungFactor,
               kBoneFactor);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    std::fprintf(out, "%s%.1f", i == 0 ? "" : " ", widths[i]);
  }
  std::fprintf(out, "\n");
  for (std::size_t y = 1; y <= widths.size(); ++y) {
    std::fprintf(out, "%zu\n", y);
    for (int z = 1; z <= 20; ++z) {
      for (int x = 1; x <= 36; ++x)
        std::fputc('0' + phantomCode(x, z), out);
      std::fputc('\n', out);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) die(kTool, "usage: make_material_dat OUTPUT");
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) die(kTool, std::string("cannot write ") + argv[1]);
  writeMaterial(out, kWater);
  writeScatteringFactors(out);
  writeMaterial(out, kBone);
  writeFilter(out, 74, 19.3);   // tungsten target
  writeFilter(out, 13, 2.699);  // aluminium
  writeFilter(out, 29, 8.96);   // copper
  writeGrid(out);
  if (std::fclose(out) != 0) die(kTool, std::string("cannot write ") + argv[1]);
  return 0;
}
