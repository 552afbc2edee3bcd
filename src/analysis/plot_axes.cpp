#include "analysis/plot_axes.h"

#include <algorithm>
#include <cmath>

namespace qolva {

AxisScale niceAxis(double largest) {
  // The negated comparison also catches NaN, which fails every comparison. Such input gets the
  // default axis, 0 to 1 in steps of 0.2.
  if (!(largest > 0.0) || !std::isfinite(largest)) return {};
  // Tops and tick steps in units of a power of ten; the top is the first that holds the value.
  constexpr struct {
    double top, step;
  } kSteps[] = {{1.0, 0.2}, {1.5, 0.25}, {2.0, 0.4}, {2.5, 0.5}, {3.0, 0.5},
                {4.0, 1.0}, {5.0, 1.0},  {6.0, 1.0}, {8.0, 2.0}, {10.0, 2.0}};
  // For 230 the power is 100: a top of 2.0 gives 200, which is too low, and 2.5 gives 250, so the
  // axis ends at 250 with ticks every 50.
  const double power = std::pow(10.0, std::floor(std::log10(largest)));
  for (const auto& s : kSteps) {
    if (s.top * power >= largest) return {s.top * power, s.step * power};
  }
  // Reached when rounding in the logarithm or the power leaves even ten times the power a hair
  // below the value.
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

// Decimals that show every tick of a series' `step` apart.
int rangeDecimalsOf(double step) {
  int decimals = 0;
  while (decimals < 8 &&
         std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) >
             1e-6 * std::pow(10.0, decimals) * step) {
    ++decimals;
  }
  return decimals;
}

}  // namespace

QString decadeText(int exponent) {
  if (exponent == 0) return QStringLiteral("1");
  if (exponent == 1) return QStringLiteral("10");
  static const char16_t digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
  QString text = QStringLiteral("10");
  if (exponent < 0) text += QStringLiteral("⁻");
  for (QChar c : QString::number(std::abs(exponent)))
    text += QChar(digits[c.unicode() - u'0']);
  return text;
}

PlotAxis PlotAxis::fromZero(double top, double tick, double label) {
  PlotAxis a;
  a.kind_ = Kind::FromZero;
  a.high_ = top;
  a.step_ = tick;
  a.label_ = label;
  return a;
}

PlotAxis PlotAxis::values(const AxisScale& scale) {
  PlotAxis a;
  a.kind_ = Kind::Values;
  a.high_ = scale.top;
  a.step_ = scale.step;
  a.decimals_ = decimalsOf(scale);
  return a;
}

PlotAxis PlotAxis::range(double low, double high, double step) {
  PlotAxis a;
  a.kind_ = Kind::Range;
  a.low_ = low;
  a.high_ = high;
  a.step_ = step;
  a.decimals_ = rangeDecimalsOf(step);
  return a;
}

PlotAxis PlotAxis::decades(int low, int high) {
  PlotAxis a;
  a.kind_ = Kind::Decades;
  a.low_ = low;
  a.high_ = high;
  return a;
}

double PlotAxis::first() const {
  return kind_ == Kind::Decades ? std::pow(10.0, low_) : low_;
}

double PlotAxis::last() const {
  return kind_ == Kind::Decades ? std::pow(10.0, high_) : high_;
}

double PlotAxis::along(double value, double length) const {
  if (kind_ == Kind::Decades) return length * (std::log10(value) - low_) / (high_ - low_);
  return length * (value - low_) / (high_ - low_);
}

std::vector<PlotAxis::Tick> PlotAxis::ticks(const QFontMetricsF& metrics, double length,
                                            bool vertical) const {
  std::vector<Tick> ticks;
  switch (kind_) {
    case Kind::FromZero:
      // Stepped from 0, as the grid between the ends is.
      for (double x = 0.0; x <= high_ + 1e-9; x += step_) {
        const double labelled = x / label_;
        const bool numbered = std::fabs(labelled - std::round(labelled)) < 1e-9;
        ticks.push_back(
            {x, numbered ? QString::number(x, 'f', 0) : QString(), x > 0.0 && x < high_ - 1e-9});
      }
      break;
    case Kind::Values:
      for (double v = 0.0; v <= high_ * 1.0001; v += step_)
        ticks.push_back({v, QString::number(v, 'f', decimals_), v > 0.0 && v < high_ * 0.9999});
      break;
    case Kind::Range: {
      // The ticks, counted rather than stepped, so that no rounding drops the last.
      const int count = static_cast<int>(std::lround((high_ - low_) / step_));
      const auto label = [&](int i) {
        const double v = low_ + i * step_;
        return QString::number(std::fabs(v) < 1e-12 * step_ ? 0.0 : v, 'f', decimals_);
      };
      // Every tick is marked; the numbers are left out where they would run into each other.
      const double line = metrics.height();
      const double spacing = length / std::max(1, count);
      int every = 1;
      if (vertical) {
        every = std::max(1, static_cast<int>(std::ceil(line * 1.2 / spacing)));
      } else {
        double widest = 0.0;
        for (int i = 0; i <= count; ++i)
          widest = std::max(widest, metrics.horizontalAdvance(label(i)));
        every = std::max(1, static_cast<int>(std::ceil((widest + line) / spacing)));
      }
      for (int i = 0; i <= count; ++i)
        ticks.push_back(
            {low_ + i * step_, i % every == 0 ? label(i) : QString(), i > 0 && i < count});
      break;
    }
    case Kind::Decades:
      for (int d = static_cast<int>(low_); d <= static_cast<int>(high_); ++d)
        ticks.push_back({std::pow(10.0, d), decadeText(d), true});
      break;
  }
  return ticks;
}

