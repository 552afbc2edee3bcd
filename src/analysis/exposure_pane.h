#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "analysis/analysis_pane.h"
#include "analysis/exposure_plots.h"
#include "analysis/pane_inputs.h"
#include "analysis/pane_kit.h"
#include "analysis/run_exports.h"
#include "exposure/detector_calibration.h"
#include "exposure/exposure_figures.h"
#include "exposure/exposure_settings.h"
#include "spectrum/tube_spectrum.h"

class QLabel;
class QToolButton;
class QLineEdit;
class QPushButton;

namespace qolva {

// A figure that is set, not sampled, to `digits` significant digits: "940.3", "0.01234", and with
// a power of ten from 10^4 up and below 10^-3, "2.812·10⁹"; a dash for NaN or infinity.
QString significantText(double value, int digits = 4);

// The exposure pane: the exposure a run stands for in the units a radiographer sets and reads.
// The mAs and the tube's output calibration scale the figures; they change no photon and start no
// tally anew. The field and the focus distance are those of the receptor pane, shown here.
class ExposurePane : public AnalysisPane {
  Q_OBJECT

 public:
  // `inputs` has a backscatter tally.
  ExposurePane(const PaneInputs& inputs, QWidget* parent);

  // The beam whose spectrum is now in use (a new "OK"): the filtration factor is of this beam.
  void setBeam(const BeamSettings& beam);
  // Recomputes and shows the figures when photons, the field or the distance have changed since
  // the last time (or always, when forced).
  void refresh(bool force = false) override;
  // Sets every text anew in the current language; the figures shown stay those shown.
  void retranslate() override;
  QString title() const override;
  bool showsStudy() const override { return true; }
  Photons stampedPhotons() const override { return Photons::Beam; }

  const ExposureSettings& settings() const { return settings_; }
  // The figures now shown; none before a spectrum is in use.
  std::optional<ExposureFigures> figures() const;

  QString savePicture(const QString& path) override;
  QString exportData(const QString& path) const override;
  std::string csv() const;

  // The settings, each read when its typing ends; one that is no number or beyond its range is
  // refused and the box shows again the value in use.
  QLineEdit* mAsBox = nullptr;
  QLineEdit* outputRefBox = nullptr;
  QLineEdit* outputExponentBox = nullptr;
  QLineEdit* eiTargetBox = nullptr;
  QLineEdit* pitchBox = nullptr;
  QLineEdit* cnrTargetBox = nullptr;
  // The deviation index on its bar, and the CNR and the ESAK against the mAs.
  DeviationBar* deviationBar = nullptr;
  LogLogPlot* mAsPlot = nullptr;
  // The figures without the controls, as the picture is saved.
  QWidget* plots = nullptr;

 private:
  void settingTyped(int index);
  // The photons the dose and the beam's figures rest on.
  std::uint64_t photons() const;
  // The calibration in RQA5 of the receptor's detector, computed once for each detector; none for
  // the air-kerma detector, whose EI is 100 · Kd as it always was.
  const DetectorCalibration* calibration() const;
  mutable std::optional<DetectorCalibration> calibration_;

  PaneInputs in_;
  ExposureSettings settings_;
  std::optional<BeamSettings> beam_;
  double filtrationFactor_ = 0.0;

  QLineEdit* boxes_[6] = {};
  QLabel* settingNames_[6] = {};
  QLabel* experiment_ = nullptr;
  QLabel* experimentName_ = nullptr;
  QLabel* tubeOutput_ = nullptr;
  QLabel* incidentAirKerma_ = nullptr;
  QLabel* fluence_ = nullptr;
  QLabel* photonsInExposure_ = nullptr;
  QLabel* kap_ = nullptr;
  QLabel* backscatterFactor_ = nullptr;
  QLabel* esak_ = nullptr;
  QLabel* meanDose_ = nullptr;
  QLabel* organDoses_ = nullptr;
  QLabel* entranceDose_ = nullptr;
  QLabel* detectorAirKerma_ = nullptr;
  QLabel* exposureIndex_ = nullptr;
  QLabel* aecMAs_ = nullptr;
  QLabel* atAec_ = nullptr;
  QLabel* detectorElement_ = nullptr;
  QLabel* cnr_ = nullptr;
  QLabel* behindGrid_ = nullptr;
  // Which detector EI, DI and the AEC are of, and the air kerma's EI beside them; shown only for
  // a detector other than the air kerma.
  QLabel* detectorUsed_ = nullptr;
  static QString behindGridText(const QString& aecMAs, const QString& factor, const QString& bucky,
                                const QString& exposureIndex, const QString& cnr,
                                const QString& mAsForCnr);
  static QString
  noGridText();  // the AEC and the noise with the grid, where one lies on the receptor
  // The names beside the figures, in the order of the rows (the detector's last).
  QLabel* names_[18] = {};
  QLabel* title_ = nullptr;
  QToolButton* help_ = nullptr;  // "?": the manual at this pane's section
  SaveButtons buttons_;

  // Writes the figures shown in the current language.
  void render();
  void renderDetector();
  void showDetectorUsed(bool shown);
  // The detector's name and areal density, with the air kerma's EI (or why there is none).
  static QString detectorUsedText(const DetectorDesign& detector, const QString& airKermaEi);
  bool detectorShown() const;

  // What the figures shown were made of, so that an unchanged run redraws nothing and a new
  // language shows the same figures.
  struct Shown {
    std::uint64_t photons = ~std::uint64_t{0};
    std::uint64_t backscatterHistories = 0;
    std::uint64_t receptorHistories = 0;
    geometry::ExperimentSettings experiment;
    DetectorDesign detector;
    bool operator==(const Shown&) const = default;
  } shown_;
  std::optional<ExposureFigures> shownFigures_;
  ExposureSettings shownSettings_;
};

}  // namespace qolva
