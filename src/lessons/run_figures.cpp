#include "lessons/run_figures.h"

#include <cmath>
#include <limits>
#include <utility>

#include "exposure/backscatter_tally.h"
#include "exposure/exposure_settings.h"

namespace qolva {
namespace {

// Used as a sigma, it says that no uncertainty is known, unlike the 0 of exact(), which says there
// is none.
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
// A figure of the dose tally per simulated photon, and one of the image it buys.
template <double DoseSummary::*V, double DoseSummary::*U>
Measured doseTallyFigure(const RunSnapshot& s) {
  if (!s.dose) return {};
  return {(*s.dose).*V, (*s.dose).*U};
}
template <double ImagePerDose::*V, double ImagePerDose::*U>
Measured imagePerDoseFigure(const RunSnapshot& s) {
  if (!s.imagePerDose) return {};
  return {(*s.imagePerDose).*V, (*s.imagePerDose).*U};
}
// An exposure figure with its uncertainty beside it.
template <double ExposureFigures::*V, double ExposureFigures::*U>
Measured exposureFigure(const RunSnapshot& s) {
  if (!s.exposure) return {};
  return {(*s.exposure).*V, (*s.exposure).*U};
}
// An exposure figure the core states without an uncertainty; Needs say which tallies it is read
// from.
template <double ExposureFigures::*V, bool ExposureFigures::*... Needs>
Measured exposureValue(const RunSnapshot& s) {
  if (!s.exposure) return {};
  if (!(((*s.exposure).*Needs) && ...)) return {};
  return {(*s.exposure).*V, kNaN};
}
// A figure of the exposure's beam: from the spectrum and the settings, exact.
template <double BeamExposure::*V>
Measured beamExposureFigure(const RunSnapshot& s) {
  if (!s.exposure) return {};
  return exact(s.exposure->beam.*V);
}
// The kerma-area product in Gy·cm², as the JSON has always written it beside the µGy·cm².
Measured kapGyCm2(const RunSnapshot& s) {
  if (!s.exposure) return {};
  return exact(s.exposure->beam.kapUGyCm2 / kMicroGrayPerGray);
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

using E = ExposureFigures;
using R = ReceptorSummary;
using G = GridFigures;
using D = DoseSummary;
using I = ImagePerDose;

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
  if (receptor && s.dose) s.imagePerDose = imagePerDose(*receptor, *s.dose, s.histories);
  const BackscatterTally* backscatter = simulation.observer<BackscatterTally>();
  if (exposure && beamExposure && backscatter) {
    s.mAs = exposure->mAs;
    s.exposure = exposureFigures(*exposure, *beamExposure, *backscatter,
                                 s.dose ? &*s.dose : nullptr, receptor);
  }
  return s;
}

std::string_view FigureEntry::key() const {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string FigureEntry::asciiUnit() const {
  // The few signs the units use beyond ASCII, as the CSV files have always spelt them.
  static constexpr std::pair<std::string_view, char> kSpelt[] = {
      {"µ", 'u'}, {"²", '2'}, {"·", ' '}};
  std::string ascii;
  for (std::size_t i = 0; i < unit.size();) {
    bool spelt = false;
    for (const auto& [sign, letter] : kSpelt) {
      if (unit.substr(i, sign.size()) == sign) {
        ascii += letter;
        i += sign.size();
        spelt = true;
        break;
      }
    }
    if (!spelt) ascii += unit[i++];
  }
  return ascii;
}

bool FigureEntry::availableIn(const RunSnapshot& s) const {
  using namespace figure_needs;
  if ((needs & kReceptor) && !s.receptor) return false;
  if ((needs & kDoseTally) && !s.dose) return false;
  if ((needs & kImagePerDose) && !s.imagePerDose) return false;
  if ((needs & kGridImages) && !s.grid) return false;
  if ((needs & (kExposure | kDose | kDetector | kDetectorGrid)) && !s.exposure) return false;
  if ((needs & kDose) && !s.exposure->hasDose) return false;
  if ((needs & kDetector) && !s.exposure->hasDetector) return false;
  if ((needs & kDetectorGrid) && !s.exposure->hasGrid) return false;
  return true;
}

// QT_TRANSLATE_NOOP marks a label for the translation tools without Qt: the windows translate it
// in kFigureLabelContext, and this room stays free of Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

const std::vector<FigureEntry>& figureTable() {
  using namespace figure_needs;
  using S = FigureSection;
  constexpr FigureSpread exactly = FigureSpread::Exact;
  constexpr FigureSpread measured = FigureSpread::Measured;
  constexpr FigureSpread plain = FigureSpread::None;
  constexpr FigureFormat keV{true, 2};
  constexpr FigureFormat mm{true, 3};
  constexpr FigureFormat ratio{true, 3};
  constexpr FigureFormat four{false, 4};
  constexpr FigureFormat three{false, 3};
  constexpr FigureFormat tenth{true, 1};  // a deviation index, in tenths as the standard gives it
  constexpr FigureFormat whole{true, 0};
  constexpr unsigned detector = kExposure | kDetector;
  constexpr unsigned detectorGrid = kExposure | kDetector | kDetectorGrid;
  constexpr unsigned dose = kExposure | kDose;
  constexpr unsigned grid = kReceptor | kGridImages;
  static const std::vector<FigureEntry> table{
      {"meanEnergyKeV", "keV", &beamFigure<&BeamQuality::meanEnergyKeV>, exactly, S::BeamQuality,
       kSpectrum, FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "平均エネルギー"), "Mean energy"},
       keV},
      {"effectiveEnergyKeV", "keV", &beamFigure<&BeamQuality::effectiveEnergyKeV>, exactly,
       S::BeamQuality, kSpectrum,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "実効エネルギー"), "Effective energy"}, keV},
      {"hvl1MmAl", "mm Al", &aluminiumFigure<&HalfValueLayers::firstMm>, exactly, S::BeamQuality,
       kSpectrum,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "第 1 半価層 (Al)"),
                   "First half-value layer (Al)"},
       mm},
      {"hvl2MmAl", "mm Al", &aluminiumFigure<&HalfValueLayers::secondMm>, exactly, S::BeamQuality,
       kSpectrum,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "第 2 半価層 (Al)"),
                   "Second half-value layer (Al)"},
       mm},
      {"homogeneityAl", "", &aluminiumFigure<&HalfValueLayers::homogeneity>, exactly,
       S::BeamQuality, kSpectrum,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "均等度 h (Al)"),
                   "Homogeneity coefficient h (Al)"},
       ratio},
      {"hvl1MmCu", "mm Cu", &copperFigure<&HalfValueLayers::firstMm>, exactly, S::BeamQuality,
       kSpectrum,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "第 1 半価層 (Cu)"),
                   "First half-value layer (Cu)"},
       mm},
      {"hvl2MmCu", "mm Cu", &copperFigure<&HalfValueLayers::secondMm>, exactly, S::BeamQuality,
       kSpectrum,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "第 2 半価層 (Cu)"),
                   "Second half-value layer (Cu)"},
       mm},
      {"homogeneityCu", "", &copperFigure<&HalfValueLayers::homogeneity>, exactly, S::BeamQuality,
       kSpectrum,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "均等度 h (Cu)"),
                   "Homogeneity coefficient h (Cu)"},
       ratio},
      {"scatterToPrimaryCentre", "",
       &receptorFigure<&R::scatterToPrimaryCentre, &R::scatterToPrimaryCentreUncertainty>, measured,
       S::Receptor, kReceptor,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "散乱線と一次線の比 SPR (中心)"),
                   "Scatter-to-primary ratio SPR (centre)"},
       four},
      {"scatterToPrimaryWater", "",
       &receptorFigure<&R::scatterToPrimaryWater, &R::scatterToPrimaryWaterUncertainty>, measured,
       S::Receptor, kReceptor,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "散乱線と一次線の比 SPR (水)"),
                   "Scatter-to-primary ratio SPR (water)"},
       four},
      {"boneContrastPrimary", "",
       &receptorFigure<&R::boneContrastPrimary, &R::boneContrastPrimaryUncertainty>, measured,
       S::Receptor, kReceptor,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "骨のコントラスト (一次線)"),
                   "Bone contrast (primary)"},
       four},
      {"boneContrastTotal", "",
       &receptorFigure<&R::boneContrastTotal, &R::boneContrastTotalUncertainty>, measured,
       S::Receptor, kReceptor,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "骨のコントラスト (全体)"),
                   "Bone contrast (total)"},
       four},
      {"lungContrastPrimary", "",
       &receptorFigure<&R::lungContrastPrimary, &R::lungContrastPrimaryUncertainty>, measured,
       S::Receptor, kReceptor,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "肺のコントラスト (一次線)"),
                   "Lung contrast (primary)"},
       four},
      {"lungContrastTotal", "",
       &receptorFigure<&R::lungContrastTotal, &R::lungContrastTotalUncertainty>, measured,
       S::Receptor, kReceptor,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "肺のコントラスト (全体)"),
                   "Lung contrast (total)"},
       four},
      {"gridFigures.primaryTransmission", "", &gridFigure<&G::primaryTransmission>, measured,
       S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "一次線透過率 Tp"), "Primary transmission Tp"},
       four},
      {"gridFigures.scatterTransmission", "", &gridFigure<&G::scatterTransmission>, measured,
       S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "散乱線透過率 Ts"), "Scatter transmission Ts"},
       four},
      {"gridFigures.totalTransmission", "", &gridFigure<&G::totalTransmission>, measured, S::Grid,
       grid, FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "全透過率 Tt"), "Total transmission Tt"},
       four},
      {"gridFigures.buckyFactor", "", &gridFigure<&G::buckyFactor>, measured, S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "ブッキー係数 B"), "Bucky factor B"}, four},
      {"gridFigures.contrastImprovement", "", &gridFigure<&G::contrastImprovement>, measured,
       S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "コントラスト改善比 K"),
                   "Contrast improvement factor K"},
       four},
      {"gridFigures.selectivity", "", &gridFigure<&G::selectivity>, measured, S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "選択度 Σ"), "Selectivity Σ"}, four},
      {"gridFigures.qFactor", "", &gridFigure<&G::qFactor>, measured, S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドの Q 値"), "Grid quality factor Q"},
       four},
      {"gridFigures.scatterToPrimaryCentreGrid", "", &gridFigure<&G::scatterToPrimaryCentreGrid>,
       measured, S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッド後の SPR (中心)"),
                   "SPR behind the grid (centre)"},
       four},
      {"gridFigures.boneContrastTotalGrid", "", &gridFigure<&G::boneContrastTotalGrid>, measured,
       S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッド後の骨のコントラスト"),
                   "Bone contrast behind the grid"},
       four},
      {"gridFigures.lungContrastTotalGrid", "", &gridFigure<&G::lungContrastTotalGrid>, measured,
       S::Grid, grid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッド後の肺のコントラスト"),
                   "Lung contrast behind the grid"},
       four},
      {"meanDoseGyPerPhoton", "Gy/photon",
       &doseTallyFigure<&D::meanGyPerPhoton, &D::meanGyPerPhotonUncertainty>, measured, S::Dose,
       kDoseTally,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "光子あたりの線量 (ファントム)"),
                   "Dose per photon, phantom"},
       four},
      {"boneDoseGyPerPhoton", "Gy/photon",
       &doseTallyFigure<&D::boneGyPerPhoton, &D::boneGyPerPhotonUncertainty>, measured, S::Dose,
       kDoseTally,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "光子あたりの骨の線量"),
                   "Dose per photon, bone"},
       four},
      {"lungDoseGyPerPhoton", "Gy/photon",
       &doseTallyFigure<&D::lungGyPerPhoton, &D::lungGyPerPhotonUncertainty>, measured, S::Dose,
       kDoseTally,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "光子あたりの肺の線量"),
                   "Dose per photon, lung"},
       four},
      {"entranceToExit", "", &doseTallyFigure<&D::entranceToExit, &D::entranceToExitUncertainty>,
       measured, S::Dose, kDoseTally,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "入口 / 出口線量比"), "Entrance-to-exit ratio"},
       four},
      {"boneCnr", "", &imagePerDoseFigure<&I::boneCnr, &I::boneCnrUncertainty>, measured, S::Dose,
       kImagePerDose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "画像の骨陰影の CNR"), "Bone CNR of the image"},
       four},
      {"figureOfMeritPerGy", "1/Gy",
       &imagePerDoseFigure<&I::figureOfMeritPerGy, &I::figureOfMeritPerGyUncertainty>, measured,
       S::Dose, kImagePerDose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "画像の線量あたりの CNR²"),
                   "CNR² per dose, image"},
       four},
      {"filtrationFactor", "", &beamExposureFigure<&BeamExposure::filtrationFactor>, exactly,
       S::Exposure, kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "ろ過による出力の係数"),
                   "Filtration factor of the output"},
       four},
      {"tubeOutputUGyPerMAs", "µGy/mAs", &beamExposureFigure<&BeamExposure::tubeOutputUGyPerMAs>,
       exactly, S::Exposure, kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "管球出力 Y (1 m)"), "Tube output Y at 1 m"},
       four},
      {"incidentAirKermaUGy", "µGy", &beamExposureFigure<&BeamExposure::incidentAirKermaUGy>,
       exactly, S::Exposure, kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "入射空気カーマ Ki"), "Incident air kerma Ki"},
       four},
      {"kermaPerFluenceKeVCm2PerG", "keV·cm²/g",
       &beamExposureFigure<&BeamExposure::kermaPerFluenceKeVCm2PerG>, exactly, S::Exposure,
       kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "フルエンスあたりのカーマ"),
                   "Kerma per fluence"},
       four},
      {"fluencePerCm2", "1/cm²", &beamExposureFigure<&BeamExposure::fluencePerCm2>, exactly,
       S::Exposure, kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "入射フルエンス Φ"), "Incident fluence Φ"},
       four},
      {"photonsInExposure", "", &beamExposureFigure<&BeamExposure::photonsInExposure>, exactly,
       S::Exposure, kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "照射の光子数 N"), "Photons in the exposure N"},
       four},
      {"kapUGyCm2", "µGy·cm²", &beamExposureFigure<&BeamExposure::kapUGyCm2>, exactly, S::Exposure,
       kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "面積空気カーマ積 KAP"),
                   "Kerma-area product KAP"},
       four},
      {"kapGyCm2", "Gy·cm²", &kapGyCm2, exactly, S::Exposure, kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "面積空気カーマ積 KAP"),
                   "Kerma-area product KAP"},
       four},
      {"backscatterFactor", "", &exposureFigure<&E::backscatterFactor, &E::backscatterFactorSigma>,
       measured, S::Exposure, kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "後方散乱係数 BSF"), "Backscatter factor BSF"},
       four},
      {"esakUGy", "µGy", &exposureFigure<&E::esakUGy, &E::esakUGyUncertainty>, measured,
       S::Exposure, kExposure,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "入射表面空気カーマ ESAK"),
                   "Entrance surface air kerma ESAK"},
       four},
      {"meanDoseMGy", "mGy", &doseFigure<&E::meanDoseMGy, &E::meanDoseMGyUncertainty>, measured,
       S::Exposure, dose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "平均線量 (ファントム)"),
                   "Mean dose (phantom)"},
       four},
      {"boneDoseMGy", "mGy", &doseFigure<&E::boneDoseMGy, &E::boneDoseMGyUncertainty>, measured,
       S::Exposure, dose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "骨の平均線量"), "Mean bone dose"}, four},
      {"lungDoseMGy", "mGy", &doseFigure<&E::lungDoseMGy, &E::lungDoseMGyUncertainty>, measured,
       S::Exposure, dose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "肺の平均線量"), "Mean lung dose"}, four},
      {"entranceDoseMGy", "mGy", &doseFigure<&E::entranceDoseMGy, &E::entranceDoseMGyUncertainty>,
       measured, S::Exposure, dose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "入口線量 (中心軸)"),
                   "Entrance dose (central axis)"},
       four},
      {"detectorAirKermaUGy", "µGy",
       &detectorFigure<&E::detectorAirKermaUGy, &E::detectorAirKermaUGyUncertainty>, measured,
       S::Exposure, detector,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "検出器の空気カーマ Kd"),
                   "Detector air kerma Kd"},
       four},
      {"exposureIndex", "", &detectorFigure<&E::exposureIndex, &E::exposureIndexUncertainty>,
       measured, S::Exposure, detector,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "到達線量指標 EI"), "Exposure index EI"}, four},
      {"deviationIndex", "", &exposureValue<&E::deviationIndex, &E::hasDetector>, plain,
       S::Exposure, detector,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "偏差指標 DI"), "Deviation index DI"}, tenth},
      {"aecMAs", "mAs", &detectorFigure<&E::aecMAs, &E::aecMAsUncertainty>, measured, S::Exposure,
       detector, FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "AEC の mAs"), "mAs under AEC"},
       three},
      {"esakAtAecUGy", "µGy", &exposureValue<&E::esakAtAecUGy, &E::hasDetector>, plain, S::Exposure,
       detector, FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "AEC での ESAK"), "ESAK at AEC"},
       four},
      {"meanDoseAtAecMGy", "mGy",
       &exposureValue<&E::meanDoseAtAecMGy, &E::hasDetector, &E::hasDose>, plain, S::Exposure,
       detector | dose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "AEC での平均線量"), "Mean dose at AEC"}, four},
      {"photonsPerDetectorElement", "",
       &exposureValue<&E::photonsPerDetectorElement, &E::hasDetector>, plain, S::Exposure, detector,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "検出器素子あたりの光子数"),
                   "Photons per detector element"},
       four},
      {"snrPerDetectorElement", "", &exposureValue<&E::snrPerDetectorElement, &E::hasDetector>,
       plain, S::Exposure, detector,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "検出器素子あたりの SNR"),
                   "SNR per detector element"},
       three},
      {"cnrAtExposure", "", &detectorFigure<&E::cnrAtExposure, &E::cnrAtExposureUncertainty>,
       measured, S::Exposure, detector,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "骨の CNR"), "Bone CNR"}, three},
      {"cnrSquaredPerDose", "1/mGy", &cnrSquaredPerDose, measured, S::Exposure, detector | dose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "平均線量あたりの CNR²"), "CNR² per mean dose"},
       four},
      {"mAsForCnrTarget", "mAs", &exposureValue<&E::mAsForCnrTarget, &E::hasDetector>, plain,
       S::Exposure, detector,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "目標の CNR に要る mAs"),
                   "mAs for the target CNR"},
       three},
      {"detectorAirKermaGridUGy", "µGy", &exposureValue<&E::detectorAirKermaGridUGy, &E::hasGrid>,
       plain, S::Exposure, detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドの後ろの Kd"), "Kd behind the grid"},
       four},
      {"exposureIndexGrid", "", &exposureValue<&E::exposureIndexGrid, &E::hasGrid>, plain,
       S::Exposure, detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドの後ろの EI"), "EI behind the grid"},
       whole},
      {"deviationIndexGrid", "", &exposureValue<&E::deviationIndexGrid, &E::hasGrid>, plain,
       S::Exposure, detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドの後ろの DI"), "DI behind the grid"},
       tenth},
      {"aecMAsGrid", "mAs", &exposureValue<&E::aecMAsGrid, &E::hasGrid>, plain, S::Exposure,
       detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドありの AEC の mAs"),
                   "mAs under AEC with the grid"},
       three},
      {"aecGridFactor", "", &exposureValue<&E::aecGridFactor, &E::hasGrid>, plain, S::Exposure,
       detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "AEC でのグリッドの mAs 倍率"),
                   "Grid mAs factor under AEC"},
       three},
      {"esakAtAecGridUGy", "µGy", &exposureValue<&E::esakAtAecGridUGy, &E::hasGrid>, plain,
       S::Exposure, detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドありの AEC での ESAK"),
                   "ESAK at AEC, with grid"},
       four},
      {"meanDoseAtAecGridMGy", "mGy",
       &exposureValue<&E::meanDoseAtAecGridMGy, &E::hasGrid, &E::hasDose>, plain, S::Exposure,
       detectorGrid | dose,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドありの AEC での平均線量"),
                   "Mean dose at AEC, with grid"},
       four},
      {"photonsPerDetectorElementGrid", "",
       &exposureValue<&E::photonsPerDetectorElementGrid, &E::hasGrid>, plain, S::Exposure,
       detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドありの素子あたりの光子数"),
                   "Photons per element, with grid"},
       four},
      {"cnrAtExposureGrid", "", &exposureValue<&E::cnrAtExposureGrid, &E::hasGrid>, plain,
       S::Exposure, detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドありの骨の CNR"),
                   "Bone CNR with the grid"},
       three},
      {"mAsForCnrTargetGrid", "mAs", &exposureValue<&E::mAsForCnrTargetGrid, &E::hasGrid>, plain,
       S::Exposure, detectorGrid,
       FigureLabel{QT_TRANSLATE_NOOP("FigureTable", "グリッドありで目標の CNR に要る mAs"),
                   "mAs for the target CNR with the grid"},
       three},
  };
  return table;
}