QRectF PlotAxis::frameIn(const QFontMetricsF& metrics, const QRectF& bounds,
                         double titleRoom) const {
  const double line = metrics.height();
  // Between the title and the numbers a little space, between the numbers and the frame the
  // ticks (0.3 of a line) and half a line.
  double numberWidth = 0.0;
  if (kind_ == Kind::Range) {
    for (double v = low_; v <= high_ + 1e-9 * step_; v += step_)
      numberWidth =
          std::max(numberWidth, metrics.horizontalAdvance(QString::number(v, 'f', decimals_)));
    numberWidth += 0.6 * line;
  } else {
    // The widest number is taken to be the top's (of decades, that of the top's reciprocal,
    // which carries a minus).
    const QString widest = kind_ == Kind::Decades ? decadeText(-static_cast<int>(high_))
                                                  : QString::number(high_, 'f', decimals_);
    numberWidth = metrics.horizontalAdvance(widest) + 0.6 * line;
  }
  const double left = titleRoom + numberWidth + 0.8 * line;
  return QRectF(bounds.left() + left, bounds.top() + line, bounds.width() - left - line,
                bounds.height() - 4.0 * line);
}

double yTitleRoom(const QFontMetricsF& metrics, const QString& yTitle) {
  if (yTitle.isEmpty()) return 0.3 * metrics.height();
  // Upright, the title is as wide as its text is high: in a font that falls back to another for
  // some of its characters (kana, kanji) that can be more than the font's own line.
  const double high = std::max(metrics.height(), metrics.boundingRect(yTitle).height());
  return high + 0.6 * metrics.height();
}

PlotFrame placeFrame(const QPainter& p, const QRectF& bounds, const PlotAxis& x, const PlotAxis& y,
                     const QString& yTitle) {
  const QFontMetricsF metrics(p.font());
  PlotFrame frame{y.frameIn(metrics, bounds, yTitleRoom(metrics, yTitle)), x, y, {}, {}, {}, {}};
  if (frame.area.width() < 10 || frame.area.height() < 10) frame.area = QRectF();
  return frame;
}

