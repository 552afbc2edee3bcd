#include "analysis/radiograph_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "receptor/image_receptor.h"

namespace qolva {
RadiographView::RadiographView(QWidget* parent) : QWidget(parent) {
  // A blank image from the start, so that the first paint has something to draw.
  setImage(std::vector<double>(ImageReceptor::kPixels, 0.0));
}

void RadiographView::setCaption(const QString& caption) {
  caption_ = caption;
  updateGeometry();
  update();
}

void RadiographView::setImage(const std::vector<double>& energyKeV) {
  setImage(energyKeV, radiographScale(energyKeV));
}

void RadiographView::setImage(const std::vector<double>& energyKeV, const RadiographScale& scale) {
  image_ = QImage(ImageReceptor::kColumns, ImageReceptor::kRows, QImage::Format_Grayscale8);
  for (int row = 0; row < ImageReceptor::kRows; ++row) {
    uchar* line = image_.scanLine(row);
    for (int column = 0; column < ImageReceptor::kColumns; ++column) {
      // Much energy dark, as a radiograph is read.
      const double blackening = scale.exposure(energyKeV[ImageReceptor::index(column, row)]);
      // An exposure of 0 gives 255 (white), 0.25 gives 191 and 1 gives 0 (black); the cast relies
      // on exposures from 0 to 1.
      line[column] = static_cast<uchar>(std::lround(255.0 * (1.0 - blackening)));
    }
  }
  update();
}

int RadiographView::heightForWidth(int width) const {
  return std::max(minimumHeight(), width + fontMetrics().height() + 4);
}

QSize RadiographView::minimumSizeHint() const {
  return {std::max(90, fontMetrics().horizontalAdvance(caption_) + 4), 110};
}

void RadiographView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const int captionHeight = fontMetrics().height() + 4;
  p.drawText(QRect(0, 0, width(), captionHeight), Qt::AlignCenter, caption_);
  const int side = std::max(0, std::min(width(), height() - captionHeight));
  const QRect target((width() - side) / 2, captionHeight, side, side);
  p.drawImage(target, image_);  // nearest pixels, crisp at any size
  p.setPen(Qt::black);
  // A one-pixel outline is drawn one pixel beyond the rectangle's right and bottom, hence the
  // inset.
  p.drawRect(target.adjusted(0, 0, -1, -1));
}

}  // namespace qolva
