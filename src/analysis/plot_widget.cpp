#include "analysis/plot_widget.h"

#include <QSizePolicy>
#include <algorithm>
#include <cmath>

namespace qolva {

PlotWidget::PlotWidget(QWidget* parent, Shape shape, int hintWidth)
    : QWidget(parent), shape_(shape), hintWidth_(hintWidth) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void PlotWidget::setShape(Shape shape) {
  shape_ = shape;
  updateGeometry();
  update();
}

void PlotWidget::setHintWidth(int width) {
  hintWidth_ = width;
  updateGeometry();
}

int PlotWidget::heightForWidth(int width) const {
  const int wanted = static_cast<int>(std::lround(width / shape_.preferred));
  return std::clamp(wanted, minimumHeight(), std::max(minimumHeight(), maximumHeight()));
}

QSize PlotWidget::sizeHint() const {
  return {hintWidth_, heightForWidth(hintWidth_)};
}

QRect PlotWidget::plotBounds() const {
  const QRect room = rect();
  if (room.isEmpty()) return room;
  const double aspect = double(room.width()) / room.height();
  if (aspect < shape_.least) {
    // Too tall: the whole width, as high as the narrowest shape allows, at the top.
    return QRect(room.left(), room.top(), room.width(),
                 static_cast<int>(std::lround(room.width() / shape_.least)));
  }
  if (aspect > shape_.most) {
    // Too flat: the whole height, as wide as the widest shape allows, centred across.
    const int wide = static_cast<int>(std::lround(room.height() * shape_.most));
    return QRect(room.left() + (room.width() - wide) / 2, room.top(), wide, room.height());
  }
  return room;
}

}  // namespace qolva
