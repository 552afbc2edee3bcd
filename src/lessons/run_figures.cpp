#include "lessons/run_figures.h"

#include <cmath>
#include <limits>

#include "exposure/backscatter_tally.h"

namespace qolva {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A figure computed from the spectrum alone: exact for the run, no statistical spread.
Measured exact(double value) {
  return {value, 0.0};
}

template <double BeamQuality::*M>
Measured beamFigure(const RunSnapshot& s) {
  return exact(s.quality.*M);
}
template <double HalfValueLayers::*M>
Measured aluminiumFigure(const RunSnapshot& s) {
  return exact(s.quality.aluminium.*M);
}
template <double HalfValueLayers::*M>
Measured copperFigure(const RunSnapshot& s) {
  return exact(s.quality.copper.*M);
}
template <double ReceptorSummary::*V, double ReceptorSummary::*U>
Measured receptorFigure(const RunSnapshot& s) {
  if (!s.receptor) return {};
  return {(*s.receptor).*V, (*s.receptor).*U};
}
template <Measured GridFigures::*M>
Measured gridFigure(const RunSnapshot& s) {
  if (!s.grid) return {};
  return (*s.grid).*M;
}
// An exposure figure with its uncertainty beside it.
template <double ExposureFigures::*V, double ExposureFigures::*U>
Measured exposureFigure(const RunSnapshot& s) {
  if (!s.exposure) return {};
  return {(*s.exposure).*V, (*s.exposure).*U};
}
// An exposure figure the core states without an uncertainty; Needs says whether its tally was kept.
template <double ExposureFigures::*V, bool ExposureFigures::*Needs>
Measured exposureValue(const RunSnapshot& s) {
  if (!s.exposure) return {};
  if (!((*s.exposure).*Needs)) return {};
  return {(*s.exposure).*V, kNaN};
}
// A figure of the detector's air kerma, with the uncertainty the core gives it.
template <double ExposureFigures::*V, double ExposureFigures::*U>
Measured detectorFigure(const RunSnapshot& s) {
  if (!s.exposure || !s.exposure->hasDetector) return {};
  return {(*s.exposure).*V, (*s.exposure).*U};
}
template <double ExposureFigures::*V, double ExposureFigures::*U>
Measured doseFigure(const RunSnapshot& s) {
  if (!s.exposure || !s.exposure->hasDose) return {};
  return {(*s.exposure).*V, (*s.exposure).*U};
}
// Image per dose, CNR² over the mean dose of the exposure, per mGy: the same whatever the mAs,
// since both grow with it, and so a figure of the beam and the patient alone. Its relative spread
// adds that of the CNR twice and that of the dose, taken as independent: the one comes from the
// receptor's pixels, the other from the phantom's cells.
Measured cnrSquaredPerDose(const RunSnapshot& s) {
  const Measured cnr =
      detectorFigure<&ExposureFigures::cnrAtExposure, &ExposureFigures::cnrAtExposureUncertainty>(
          s);
  if (!s.exposure || !s.exposure->hasDose || std::isnan(cnr.value)) return {};
  const double dose = s.exposure->meanDoseMGy;
  const double value = cnr.value * cnr.value / dose;
  const double relative =
      std::hypot(2.0 * cnr.sigma / cnr.value, s.exposure->meanDoseMGyUncertainty / dose);
  return {value, std::abs(value) * relative};
}
Measured incidentAirKerma(const RunSnapshot& s) {
  if (!s.exposure) return {};
  return exact(s.exposure->beam.incidentAirKermaUGy);
}

using E = ExposureFigures;
using R = ReceptorSummary;
using G = GridFigures;

}  // namespace

RunSnapshot snapshotOf(const Simulation& simulation, const BeamSettings& beam,
                       const ExposureSettings* exposure, const BeamExposure* beamExposure,
                       std::optional<std::uint64_t> histories) {
  RunSnapshot s;
  s.beam = beam;
  s.experiment = simulation.experiment;
  s.histories = histories.value_or(simulation.counters.incident);
  s.quality = beamQuality(simulation.spectrum, simulation.tables->filters);
  const ImageReceptor* receptor = simulation.observer<ImageReceptor>();
  if (receptor) {
    const ImageReceptor& r = *receptor;
    s.gapCm = r.gapCm();
    s.receptor = summarise(r);
    if (r.grid()) {
      s.gridRatio = r.grid()->ratio;
      s.grid = gridFigures(r);
    }
  }
  if (const DoseTally* dose = simulation.observer<DoseTally>())
    s.dose = summariseDose(*dose, *simulation.tables, s.histories);
  const BackscatterTally* backscatter = simulation.observer<BackscatterTally>();
  if (exposure && beamExposure && backscatter) {
    s.mAs = exposure->mAs;
    s.exposure = exposureFigures(*exposure, *beamExposure, *backscatter,
                                 s.dose ? &*s.dose : nullptr, receptor);
  }
  return s;
}

