#include "analysis/line_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace qolva {

LinePlot::LinePlot(QWidget* parent) : PlotWidget(parent, {520.0 / 220.0, 1.8, 3.2}, 520) {}

void LinePlot::setSizeHint(QSize hint) {
  const double ratio = double(hint.width()) / hint.height();
  setShape({ratio, 0.75 * ratio, 1.35 * ratio});
  setHintWidth(hint.width());
}

void LinePlot::setAxes(const AxesStyle& style) {
  style_ = style;
  update();
}

void LinePlot::setLegend(std::vector<LegendEntry> entries) {
  legend_ = std::move(entries);
  update();
}

void LinePlot::setCurves(std::vector<Curve> curves) {
  curves_ = std::move(curves);
  update();
}

bool LinePlot::passesBehind(const PlotAxes& axes, const QRectF& box) const {
  for (const Curve& curve : curves_) {
    const std::size_t n = std::min(curve.x.size(), curve.y.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (std::isfinite(curve.y[i]) && box.contains(axes.at(curve.x[i], curve.y[i]))) return true;
    }
  }
  return false;
}

void LinePlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  double largest = 0.0;
  for (const Curve& curve : curves_) {
    for (double v : curve.y) {
      if (std::isfinite(v)) largest = std::max(largest, v);
    }
  }
  // A curve that would run behind the legend raises the top of the axis until every value lies
  // below the legend: the legend never hides a peak.
  const QRect bounds = plotBounds();
  const AxisScale scale = valueAxis(
      p, bounds, style_, legend_, largest,
      [this](const PlotAxes& axes, const QRectF& corner) { return passesBehind(axes, corner); });
  PlotFrame drawn;
  const PlotAxes axes = drawAxes(p, bounds, style_, scale, &drawn);
  setDrawnFrame(drawn);
  shown_ = axes;
  shownLegend_ = QRectF();
  if (axes.area.isEmpty()) return;
  p.setClipRect(axes.area);
  p.setRenderHint(QPainter::Antialiasing);  // the lines only: smoothing the grid costs a run
  for (const Curve& curve : curves_) {
    const std::size_t n = std::min(curve.x.size(), curve.y.size());
    QPainterPath path;
    bool started = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(curve.y[i])) continue;
      const QPointF point = axes.at(curve.x[i], curve.y[i]);
      if (started) {
        path.lineTo(point);
      } else {
        path.moveTo(point);
        started = true;
      }
    }
    p.setPen(QPen(curve.colour, 1.5));
    p.drawPath(path);
    if (!curve.dots) continue;
    p.setBrush(curve.colour);
    for (std::size_t i = 0; i < n; ++i) {
      if (std::isfinite(curve.y[i])) p.drawEllipse(axes.at(curve.x[i], curve.y[i]), 2.0, 2.0);
    }
    p.setBrush(Qt::NoBrush);
  }
  p.setClipping(false);
  if (!legend_.empty()) {
    drawLegend(p, axes, legend_);
    shownLegend_ = legendBox(p, axes, legend_);
  }
}

}  // namespace qolva