CsvFigure csvFigure(const FigureEntry& figure, const RunSnapshot& snapshot) {
  const Measured m = figure.compute(snapshot);
  return {std::string(figure.key()), m.value, figure.asciiUnit(),
          figure.spread == FigureSpread::Measured ? m.sigma : kNaN};
}

std::vector<CsvFigure> csvFigures(FigureSection section, const RunSnapshot& snapshot) {
  std::vector<CsvFigure> rows;
  for (const FigureEntry& figure : figureTable()) {
    if (figure.section == section && figure.availableIn(snapshot))
      rows.push_back(csvFigure(figure, snapshot));
  }
  return rows;
}

std::vector<CsvFigure> receptorCsvFigures(const ImageReceptor& receptor) {
  RunSnapshot figures;
  figures.receptor = summarise(receptor);
  if (receptor.grid()) figures.grid = gridFigures(receptor);
  std::vector<CsvFigure> rows = csvFigures(FigureSection::Receptor, figures);
  for (CsvFigure& grid : csvFigures(FigureSection::Grid, figures))
    rows.push_back(std::move(grid));
  return rows;
}

// The name must match exactly, including case and any "gridFigures." prefix; null means there is
// no such figure. The pointer leads into the static table and is not the caller's to free.
const FigureEntry* findFigure(std::string_view name) {
  for (const FigureEntry& entry : figureTable()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace qolva
