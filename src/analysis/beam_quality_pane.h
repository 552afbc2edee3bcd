#pragma once

#include <functional>
#include <string>

#include "analysis/analysis_pane.h"
#include "analysis/pane_inputs.h"
#include "analysis/pane_kit.h"
#include "analysis/run_exports.h"
#include "analysis/spectrum_plot.h"
#include "quality/beam_quality.h"
#include "spectrum/tube_spectrum.h"

class QLabel;
class QToolButton;
class QPushButton;

namespace qolva {

// The beam-quality pane: the current spectrum with the energies sampled so far, and the figures a
// radiographer states a beam by (half-value layers, homogeneity, mean and effective energy).
class BeamQualityPane : public AnalysisPane {
  Q_OBJECT

 public:
  BeamQualityPane(const PaneInputs& inputs, QWidget* parent);

  // The spectrum now in use and a line saying which settings made it.
  void setSpectrum(const TubeSpectrum& spectrum, const QString& settingsText);
  // The same line in another language.
  void setSettingsText(const QString& settingsText);
  // The histogram may have changed: the plot shows the samples of the beam's tallies when the pane
  // has them, else the whole histogram.
  void samplesChanged();
  void refresh(bool /*force*/ = false) override { samplesChanged(); }
  // Sets every text anew in the current language; what the pane shows stays.
  void retranslate() override;
  QString title() const override;
  Photons stampedPhotons() const override { return Photons::Sampled; }
  const BeamQuality& quality() const { return quality_; }

  // What the two buttons save, given the path; an empty string on success.
  QString savePicture(const QString& path) override;
  QString exportData(const QString& path) const override;
  std::string csv() const;

 private:
  PaneInputs in_;
  SpectrumPlot::Histogram samples_{};  // what the plot shows
  SpectrumPlot* plot_ = nullptr;
  QLabel* settings_ = nullptr;
  QLabel* meanEnergy_ = nullptr;
  QLabel* effectiveEnergy_ = nullptr;
  QLabel* values_[3][2] = {};  // HVL1, HVL2, h in aluminium and copper
  // The names beside the figures: mean and effective energy, the two metals, HVL1, HVL2 and h.
  QLabel* names_[7] = {};
  QToolButton* help_ = nullptr;  // "?": the manual at this pane's section
  SaveButtons buttons_;
  BeamQuality quality_;
  QString settingsText_;  // empty until the first spectrum
};

}  // namespace qolva
