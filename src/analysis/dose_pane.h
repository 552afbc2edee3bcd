#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/run_exports.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qolva {

struct Simulation;
struct DoseSummary;
class BeamTallies;

// The dose in the x-z plane of the side view, cell by cell, as a colour map with its scale: a
// logarithmic one over two decades below the highest cell, since the dose falls some twentyfold
// from the entrance to the exit.
class DoseMap : public QWidget {
  Q_OBJECT

 public:
  explicit DoseMap(QWidget* parent);
  // Dose per cell (gray per photon), column i, depth k from 1, and the cells' walls in cm.
  void setDose(std::vector<double> gyPerPhoton, std::vector<double> xWalls,
               std::vector<double> zWalls);
  QSize sizeHint() const override { return {520, 300}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> dose_;  // index (k - 1) * columns + (i - 1)
  std::vector<double> xWalls_, zWalls_;
};

// The central-axis depth dose.
class DepthDosePlot : public QWidget {
  Q_OBJECT

 public:
  explicit DepthDosePlot(QWidget* parent);
  void setCurve(std::vector<double> depthCm, std::vector<double> nanoGyPerMillion);
  QSize sizeHint() const override { return {420, 300}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> depth_, dose_;
};

// The dose pane: where the absorbed energy goes and what each image costs.
class DosePane : public QWidget {
  Q_OBJECT

 public:
  explicit DosePane(Simulation& simulation, QWidget* parent);

  void refresh(bool force = false);
  QString savePicture(const QString& path);
  QString exportData(const QString& path) const;
  QString csv() const;

  std::function<void(const QString&)> report;
  QComboBox* sliceBox = nullptr;  // averaged over y, or the central slice
  QPushButton* savePictureButton = nullptr;
  QPushButton* exportDataButton = nullptr;
  // Which photons the dose holds; without it, every photon since "Reset".
  const BeamTallies* tallies = nullptr;
  std::function<ExportStamp()> stamp;
  // The map and the depth dose, as the picture is saved.
  QWidget* plots = nullptr;

  // The dose map now shown, gray per photon: columns x cells, rows z cells.
  std::vector<double> mapDose() const;

 private:
  std::uint64_t photons() const;
  Simulation& simulation_;
  DoseMap* map_ = nullptr;
  DepthDosePlot* depth_ = nullptr;
  QLabel* balance_ = nullptr;
  QLabel* mean_ = nullptr;
  QLabel* organs_ = nullptr;
  QLabel* entranceToExit_ = nullptr;
  QLabel* merit_ = nullptr;
  QLabel* cnr_ = nullptr;
  double shownDeposit_ = -1.0;
};

}  // namespace qolva
