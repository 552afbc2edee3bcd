#pragma once

#include <QWidget>
#include <functional>

#include "analysis/run_exports.h"
#include "analysis/spectrum_plot.h"
#include "quality/beam_quality.h"
#include "spectrum/tube_spectrum.h"

class QLabel;
class QPushButton;

namespace qolva {

class BeamTallies;

// The beam-quality pane: the current spectrum with the energies sampled so far, and the figures a
// radiographer states a beam by (half-value layers, homogeneity, mean and effective energy).
class BeamQualityPane : public QWidget {
  Q_OBJECT

 public:
  BeamQualityPane(const SpectrumPlot::Histogram& samples, const FilterAttenuationTables& filters,
                  QWidget* parent);

  // The spectrum now in use and a line saying which settings made it.
  void setSpectrum(const TubeSpectrum& spectrum, const QString& settingsText);
  // The histogram may have changed: the plot shows the samples of the beam's tallies when the pane
  // has them, else the whole histogram.
  void samplesChanged();
  const BeamQuality& quality() const { return quality_; }

  // What the two buttons save, given the path; an empty string on success.
  QString savePicture(const QString& path);
  QString exportData(const QString& path) const;
  QString csv() const;

  // Where the pane reports what its buttons did.
  std::function<void(const QString&)> report;

  QPushButton* savePictureButton = nullptr;
  QPushButton* exportDataButton = nullptr;
  const BeamTallies* tallies = nullptr;
  // What the saved picture and data say of the run (none: nothing).
  std::function<ExportStamp()> stamp;

 private:
  const SpectrumPlot::Histogram& source_;
  SpectrumPlot::Histogram samples_{};  // what the plot shows
  const FilterAttenuationTables& filters_;
  SpectrumPlot* plot_ = nullptr;
  QLabel* settings_ = nullptr;
  QLabel* meanEnergy_ = nullptr;
  QLabel* effectiveEnergy_ = nullptr;
  QLabel* values_[3][2] = {};  // HVL1, HVL2, h in aluminium and copper
  BeamQuality quality_;
  QString settingsText_;
};

}  // namespace qolva
