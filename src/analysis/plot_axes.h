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

// A power of ten as a plot labels it: 10⁻¹, 1, 10, 10², ...
QString decadeText(int exponent);

// One axis of a plot as the axis painter marks it: the values it runs over, where its ticks stand,
// which carry a number and which a grid line. Every plot's axes are of one of these kinds.
class PlotAxis {
 public:
  struct Tick {
    double value = 0.0;
    QString label;  // empty: a tick without a number
    bool grid = false;
  };

  // From 0 to `top` across, a tick every `tick` and a whole number every `label`.
  static PlotAxis fromZero(double top, double tick, double label);
  // From 0 to `scale.top`, a tick, a grid line and a number every `scale.step`.
  static PlotAxis values(const AxisScale& scale);
  // From `low` to `high`, a tick every `step`; the numbers are left out where they would run
  // into each other.
  static PlotAxis range(double low, double high, double step);
  // The decades from 10^low to 10^high, each with a tick, a grid line and its number.
  static PlotAxis decades(int low, int high);

  // The values at the axis' two ends.
  double first() const;
  double last() const;
  // How far along an axis `length` long `value` stands from the axis' start.
  double along(double value, double length) const;
  // The ticks of an axis `length` long, across (x) or up (y), in the painter's font `metrics`.
  std::vector<Tick> ticks(const QFontMetricsF& metrics, double length, bool vertical) const;
  // The frame in `bounds` when this is the value (y) axis: on the left the room its title takes
  // (`titleRoom` across, turned upright) and its numbers, below a line for the x axis' numbers and
  // its title.
  QRectF frameIn(const QFontMetricsF& metrics, const QRectF& bounds, double titleRoom) const;

 private:
  enum class Kind { FromZero, Values, Range, Decades };

  Kind kind_ = Kind::Values;
  double low_ = 0.0, high_ = 1.0, step_ = 0.2;
  double label_ = 1.0;  // FromZero: a number every label_
  int decimals_ = 0;
};

// The frame of a plot in its bounds, and where a point of its two axes falls.
struct PlotFrame {
  QRectF area;  // empty when the bounds are too small for a frame
  PlotAxis x, y;
  // Where drawFrame drew the two titles and the numbers of the two axes (empty: none drawn), so
  // that a plot can say what it drew and a test can check that none of it leaves the bounds.
  QRectF xTitle, yTitle, xNumbers, yNumbers;
  QPointF at(double xValue, double yValue) const {
    return {area.left() + x.along(xValue, area.width()),
            area.bottom() - y.along(yValue, area.height())};
  }
};

// The room across that drawFrame keeps on the left for a value axis' title, turned upright: the
// height of its text in the painter's font, with a little space; none without a title.
double yTitleRoom(const QFontMetricsF& metrics, const QString& yTitle);
// Where drawFrame puts the frame, with the painter's font, drawing nothing; `yTitle` as drawFrame
// is given it (its room is kept whatever its text).
PlotFrame placeFrame(const QPainter& p, const QRectF& bounds, const PlotAxis& x, const PlotAxis& y,
                     const QString& yTitle = QStringLiteral("y"));
// The axis painter every plot draws its axes with: grid, ticks, numbers, frame and the two titles
// (a title longer than its side is shortened with "…" rather than cut at the edge), in the
// painter's font. Returns the frame the data go in.
PlotFrame drawFrame(QPainter& p, const QRectF& bounds, const PlotAxis& x, const PlotAxis& y,
                    const QString& xTitle, const QString& yTitle);

struct AxesStyle {
  double xTop = 150.0;
  double xTick = 10.0;   // a tick every xTick
  double xLabel = 30.0;  // a number every xLabel
  QString xTitle, yTitle;
};

// The same for a plot with 0 ≤ x ≤ style.xTop across and the scale `y` up.
// Where drawAxes puts the frame, with the painter's font, drawing nothing.
PlotAxes placeAxes(const QPainter& p, const QRectF& bounds, const AxesStyle& style, AxisScale y);
// Draws grid, ticks, numbers and titles in `bounds` with the painter's font; returns the frame
// the data go in (empty when the bounds are too small), and gives what it drew in `drawn`.
PlotAxes drawAxes(QPainter& p, const QRectF& bounds, const AxesStyle& style, AxisScale y,
                  PlotFrame* drawn = nullptr);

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
// The same for a value axis of decades from 10^low up, across `x`: the top decade, `high` or more,
// with a decade added while a drawn point would stand in the legend's corner (at most eight, and
// while the frame leaves a fifth of its height below the legend). `inCorner` says whether a point
// drawn in `frame` falls in `corner`.
using InFrameCorner = std::function<bool(const PlotFrame& frame, const QRectF& corner)>;
int topDecade(const QPainter& p, const QRectF& bounds, const PlotAxis& x, int low, int high,
              const std::vector<LegendEntry>& legend, const InFrameCorner& inCorner,
              const QString& yTitle);

}  // namespace qolva
