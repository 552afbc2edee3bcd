#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace qolva {

// The value at the top of an axis that starts at 0 and holds `largest`: a round number (1, 1.5,
// 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten), and the step between its ticks.
struct AxisScale {
  double top = 1.0;
  double step = 0.2;
};
AxisScale niceAxis(double largest);

// The frame of a plot with 0 ≤ x ≤ xTop across and the scale `y` up, and where a value falls.
struct PlotAxes {
  QRectF area;
  double xTop = 1.0;
  AxisScale y;
  QPointF at(double x, double value) const {
    return {area.left() + area.width() * x / xTop, area.bottom() - area.height() * value / y.top};
  }
};

struct AxesStyle {
  double xTop = 150.0;
  double xTick = 10.0;   // a tick every xTick
  double xLabel = 30.0;  // a number every xLabel
  QString xTitle, yTitle;
};

// Where drawAxes puts the frame, with the painter's font, drawing nothing.
PlotAxes placeAxes(const QPainter& p, const QRectF& bounds, const AxesStyle& style, AxisScale y);
// Draws grid, ticks, numbers and titles in `bounds` with the painter's font; returns the frame
// the data go in (empty when the bounds are too small).
PlotAxes drawAxes(QPainter& p, const QRectF& bounds, const AxesStyle& style, AxisScale y);

struct LegendEntry {
  QString text;
  QColor colour;
  bool line = true;  // a line, else a filled box
};

// Where the legend stands: in the top right corner of the frame, in the painter's font.
QRectF legendBox(const QPainter& p, const PlotAxes& axes, const std::vector<LegendEntry>& entries);
// A legend in the top right corner of the frame.
void drawLegend(QPainter& p, const PlotAxes& axes, const std::vector<LegendEntry>& entries);
// The part of the frame the legend stands in, from the frame's top down to the legend's foot: a
// peak there, behind the legend or above it, is hard to read.
QRectF legendCorner(const QPainter& p, const PlotAxes& axes,
                    const std::vector<LegendEntry>& entries);

// The value axis of a plot whose highest drawn value is `largest`: the round top that holds it,
// raised where a drawn point would stand in the legend's corner until every value lies below the
// legend (while the frame leaves a fifth of its height below the legend for them). `inCorner`
// says whether a point drawn on `axes` falls in `corner`.
using InCorner = std::function<bool(const PlotAxes& axes, const QRectF& corner)>;
AxisScale valueAxis(const QPainter& p, const QRectF& bounds, const AxesStyle& style,
                    const std::vector<LegendEntry>& legend, double largest,
                    const InCorner& inCorner);

}  // namespace qolva
