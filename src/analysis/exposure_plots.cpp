#include "analysis/exposure_plots.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qolva {
namespace {

const QColor kGreen(40, 160, 60);
const QColor kAmber(235, 160, 0);
const QColor kRed(210, 30, 30);

}  // namespace

DeviationBar::DeviationBar(QWidget* parent)
    : QWidget(parent), di_(std::numeric_limits<double>::quiet_NaN()) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DeviationBar::setDeviationIndex(double di) {
  di_ = di;
  update();
}

QColor DeviationBar::colourOf(double di) {
  const double away = std::fabs(di);
  if (away <= 1.0) return kGreen;
  if (away <= 3.0) return kAmber;
  return kRed;
}

void DeviationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetricsF metrics(p.font());
  const double line = metrics.height();
  const QRectF bar(line, 2.0, width() - 2.0 * line, std::max(8.0, height() - line - 6.0));
  auto at = [&](double di) { return bar.left() + bar.width() * (di + kEnd) / (2.0 * kEnd); };
  p.fillRect(bar, QColor(235, 235, 235));
  // The amber and the green bands, as the system's display colours them.
  p.fillRect(QRectF(QPointF(at(-3.0), bar.top()), QPointF(at(3.0), bar.bottom())),
             kAmber.lighter(170));
  p.fillRect(QRectF(QPointF(at(-1.0), bar.top()), QPointF(at(1.0), bar.bottom())),
             kGreen.lighter(170));
  p.setPen(Qt::black);
  p.drawRect(bar);
  for (int di = -static_cast<int>(kEnd); di <= static_cast<int>(kEnd); ++di) {
    const double x = at(di);
    p.drawLine(QPointF(x, bar.bottom()), QPointF(x, bar.bottom() + 3.0));
    const QString label = di > 0 ? QStringLiteral("+%1").arg(di) : QString::number(di);
    p.drawText(QPointF(x - metrics.horizontalAdvance(label) / 2.0, bar.bottom() + line), label);
  }
  if (!std::isfinite(di_)) return;
  const double x = at(std::clamp(di_, -kEnd, kEnd));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.0));
  p.setBrush(colourOf(di_));
  p.drawRect(QRectF(x - 3.0, bar.top() - 1.0, 6.0, bar.height() + 2.0));
}

LogLogPlot::LogLogPlot(QWidget* parent) : PlotWidget(parent, {420.0 / 240.0, 1.1, 2.4}, 420) {}

void LogLogPlot::setXRange(double least, double most) {
  xLeast_ = least;
  xMost_ = most;
  update();
}

void LogLogPlot::setTitles(const QString& x, const QString& y) {
  xTitle_ = x;
  yTitle_ = y;
  update();
}

void LogLogPlot::setLegend(std::vector<LegendEntry> entries) {
  legend_ = std::move(entries);
  update();
}

void LogLogPlot::setCurves(std::vector<Curve> curves, std::vector<Mark> marks) {
  curves_ = std::move(curves);
  marks_ = std::move(marks);
  update();
}

void LogLogPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  double least = std::numeric_limits<double>::infinity();
  double most = 0.0;
  for (const Curve& c : curves_) {
    for (double v : c.y) {
      if (std::isfinite(v) && v > 0.0) {
        least = std::min(least, v);
        most = std::max(most, v);
      }
    }
  }
  int yLow = 0;
  int yHigh = 1;
  if (most > 0.0) {
    yLow = static_cast<int>(std::floor(std::log10(least)));
    yHigh = std::max(yLow + 1, static_cast<int>(std::ceil(std::log10(most))));
  }
  const int xLow = static_cast<int>(std::floor(std::log10(xLeast_)));
  const int xHigh = static_cast<int>(std::ceil(std::log10(xMost_)));
  const PlotAxis xAxis = PlotAxis::decades(xLow, xHigh);
  shownArea_ = QRectF();
  shownLegend_ = QRectF();
  shownDecades_ = {yLow, yHigh};
  const QRect bounds = plotBounds();
  setDrawnFrame(PlotFrame{});
  if (placeFrame(p, bounds, xAxis, PlotAxis::decades(yLow, yHigh), yTitle_).area.isEmpty()) return;
  // A curve that would run behind the legend gets decades on top until it runs below it: the
  // legend never hides a curve's end.
  yHigh = topDecade(
      p, bounds, xAxis, yLow, yHigh, legend_,
      [this](const PlotFrame& frame, const QRectF& corner) {
        for (const Curve& c : curves_) {
          for (std::size_t i = 0; i < std::min(c.x.size(), c.y.size()); ++i) {
            if (c.y[i] > 0.0 && std::isfinite(c.y[i]) && corner.contains(frame.at(c.x[i], c.y[i])))
              return true;
          }
        }
        return false;
      },
      yTitle_);
  shownDecades_ = {yLow, yHigh};
  const PlotFrame frame =
      drawFrame(p, bounds, xAxis, PlotAxis::decades(yLow, yHigh), xTitle_, yTitle_);
  setDrawnFrame(frame);
  const QRectF area = frame.area;
  if (area.isEmpty()) return;
  const auto at = [&frame](double x, double y) { return frame.at(x, y); };
  shownArea_ = area;

  p.setClipRect(area);
  p.setRenderHint(QPainter::Antialiasing);
  for (const Mark& m : marks_) {
    if (!(m.x > 0.0) || !std::isfinite(m.x)) continue;
    p.setPen(QPen(m.colour, 1.0, m.dashed ? Qt::DashLine : Qt::SolidLine));
    p.drawLine(at(m.x, std::pow(10.0, yLow)), at(m.x, std::pow(10.0, yHigh)));
  }
  for (const Curve& c : curves_) {
    QPainterPath path;
    bool started = false;
    for (std::size_t i = 0; i < std::min(c.x.size(), c.y.size()); ++i) {
      if (!(c.y[i] > 0.0) || !std::isfinite(c.y[i])) continue;
      const QPointF point = at(c.x[i], c.y[i]);
      if (started) {
        path.lineTo(point);
      } else {
        path.moveTo(point);
        started = true;
      }
    }
    p.setPen(QPen(c.colour, 1.5));
    p.drawPath(path);
  }
  p.setClipping(false);
  if (!legend_.empty()) {
    PlotAxes axes;
    axes.area = area;
    drawLegend(p, axes, legend_);
    shownLegend_ = legendBox(p, axes, legend_);
  }
}

}  // namespace qolva
