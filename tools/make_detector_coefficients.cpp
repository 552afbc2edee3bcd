// Writes the detector layers' interaction coefficients from xraylib:
//   make_detector_coefficients OUTPUT
// OUTPUT is the C++ header src/receptor/detector_coefficients_table.h; data/README.md says what
// it holds. For each layer material (CsI, Gd2O2S, a-Se): the mass attenuation coefficients of
// the compound, total and by process, the share of the photoelectric absorption that each heavy
// element's K shell takes, and that element's K-fluorescence yield and lines.
#include <xraylib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "xraylib_checked.h"

namespace {

// From below the lowest energy a run follows (5 keV), so that the L edges of caesium and iodine
// just above it are bracketed like every other.
constexpr double kLowestKeV = 4.0;
constexpr double kHighestKeV = 150.0;
// The program interpolates the coefficients log-log and the K shares linearly in log E between
// rows; rows are placed so that both stay within this share of xraylib at 60 points per step
// (the K shares: within this much of 1), which leaves room below the 0.1 % checked on a finer grid.
constexpr double kTolerance = 0.0008;

constexpr const char* kTool = "make_detector_coefficients";
using qolva::tools::checked;
using qolva::tools::die;

// The elements of a layer whose K fluorescence matters: their K lines lie above 10 keV, where a
// layer of a few hundred mg/cm² no longer holds every one. Oxygen's, sulphur's and the L lines of
// the heavy elements (below 9 keV) are absorbed within microns of where they start.
struct Layer {
  const char* name;  // as the header names its table
  const char* formula;
  std::vector<int> fluorescing;   // atomic numbers
  std::vector<int> edgeElements;  // every element whose edges above 5 keV the rows bracket
};

const Layer kLayers[] = {
    {"Csi", "CsI", {55, 53}, {55, 53}},
    {"Gos", "Gd2O2S", {64}, {64}},
    {"Selenium", "Se", {34}, {34}},
};

using Columns = std::vector<double>;

double massFraction(const char* formula, int z) {
  compoundData* c = CompoundParser(formula, nullptr);
  if (c == nullptr) die(kTool, std::string("xraylib cannot read ") + formula);
  double share = 0.0;
  for (int i = 0; i < c->nElements; ++i) {
    if (c->Elements[i] == z) share = c->massFractions[i];
  }
  FreeCompoundData(c);
  return share;
}

// Total, photoelectric, incoherent and coherent mass coefficients (cm²/g), then the share of the
// photoelectric absorption in the K shell of each fluorescing element (0 below its edge).
Columns coefficients(const Layer& layer, double keV) {
  xrl_error* error = nullptr;
  const std::string what = std::string(" of ") + layer.formula;
  Columns c = {checked(kTool, CS_Total_CP(layer.formula, keV, &error), &error, "CS_Total" + what),
               checked(kTool, CS_Photo_CP(layer.formula, keV, &error), &error, "CS_Photo" + what),
               checked(kTool, CS_Compt_CP(layer.formula, keV, &error), &error, "CS_Compt" + what),
               checked(kTool, CS_Rayl_CP(layer.formula, keV, &error), &error, "CS_Rayl" + what)};
  for (int z : layer.fluorescing) {
    const double edge = checked(kTool, EdgeEnergy(z, K_SHELL, &error), &error, "EdgeEnergy");
    // xraylib's photoelectric coefficient jumps within some eV of EdgeEnergy, and its K-shell
    // partial cross section cannot be had within some eV above that. The K shell's share of the
    // element's photoabsorption above the edge is taken as 1 − 1/J, J its K jump ratio, which
    // holds to about 1 % (CS_Photo_Partial gives 0.841 for caesium at 40 keV, 1 − 1/J 0.832); it
    // changes between the same two rows as the element's coefficient.
    const double photo = checked(kTool, CS_Photo(z, keV, &error), &error, "CS_Photo");
    const double belowEdge =
        checked(kTool, CS_Photo(z, edge - 0.1, &error), &error, "CS_Photo below the edge");
    const bool aboveJump = keV > edge + 0.1 || (keV >= edge - 0.1 && photo >= 2.0 * belowEdge);
    const double jump = checked(kTool, JumpFactor(z, K_SHELL, &error), &error, "JumpFactor");
    const double kShell = aboveJump ? (1.0 - 1.0 / jump) * photo : 0.0;
    c.push_back(kShell * massFraction(layer.formula, z) / c[1]);
  }
  return c;
}

constexpr std::size_t kCoefficientColumns = 4;

double interpolate(const Columns& v1, const Columns& v2, std::size_t c, double t) {
  if (c < kCoefficientColumns) return std::exp(std::log(v1[c]) + t * std::log(v2[c] / v1[c]));
  return v1[c] + t * (v2[c] - v1[c]);
}

// Largest error of the interpolation between e1 and e2: relative for the coefficients, absolute
// for the shares.
double intervalError(const Layer& layer, double e1, double e2) {
  const Columns v1 = coefficients(layer, e1);
  const Columns v2 = coefficients(layer, e2);
  double worst = 0.0;
  constexpr int kSamples = 60;
  for (int s = 1; s < kSamples; ++s) {
    const double e = e1 * std::pow(e2 / e1, static_cast<double>(s) / kSamples);
    const double t = std::log(e / e1) / std::log(e2 / e1);
    const Columns exact = coefficients(layer, e);
    for (std::size_t c = 0; c < exact.size(); ++c) {
      const double value = interpolate(v1, v2, c, t);
      worst = std::max(worst, c < kCoefficientColumns ? std::fabs(value / exact[c] - 1.0)
                                                      : std::fabs(value - exact[c]));
    }
  }
  return worst;
}

// The compound's total coefficient jumps at each edge of its elements, within a few eV of
// EdgeEnergy: found by bisection to 1e-9 keV, both sides kept as rows.
std::array<double, 2> bracketEdge(const Layer& layer, int z, int shell) {
  xrl_error* error = nullptr;
  const double edge = checked(kTool, EdgeEnergy(z, shell, &error), &error, "EdgeEnergy");
  double below = edge - 0.05;
  double above = edge + 0.05;
  auto total = [&](double keV) { return coefficients(layer, keV)[0]; };
  if (!(total(above) > 1.02 * total(below)))
    die(kTool, std::string("no jump found at an edge of ") + layer.formula + " near " +
                   std::to_string(edge));
  while (above - below > 1e-9) {
    const double mid = 0.5 * (below + above);
    (total(mid) > 1.02 * total(below) ? above : below) = mid;
  }
  return {below, above};
}

void appendSegment(const Layer& layer, std::vector<double>& grid, double from, double to) {
  grid.push_back(from);
  while (grid.back() < to) {
    const double start = grid.back();
    double lo = 1.0;
    double hi = 4.0;
    if (intervalError(layer, start, to) < kTolerance) {
      grid.push_back(to);
      break;
    }
    for (int i = 0; i < 40; ++i) {
      const double mid = std::sqrt(lo * hi);
      (intervalError(layer, start, std::min(start * mid, to)) < kTolerance ? lo : hi) = mid;
    }
    double next = std::floor(start * lo * 100.0) / 100.0;
    if (!(next > start)) next = start * lo;
    if (!(next > start))
      die(kTool, "no energy step fits the tolerance at " + std::to_string(start) + " keV");
    grid.push_back(std::min(next, to));
  }
}

std::vector<double> energiesOf(const Layer& layer) {
  xrl_error* error = nullptr;
  std::vector<double> edges;
  std::vector<std::pair<int, int>> which;
  for (int z : layer.edgeElements) {
    for (int shell : {K_SHELL, L1_SHELL, L2_SHELL, L3_SHELL}) {
      const double e = checked(kTool, EdgeEnergy(z, shell, &error), &error, "EdgeEnergy");
      if (e > kLowestKeV + 0.05 && e < kHighestKeV) which.push_back({z, shell});
    }
  }
  std::sort(which.begin(), which.end(), [](auto a, auto b) {
    return EdgeEnergy(a.first, a.second, nullptr) < EdgeEnergy(b.first, b.second, nullptr);
  });
  std::vector<double> grid;
  double from = kLowestKeV;
  for (auto [z, shell] : which) {
    const auto edge = bracketEdge(layer, z, shell);
    appendSegment(layer, grid, from, edge[0]);
    from = edge[1];
  }
  appendSegment(layer, grid, from, kHighestKeV);
  return grid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) die(kTool, "usage: make_detector_coefficients OUTPUT");
  XRayInit();
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) die(kTool, std::string("cannot write ") + argv[1]);
  std::fprintf(
      out,
      "#pragma once\n\n"
      "// Generated by tools/make_detector_coefficients.cpp from xraylib; do not edit by hand.\n"
      "// For each detector layer: at photon energies in keV, the compound's mass attenuation\n"
      "// coefficients (cm²/g), CS_Total_CP, CS_Photo_CP, CS_Compt_CP and CS_Rayl_CP, and for "
      "each\n"
      "// element whose K fluorescence can leave the layer the share of the photoelectric\n"
      "// absorption in its K shell ((1 − 1/J) CS_Photo above its edge, J the K jump ratio, times "
      "its\n"
      "// mass fraction, over CS_Photo_CP).\n"
      "// Each edge above 4 keV appears as two rows 1e-9 keV apart, one on either side of the\n"
      "// jump. Coefficients are interpolated log-log, the shares linearly in log E.\n"
      "namespace qolva {\n\n"
      "// One row a line, as written here: the file is compared with this tool's output byte for\n"
      "// byte, so no formatter may rewrap it.\n"
      "// clang-format off\n\n"
      "struct DetectorCoefficientRow {\n"
      "  double energyKeV;\n"
      "  double totalCm2PerG;\n"
      "  double photoCm2PerG;\n"
      "  double incoherentCm2PerG;\n"
      "  double coherentCm2PerG;\n"
      "  double kShellShare[2];  // of the photoelectric, per fluorescing element; 0 where none\n"
      "};\n\n"
      "// An element's K fluorescence: its yield, and its Kα and Kβ lines (xraylib's KA_LINE and\n"
      "// KB_LINE: the rate-weighted energies of each group, and their shares of the K vacancies'\n"
      "// radiative decays).\n"
      "struct DetectorFluorescence {\n"
      "  int atomicNumber;\n"
      "  double kEdgeKeV;\n"
      "  double fluorescenceYield;\n"
      "  double alphaKeV, alphaShare;\n"
      "  double betaKeV, betaShare;\n"
      "};\n");
  for (const Layer& layer : kLayers) {
    const std::vector<double> grid = energiesOf(layer);
    std::fprintf(out, "\n// %s\ninline constexpr DetectorCoefficientRow k%sCoefficients[] = {\n",
                 layer.formula, layer.name);
    for (double e : grid) {
      const Columns c = coefficients(layer, e);
      const double second = c.size() > 5 ? c[5] : 0.0;
      std::fprintf(out, "    {%.17g, %.17g, %.17g, %.17g, %.17g, {%.17g, %.17g}},\n", e, c[0], c[1],
                   c[2], c[3], c[4], second);
    }
    std::fprintf(out, "};\n\ninline constexpr DetectorFluorescence k%sFluorescence[] = {\n",
                 layer.name);
    for (int z : layer.fluorescing) {
      xrl_error* error = nullptr;
      const double edge = checked(kTool, EdgeEnergy(z, K_SHELL, &error), &error, "EdgeEnergy");
      const double yield = checked(kTool, FluorYield(z, K_SHELL, &error), &error, "FluorYield");
      const double alpha = checked(kTool, LineEnergy(z, KA_LINE, &error), &error, "LineEnergy");
      const double alphaRate = checked(kTool, RadRate(z, KA_LINE, &error), &error, "RadRate");
      const double beta = checked(kTool, LineEnergy(z, KB_LINE, &error), &error, "LineEnergy");
      const double betaRate = checked(kTool, RadRate(z, KB_LINE, &error), &error, "RadRate");
      std::fprintf(out, "    {%d, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g},\n", z, edge, yield,
                   alpha, alphaRate, beta, betaRate);
    }
    std::fprintf(out, "};\n");
    std::printf("%s: %zu rows\n", layer.formula, grid.size());
  }
  std::fprintf(out, "\n// clang-format on\n}  // namespace qolva\n");
  if (std::fclose(out) != 0) die(kTool, std::string("cannot write ") + argv[1]);
  return 0;
}
