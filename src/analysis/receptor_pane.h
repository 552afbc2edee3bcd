#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_pane.h"
#include "analysis/pane_inputs.h"
#include "analysis/pane_kit.h"
#include "analysis/run_exports.h"
#include "receptor/image_receptor.h"

class QDoubleSpinBox;
class QLabel;
class QToolButton;
class QPushButton;

namespace qolva {

class ExperimentControl;
class LinePlot;
class RadiographView;

// The receptor pane: the total, primary and scatter images side by side, the profile across the
// centre (energy per pixel of the rows of y 19 to 21 cm, primary and total: the shadows' edges and
// the fog), the scatter-to-primary ratio and the shadows' contrasts, and the air gap as a setting.
class ReceptorPane : public AnalysisPane {
  Q_OBJECT

 public:
  // `inputs` has a receptor, the one `settings` sets.
  ReceptorPane(const PaneInputs& inputs, ExperimentControl& settings, QWidget* parent);

  // Redraws when photons have landed since the last time (or always, when forced).
  void refresh(bool force = false) override;
  // Sets every text anew in the current language; the gap and the images stay.
  void retranslate() override;
  QString title() const override;
  bool showsStudy() const override { return true; }
  Photons stampedPhotons() const override { return Photons::Receptor; }

  QString savePicture(const QString& path) override;
  QString exportData(const QString& path) const override;
  std::string csv() const;

  // Asks for the field and the focus distance the next histories start from, as the boxes here
  // do: the receptor's images start anew and the status line says so. The same values change
  // nothing.
  void setExperiment(double fieldX, double fieldY, double fsd);
  // Shows in the boxes the gap, field and distance in use (set here or elsewhere), starting
  // nothing.
  void showSettings();

  QDoubleSpinBox* gapBox = nullptr;
  // The field on the entrance surface, across (x) and along y, and the focus-surface distance.
  QDoubleSpinBox* fieldXBox = nullptr;
  QDoubleSpinBox* fieldYBox = nullptr;
  QDoubleSpinBox* fsdBox = nullptr;
  RadiographView* totalView = nullptr;
  RadiographView* primaryView = nullptr;
  RadiographView* scatterView = nullptr;
  // The images and the profile, as the picture is saved.
  QWidget* plots = nullptr;

 private:
  PaneInputs in_;
  const ImageReceptor& receptor_;
  ExperimentControl& settings_;
  LinePlot* profile_ = nullptr;
  QLabel* landed_ = nullptr;
  QLabel* scatterToPrimary_ = nullptr;
  QLabel* scatterToPrimaryWater_ = nullptr;
  QLabel* bone_ = nullptr;
  QLabel* lung_ = nullptr;

  // The names beside the settings and the figures, in the order of the rows.
  QLabel* names_[8] = {};
  QToolButton* help_ = nullptr;  // "?": the manual at this pane's section
  SaveButtons buttons_;
  std::uint64_t shownLanded_ = ~std::uint64_t{0};
};

}  // namespace qolva
