#include "analysis/radiograph_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "receptor/image_receptor.h"

namespace qolva {
namespace {

constexpr double kFaintPercentile = 0.02;

}  // namespace

RadiographView::RadiographView(QWidget* parent) : QWidget(parent) {
  setImage(std::vector<double>(ImageReceptor::kPixels, 0.0));
}

void RadiographView::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void RadiographView::setImage(const std::vector<double>& energyKeV) {
  std::vector<double> exposed;
  for (double e : energyKeV) {
    if (e > 0.0) exposed.push_back(std::log(e));
  }
  double low = 0.0;
  double high = 0.0;
  if (!exposed.empty()) {
    std::sort(exposed.begin(), exposed.end());
    low = exposed[static_cast<std::size_t>(kFaintPercentile * (exposed.size() - 1))];
    high = exposed.back();
  }
  image_ = QImage(ImageReceptor::kColumns, ImageReceptor::kRows, QImage::Format_Grayscale8);
  for (int row = 0; row < ImageReceptor::kRows; ++row) {
    uchar* line = image_.scanLine(row);
    for (int column = 0; column < ImageReceptor::kColumns; ++column) {
      const double e = energyKeV[ImageReceptor::index(column, row)];
      double blackening = 0.0;  // unexposed film stays clear
      if (e > 0.0) {
        blackening = high > low ? std::clamp((std::log(e) - low) / (high - low), 0.0, 1.0) : 1.0;
      }
      line[column] = static_cast<uchar>(std::lround(255.0 * (1.0 - blackening)));
    }
  }
  update();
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
  p.drawRect(target.adjusted(0, 0, -1, -1));
}

}  // namespace qolva
