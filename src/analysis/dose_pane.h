#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_pane.h"
#include "analysis/dose_map.h"
#include "analysis/pane_inputs.h"
#include "analysis/pane_kit.h"
#include "analysis/run_exports.h"

class QComboBox;
class QLabel;
class QToolButton;
class QPushButton;

namespace qolva {

class LinePlot;

// The dose pane: where the absorbed energy goes and what each image costs; the dose map and the
// central-axis depth dose.
class DosePane : public AnalysisPane {
  Q_OBJECT

 public:
  // `inputs` has a dose tally.
  DosePane(const PaneInputs& inputs, QWidget* parent);

  void refresh(bool force = false) override;
  // Sets every text anew in the current language; the slice shown stays.
  void retranslate() override;
  QString title() const override;
  bool showsStudy() const override { return true; }
  Photons stampedPhotons() const override { return Photons::Beam; }
  QString savePicture(const QString& path) override;
  QString exportData(const QString& path) const override;
  std::string csv() const;

  QComboBox* sliceBox = nullptr;  // averaged over y, or the central slice
  // The map and the depth dose, as the picture is saved.
  QWidget* plots = nullptr;

  // The dose map now shown, gray per photon: columns x cells, rows z cells.
  std::vector<double> mapDose() const;

 private:
  bool centralSlice() const;
  PaneInputs in_;
  DoseMap* map_ = nullptr;
  LinePlot* depth_ = nullptr;
  QLabel* balance_ = nullptr;
  QLabel* mean_ = nullptr;
  QLabel* organs_ = nullptr;
  QLabel* entranceToExit_ = nullptr;
  QLabel* merit_ = nullptr;
  QLabel* cnr_ = nullptr;
  // The names beside the slice box and the figures, in the order of the rows.
  QLabel* names_[7] = {};
  QToolButton* help_ = nullptr;  // "?": the manual at this pane's section
  SaveButtons buttons_;
  double shownDeposit_ = -1.0;
};

}  // namespace qolva
