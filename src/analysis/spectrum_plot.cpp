#include "analysis/spectrum_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qolva {
namespace {

constexpr double kHighestKeV = 150.0;
const QColor kSpectrumColour(0, 0, 160);
const QColor kSampleColour(255, 0, 0, 110);

}  // namespace

AxisScale niceAxis(double largest) {
  if (!(largest > 0.0) || !std::isfinite(largest)) return {};
  // Tops and tick steps in units of a power of ten; the top is the first that holds the value.
  constexpr struct {
    double top, step;
  } kSteps[] = {{1.0, 0.2}, {1.5, 0.25}, {2.0, 0.4}, {2.5, 0.5}, {3.0, 0.5},
                {4.0, 1.0}, {5.0, 1.0},  {6.0, 1.0}, {8.0, 2.0}, {10.0, 2.0}};
  const double power = std::pow(10.0, std::floor(std::log10(largest)));
  for (const auto& s : kSteps) {
    if (s.top * power >= largest) return {s.top * power, s.step * power};
  }
  return {10.0 * power, 2.0 * power};
}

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
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  const QRectF area(metrics.horizontalAdvance(QStringLiteral("0.0000")) + 2.5 * line, line,
                    width() - metrics.horizontalAdvance(QStringLiteral("0.0000")) - 3.5 * line,
                    height() - 4.0 * line);
  if (area.width() < 10 || area.height() < 10) return;

  const int n = spectrum_.lastBin;
  const std::uint64_t total = sampleTotal();
  shownTotal_ = total;
  double largest = 0.0;
  for (int i = 2; i <= n; ++i)
    largest = std::max(largest, spectrum_.table[i]);
  for (int i = 1; i <= kEnergyBins && total > 0; ++i)
    largest = std::max(largest, static_cast<double>(samples_[i]) / static_cast<double>(total));
  const AxisScale y = niceAxis(largest);
  auto at = [&](double keV, double value) {
    return QPointF(area.left() + area.width() * keV / kHighestKeV,
                   area.bottom() - area.height() * value / y.top);
  };

  // Grid, ticks and numbers.
  p.setPen(QPen(QColor(220, 220, 220), 0));
  for (double e = 10.0; e < kHighestKeV; e += 10.0)
    p.drawLine(at(e, 0.0), at(e, y.top));
  for (double v = y.step; v < y.top * 0.9999; v += y.step)
    p.drawLine(at(0.0, v), at(kHighestKeV, v));
  p.setPen(Qt::black);
  for (double e = 0.0; e <= kHighestKeV; e += 10.0) {
    p.drawLine(at(e, 0.0), at(e, 0.0) + QPointF(0, line * 0.3));
    if (std::fmod(e, 30.0) == 0.0) {
      const QString label = QString::number(e, 'f', 0);
      p.drawText(at(e, 0.0) + QPointF(-metrics.horizontalAdvance(label) / 2.0, line * 1.2), label);
    }
  }
  int decimals = 0;
  while (decimals < 8 && std::fabs(y.step * std::pow(10.0, decimals) -
                                   std::round(y.step * std::pow(10.0, decimals))) > 1e-9) {
    ++decimals;
  }
  for (double v = 0.0; v <= y.top * 1.0001; v += y.step) {
    p.drawLine(at(0.0, v), at(0.0, v) - QPointF(line * 0.3, 0));
    const QString label = QString::number(v, 'f', decimals);
    p.drawText(at(0.0, v) + QPointF(-metrics.horizontalAdvance(label) - line * 0.5, line * 0.3),
               label);
  }
  p.drawRect(area);
  const QString xTitle = tr("光子エネルギー (keV)");
  p.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(xTitle) / 2.0,
                     area.bottom() + line * 2.5),
             xTitle);
  p.save();
  p.translate(line * 1.0, area.center().y());
  p.rotate(-90.0);
  const QString yTitle = tr("相対光子数 (0.5 keV 毎)");
  p.drawText(QPointF(-metrics.horizontalAdvance(yTitle) / 2.0, 0.0), yTitle);
  p.restore();

  p.setClipRect(area);
  // The samples as bars, one per 0.5 keV bin ending at its energy, as the simulation window draws
  // them.
  if (total > 0) {
    for (int i = 1; i <= kEnergyBins; ++i) {
      if (samples_[i] == 0) continue;
      const double share = static_cast<double>(samples_[i]) / static_cast<double>(total);
      p.fillRect(QRectF(at(kBinWidthKeV * (i - 1), share), at(kBinWidthKeV * i, 0.0)),
                 kSampleColour);
    }
  }
  // The spectrum as a step line over the same bins.
  if (n > 0) {
    QPainterPath path(at(kBinWidthKeV, 0.0));
    for (int i = 2; i <= n; ++i) {
      path.lineTo(at(kBinWidthKeV * (i - 1), spectrum_.table[i]));
      path.lineTo(at(kBinWidthKeV * i, spectrum_.table[i]));
    }
    path.lineTo(at(kBinWidthKeV * n, 0.0));
    p.setPen(QPen(kSpectrumColour, 1.5));
    p.drawPath(path);
  }
  p.setClipping(false);

  // Legend, top right inside the frame.
  const QString spectrumLabel = tr("計算したスペクトル");
  const QString samplesLabel = tr("サンプルした光子 (%1 個)").arg(total);
  const double w =
      std::max(metrics.horizontalAdvance(spectrumLabel), metrics.horizontalAdvance(samplesLabel)) +
      2.5 * line;
  const QRectF legend(area.right() - w - line * 0.5, area.top() + line * 0.5, w, 2.4 * line);
  p.fillRect(legend, QColor(255, 255, 255, 230));
  p.setPen(QPen(kSpectrumColour, 1.5));
  p.drawLine(legend.topLeft() + QPointF(line * 0.3, line * 0.7),
             legend.topLeft() + QPointF(line * 1.6, line * 0.7));
  p.fillRect(
      QRectF(legend.topLeft() + QPointF(line * 0.3, line * 1.4), QSizeF(line * 1.3, line * 0.7)),
      kSampleColour);
  p.setPen(Qt::black);
  p.drawText(legend.topLeft() + QPointF(line * 2.0, line * 1.0), spectrumLabel);
  p.drawText(legend.topLeft() + QPointF(line * 2.0, line * 2.1), samplesLabel);
  if (n == 0) {
    const QString empty = tr("「OK」を押すとスペクトルが計算されます");
    p.drawText(area, Qt::AlignCenter, empty);
  }
}

}  // namespace qolva
