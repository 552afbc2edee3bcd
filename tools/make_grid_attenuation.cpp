// Writes the anti-scatter grid's attenuation table from xraylib:
//   make_grid_attenuation OUTPUT
// OUTPUT is the C++ header src/receptor/grid_attenuation_table.h; data/README.md says what it
// holds.
#include <xraylib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "make_grid_attenuation: %s\n", message.c_str());
  std::exit(1);
}

double checked(double value, xrl_error* error, const std::string& what) {
  if (error != nullptr) {
    const std::string message = error->message;
    xrl_error_free(error);
    die(what + ": " + message);
  }
  return value;
}

// Linear attenuation coefficients (1/cm) of lead, aluminium and the fibre interspace.
std::array<double, 3> coefficients(double keV) {
  xrl_error* error = nullptr;
  const double lead = checked(CS_Total(82, keV, &error), error, "CS_Total of lead");
  const double aluminium = checked(CS_Total(13, keV, &error), error, "CS_Total of aluminium");
  const double fibre = checked(CS_Total_CP(kFibreFormula, keV, &error), error, "CS_Total of fibre");
  return {lead * kLeadDensity, aluminium * kAluminiumDensity, fibre * kFibreDensity};
}

// Largest relative error of log-log interpolation between e1 and e2 over the three columns.
double intervalError(double e1, double e2) {
  const auto v1 = coefficients(e1);
  const auto v2 = coefficients(e2);
  double worst = 0.0;
  constexpr int kSamples = 60;
  for (int s = 1; s < kSamples; ++s) {
    const double e = e1 * std::pow(e2 / e1, static_cast<double>(s) / kSamples);
    const double t = std::log(e / e1) / std::log(e2 / e1);
    const auto exact = coefficients(e);
    for (int c = 0; c < 3; ++c) {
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
  const double edge = checked(EdgeEnergy(82, shell, &error), error, "EdgeEnergy of lead");
  double below = edge - 0.05;
  double above = edge + 0.05;
  auto lead = [](double keV) { return coefficients(keV)[0]; };
  if (!(lead(above) > 1.05 * lead(below)))
    die("no jump found at a lead edge near " + std::to_string(edge));
  while (above - below > 1e-9) {
    const double mid = 0.5 * (below + above);
    (lead(mid) > 1.05 * lead(below) ? above : below) = mid;
  }
  return {below, above};
}

// Energies from `from` to `to`, each step as long as the tolerance allows.
void appendSegment(std::vector<double>& grid, double from, double to) {
  grid.push_back(from);
  while (grid.back() < to) {
    const double start = grid.back();
    double lo = 1.0;  // log step factors: lo is known good, hi too long
    double hi = 4.0;
    if (intervalError(start, to) < kGridTolerance) {
      grid.push_back(to);
      break;
    }
    for (int i = 0; i < 40; ++i) {
      const double mid = std::sqrt(lo * hi);
      (intervalError(start, std::min(start * mid, to)) < kGridTolerance ? lo : hi) = mid;
    }
    // Rounded to 0.01 keV downwards, so that the rows read plainly.
    double next = std::floor(start * lo * 100.0) / 100.0;
    if (!(next > start)) next = start * lo;
    if (!(next > start))
      die("no energy step fits the tolerance at " + std::to_string(start) + " keV");
    grid.push_back(std::min(next, to));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) die("usage: make_grid_attenuation OUTPUT");
  XRayInit();
  const std::array<int, 4> shells = {L3_SHELL, L2_SHELL, L1_SHELL, K_SHELL};
  std::vector<double> grid;
  double from = kLowestKeV;
  for (int shell : shells) {
    const auto edge = bracketEdge(shell);
    appendSegment(grid, from, edge[0]);
    from = edge[1];
  }
  appendSegment(grid, from, kHighestKeV);

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) die(std::string("cannot write ") + argv[1]);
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
    const auto c = coefficients(e);
    std::fprintf(out, "    {%.17g, %.17g, %.17g, %.17g},\n", e, c[0], c[1], c[2]);
  }
  std::fprintf(out, "};\n\n}  // namespace qolva\n");
  if (std::fclose(out) != 0) die(std::string("cannot write ") + argv[1]);
  std::printf("%zu rows\n", grid.size());
  return 0;
}
