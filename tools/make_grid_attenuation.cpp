// Writes the anti-scatter grid's attenuation tables from xraylib:
//   make_grid_attenuation OUTPUT
// OUTPUT is the C++ header src/receptor/grid_attenuation_table.h; data/README.md says what it
// holds: the strips' and interspaces' table, and the carbon-fibre cover's on energies of its own.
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

constexpr double kLowestKeV = 5.0;
constexpr double kHighestKeV = 150.0;
// The program interpolates log-log between rows; the grid is built to stay within this share of
// xraylib at 60 points per step, which leaves room below the 0.1 % that is checked on a finer grid.
constexpr double kGridTolerance = 0.0008;

constexpr double kLeadDensity = 11.35;       // g/cm³
constexpr double kAluminiumDensity = 2.699;  // g/cm³
// The fibre interspace: cellulose, (C6H10O5)n, the substance of paper and cotton fibre, pressed to
// 1.0 g/cm³ (paper lies between about 0.7 and 1.2 g/cm³; cellulose itself at 1.5).
constexpr const char* kFibreFormula = "C6H10O5";
constexpr double kFibreDensity = 1.0;  // g/cm³

// The grid's cover, when of carbon fibre: a composite of carbon fibre (taken as pure carbon; the
// fibres are over 92 % carbon) in epoxy resin (bisphenol-A diglycidyl ether, C21H24O4, the common
// laminating resin), 70 % fibre and 30 % resin by mass, at 1.55 g/cm³: fibre at 1.78 and resin at
// 1.20 g/cm³ make that about 60 % fibre by volume, a usual laminate. An aluminium cover is the
// aluminium of the interspace column, 2.699 g/cm³.
constexpr double kCoverCarbonShare = 0.70;  // by mass
constexpr const char* kCoverResinFormula = "C21H24O4";
constexpr double kCoverResinShare = 0.30;    // by mass
constexpr double kCoverFibreDensity = 1.55;  // g/cm³

constexpr const char* kTool = "make_grid_attenuation";
using qolva::tools::checked;
using qolva::tools::die;

// The columns of one table at one energy; a table's energies are chosen for all its columns.
using Columns = std::vector<double>;
using Coefficients = std::function<Columns(double keV)>;

// Linear attenuation coefficients (1/cm) of lead, aluminium and the fibre interspace.
Columns gridCoefficients(double keV) {
  xrl_error* error = nullptr;
  const double lead = checked(kTool, CS_Total(82, keV, &error), &error, "CS_Total of lead");
  const double aluminium =
      checked(kTool, CS_Total(13, keV, &error), &error, "CS_Total of aluminium");
  const double fibre =
      checked(kTool, CS_Total_CP(kFibreFormula, keV, &error), &error, "CS_Total of fibre");
  return {lead * kLeadDensity, aluminium * kAluminiumDensity, fibre * kFibreDensity};
}

// The linear attenuation coefficient (1/cm) of the carbon-fibre cover: the mass coefficients of
// its parts added by their shares of the mass, times the composite's density. Carbon, hydrogen
// and oxygen have no edge above 5 keV, so this table needs none of the lead table's edge rows and
// has energies of its own; the lead table's rows stay as they were.
Columns coverCoefficients(double keV) {
  xrl_error* error = nullptr;
  const double carbon = checked(kTool, CS_Total(6, keV, &error), &error, "CS_Total of carbon");
  const double resin =
      checked(kTool, CS_Total_CP(kCoverResinFormula, keV, &error), &error, "CS_Total of resin");
  return {(kCoverCarbonShare * carbon + kCoverResinShare * resin) * kCoverFibreDensity};
}

// Largest relative error of log-log interpolation between e1 and e2 over a table's columns.
double intervalError(const Coefficients& coefficients, double e1, double e2) {
  const Columns v1 = coefficients(e1);
  const Columns v2 = coefficients(e2);
  double worst = 0.0;
  constexpr int kSamples = 60;
  for (int s = 1; s < kSamples; ++s) {
    const double e = e1 * std::pow(e2 / e1, static_cast<double>(s) / kSamples);
    const double t = std::log(e / e1) / std::log(e2 / e1);
    const Columns exact = coefficients(e);
    for (std::size_t c = 0; c < exact.size(); ++c) {
      const double interpolated = std::exp(std::log(v1[c]) + t * std::log(v2[c] / v1[c]));
      worst = std::max(worst, std::fabs(interpolated / exact[c] - 1.0));
    }
  }
  return worst;
}

