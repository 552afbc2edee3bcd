#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "receptor/grid_attenuation_table.h"

namespace qolva {

// A linear anti-scatter grid lying on the receptor plane, its lead strips running along y. It
// changes no photon: it gives each photon the receptor tallies a transmission weight.
enum class GridInterspace { Aluminium, Fibre };

// The covers over both faces of the grid, which hold the strips and keep them clean. A carbon-fibre
// cover is a composite of carbon fibre in epoxy resin (70 % fibre by mass, 1.55 g/cm³); an
// aluminium one is aluminium at 2.699 g/cm³. Each face has one of the given thickness, and a photon
// crosses both at its own angle. Scatter made inside the grid, in its covers or its interspace, is
// not modelled: every photon is only attenuated.
enum class GridCover { None, CarbonFibre, Aluminium };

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
  GridCover cover = GridCover::None;
  double coverMm = 0.0;  // the thickness of each of the two covers; 0 without a cover

  bool operator==(const GridDesign&) const = default;

  double periodCm() const { return 1.0 / linesPerCm; }
  double stripCm() const { return stripUm * 1e-4; }
  double interspaceCm() const { return periodCm() - stripCm(); }
  double heightCm() const { return ratio * interspaceCm(); }
  double coverCm() const { return coverMm * 0.1; }
};

// The ranges a grid is offered in; a design outside them is refused by `gridDesignError`.
inline constexpr double kGridRatioMin = 4.0, kGridRatioMax = 16.0;
inline constexpr double kGridLinesMin = 20.0, kGridLinesMax = 80.0;
inline constexpr double kGridStripUmMin = 10.0, kGridStripUmMax = 100.0;
// A focused grid's focus distance, cm, and its decentring either way along x, cm.
inline constexpr double kGridFocusCmMin = 10.0, kGridFocusCmMax = 1000.0;
inline constexpr double kGridDecentreCmMax = 30.0;
// A cover's thickness, mm, of each face. At either end the two covers take about a quarter of a
// 60 keV beam going straight through (aluminium 2 × 2 mm, carbon fibre 2 × 5 mm); covers in use
// are mostly thinner.
inline constexpr double kGridCoverMmMin = 0.0;
inline constexpr double kGridCoverFibreMmMax = 5.0, kGridCoverAluminiumMmMax = 2.0;
// The largest thickness a cover of this material may have (0 for none).
double gridCoverMmMax(GridCover cover);
// The cover as the result files and qolva-batch's --grid-cover name it: none, fibre (carbon
// fibre) or aluminium; and back, empty for another word.
const char* gridCoverName(GridCover cover);
std::optional<GridCover> gridCoverNamed(std::string_view name);

// Empty when the design is sound, else a sentence naming the first field that is not, with its
// value and the range it must lie in.
std::string gridDesignError(const GridDesign& design);

// Linear attenuation coefficients of lead, the interspace materials and the covers, interpolated
// log-log in the generated tables (both sides of each lead edge are rows, so no interval straddles
// a jump). Below the first row and above the last the end intervals are extended.
class GridAttenuation {
 public:
  GridAttenuation() : rows_(kGridAttenuationTable), coverRows_(kGridCoverAttenuationTable) {}

  double leadPerCm(double energyKeV) const;
  double interspacePerCm(GridInterspace material, double energyKeV) const;
  // 0 for no cover.
  double coverPerCm(GridCover material, double energyKeV) const;

 private:
  std::span<const GridAttenuationRow> rows_;
  std::span<const GridCoverAttenuationRow> coverRows_;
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

// The share the two covers let through, each of thickness t crossed at the angle of the normal
// whose cosine is uz: e^(−μ·2t/|uz|). 1 without a cover; 0 for a photon running along the plane.
double gridCoverTransmission(const GridDesign& design, double uz, double muCoverPerCm);

// The same for a photon landing at xLandCm with direction (ux, ·, uz) and energy energyKeV, the
// covers' share included.
double gridTransmission(const GridDesign& design, const GridAttenuation& attenuation,
                        double xLandCm, double ux, double uz, double energyKeV);

}  // namespace qolva
