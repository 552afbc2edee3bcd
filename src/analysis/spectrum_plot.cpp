#include "analysis/spectrum_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qolva {
namespace {

constexpr double kHighestKeV = kHighestEnergyKeV;
const QColor kSpectrumColour(0, 0, 160);
const QColor kSampleColour(255, 150, 150);  // opaque: 300 translucent fills cost a run 5 %

}  // namespace

SpectrumPlot::SpectrumPlot(const Histogram& samples, QWidget* parent)
    : PlotWidget(parent, {620.0 / 380.0, 1.2, 2.4}, 620), samples_(samples) {
  setObjectName(QStringLiteral("spectrumPlot"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpectrumPlot::setSpectrum(const TubeSpectrum& spectrum) {
  spectrum_ = spectrum;
  update();
}

std::uint64_t SpectrumPlot::sampleTotal() const {
  std::uint64_t total = 0;
  for (int i = 1; i <= kEnergyBins; ++i)
    total += samples_[i];
  return total;
}

void SpectrumPlot::samplesChanged() {
  const std::uint64_t total = sampleTotal();
  if (total == shownTotal_) return;
  shownTotal_ = total;
  update();
}

void SpectrumPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);

  const int n = spectrum_.lastBin;
  const std::uint64_t total = sampleTotal();
  shownTotal_ = total;
  const auto share = [this, total](int i) {
    return static_cast<double>(samples_[i]) / static_cast<double>(total);
  };
  // The highest point drawn, of the spectrum (its K lines stand far above the rest) or of the
  // samples.
  double largest = 0.0;
  for (int i = 2; i <= n; ++i)
    largest = std::max(largest, spectrum_.table[i]);
  for (int i = 1; i <= kEnergyBins && total > 0; ++i)
    largest = std::max(largest, share(i));
  const AxesStyle style{kHighestKeV, 10.0, 30.0, tr("光子エネルギー (keV)"),
                        tr("相対光子数 (0.5 keV 毎)")};
  const std::vector<LegendEntry> legend{
      {tr("計算したスペクトル"), kSpectrumColour, true},
      {tr("サンプルした光子 (%1 個)").arg(total), kSampleColour, false}};
  // A bin's top, from its low edge to its energy, in the legend's corner: a narrow line there
  // would run behind the legend.
  const auto inCorner = [&](const PlotAxes& axes, const QRectF& corner) {
    const auto topIn = [&](int i, double value) {
      const QPointF low = axes.at(kBinWidthKeV * (i - 1), value);
      const QPointF high = axes.at(kBinWidthKeV * i, value);
      return high.x() >= corner.left() && low.x() <= corner.right() && low.y() >= corner.top() &&
             low.y() <= corner.bottom();
    };
    for (int i = 2; i <= n; ++i) {
      if (topIn(i, spectrum_.table[i])) return true;
    }
    for (int i = 1; i <= kEnergyBins && total > 0; ++i) {
      if (samples_[i] > 0 && topIn(i, share(i))) return true;
    }
    return false;
  };
  const QRect bounds = plotBounds();
  PlotFrame drawn;
  const PlotAxes axes =
      drawAxes(p, bounds, style, valueAxis(p, bounds, style, legend, largest, inCorner), &drawn);
  setDrawnFrame(drawn);
  shownAxes_ = axes;
  shownLegend_ = QRectF();
  if (axes.area.isEmpty()) return;

  p.setClipRect(axes.area);
  // The samples as bars, one per 0.5 keV bin ending at its energy, as the simulation window draws
  // them.
  if (total > 0) {
    for (int i = 1; i <= kEnergyBins; ++i) {
      if (samples_[i] == 0) continue;
      p.fillRect(QRectF(axes.at(kBinWidthKeV * (i - 1), share(i)), axes.at(kBinWidthKeV * i, 0.0)),
                 kSampleColour);
    }
  }
  // The spectrum as a step line over the same bins; only the line needs smoothing.
  p.setRenderHint(QPainter::Antialiasing);
  if (n > 0) {
    QPainterPath path(axes.at(kBinWidthKeV, 0.0));
    for (int i = 2; i <= n; ++i) {
      path.lineTo(axes.at(kBinWidthKeV * (i - 1), spectrum_.table[i]));
      path.lineTo(axes.at(kBinWidthKeV * i, spectrum_.table[i]));
    }
    path.lineTo(axes.at(kBinWidthKeV * n, 0.0));
    p.setPen(QPen(kSpectrumColour, 1.5));
    p.drawPath(path);
  }
  p.setClipping(false);
  drawLegend(p, axes, legend);
  shownLegend_ = legendBox(p, axes, legend);
  if (n == 0) {
    p.setPen(Qt::black);
    p.drawText(axes.area, Qt::AlignCenter, tr("「OK」を押すとスペクトルが計算されます"));
  }
}

}  // namespace qolva
