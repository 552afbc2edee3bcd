#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "analysis/analysis_pane.h"
#include "analysis/pane_inputs.h"
#include "analysis/pane_kit.h"
#include "exposure/detector_calibration.h"
#include "exposure/detector_mean_image.h"
#include "exposure/exposure_figures.h"
#include "exposure/exposure_settings.h"
#include "spectrum/tube_spectrum.h"

class QBoxLayout;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace qolva {

class BackgroundJob;
class ConsoleImageView;
class ConsoleMagnifier;
class DeviationBar;
class ExperimentControl;

// The console pane: the radiograph a digital system's console shows of the exposure, from the
// detector's mean image at its pitch (the primary computed, the scatter the receptor's) with the
// exposure's quantum noise, processed as a console does. Its mAs is its own (×½, ×2, the AEC's):
// the exposure recognition makes every mAs look alike, only the mottle, EI and DI tell them
// apart. The primary is computed on a thread of its own whenever what it depends on changes.
class ConsolePane : public AnalysisPane {
  Q_OBJECT

 public:
  // `inputs` has a receptor and a backscatter tally; `settings`, when given, sets that receptor's
  // detector from the pane's list.
  ConsolePane(const PaneInputs& inputs, ExperimentControl* settings, QWidget* parent);
  ~ConsolePane() override;

  // The beam whose spectrum is now in use.
  void setBeam(const BeamSettings& beam);
  void refresh(bool force = false) override;
  void retranslate() override;
  QString title() const override;
  bool showsStudy() const override { return true; }
  Photons stampedPhotons() const override { return Photons::Receptor; }
  // The radiograph is the point of the pane: it comes first, square and as large as the room in
  // sight allows, the magnifier beside it where it fits, else below.
  bool plotsFirst() const override { return true; }
  void fitRoom(QSize room) override;
  QString savePicture(const QString& path) override;

  // The exposure pane's settings (the tube's output, EIT, the detector's pitch), or null for the
  // defaults; its mAs is where this pane's starts.
  std::function<const ExposureSettings*()> exposure;

  double mAs() const { return mAs_; }
  void setMAs(double mAs);
  std::uint64_t noiseDraw() const { return draw_; }
  // The radiograph shown; empty while there is none.
  const ConsoleRadiograph& radiograph() const { return radiograph_; }
  // The figures of the exposure at this pane's mAs; none before a spectrum is in use.
  const std::optional<ExposureFigures>& figures() const { return figures_; }
  // Whether the primary is being computed; and, for tests, waiting until it is and shown.
  bool computing() const;
  void waitForImage();

  // The detector on the receptor: the ideal air kerma and energy, and the built-in layers.
  QComboBox* detectorBox = nullptr;
  ConsoleImageView* imageView = nullptr;
  ConsoleMagnifier* magnifier = nullptr;
  DeviationBar* deviationBar = nullptr;
  QPushButton* halfButton = nullptr;
  QPushButton* doubleButton = nullptr;
  QPushButton* aecButton = nullptr;
  QPushButton* newNoiseButton = nullptr;
  QDoubleSpinBox* windowBox = nullptr;
  QDoubleSpinBox* levelBox = nullptr;
  QPushButton* resetButton = nullptr;
  // "Save DICOM…": the radiograph shown, with the exposure's figures, as a DICOM image.
  QPushButton* dicomButton = nullptr;
  QWidget* plots = nullptr;

 private:
  // What the computed primary depends on.
  struct PrimaryKey {
    double voltageKV = 0, inherentMmAl = 0, aluminiumMm = 0, copperMm = 0;
    int lastBin = 0;
    geometry::ExperimentSettings experiment;
    double gapCm = 0.0;
    std::optional<GridDesign> grid;
    DetectorDesign detector;
    double pitchMm = 0.0;
    bool operator==(const PrimaryKey&) const = default;
  };
  PrimaryKey keyNow() const;
  // The run the radiograph is made of, at this pane's exposure; with the mean image in use.
  ConsoleRun runNow();
  void saveDicom();
  ExposureSettings settingsNow() const;
  double pitchMm() const;
  void startPrimary(const PrimaryKey& key);
  void primaryFinished();
  // The noise drawn for the mAs and the draw, the figures, the views.
  void compose();
  void showImage();
  void render();
  const DetectorCalibration& calibration();

  void showDetector();
  // The image sized to the room last given, for the title as it now reads.
  void fitImage();

  PaneInputs in_;
  ExperimentControl* settings_;
  std::optional<BeamSettings> beam_;
  double mAs_ = ExposureSettings{}.mAs;
  bool mAsSet_ = false;
  std::uint64_t draw_ = 0;
  WindowLevel windowLevel_;

  std::unique_ptr<BackgroundJob> job_;
  std::shared_ptr<DetectorMeanImage> computed_;  // written by the job
  std::optional<PrimaryKey> jobKey_;
  std::unique_ptr<DetectorMeanImage> mean_;  // the primary in use, with the scatter added
  std::optional<PrimaryKey> meanKey_;
  QTimer poll_;
  ConsoleRadiograph radiograph_;
  std::optional<ExposureFigures> figures_;
  std::optional<DetectorCalibration> calibration_;
  std::uint64_t composedHistories_ = ~std::uint64_t{0};
  bool scatterStale_ = true;  // a new primary has no scatter yet
  QElapsedTimer sinceCompose_;
  QPoint centre_{-1, -1};
  QSize room_;  // none given: the image takes what its layout gives it

  QLabel* title_ = nullptr;
  QLabel* names_[7] = {};
  QLabel* detector_ = nullptr;
  QLabel* mAsLabel_ = nullptr;
  QLabel* exposureIndex_ = nullptr;
  QLabel* deviationIndex_ = nullptr;
  QLabel* esak_ = nullptr;
  QLabel* noise_ = nullptr;
  QLabel* pitch_ = nullptr;
  QLabel* windowName_ = nullptr;
  QLabel* levelName_ = nullptr;
  QToolButton* help_ = nullptr;
  QBoxLayout* plotsLayout_ = nullptr;  // the title, the image row
  QBoxLayout* imageRow_ = nullptr;     // the image and its bar, the magnifier beside or below
  SaveButtons buttons_;
};

}  // namespace qolva