const std::vector<FigureEntry>& figureTable() {
  static const std::vector<FigureEntry> table{
      {"meanEnergyKeV", "keV", &beamFigure<&BeamQuality::meanEnergyKeV>},
      {"effectiveEnergyKeV", "keV", &beamFigure<&BeamQuality::effectiveEnergyKeV>},
      {"hvl1MmAl", "mm Al", &aluminiumFigure<&HalfValueLayers::firstMm>},
      {"hvl2MmAl", "mm Al", &aluminiumFigure<&HalfValueLayers::secondMm>},
      {"homogeneityAl", "", &aluminiumFigure<&HalfValueLayers::homogeneity>},
      {"hvl1MmCu", "mm Cu", &copperFigure<&HalfValueLayers::firstMm>},
      {"hvl2MmCu", "mm Cu", &copperFigure<&HalfValueLayers::secondMm>},
      {"homogeneityCu", "", &copperFigure<&HalfValueLayers::homogeneity>},
      {"scatterToPrimaryCentre", "",
       &receptorFigure<&R::scatterToPrimaryCentre, &R::scatterToPrimaryCentreUncertainty>},
      {"scatterToPrimaryWater", "",
       &receptorFigure<&R::scatterToPrimaryWater, &R::scatterToPrimaryWaterUncertainty>},
      {"boneContrastPrimary", "",
       &receptorFigure<&R::boneContrastPrimary, &R::boneContrastPrimaryUncertainty>},
      {"boneContrastTotal", "",
       &receptorFigure<&R::boneContrastTotal, &R::boneContrastTotalUncertainty>},
      {"lungContrastPrimary", "",
       &receptorFigure<&R::lungContrastPrimary, &R::lungContrastPrimaryUncertainty>},
      {"lungContrastTotal", "",
       &receptorFigure<&R::lungContrastTotal, &R::lungContrastTotalUncertainty>},
      {"gridFigures.primaryTransmission", "", &gridFigure<&G::primaryTransmission>, true},
      {"gridFigures.scatterTransmission", "", &gridFigure<&G::scatterTransmission>, true},
      {"gridFigures.totalTransmission", "", &gridFigure<&G::totalTransmission>, true},
      {"gridFigures.buckyFactor", "", &gridFigure<&G::buckyFactor>, true},
      {"gridFigures.contrastImprovement", "", &gridFigure<&G::contrastImprovement>, true},
      {"gridFigures.selectivity", "", &gridFigure<&G::selectivity>, true},
      {"gridFigures.qFactor", "", &gridFigure<&G::qFactor>, true},
      {"gridFigures.scatterToPrimaryCentreGrid", "", &gridFigure<&G::scatterToPrimaryCentreGrid>,
       true},
      {"gridFigures.boneContrastTotalGrid", "", &gridFigure<&G::boneContrastTotalGrid>, true},
      {"gridFigures.lungContrastTotalGrid", "", &gridFigure<&G::lungContrastTotalGrid>, true},
      {"incidentAirKermaUGy", "µGy", &incidentAirKerma},
      {"backscatterFactor", "", &exposureFigure<&E::backscatterFactor, &E::backscatterFactorSigma>},
      {"esakUGy", "µGy", &exposureFigure<&E::esakUGy, &E::esakUGyUncertainty>},
      {"meanDoseMGy", "mGy", &doseFigure<&E::meanDoseMGy, &E::meanDoseMGyUncertainty>},
      {"boneDoseMGy", "mGy", &doseFigure<&E::boneDoseMGy, &E::boneDoseMGyUncertainty>},
      {"lungDoseMGy", "mGy", &doseFigure<&E::lungDoseMGy, &E::lungDoseMGyUncertainty>},
      {"entranceDoseMGy", "mGy", &doseFigure<&E::entranceDoseMGy, &E::entranceDoseMGyUncertainty>},
      {"detectorAirKermaUGy", "µGy",
       &detectorFigure<&E::detectorAirKermaUGy, &E::detectorAirKermaUGyUncertainty>},
      {"exposureIndex", "", &detectorFigure<&E::exposureIndex, &E::exposureIndexUncertainty>},
      {"aecMAs", "mAs", &detectorFigure<&E::aecMAs, &E::aecMAsUncertainty>},
      {"photonsPerDetectorElement", "",
       &exposureValue<&E::photonsPerDetectorElement, &E::hasDetector>},
      {"cnrAtExposure", "", &detectorFigure<&E::cnrAtExposure, &E::cnrAtExposureUncertainty>},
      {"cnrSquaredPerDose", "1/mGy", &cnrSquaredPerDose},
      {"mAsForCnrTarget", "mAs", &exposureValue<&E::mAsForCnrTarget, &E::hasDetector>},
      {"aecMAsGrid", "mAs", &exposureValue<&E::aecMAsGrid, &E::hasGrid>, true},
      {"aecGridFactor", "", &exposureValue<&E::aecGridFactor, &E::hasGrid>, true},
      {"cnrAtExposureGrid", "", &exposureValue<&E::cnrAtExposureGrid, &E::hasGrid>, true},
      {"mAsForCnrTargetGrid", "mAs", &exposureValue<&E::mAsForCnrTargetGrid, &E::hasGrid>, true},
  };
  return table;
}

const FigureEntry* findFigure(std::string_view name) {
  for (const FigureEntry& entry : figureTable()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace qolva
