#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "analysis/analysis_pane.h"
#include "analysis/pane_inputs.h"
#include "analysis/pane_kit.h"
#include "analysis/run_exports.h"
#include "receptor/antiscatter_grid.h"
#include "receptor/image_receptor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QDoubleSpinBox;
class QLabel;
class QToolButton;
class QPushButton;

namespace qolva {

class ExperimentControl;
class LinePlot;
class RadiographView;

// The scatter-control pane: the three ways a radiographer keeps scatter off the film side by side,
// the field (collimation), the focus distance and the anti-scatter grid. It shows the total image
// without and with the grid on one grey scale, the profile across the centre of both (and of the
// primary through the grid, where a grid's cut-off shows as sides that fall away), and the
// grid's figures as the grid standards define them, each with its uncertainty.
class ScatterControlPane : public AnalysisPane {
  Q_OBJECT

 public:
  // `inputs` has a receptor, the one `settings` sets.
  ScatterControlPane(const PaneInputs& inputs, ExperimentControl& settings, QWidget* parent);

  // The grids offered ready-made: ratio 6, 8, 10 and 12 at 40 lines/cm, 36 µm lead strips in
  // aluminium, focused at 100 cm. The choice after them is a grid of one's own.
  static constexpr std::array<double, 4> kStandardRatios{6.0, 8.0, 10.0, 12.0};
  static GridDesign standardGrid(double ratio);
  static constexpr int kCustomChoice = static_cast<int>(kStandardRatios.size());

  // Redraws when photons have landed since the last time (or always, when forced).
  void refresh(bool force = false) override;
  // Sets every text anew in the current language; the grid, the settings and the images stay.
  void retranslate() override;
  QString title() const override;
  bool showsStudy() const override { return true; }
  Photons stampedPhotons() const override { return Photons::Receptor; }
  // Shows in the boxes the field, the distance and the grid in use (set elsewhere).
  void showSettings();

  QString savePicture(const QString& path) override;
  QString exportData(const QString& path) const override;
  std::string csv() const;

  // The field and the distance, and the grid.
  QDoubleSpinBox* fieldXBox = nullptr;
  QDoubleSpinBox* fieldYBox = nullptr;
  QDoubleSpinBox* fsdBox = nullptr;
  QCheckBox* gridBox = nullptr;        // the grid on or off
  QComboBox* gridChoiceBox = nullptr;  // a standard grid, or one's own
  QDoubleSpinBox* ratioBox = nullptr;
  QDoubleSpinBox* linesBox = nullptr;
  QDoubleSpinBox* stripBox = nullptr;
  QComboBox* interspaceBox = nullptr;
  QDoubleSpinBox* focusBox = nullptr;
  QCheckBox* parallelBox = nullptr;
  QDoubleSpinBox* decentreBox = nullptr;
  QCheckBox* upsideDownBox = nullptr;
  QComboBox* coverBox = nullptr;         // none, carbon fibre or aluminium
  QDoubleSpinBox* coverMmBox = nullptr;  // the thickness of each of the two covers
  RadiographView* plainView = nullptr;   // the total image without the grid
  RadiographView* gridView = nullptr;    // and with it, on the same grey scale
  LinePlot* profile = nullptr;
  // The images and the profile, as the picture is saved.
  QWidget* plots = nullptr;

 private:
  // The design the boxes describe now, for the choice made.
  GridDesign designInBoxes() const;
  // A control of the grid was changed: applies the design, or refuses it and says why.
  void gridEdited();
  void showGrid(const GridDesign& design);
  void enableGridBoxes();
  QString describeGrid(const GridDesign& design) const;

  PaneInputs in_;
  const ImageReceptor& receptor_;
  ExperimentControl& settings_;
  bool showing_ = false;  // the boxes are being set from the grid in use
  QLabel* photons_ = nullptr;
  QLabel* plainHeading_ = nullptr;
  QLabel* gridHeading_ = nullptr;
  // The figures of the images without and with the grid side by side.
  QLabel* plainSpr_ = nullptr;
  QLabel* plainSprWater_ = nullptr;  // without a grid only
  QLabel* plainBone_ = nullptr;
  QLabel* plainLung_ = nullptr;
  // The grid's figures, in the order of kGridFigureFields.
  std::array<QLabel*, 10> gridFigures_{};
  QToolButton* help_ = nullptr;  // "?": the manual at this pane's section
  // The names beside the settings and the figures, and the titles of their groups.
  std::array<QLabel*, 11> settingNames_{};
  std::array<QLabel*, 12> figureNames_{};
  std::array<QGroupBox*, 3> groups_{};
  SaveButtons buttons_;
  std::uint64_t shownLanded_ = ~std::uint64_t{0};
};

}  // namespace qolva
