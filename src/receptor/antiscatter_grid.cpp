#include "receptor/antiscatter_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qolva {

namespace {

// A number as a reader would write it: 10, 0.5, 1e-05, nan.
std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// A value refused for its range, with every digit it has: 16.0000001 is outside 4 to 16, which
// six digits would write as 16. In digits where six of them hold it exactly (100000, not 1e+05).
std::string exactNumber(double v) {
  const std::string rounded = number(v);
  if (std::strtod(rounded.c_str(), nullptr) == v) return rounded;
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return error == std::errc{} ? std::string(buffer, end) : rounded;
}

}  // namespace

double gridCoverMmMax(GridCover cover) {
  switch (cover) {
    case GridCover::CarbonFibre:
      return kGridCoverFibreMmMax;
    case GridCover::Aluminium:
      return kGridCoverAluminiumMmMax;
    case GridCover::None:
      break;
  }
  return 0.0;
}

const char* gridCoverName(GridCover cover) {
  switch (cover) {
    case GridCover::CarbonFibre:
      return "fibre";
    case GridCover::Aluminium:
      return "aluminium";
    case GridCover::None:
      break;
  }
  return "none";
}

std::optional<GridCover> gridCoverNamed(std::string_view name) {
  for (GridCover c : {GridCover::None, GridCover::CarbonFibre, GridCover::Aluminium}) {
    if (name == gridCoverName(c)) return c;
  }
  return std::nullopt;
}

std::string gridDesignError(const GridDesign& design) {
  auto outside = [](double v, double lo, double hi) { return !(v >= lo && v <= hi); };
  if (outside(design.ratio, kGridRatioMin, kGridRatioMax))
    return std::string("grid ratio ") + exactNumber(design.ratio) + " is outside " +
           number(kGridRatioMin) + " to " + number(kGridRatioMax);
  if (outside(design.linesPerCm, kGridLinesMin, kGridLinesMax))
    return std::string("strip density ") + exactNumber(design.linesPerCm) +
           " lines/cm is outside " + number(kGridLinesMin) + " to " + number(kGridLinesMax);
  if (outside(design.stripUm, kGridStripUmMin, kGridStripUmMax))
    return std::string("strip thickness ") + exactNumber(design.stripUm) + " µm is outside " +
           number(kGridStripUmMin) + " to " + number(kGridStripUmMax);
  // 80 lines/cm leave 125 µm of period; a strip must leave an interspace beside it.
  if (!(design.stripCm() < design.periodCm()))
    return std::string("strip thickness ") + number(design.stripUm) +
           " µm fills the whole period of " + number(design.periodCm() * 1e4) + " µm";
  // A parallel grid has no focal line to focus.
  if (!design.parallel && outside(design.focusCm, kGridFocusCmMin, kGridFocusCmMax))
    return std::string("focus distance ") + exactNumber(design.focusCm) + " cm is outside " +
           number(kGridFocusCmMin) + " to " + number(kGridFocusCmMax) +
           " cm (or the grid parallel)";
  if (outside(design.decentreCm, -kGridDecentreCmMax, kGridDecentreCmMax))
    return std::string("decentring ") + exactNumber(design.decentreCm) + " cm is outside " +
           number(-kGridDecentreCmMax) + " to " + number(kGridDecentreCmMax) + " cm";
  if (design.cover == GridCover::None) {
    // No cover has no thickness: one design, one way to write it.
    if (design.coverMm != 0.0)
      return std::string("cover thickness ") + exactNumber(design.coverMm) + " mm without a cover";
  } else if (outside(design.coverMm, kGridCoverMmMin, gridCoverMmMax(design.cover))) {
    return std::string(design.cover == GridCover::CarbonFibre ? "carbon-fibre" : "aluminium") +
           " cover thickness " + exactNumber(design.coverMm) + " mm is outside " +
           number(kGridCoverMmMin) + " to " + number(gridCoverMmMax(design.cover));
  }
  return {};
}

