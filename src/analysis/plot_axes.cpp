#include "analysis/plot_axes.h"

#include <algorithm>
#include <cmath>

namespace qolva {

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

namespace {

// The decimals the numbers of an axis with this step need.
int decimalsOf(const AxisScale& y) {
  int decimals = 0;
  while (decimals < 8 && std::fabs(y.step * std::pow(10.0, decimals) -
                                   std::round(y.step * std::pow(10.0, decimals))) > 1e-9) {
    ++decimals;
  }
  return decimals;
}

}  // namespace

PlotAxes placeAxes(const QPainter& p, const QRectF& bounds, const AxesStyle& style, AxisScale y) {
  const QFontMetricsF metrics(p.font());
  const double line = metrics.height();
  const double numberWidth =
      metrics.horizontalAdvance(QString::number(y.top, 'f', decimalsOf(y))) + 0.6 * line;
  PlotAxes axes;
  axes.xTop = style.xTop;
  axes.y = y;
  axes.area = QRectF(bounds.left() + numberWidth + 1.8 * line, bounds.top() + line,
                     bounds.width() - numberWidth - 2.8 * line, bounds.height() - 4.0 * line);
  if (axes.area.width() < 10 || axes.area.height() < 10) axes.area = QRectF();
  return axes;
}

AxisScale valueAxis(const QPainter& p, const QRectF& bounds, const AxesStyle& style,
                    const std::vector<LegendEntry>& legend, double largest,
                    const InCorner& inCorner) {
  const AxisScale holding = niceAxis(largest);
  if (legend.empty()) return holding;
  const PlotAxes axes = placeAxes(p, bounds, style, holding);
  if (axes.area.isEmpty()) return holding;
  const QRectF corner = legendCorner(p, axes, legend);
  // The share of the frame's height below the legend: a top of largest / below puts the largest
  // value there. The legend's place does not depend on the top, so neither does the share.
  const double below = (axes.area.bottom() - corner.bottom()) / axes.area.height();
  if (below > 0.2 && inCorner(axes, corner)) return niceAxis(largest / below);
  return holding;
}

PlotAxes drawAxes(QPainter& p, const QRectF& bounds, const AxesStyle& style, AxisScale y) {
  const QFontMetricsF metrics(p.font());
  const double line = metrics.height();
  const int decimals = decimalsOf(y);
  const PlotAxes axes = placeAxes(p, bounds, style, y);
  if (axes.area.isEmpty()) return axes;

  p.setPen(QPen(QColor(220, 220, 220), 0));
  for (double x = style.xTick; x < style.xTop - 1e-9; x += style.xTick)
    p.drawLine(axes.at(x, 0.0), axes.at(x, y.top));
  for (double v = y.step; v < y.top * 0.9999; v += y.step)
    p.drawLine(axes.at(0.0, v), axes.at(style.xTop, v));
  p.setPen(Qt::black);
  for (double x = 0.0; x <= style.xTop + 1e-9; x += style.xTick) {
    p.drawLine(axes.at(x, 0.0), axes.at(x, 0.0) + QPointF(0, line * 0.3));
    const double labelled = x / style.xLabel;
    if (std::fabs(labelled - std::round(labelled)) < 1e-9) {
      const QString label = QString::number(x, 'f', 0);
      p.drawText(axes.at(x, 0.0) + QPointF(-metrics.horizontalAdvance(label) / 2.0, line * 1.2),
                 label);
    }
  }
  for (double v = 0.0; v <= y.top * 1.0001; v += y.step) {
    p.drawLine(axes.at(0.0, v), axes.at(0.0, v) - QPointF(line * 0.3, 0));
    const QString label = QString::number(v, 'f', decimals);
    p.drawText(
        axes.at(0.0, v) + QPointF(-metrics.horizontalAdvance(label) - line * 0.5, line * 0.3),
        label);
  }
  p.drawRect(axes.area);
  p.drawText(QPointF(axes.area.center().x() - metrics.horizontalAdvance(style.xTitle) / 2.0,
                     axes.area.bottom() + line * 2.5),
             style.xTitle);
  p.save();
  p.translate(bounds.left() + line, axes.area.center().y());
  p.rotate(-90.0);
  p.drawText(QPointF(-metrics.horizontalAdvance(style.yTitle) / 2.0, 0.0), style.yTitle);
  p.restore();
  return axes;
}

QRectF legendBox(const QPainter& p, const PlotAxes& axes, const std::vector<LegendEntry>& entries) {
  const QFontMetricsF metrics(p.font());
  const double line = metrics.height();
  double widest = 0.0;
  for (const LegendEntry& e : entries)
    widest = std::max(widest, metrics.horizontalAdvance(e.text));
  const double w = widest + 2.5 * line;
  return QRectF(axes.area.right() - w - line * 0.5, axes.area.top() + line * 0.5, w,
                (entries.size() + 0.4) * line * 1.1);
}

QRectF legendCorner(const QPainter& p, const PlotAxes& axes,
                    const std::vector<LegendEntry>& entries) {
  const QRectF box = legendBox(p, axes, entries);
  return QRectF(box.left(), axes.area.top(), box.width(), box.bottom() - axes.area.top());
}

void drawLegend(QPainter& p, const PlotAxes& axes, const std::vector<LegendEntry>& entries) {
  const QFontMetricsF metrics(p.font());
  const double line = metrics.height();
  const QRectF box = legendBox(p, axes, entries);
  p.fillRect(box, QColor(255, 255, 255, 230));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LegendEntry& e = entries[i];
    const double middle = box.top() + line * (0.75 + 1.1 * i);
    if (e.line) {
      p.setPen(QPen(e.colour, 1.5));
      p.drawLine(QPointF(box.left() + line * 0.3, middle),
                 QPointF(box.left() + line * 1.6, middle));
    } else {
      p.fillRect(QRectF(box.left() + line * 0.3, middle - line * 0.35, line * 1.3, line * 0.7),
                 e.colour);
    }
    p.setPen(Qt::black);
    p.drawText(QPointF(box.left() + line * 2.0, middle + metrics.ascent() * 0.4), e.text);
  }
}

}  // namespace qolva
