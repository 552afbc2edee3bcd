#pragma once

#include <span>
#include <string>

#include "receptor/grid_attenuation_table.h"

namespace qolva {

// A linear anti-scatter grid lying on the receptor plane, its lead strips running along y. It
// changes no photon: it gives each photon the receptor tallies a transmission weight.
enum class GridInterspace { Aluminium, Fibre };

struct GridDesign {
  double ratio = 10.0;       // strip height over interspace width, h / D
  double linesPerCm = 40.0;  // strip density N
  double stripUm = 36.0;     // lead strip thickness d
  GridInterspace interspace = GridInterspace::Aluminium;
  // Strips upright everywhere (focus at infinity); such a grid has no focal line to decentre and
  // is the same either way up, so decentreCm and upsideDown do not apply to it.
  bool parallel = false;
  double focusCm = 100.0;   // focus distance f0, for a focused grid
  double decentreCm = 0.0;  // the focal line lies above x = 20 + decentre
  bool upsideDown = false;  // a focused grid turned over

  double periodCm() const { return 1.0 / linesPerCm; }
  double stripCm() const { return stripUm * 1e-4; }
  double interspaceCm() const { return periodCm() - stripCm(); }
  double heightCm() const { return ratio * interspaceCm(); }
};

// The ranges a grid is offered in; a design outside them is refused by `gridDesignError`.
inline constexpr double kGridRatioMin = 4.0, kGridRatioMax = 16.0;
inline constexpr double kGridLinesMin = 20.0, kGridLinesMax = 80.0;
inline constexpr double kGridStripUmMin = 10.0, kGridStripUmMax = 100.0;
// A focused grid's focus distance, cm, and its decentring either way along x, cm.
inline constexpr double kGridFocusCmMin = 10.0, kGridFocusCmMax = 1000.0;
inline constexpr double kGridDecentreCmMax = 30.0;

// Empty when the design is sound, else a sentence naming the first field that is not, with its
// value and the range it must lie in.
std::string gridDesignError(const GridDesign& design);

// Linear attenuation coefficients of lead and the interspace materials, interpolated log-log in the
// generated table (both sides of each lead edge are rows, so no interval straddles a jump). Below
// the first row and above the last the end intervals are extended.
class GridAttenuation {
 public:
  GridAttenuation() : rows_(kGridAttenuationTable) {}

  double leadPerCm(double energyKeV) const;
  double interspacePerCm(GridInterspace material, double energyKeV) const;

 private:
  double interpolate(double energyKeV, double GridAttenuationRow::*column) const;
  std::span<const GridAttenuationRow> rows_;
};

// The slope, relative to the strips, of a photon landing at x = xLandCm with direction
// (ux, ·, uz): t = ux/uz − (x − 20 − Δ)/f0, with + for a grid turned over and no second term for
// a parallel grid. A photon from the focal spot above x = 20 meets a centred grid focused on it
// with t = 0.
double gridSlope(const GridDesign& design, double xLandCm, double ux, double uz);

// The share of the photon's energy fluence the moving grid lets through, averaged over the strips'
// phase, for a path of slope `slope` across the strips and direction cosine `uz` to the plane's
// normal. 0 for a photon running parallel to the plane.
double gridTransmissionAtSlope(const GridDesign& design, double slope, double uz,
                               double muLeadPerCm, double muInterspacePerCm);

// The same for a photon landing at xLandCm with direction (ux, ·, uz) and energy energyKeV.
double gridTransmission(const GridDesign& design, const GridAttenuation& attenuation,
                        double xLandCm, double ux, double uz, double energyKeV);

}  // namespace qolva