namespace {

template <class Row>
double interpolate(std::span<const Row> rows, double energyKeV, double Row::*column) {
  // The interval [i, i+1] holding the energy; the end intervals are extended beyond the table.
  const auto above = std::upper_bound(rows.begin(), rows.end(), energyKeV,
                                      [](double e, const Row& row) { return e < row.energyKeV; });
  std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(above - rows.begin(), 1)) - 1;
  i = std::min(i, rows.size() - 2);
  const Row& a = rows[i];
  const Row& b = rows[i + 1];
  const double t = std::log(energyKeV / a.energyKeV) / std::log(b.energyKeV / a.energyKeV);
  return std::exp(std::log(a.*column) + t * std::log(b.*column / a.*column));
}

}  // namespace

double GridAttenuation::leadPerCm(double energyKeV) const {
  return interpolate(rows_, energyKeV, &GridAttenuationRow::leadPerCm);
}

double GridAttenuation::interspacePerCm(GridInterspace material, double energyKeV) const {
  return interpolate(rows_, energyKeV,
                     material == GridInterspace::Fibre ? &GridAttenuationRow::fibrePerCm
                                                       : &GridAttenuationRow::aluminiumPerCm);
}

double GridAttenuation::coverPerCm(GridCover material, double energyKeV) const {
  switch (material) {
    case GridCover::CarbonFibre:
      return interpolate(coverRows_, energyKeV, &GridCoverAttenuationRow::carbonFibrePerCm);
    case GridCover::Aluminium:
      return interpolate(rows_, energyKeV, &GridAttenuationRow::aluminiumPerCm);
    case GridCover::None:
      break;
  }
  return 0.0;
}

double gridSlope(const GridDesign& design, double xLandCm, double ux, double uz) {
  const double own = ux / uz;
  if (design.parallel) return own;
  const double strip = (xLandCm - 20.0 - design.decentreCm) / design.focusCm;
  return design.upsideDown ? own + strip : own - strip;
}

namespace {

// (1 − e^(−x))/x for x ≥ 0, 1 at x = 0: the mean of e^(−u) for u spread evenly over [0, x].
double meanOfDecay(double x) {
  return x > 0.0 ? -std::expm1(-x) / x : 1.0;
}

// ∫ e^(−c·g(p)) dp over one period, where g is A + sign·q(p) and q(p) is the length of the overlap
// of a window [p, p + w] with boxes of width b repeating with period P, for b + w ≤ P. As p runs
// over the period q is a trapezoid: 0 over a length P − b − w, rising with slope 1 over a length
// m = min(b, w) to m, m over a length |b − w|, and falling back over a length m.
double periodIntegral(double period, double boxCm, double windowCm, double offset, double sign,
                      double c) {
  const double m = std::min(boxCm, windowCm);
  const double plateau = std::max(boxCm, windowCm) - m;
  const double floor = std::max(0.0, period - boxCm - windowCm);
  const double low = offset + std::min(0.0, sign * m);  // the ramps' lower end
  return floor * std::exp(-c * offset) + plateau * std::exp(-c * (offset + sign * m)) +
         2.0 * m * std::exp(-c * low) * meanOfDecay(c * m);
}

}  // namespace

