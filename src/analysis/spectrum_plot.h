#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "analysis/plot_axes.h"
#include "analysis/plot_widget.h"
#include "physics/constants.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

// The tube spectrum as relative photons per 0.5 keV bin against energy, with the energies sampled
// so far overlaid on the same scale: the histogram divided by its total. The simulation window's
// chart stops its bars at 199 photons; this one never saturates, so the samples are seen to
// converge on the spectrum.
class SpectrumPlot : public PlotWidget {
  Q_OBJECT

 public:
  using Histogram = std::array<std::uint64_t, kEnergyBins + 1>;

  SpectrumPlot(const Histogram& samples, QWidget* parent);

  void setSpectrum(const TubeSpectrum& spectrum);
  const TubeSpectrum& spectrum() const { return spectrum_; }
  // The histogram changed: repaint if its total did.
  void samplesChanged();
  std::uint64_t sampleTotal() const;
  // The frame and the legend's box as last drawn: the value axis holds the highest point drawn,
  // raised where that would stand behind the legend.
  PlotAxes shownAxes() const { return shownAxes_; }
  QRectF shownLegend() const { return shownLegend_; }

  QSize minimumSizeHint() const override { return {240, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Histogram& samples_;
  TubeSpectrum spectrum_;
  std::uint64_t shownTotal_ = 0;
  PlotAxes shownAxes_;
  QRectF shownLegend_;
};

}  // namespace qolva
