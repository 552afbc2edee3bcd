/*
 * Paints a grid of doses as a colour map with object outlines, centimetre labels and a logarithmic
 * colour bar. setDose() stores the data and asks for a repaint; paintEvent() derives everything
 * else anew, including the highest dose that sets the scale. Cells, outlines and labels share one
 * factor from centimetres to pixels, and cells and bar share heat(), so a colour on the map can be
 * looked up on the bar.
 */
#include "analysis/dose_map.h"
#include "physics/phantom_layout.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace qolva {
namespace {

constexpr double kDecadesShown = 2.0;

// A colour scale from dark to light: black, purple, red, orange, yellow, white.
QColor heat(double t) {
  static const QColor stops[] = {QColor(0, 0, 0),     QColor(90, 0, 140),  QColor(200, 20, 40),
                                 QColor(250, 120, 0), QColor(255, 220, 0), QColor(255, 255, 255)};
  constexpr int last = static_cast<int>(std::size(stops)) - 1;
  // Six stops make five segments. For t = 0.5, x is 2.5, so i = 2 and f = 0.5: halfway from red to
  // orange, (225, 70, 20).
  const double x = std::clamp(t, 0.0, 1.0) * last;
  // At t = 1, x is 5 and stops[i + 1] would lie past the end; held at 4, f becomes 1 and the
  // result is the last stop, white.
  const int i = std::min(static_cast<int>(x), last - 1);
  const double f = x - i;
  auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  return QColor(mix(stops[i].red(), stops[i + 1].red()),
                mix(stops[i].green(), stops[i + 1].green()),
                mix(stops[i].blue(), stops[i + 1].blue()));
}

}  // namespace

DoseMap::DoseMap(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("doseMap"));
  setMinimumSize(200, 120);
}

// Expects one dose for each cell between neighbouring walls, with x running fastest. Walls are
// distances from 0, since the last one is taken as the whole span.
void DoseMap::setDose(std::vector<double> gy, std::vector<double> xWalls,
                      std::vector<double> zWalls) {
  dose_ = std::move(gy);
  xWalls_ = std::move(xWalls);
  zWalls_ = std::move(zWalls);
  update();
}

void DoseMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  // Fewer than two walls enclose no cell. This is also the state before the first setDose(), when
  // back() below would have no element to return.
  if (xWalls_.size() < 2 || zWalls_.size() < 2) return;
  const QFontMetricsF metrics(font());
  const double line = metrics.height();
  const double scaleWidth = 1.2 * line + metrics.horizontalAdvance(QStringLiteral("0.000e+00"));
  const double xSpan = xWalls_.back();
  const double zSpan = zWalls_.back();
  // Centimetres keep their aspect: the map is 40 cm wide and 20 cm deep.
  const double available = std::max(10.0, width() - scaleWidth - 2.5 * line);
  // The tighter direction decides. With 400 pixels free across 40 cm and 300 down 20 cm, the
  // scales are 10 and 15, so 10 is used and the map is 400 by 200 pixels.
  const double cm = std::min(available / xSpan, (height() - 4.0 * line) / zSpan);
  const QRectF area(1.5 * line, line, cm * xSpan, cm * zSpan);

  const int columns = static_cast<int>(xWalls_.size()) - 1;
  const int rows = static_cast<int>(zWalls_.size()) - 1;
  double top = 0.0;
  for (double d : dose_) {
    // A single infinite or undefined cell would otherwise spoil the scale for the whole map.
    if (std::isfinite(d)) top = std::max(top, d);
  }
  const double bottom = top / std::pow(10.0, kDecadesShown);
  auto shade = [&](double d) {
    // Written as a negation so that NaN also ends up black. With no dose at all, bottom is 0 and
    // this return avoids dividing by it. For top = 1 and bottom = 0.01, a dose of 0.1 gives
    // log10(10) / 2 = 0.5, the middle of the scale.
    if (!(d > bottom) || !(top > 0.0)) return heat(0.0);
    return heat(std::log10(d / bottom) / kDecadesShown);
  };
  for (int k = 0; k < rows; ++k) {
    for (int i = 0; i < columns; ++i) {
      const QRectF cell(area.left() + cm * xWalls_[i], area.top() + cm * zWalls_[k],
                        cm * (xWalls_[i + 1] - xWalls_[i]), cm * (zWalls_[k + 1] - zWalls_[k]));
      // The extra half pixel covers seams between cells whose edges fall between pixels.
      p.fillRect(cell.adjusted(0, 0, 0.5, 0.5), shade(dose_[k * columns + i]));
    }
  }
  p.setPen(Qt::black);
  p.drawRect(area);
  // The bone rod and the lung block, as the side view outlines them.
  p.setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DashLine));
  for (const PhantomObject& object : {kBoneRod, kLungBlock}) {
    p.drawRect(QRectF(area.left() + cm * object.xLowCm, area.top() + cm * object.zLowCm,
                      cm * (object.xHighCm - object.xLowCm),
                      cm * (object.zHighCm - object.zLowCm)));
  }
  p.setPen(Qt::black);
  for (int x = 0; x <= 40; x += 10) {
    const QString label = QString::number(x);
    p.drawText(QPointF(area.left() + cm * x - metrics.horizontalAdvance(label) / 2.0,
                       area.bottom() + line * 1.1),
               label);
  }
  for (int z = 0; z <= 20; z += 10) {
    const QString label = QString::number(z);
    p.drawText(QPointF(area.left() - metrics.horizontalAdvance(label) - 0.3 * line,
                       area.top() + cm * z + 0.3 * line),
               label);
  }
  p.drawText(QPointF(area.left(), area.bottom() + line * 2.2), tr("x (cm) →   深さ z (cm) ↓"));

  // The scale: light is the highest cell, black two decades below.
  const QRectF bar(area.right() + line, area.top(), 0.8 * line, area.height());
  for (int s = 0; s < static_cast<int>(bar.height()); ++s) {
    // Equal steps along the bar are equal steps in the logarithm of the dose, as in shade(), with
    // the highest dose at the top.
    p.setPen(heat(1.0 - s / bar.height()));
    p.drawLine(QPointF(bar.left(), bar.top() + s), QPointF(bar.right(), bar.top() + s));
  }
  p.setPen(Qt::black);
  p.drawRect(bar);
  for (int decade = 0; decade <= static_cast<int>(kDecadesShown); ++decade) {
    // Three labels: the highest dose at the top of the bar, a tenth of it halfway down and a
    // hundredth at the bottom, converted from gray per photon to the unit printed below.
    const double value = top / std::pow(10.0, decade) * kShownPerGyPerPhoton;
    const double y = bar.top() + bar.height() * decade / kDecadesShown;
    p.drawText(QPointF(bar.right() + 0.3 * line, y + 0.3 * line),
               top > 0.0 ? QString::number(value, 'g', 3) : QStringLiteral("—"));
  }
  p.drawText(QPointF(bar.left(), bar.bottom() + line * 1.1), tr("nGy / 10⁶ 光子"));
}

}  // namespace qolva