// The derivation. Take the lattice with period P, interspace [0, D) and lead [D, P) (mod P), and
// z from 0 to h down the strips' height. A photon entering at phase p has lateral position
// p + t·z. With χ(x) = 1 in lead, its height in lead is ℓ(p) = ∫₀ʰ χ(p + t·z) dz, its path in lead
// L = ℓ/|uz| and in the interspace (h − ℓ)/|uz|, so
//   T = e^(−μi·h/|uz|) · (1/P) ∫₀ᴾ e^(−k·ℓ(p)) dp,   k = (μPb − μi)/|uz|.
// t = 0: ℓ = h in lead, 0 in the interspace: T = e^(−μi·h/|uz|) · (D + d·e^(−k·h))/P.
// t ≠ 0: with w = |t| and s = w·h the lateral travel, ℓ(p) = G(p)/w where G is the lead met by the
// window [p, p + s] (for t < 0 the window is [p − s, p]; the average over a whole period is the
// same, so only |t| matters). Write s = n·P + σ with 0 ≤ σ < P: the n whole periods hold n·d of
// lead whatever p is, and G(p) = n·d + g(p) with g the lead in a window of σ. g is piecewise linear
// in p with slopes 0 and ±1 (breakpoints where p or p + σ crosses a wall), so e^(−k·g/w) integrates
// exactly piece by piece: over a piece where g rises linearly by Δg the integral is its length
// times e^(−c·g_low)·(1 − e^(−c·Δg))/(c·Δg), c = k/w. The pieces form a trapezoid (periodIntegral):
//   σ + d ≤ P: g = q(d, σ), the overlap of the window with the strips;
//   σ + d > P and σ ≤ d: the window always meets lead; g = σ − q(D, σ), the window less its
//     overlap with the interspaces (D + σ ≤ P);
//   σ + d > P and σ > d: the window misses only part of a period; g = d − q(d, P − σ), the
//     period's lead less that in the rest of the period (d + P − σ ≤ P).
// All exponents are ≤ 0, so nothing overflows; as t → 0 the ramps shrink to width σ and T tends to
// the t = 0 form. When k/w is not finite (w below about 1e-300) the ramps have no width and the
// t = 0 form is exact to the last digit.
double gridTransmissionAtSlope(const GridDesign& design, double slope, double uz,
                               double muLeadPerCm, double muInterspacePerCm) {
  const double cosine = std::fabs(uz);
  if (!(cosine > 0.0)) return 0.0;
  const double period = design.periodCm();
  const double strip = design.stripCm();
  const double gap = design.interspaceCm();
  const double height = design.heightCm();
  const double interspaceFactor = std::exp(-muInterspacePerCm * height / cosine);
  const double k = (muLeadPerCm - muInterspacePerCm) / cosine;
  const double w = std::fabs(slope);
  const double c = k / w;
  if (w == 0.0 || !std::isfinite(c)) {
    return interspaceFactor * (gap + strip * std::exp(-k * height)) / period;
  }
  const double travel = w * height;
  const double sigma = std::fmod(travel, period);
  const double wholePeriods = std::round((travel - sigma) / period);
  const double wholeLead = wholePeriods * strip;
  double integral;
  if (sigma + strip <= period) {
    integral = periodIntegral(period, strip, sigma, wholeLead, 1.0, c);
  } else if (sigma <= strip) {
    integral = periodIntegral(period, gap, sigma, wholeLead + sigma, -1.0, c);
  } else {
    integral = periodIntegral(period, strip, period - sigma, wholeLead + strip, -1.0, c);
  }
  return interspaceFactor * integral / period;
}

double gridCoverTransmission(const GridDesign& design, double uz, double muCoverPerCm) {
  if (design.cover == GridCover::None) return 1.0;
  const double cosine = std::fabs(uz);
  if (!(cosine > 0.0)) return 0.0;
  // The front cover and the back one, each crossed along t/|uz|.
  return std::exp(-muCoverPerCm * (2.0 * design.coverCm()) / cosine);
}

double gridTransmission(const GridDesign& design, const GridAttenuation& attenuation,
                        double xLandCm, double ux, double uz, double energyKeV) {
  if (!(std::fabs(uz) > 0.0)) return 0.0;
  const double strips = gridTransmissionAtSlope(
      design, gridSlope(design, xLandCm, ux, uz), uz, attenuation.leadPerCm(energyKeV),
      attenuation.interspacePerCm(design.interspace, energyKeV));
  // Without a cover the weight is the strips' alone, to the last bit.
  if (design.cover == GridCover::None) return strips;
  return strips *
         gridCoverTransmission(design, uz, attenuation.coverPerCm(design.cover, energyKeV));
}

}  // namespace qolva
