#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "analysis/plot_axes.h"
#include "analysis/plot_widget.h"

namespace qolva {

// The deviation index as a digital radiography system shows it: a bar from DI -4 to +4 with the
// target band |DI| <= 1, and a mark at the exposure's DI, green within the band, amber up to 3
// away from it, red beyond (a mark beyond the bar's ends stands at the end).
class DeviationBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kEnd = 4.0;
  explicit DeviationBar(QWidget* parent);

  // NaN: no mark.
  void setDeviationIndex(double di);
  double deviationIndex() const { return di_; }
  static QColor colourOf(double di);

  QSize sizeHint() const override { return {360, 40}; }
  QSize minimumSizeHint() const override { return {200, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double di_;
};

// Curves on logarithmic axes, x and y each over whole decades: the x range is fixed, the y range
// the decades that hold every positive value shown. Vertical marks stand at chosen x.
class LogLogPlot : public PlotWidget {
  Q_OBJECT

 public:
  struct Curve {
    std::vector<double> x, y;
    QColor colour;
  };
  struct Mark {
    double x;
    QColor colour;
    bool dashed = false;
  };

  explicit LogLogPlot(QWidget* parent);

  void setXRange(double least, double most);
  void setTitles(const QString& x, const QString& y);
  void setLegend(std::vector<LegendEntry> entries);
  void setCurves(std::vector<Curve> curves, std::vector<Mark> marks = {});
  const std::vector<Curve>& curves() const { return curves_; }
  // The value axis as last drawn, from 10^first to 10^second: the decades that hold every
  // positive value, with more on top where a curve would otherwise run behind the legend.
  std::pair<int, int> shownDecades() const { return shownDecades_; }
  // The frame and the legend's box as last drawn (the box empty without a legend).
  QRectF shownArea() const { return shownArea_; }
  QRectF shownLegend() const { return shownLegend_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double xLeast_ = 0.1, xMost_ = 1000.0;
  QString xTitle_, yTitle_;
  std::vector<LegendEntry> legend_;
  std::vector<Curve> curves_;
  std::vector<Mark> marks_;
  std::pair<int, int> shownDecades_{0, 1};
  QRectF shownArea_, shownLegend_;
};

}  // namespace qolva
