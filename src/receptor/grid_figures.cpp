#include "receptor/grid_figures.h"

namespace qolva {

// Every figure is a product of powers of four sums over the centre, so its uncertainty follows to
// first order from their covariances over the histories (productUncertainty): a history's weighted
// and unweighted energies are strongly correlated, which makes the transmissions far more certain
// than their numerators and denominators alone.
GridFigures gridFigures(const ImageReceptor& receptor) {
  GridFigures f;
  if (!receptor.grid() || receptor.histories < 2) return f;
  const ReceptorSummary regions = regionsFor(receptor);
  const PixelRegion centre = regions.centre;
  const RegionSum ep{{centre, 1.0, true, false, false}};
  const RegionSum es{{centre, 1.0, false, true, false}};
  const RegionSum e{{centre, 1.0, true, true, false}};
  const RegionSum gp{{centre, 1.0, true, false, true}};
  const RegionSum gs{{centre, 1.0, false, true, true}};
  const RegionSum g{{centre, 1.0, true, true, true}};
  const double vEp = valueOf(receptor, ep);
  const double vEs = valueOf(receptor, es);
  const double vE = valueOf(receptor, e);
  const double vGp = valueOf(receptor, gp);
  const double vGs = valueOf(receptor, gs);
  const double vG = valueOf(receptor, g);

  const double tp = vGp / vEp;
  const double ts = vGs / vEs;
  const double tt = vG / vE;
  f.primaryTransmission = {tp, productUncertainty(receptor, {{gp, 1.0}, {ep, -1.0}})};
  f.scatterTransmission = {ts, productUncertainty(receptor, {{gs, 1.0}, {es, -1.0}})};
  f.totalTransmission = {tt, productUncertainty(receptor, {{g, 1.0}, {e, -1.0}})};
  f.buckyFactor = {1.0 / tt, productUncertainty(receptor, {{e, 1.0}, {g, -1.0}})};
  f.contrastImprovement = {
      tp / tt, productUncertainty(receptor, {{gp, 1.0}, {ep, -1.0}, {e, 1.0}, {g, -1.0}})};
  f.selectivity = {tp / ts,
                   productUncertainty(receptor, {{gp, 1.0}, {ep, -1.0}, {es, 1.0}, {gs, -1.0}})};
  f.qFactor = {tp * tp / tt,
               productUncertainty(receptor, {{gp, 2.0}, {ep, -2.0}, {e, 1.0}, {g, -1.0}})};
  f.scatterToPrimaryCentreGrid = {vGs / vGp, productUncertainty(receptor, {{gs, 1.0}, {gp, -1.0}})};

  // (water − bone) / water and (lung − water) / water in the grid's total image: one minus, or
  // minus one, a ratio of mean energies per pixel.
  auto contrast = [&](std::initializer_list<PixelRegion> shadow,
                      std::initializer_list<PixelRegion> water, double sign) {
    const RegionSum a = meanOfRegions(shadow, true, true, true);
    const RegionSum b = meanOfRegions(water, true, true, true);
    if (a.empty() || b.empty()) return Measured{};
    const double ratio = valueOf(receptor, a) / valueOf(receptor, b);
    return Measured{sign * (1.0 - ratio), productUncertainty(receptor, {{a, 1.0}, {b, -1.0}})};
  };
  f.boneContrastTotalGrid =
      contrast({regions.bone}, {regions.boneWaterLeft, regions.boneWaterRight}, 1.0);
  f.lungContrastTotalGrid = contrast({regions.lung}, {regions.lungWater}, -1.0);
  return f;
}

}  // namespace qolva
