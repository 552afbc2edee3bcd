/*
 * Draws in user coordinates into a backing image and copies the changed parts to the screen in
 * batches. A drawing call maps its points to image pixels, paints there and hands the touched area
 * to changed(), which gathers it in dirty_ until the timer asks for a repaint. clear() creates the
 * image and sets scale_, the ratio between image and widget pixels, so a drawing call runs it
 * first while there is no image.
 */
#include "display/drawing_panel.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "display/palette.h"

namespace qolva {
namespace {

constexpr int kBorderPixels = 2;
constexpr int kFrameIntervalMs = 16;

}  // namespace

DrawingPanel::DrawingPanel(const QRectF& user, const QColor& background, const QFont& font,
                           const QColor& textColor, QWidget* parent)
    : QFrame(parent), user_(user), background_(background), textColor_(textColor) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QFrame::setLineWidth(kBorderPixels);
  setFont(font);
  // paintEvent covers the whole inner area itself, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  repaintTimer_.setSingleShot(true);
  repaintTimer_.setInterval(kFrameIntervalMs);
  connect(&repaintTimer_, &QTimer::timeout, this, [this] {
    // dirty_ counts image pixels from the inner area's corner. At scale 1.5, ten columns from 10
    // on span 6.67 to 13.33 in the widget; aligned outwards and widened by one they become 5 to
    // 15, so no partly covered edge stays stale.
    const QRectF logical(dirty_.x() / scale_, dirty_.y() / scale_, dirty_.width() / scale_,
                         dirty_.height() / scale_);
    update(logical.toAlignedRect().adjusted(-1, -1, 1, 1).translated(contentsRect().topLeft()));
    dirty_ = QRect();
  });
}

void DrawingPanel::clear() {
  // The image has the screen's pixels, so that a line one pixel wide is one pixel on the screen
  // at any device pixel ratio.
  scale_ = devicePixelRatioF();
  const QSize inner = contentsRect().size() * scale_;
  // toPixel scales by the image's size, so a resized panel is drawn at its new size only from the
  // next clear() on.
  if (image_.size() != inner) image_ = QImage(inner, QImage::Format_RGB32);
  image_.fill(background_);
  changed(image_.rect());
}

QPointF DrawingPanel::toPixel(QPointF p) const {
  return QPointF((p.x() - user_.left()) * image_.width() / user_.width(),
                 (p.y() - user_.top()) * image_.height() / user_.height());
}

// The corners may come in either order. QRect includes its last pixel: x from 10.2 to 20.7 gives
// columns 10 to 20, eleven wide.
QRect DrawingPanel::pixelRect(QPointF a, QPointF b) const {
  const QPointF pa = toPixel(a);
  const QPointF pb = toPixel(b);
  const int left = static_cast<int>(std::floor(std::min(pa.x(), pb.x())));
  const int top = static_cast<int>(std::floor(std::min(pa.y(), pb.y())));
  const int right = static_cast<int>(std::floor(std::max(pa.x(), pb.x())));
  const int bottom = static_cast<int>(std::floor(std::max(pa.y(), pb.y())));
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void DrawingPanel::drawLine(QPointF from, QPointF to, int color) {
  if (image_.isNull()) clear();
  QPainter painter(&image_);
  painter.setPen(QPen(paletteColor(color), penWidth_ * scale_, Qt::SolidLine, Qt::FlatCap));
  // Far-away end points (the focal spot lies 60 cm above the view) are clipped by the painter.
  const QPointF a = toPixel(from);
  const QPointF b = toPixel(to);
  // The half puts the ends on pixel centres, so a one-pixel pen fills one row or column instead of
  // straddling two.
  painter.drawLine(QPointF(std::floor(a.x()) + 0.5, std::floor(a.y()) + 0.5),
                   QPointF(std::floor(b.x()) + 0.5, std::floor(b.y()) + 0.5));
  const int grow = static_cast<int>(penWidth_ * scale_) + 1;
  changed(pixelRect(from, to).adjusted(-grow, -grow, grow, grow));
}

void DrawingPanel::drawRectangle(QPointF corner, QPointF opposite, int color) {
  if (image_.isNull()) clear();
  const QRect r = pixelRect(corner, opposite);
  QPainter painter(&image_);
  painter.setPen(
      QPen(paletteColor(color), penWidth_ * scale_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // A width-w outline lies inside the rectangle, as the old picture boxes drew it.
  const double inset = (penWidth_ * scale_ - 1) / 2.0;
  // For columns 10 to 20 and a pen 3 pixels wide, inset is 1 and the pen's centre runs from 11.5
  // to 19.5, which inks 10 to 20 exactly.
  painter.drawRect(QRectF(r.left() + 0.5 + inset, r.top() + 0.5 + inset, r.width() - 1 - 2 * inset,
                          r.height() - 1 - 2 * inset));
  changed(r.adjusted(-1, -1, 1, 1));
}

void DrawingPanel::fillRectangle(QPointF corner, QPointF opposite, int color) {
  if (image_.isNull()) clear();
  const QRect r = pixelRect(corner, opposite);
  QPainter painter(&image_);
  painter.fillRect(r, paletteColor(color));
  changed(r);
}

void DrawingPanel::drawText(QPointF topLeft, const QString& text) {
  if (image_.isNull()) clear();
  QPainter painter(&image_);
  // The image has the screen's pixels but a plain image's 96 dpi: the font grows with the device
  // pixel ratio, as the window's own texts do.
  QFont scaled = font();
  // The point size is -1 when the font was sized in pixels.
  if (scaled.pointSizeF() > 0) {
    scaled.setPointSizeF(scaled.pointSizeF() * scale_);
  } else {
    scaled.setPixelSize(qRound(scaled.pixelSize() * scale_));
  }
  painter.setFont(scaled);
  painter.setPen(textColor_);
  const QPointF p = toPixel(topLeft);
  const QPoint at(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
  const QFontMetrics metrics = painter.fontMetrics();
  // QPainter places text by its baseline, hence the ascent below the top-left corner.
  painter.drawText(at + QPoint(0, metrics.ascent()), text);
  changed(QRect(at, QSize(metrics.horizontalAdvance(text) + 2, metrics.height() + 2)));
}

void DrawingPanel::changed(const QRect& pixels) {
  dirty_ = dirty_.united(pixels.intersected(image_.rect()));
  // A running timer is left alone: restarting it would let steady drawing postpone the repaint
  // forever.
  if (!repaintTimer_.isActive()) repaintTimer_.start();
}

void DrawingPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect inner = contentsRect();
  if (image_.isNull()) {
    painter.fillRect(inner, background_);
    return;
  }
  const QRect area = event->rect().intersected(inner);
  const QRectF source((area.x() - inner.x()) * scale_, (area.y() - inner.y()) * scale_,
                      area.width() * scale_, area.height() * scale_);
  painter.drawImage(QRectF(area), image_, source);
}

}  // namespace qolva
