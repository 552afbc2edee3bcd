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
    : QWidget(parent), samples_(samples) {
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
  double largest = 0.0;
  for (int i = 2; i <= n; ++i)
    largest = std::max(largest, spectrum_.table[i]);
  for (int i = 1; i <= kEnergyBins && total > 0; ++i)
    largest = std::max(largest, static_cast<double>(samples_[i]) / static_cast<double>(total));
  const PlotAxes axes =
      drawAxes(p, rect(),
               {kHighestKeV, 10.0, 30.0, tr("光子エネルギー (keV)"), tr("相対光子数 (0.5 keV 毎)")},
               niceAxis(largest));
  if (axes.area.isEmpty()) return;

  p.setClipRect(axes.area);
  // The samples as bars, one per 0.5 keV bin ending at its energy, as the simulation window draws
  // them.
  if (total > 0) {
    for (int i = 1; i <= kEnergyBins; ++i) {
      if (samples_[i] == 0) continue;
      const double share = static_cast<double>(samples_[i]) / static_cast<double>(total);
      p.fillRect(QRectF(axes.at(kBinWidthKeV * (i - 1), share), axes.at(kBinWidthKeV * i, 0.0)),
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
  drawLegend(p, axes,
             {{tr("計算したスペクトル"), kSpectrumColour, true},
              {tr("サンプルした光子 (%1 個)").arg(total), kSampleColour, false}});
  if (n == 0) {
    p.setPen(Qt::black);
    p.drawText(axes.area, Qt::AlignCenter, tr("「OK」を押すとスペクトルが計算されます"));
  }
}

}  // namespace qolva
