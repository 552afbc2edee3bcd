#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>
#include <vector>

#include "analysis/plot_axes.h"
#include "analysis/plot_widget.h"

namespace qolva {

// Curves of values against a quantity from 0 across, on a frame whose height is a round number
// above the largest value: the receptor's profile, the central-axis depth dose. The owner gives
// the axes' titles and the legend in the current language, and gives them again when it changes.
class LinePlot : public PlotWidget {
  Q_OBJECT

 public:
  struct Curve {
    std::vector<double> x, y;  // the points; one whose value is not finite is left out
    QColor colour;
    bool dots = false;  // a dot on each point, where the points are few
  };

  explicit LinePlot(QWidget* parent);

  void setAxes(const AxesStyle& style);
  // Shown in the top right corner; none without entries.
  void setLegend(std::vector<LegendEntry> entries);
  // Drawn in order, each over the ones before.
  void setCurves(std::vector<Curve> curves);
  const std::vector<Curve>& curves() const { return curves_; }
  // The value axis as last drawn: a round number above the largest value, higher where a curve
  // would otherwise run behind the legend.
  AxisScale shownScale() const { return shown_.y; }
  // The frame and the legend's box as last drawn (the box empty without a legend).
  PlotAxes shownAxes() const { return shown_; }
  QRectF shownLegend() const { return shownLegend_; }

  // The size the plot asks for, and so the shape it keeps: from three quarters of that width to
  // height to a third more.
  void setSizeHint(QSize hint);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Whether a point of a curve falls inside `box` on these axes.
  bool passesBehind(const PlotAxes& axes, const QRectF& box) const;

  AxesStyle style_;
  std::vector<LegendEntry> legend_;
  std::vector<Curve> curves_;
  PlotAxes shown_;
  QRectF shownLegend_;
};

}  // namespace qolva