// xraylib's lead coefficient jumps at each absorption edge, not exactly at EdgeEnergy but within a
// few eV of it: find the jump by bisection, to 1e-9 keV, and keep both sides of it as rows.
std::array<double, 2> bracketEdge(int shell) {
  xrl_error* error = nullptr;
  const double edge = checked(kTool, EdgeEnergy(82, shell, &error), &error, "EdgeEnergy of lead");
  double below = edge - 0.05;
  double above = edge + 0.05;
  auto lead = [](double keV) { return gridCoefficients(keV)[0]; };
  if (!(lead(above) > 1.05 * lead(below)))
    die(kTool, "no jump found at a lead edge near " + std::to_string(edge));
  while (above - below > 1e-9) {
    const double mid = 0.5 * (below + above);
    (lead(mid) > 1.05 * lead(below) ? above : below) = mid;
  }
  return {below, above};
}

// Energies from `from` to `to`, each step as long as the tolerance allows in every column.
void appendSegment(const Coefficients& coefficients, std::vector<double>& grid, double from,
                   double to) {
  grid.push_back(from);
  while (grid.back() < to) {
    const double start = grid.back();
    double lo = 1.0;  // log step factors: lo is known good, hi too long
    double hi = 4.0;
    if (intervalError(coefficients, start, to) < kGridTolerance) {
      grid.push_back(to);
      break;
    }
    for (int i = 0; i < 40; ++i) {
      const double mid = std::sqrt(lo * hi);
      (intervalError(coefficients, start, std::min(start * mid, to)) < kGridTolerance ? lo : hi) =
          mid;
    }
    // Rounded to 0.01 keV downwards, so that the rows read plainly.
    double next = std::floor(start * lo * 100.0) / 100.0;
    if (!(next > start)) next = start * lo;
    if (!(next > start))
      die(kTool, "no energy step fits the tolerance at " + std::to_string(start) + " keV");
    grid.push_back(std::min(next, to));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) die(kTool, "usage: make_grid_attenuation OUTPUT");
  XRayInit();
  const std::array<int, 4> shells = {L3_SHELL, L2_SHELL, L1_SHELL, K_SHELL};
  std::vector<double> grid;
  double from = kLowestKeV;
  for (int shell : shells) {
    const auto edge = bracketEdge(shell);
    appendSegment(gridCoefficients, grid, from, edge[0]);
    from = edge[1];
  }
  appendSegment(gridCoefficients, grid, from, kHighestKeV);
  std::vector<double> coverGrid;
  appendSegment(coverCoefficients, coverGrid, kLowestKeV, kHighestKeV);

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) die(kTool, std::string("cannot write ") + argv[1]);
  std::fprintf(
      out,
      "#pragma once\n\n"
      "// Generated by tools/make_grid_attenuation.cpp from xraylib; do not edit by hand.\n"
      "// Linear attenuation coefficients (1/cm), CS_Total times density, of lead (11.35 "
      "g/cm³),\n"
      "// aluminium (2.699 g/cm³) and the fibre interspace (cellulose C6H10O5, 1.0 g/cm³), "
      "at photon\n"
      "// energies in keV. Each lead absorption edge above 5 keV appears as two rows 1e-9 "
      "keV apart,\n"
      "// one on either side of the jump. data/README.md says how the energies were chosen.\n"
      "namespace qolva {\n\n"
      "struct GridAttenuationRow {\n"
      "  double energyKeV;\n"
      "  double leadPerCm;\n"
      "  double aluminiumPerCm;\n"
      "  double fibrePerCm;\n"
      "};\n\n"
      "inline constexpr GridAttenuationRow kGridAttenuationTable[] = {\n");
  for (double e : grid) {
    const Columns c = gridCoefficients(e);
    std::fprintf(out, "    {%.17g, %.17g, %.17g, %.17g},\n", e, c[0], c[1], c[2]);
  }
  std::fprintf(
      out,
      "};\n\n"
      "// The carbon-fibre cover (1/cm): 70 %% carbon fibre (C) and 30 %% epoxy resin (C21H24O4) "
      "by "
      "mass,\n"
      "// CS_Total added by those shares, times 1.55 g/cm³. On energies of its own, chosen as the "
      "table's\n"
      "// above; an aluminium cover takes the aluminium column above.\n"
      "struct GridCoverAttenuationRow {\n"
      "  double energyKeV;\n"
      "  double carbonFibrePerCm;\n"
      "};\n\n"
      "inline constexpr GridCoverAttenuationRow kGridCoverAttenuationTable[] = {\n");
  for (double e : coverGrid)
    std::fprintf(out, "    {%.17g, %.17g},\n", e, coverCoefficients(e)[0]);
  std::fprintf(out, "};\n\n}  // namespace qolva\n");
  if (std::fclose(out) != 0) die(kTool, std::string("cannot write ") + argv[1]);
  std::printf("%zu rows, %zu cover rows\n", grid.size(), coverGrid.size());
  return 0;
}