PlotFrame drawFrame(QPainter& p, const QRectF& bounds, const PlotAxis& x, const PlotAxis& y,
                    const QString& xTitle, const QString& yTitle) {
  const QFontMetricsF metrics(p.font());
  const double line = metrics.height();
  PlotFrame frame = placeFrame(p, bounds, x, y, yTitle);
  if (frame.area.isEmpty()) return frame;
  const QRectF& area = frame.area;
  const std::vector<PlotAxis::Tick> xTicks = x.ticks(metrics, area.width(), false);
  const std::vector<PlotAxis::Tick> yTicks = y.ticks(metrics, area.height(), true);
  // The grid runs across the frame from the axis' one end to the other.
  const double xLow = x.first(), xEnd = x.last();
  const double yLow = y.first(), yEnd = y.last();
  p.setPen(QPen(QColor(220, 220, 220), 0));
  for (const PlotAxis::Tick& t : xTicks) {
    if (t.grid) p.drawLine(frame.at(t.value, yLow), frame.at(t.value, yEnd));
  }
  for (const PlotAxis::Tick& t : yTicks) {
    if (t.grid) p.drawLine(frame.at(xLow, t.value), frame.at(xEnd, t.value));
  }
  p.setPen(Qt::black);
  // Where a text drawn from `baseline` stands.
  const auto textBox = [&metrics](QPointF baseline, const QString& text) {
    return QRectF(baseline.x(), baseline.y() - metrics.ascent(), metrics.horizontalAdvance(text),
                  metrics.height());
  };
  for (const PlotAxis::Tick& t : xTicks) {
    const QPointF tick = frame.at(t.value, yLow);
    p.drawLine(tick, tick + QPointF(0, line * 0.3));
    if (t.label.isEmpty()) continue;
    const QPointF at = tick + QPointF(-metrics.horizontalAdvance(t.label) / 2.0, line * 1.2);
    p.drawText(at, t.label);
    frame.xNumbers = frame.xNumbers.united(textBox(at, t.label));
  }
  for (const PlotAxis::Tick& t : yTicks) {
    const QPointF tick = frame.at(xLow, t.value);
    p.drawLine(tick, tick - QPointF(line * 0.3, 0));
    if (t.label.isEmpty()) continue;
    const QPointF at = tick + QPointF(-metrics.horizontalAdvance(t.label) - line * 0.5, line * 0.3);
    p.drawText(at, t.label);
    frame.yNumbers = frame.yNumbers.united(textBox(at, t.label));
  }
  p.drawRect(area);
  // A title longer than its side is shortened with "…" rather than cut off at the edge, and
  // stands as near the middle of its axis as the bounds let it.
  const QString xShown = metrics.elidedText(xTitle, Qt::ElideRight, bounds.width() - line);
  const QString yShown = metrics.elidedText(yTitle, Qt::ElideMiddle, bounds.height() - line);
  if (!xShown.isEmpty()) {
    const double wide = metrics.horizontalAdvance(xShown);
    const QPointF at(
        std::clamp(area.center().x() - wide / 2.0, bounds.left(), bounds.right() - wide),
        area.bottom() + line * 2.5);
    p.drawText(at, xShown);
    frame.xTitle = textBox(at, xShown);
  }
  if (!yShown.isEmpty()) {
    // Turned upright, reading upwards: its baseline a line's ascent in from the left (a fallback
    // font's taller characters included), its foot as low as the middle of the axis puts it.
    const QRectF box = metrics.boundingRect(yShown);
    const double wide = metrics.horizontalAdvance(yShown);
    const double foot =
        std::clamp(area.center().y() + wide / 2.0, bounds.top() + wide, bounds.bottom());
    const double baseline = bounds.left() + 0.3 * line - std::min(box.top(), -metrics.ascent());
    p.save();
    p.translate(baseline, foot);
    p.rotate(-90.0);
    p.drawText(QPointF(0.0, 0.0), yShown);
    p.restore();
    // Turned, the text's top (above its baseline) lies to the left of it.
    const double above = std::max(-box.top(), metrics.ascent());
    const double below = std::max(box.bottom(), metrics.descent());
    frame.yTitle = QRectF(baseline - above, foot - wide, above + below, wide);
  }
  return frame;
}

PlotAxes placeAxes(const QPainter& p, const QRectF& bounds, const AxesStyle& style, AxisScale y) {
  PlotAxes axes;
  axes.xTop = style.xTop;
  axes.y = y;
  axes.area = placeFrame(p, bounds, PlotAxis::fromZero(style.xTop, style.xTick, style.xLabel),
                         PlotAxis::values(y), style.yTitle)
                  .area;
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

int topDecade(const QPainter& p, const QRectF& bounds, const PlotAxis& x, int low, int high,
              const std::vector<LegendEntry>& legend, const InFrameCorner& inCorner,
              const QString& yTitle) {
  if (legend.empty()) return high;
  // Each decade moves every point down, so a few suffice.
  for (int added = 0; added < 8; ++added) {
    const PlotFrame frame = placeFrame(p, bounds, x, PlotAxis::decades(low, high), yTitle);
    if (frame.area.isEmpty()) return high;
    PlotAxes axes;
    axes.area = frame.area;
    const QRectF corner = legendCorner(p, axes, legend);
    if ((frame.area.bottom() - corner.bottom()) / frame.area.height() <= 0.2) return high;
    if (!inCorner(frame, corner)) return high;
    ++high;
  }
  return high;
}

PlotAxes drawAxes(QPainter& p, const QRectF& bounds, const AxesStyle& style, AxisScale y,
                  PlotFrame* drawn) {
  PlotAxes axes;
  axes.xTop = style.xTop;
  axes.y = y;
  const PlotFrame frame =
      drawFrame(p, bounds, PlotAxis::fromZero(style.xTop, style.xTick, style.xLabel),
                PlotAxis::values(y), style.xTitle, style.yTitle);
  axes.area = frame.area;
  if (drawn != nullptr) *drawn = frame;
  return axes;
}

QRectF legendBox(const QPainter& p, const PlotAxes& axes, const std::vector<LegendEntry>& entries) {
  const QFontMetricsF metrics(p.font());
  const double line = metrics.height();
  double widest = 0.0;
  for (const LegendEntry& e : entries)
    widest = std::max(widest, metrics.horizontalAdvance(e.text));
  const double w = widest + 2.5 * line;
  // In a frame narrower than the legend, it starts at the frame's left rather than over the value
  // axis' numbers and title.
  const double left = std::max(axes.area.left() + line * 0.5, axes.area.right() - w - line * 0.5);
  return QRectF(left, axes.area.top() + line * 0.5, w, (entries.size() + 0.4) * line * 1.1);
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
    // Rows are 1.1 lines apart: two entries have their middles at 0.75 and 1.85 lines in a box
    // 2.64 lines high.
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
