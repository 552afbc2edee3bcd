#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include "analysis/plot_axes.h"

namespace qolva {

// What every plot of the analysis window shares: a shape that stays within sensible bounds
// whatever room its layout gives it, and a record of what its axis painter last drew.
//
// A layout that asks a plot for its height at a width gets the height of the shape the plot
// prefers; where a layout gives it another shape all the same (a row as high as the figures
// beside it), the plot draws in the largest part of its room whose shape lies within the bounds,
// at the top and centred across, so that a plot is never a tall sliver or a flat strip.
class PlotWidget : public QWidget {
  Q_OBJECT

 public:
  // The width-to-height ratios: the one the plot asks for, and the least and most it draws at.
  struct Shape {
    double preferred = 1.6;
    double least = 1.2;
    double most = 2.4;
  };

  PlotWidget(QWidget* parent, Shape shape, int hintWidth);

  void setShape(Shape shape);
  Shape shape() const { return shape_; }
  // The width the plot asks for; its height follows from the shape it prefers.
  void setHintWidth(int width);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // Where the plot draws its axes and data within its rectangle.
  QRect plotBounds() const;
  // What the axis painter drew at the last paint: the frame, the titles and the numbers (all
  // empty before the first paint, or when the room was too small for a frame).
  const PlotFrame& drawnFrame() const { return drawn_; }

 protected:
  void setDrawnFrame(const PlotFrame& frame) { drawn_ = frame; }

 private:
  Shape shape_;
  int hintWidth_;
  PlotFrame drawn_;
};

}  // namespace qolva
