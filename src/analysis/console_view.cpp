#include "analysis/console_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qolva {
namespace {

int greyLevel(double grey) {
  return static_cast<int>(std::lround(std::clamp(grey, 0.0, 1.0) * 255.0));
}

}  // namespace

QImage greyImage(const ConsoleRadiograph& r, QRect elements) {
  QImage image(elements.size(), QImage::Format_Grayscale8);
  image.fill(255);
  for (int y = 0; y < elements.height(); ++y) {
    const int row = elements.top() + y;
    if (row < 0 || row >= r.lattice.rows) continue;
    uchar* line = image.scanLine(y);
    for (int x = 0; x < elements.width(); ++x) {
      const int column = elements.left() + x;
      if (column < 0 || column >= r.lattice.columns) continue;
      line[x] = static_cast<uchar>(greyLevel(r.grey[r.lattice.index(column, row)]));
    }
  }
  return image;
}

ConsoleImageView::ConsoleImageView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ConsoleImageView::setRadiograph(const ConsoleRadiograph& radiograph) {
  radiograph_ = radiograph.grey.empty() ? nullptr : &radiograph;
  bin();
  update();
}

void ConsoleImageView::setPlaceholder(const QString& placeholder) {
  placeholder_ = placeholder;
  update();
}

void ConsoleImageView::setMagnified(QPoint centre, int side) {
  centre_ = centre;
  side_ = side;
  update();
}

QRect ConsoleImageView::imageRect() const {
  if (binned_.isNull()) return {};
  QSize size = binned_.size();
  size.scale(this->size(), Qt::KeepAspectRatio);
  return {QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void ConsoleImageView::bin() {
  binned_ = QImage();
  if (radiograph_ == nullptr) return;
  const ElementLattice& l = radiograph_->lattice;
  // Whole elements per screen pixel, as many as fit the room in device pixels.
  const double ratio = devicePixelRatioF();
  const int room = std::max(1, static_cast<int>(std::min(width(), height()) * ratio));
  const int per = std::max(1, (std::max(l.columns, l.rows) + room - 1) / room);
  const int columns = (l.columns + per - 1) / per;
  const int rows = (l.rows + per - 1) / per;
  binned_ = QImage(columns, rows, QImage::Format_Grayscale8);
  std::vector<double> sums(static_cast<std::size_t>(columns));
  std::vector<int> counts(static_cast<std::size_t>(columns));
  for (int y = 0; y < rows; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(counts.begin(), counts.end(), 0);
    for (int row = y * per; row < std::min(l.rows, (y + 1) * per); ++row) {
      for (int column = 0; column < l.columns; ++column) {
        sums[static_cast<std::size_t>(column / per)] += radiograph_->grey[l.index(column, row)];
        ++counts[static_cast<std::size_t>(column / per)];
      }
    }
    uchar* line = binned_.scanLine(y);
    for (int x = 0; x < columns; ++x)
      line[x] = static_cast<uchar>(greyLevel(sums[x] / std::max(1, counts[x])));
  }
}

QPoint ConsoleImageView::elementAt(QPoint position) const {
  const QRect r = imageRect();
  if (radiograph_ == nullptr || !r.contains(position)) return {-1, -1};
  const ElementLattice& l = radiograph_->lattice;
  const int column = (position.x() - r.left()) * l.columns / std::max(1, r.width());
  const int row = (position.y() - r.top()) * l.rows / std::max(1, r.height());
  return {std::clamp(column, 0, l.columns - 1), std::clamp(row, 0, l.rows - 1)};
}

void ConsoleImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (binned_.isNull()) {
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
    return;
  }
  const QRect r = imageRect();
  p.drawImage(r, binned_);
  if (radiograph_ != nullptr && centre_.x() >= 0 && side_ > 0) {
    const ElementLattice& l = radiograph_->lattice;
    const double sx = double(r.width()) / l.columns;
    const double sy = double(r.height()) / l.rows;
    const QRectF frame(r.left() + (centre_.x() - side_ / 2) * sx,
                       r.top() + (centre_.y() - side_ / 2) * sy, side_ * sx, side_ * sy);
    p.setPen(QPen(QColor(230, 120, 0), 1));
    p.drawRect(frame);
  }
}

void ConsoleImageView::resizeEvent(QResizeEvent*) {
  bin();
}

void ConsoleImageView::mousePressEvent(QMouseEvent* event) {
  const QPoint element = elementAt(event->position().toPoint());
  if (element.x() >= 0 && clicked) clicked(element);
}

ConsoleMagnifier::ConsoleMagnifier(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ConsoleMagnifier::sizeHint() const {
  // kSide device pixels, in the layout's pixels.
  const int side = static_cast<int>(std::ceil(kSide / devicePixelRatioF()));
  return {side + 2, side + 2};
}

void ConsoleMagnifier::show(const ConsoleRadiograph& radiograph, QPoint centre) {
  image_ =
      greyImage(radiograph, QRect(centre.x() - kSide / 2, centre.y() - kSide / 2, kSide, kSide));
  image_.setDevicePixelRatio(devicePixelRatioF());
  update();
}

void ConsoleMagnifier::clear() {
  image_ = QImage();
  update();
}

void ConsoleMagnifier::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().windowText().color());
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!image_.isNull()) p.drawImage(QPoint(1, 1), image_);
}

}  // namespace qolva
