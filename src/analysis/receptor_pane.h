#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/run_exports.h"
#include "receptor/image_receptor.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace qolva {

class BeamTallies;

// One receptor image shown as a radiograph is read: where much energy landed the film is dark,
// under bone it stays light. The grey scale is logarithmic, as film blackens, with its own window
// from the faint end (the 2nd percentile of the exposed pixels) to the brightest pixel.
class RadiographView : public QWidget {
 public:
  RadiographView(const QString& caption, QWidget* parent);
  void setImage(const std::vector<double>& energyKeV);
  const QImage& image() const { return image_; }
  QSize sizeHint() const override { return {240, 262}; }
  QSize minimumSizeHint() const override { return {90, 110}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  QImage image_;
};

// Energy per pixel across the receptor through its centre (the rows of y 19 to 21 cm), for the
// primary and the total image: the shadows' edges and the fog.
class ProfilePlot : public QWidget {
  Q_OBJECT

 public:
  explicit ProfilePlot(QWidget* parent);
  void setProfiles(std::vector<double> primary, std::vector<double> total);
  QSize sizeHint() const override { return {520, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> primary_, total_;
};

// The receptor pane: the total, primary and scatter images side by side, the profile, the
// scatter-to-primary ratio and the shadows' contrasts, and the air gap as a setting.
class ReceptorPane : public QWidget {
  Q_OBJECT

 public:
  ReceptorPane(ImageReceptor& receptor, QWidget* parent);

  // Redraws when photons have landed since the last time (or always, when forced).
  void refresh(bool force = false);

  QString savePicture(const QString& path);
  QString exportData(const QString& path) const;
  QString csv() const;

  std::function<void(const QString&)> report;

  QDoubleSpinBox* gapBox = nullptr;
  QPushButton* savePictureButton = nullptr;
  QPushButton* exportDataButton = nullptr;
  RadiographView* totalView = nullptr;
  RadiographView* primaryView = nullptr;
  RadiographView* scatterView = nullptr;
  // Told when a new gap starts new images.
  BeamTallies* tallies = nullptr;
  std::function<ExportStamp()> stamp;
  // The images and the profile, as the picture is saved.
  QWidget* plots = nullptr;

  // The rows the profile is averaged over: y 19 to 21 cm.
  static constexpr int kProfileFirstRow = 38;
  static constexpr int kProfileLastRow = 41;
  std::vector<double> profile(const std::vector<double>& image) const;

 private:
  ImageReceptor& receptor_;
  ProfilePlot* profile_ = nullptr;
  QLabel* landed_ = nullptr;
  QLabel* scatterToPrimary_ = nullptr;
  QLabel* bone_ = nullptr;
  QLabel* lung_ = nullptr;
  std::uint64_t shownLanded_ = ~std::uint64_t{0};
  ReceptorSummary summary_;
  QString clampNote_;  // a gap typed beyond the range, said with the change it made
};

}  // namespace qolva
