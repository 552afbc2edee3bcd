#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/pane_inputs.h"
#include "analysis/pane_kit.h"
#include "analysis/run_exports.h"
#include "receptor/image_receptor.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace qolva {

class LinePlot;
class RadiographView;

// The receptor pane: the total, primary and scatter images side by side, the profile across the
// centre (energy per pixel of the rows of y 19 to 21 cm, primary and total: the shadows' edges and
// the fog), the scatter-to-primary ratio and the shadows' contrasts, and the air gap as a setting.
class ReceptorPane : public QWidget {
  Q_OBJECT

 public:
  // `inputs` has a receptor.
  ReceptorPane(const PaneInputs& inputs, QWidget* parent);

  // Redraws when photons have landed since the last time (or always, when forced).
  void refresh(bool force = false);
  // Sets every text anew in the current language; the gap and the images stay.
  void retranslate();

  QString savePicture(const QString& path);
  QString exportData(const QString& path) const;
  std::string csv() const;

  // Sets the field and the focus distance the next histories start from, as the boxes here do:
  // the receptor's images start anew, `experimentChanged` is told and the status line says so.
  // The same values change nothing.
  void setExperiment(double fieldX, double fieldY, double fsd);
  // Shows in the boxes the gap, field and distance in use (set elsewhere), starting nothing.
  void showSettings();

  std::function<void(const StatusMessage&)> report;
  // The field or the focus distance was changed here (and the receptor's images started anew):
  // the other tallies, the side view and the settings window's facts follow.
  std::function<void()> experimentChanged;

 signals:
  // The gap, the field or the focus distance was changed here: the receptor's images start anew.
  void receptorSettingsChanged();

 public:
  QDoubleSpinBox* gapBox = nullptr;
  // The field on the entrance surface, across (x) and along y, and the focus-surface distance;
  // absent when the pane has no simulation to set them in.
  QDoubleSpinBox* fieldXBox = nullptr;
  QDoubleSpinBox* fieldYBox = nullptr;
  QDoubleSpinBox* fsdBox = nullptr;
  QPushButton* savePictureButton = nullptr;
  QPushButton* exportDataButton = nullptr;
  RadiographView* totalView = nullptr;
  RadiographView* primaryView = nullptr;
  RadiographView* scatterView = nullptr;
  std::function<ExportStamp()> stamp;
  // The images and the profile, as the picture is saved.
  QWidget* plots = nullptr;

 private:
  PaneInputs in_;
  ImageReceptor& receptor_;
  LinePlot* profile_ = nullptr;
  QLabel* landed_ = nullptr;
  QLabel* scatterToPrimary_ = nullptr;
  QLabel* bone_ = nullptr;
  QLabel* lung_ = nullptr;

  // The names beside the settings and the figures, in the order of the rows.
  QLabel* names_[7] = {};
  QLabel* note_ = nullptr;
  SaveButtons buttons_;
  std::uint64_t shownLanded_ = ~std::uint64_t{0};
};

}  // namespace qolva
