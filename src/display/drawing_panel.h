#pragma once

#include <QFrame>
#include <QImage>
#include <QRectF>
#include <QTimer>

namespace qolva {

// A drawing surface with a persistent backing image and a user coordinate system whose vertical
// axis grows downwards. Every drawing goes into the image; the widget only copies the image to the
// screen, and at most about sixty times a second however fast the drawings come.
class DrawingPanel : public QFrame {
 public:
  // `user` is the rectangle of user coordinates that the panel's inner area shows: left, top,
  // width and height.
  DrawingPanel(const QRectF& user, const QColor& background, const QFont& font,
               const QColor& textColor, QWidget* parent);

  void clear();
  // The width in pixels of lines and outlines; it stays until changed.
  void setPenWidth(int pixels) { penWidth_ = pixels; }
  int penWidth() const { return penWidth_; }

  void drawLine(QPointF from, QPointF to, int color);
  void drawRectangle(QPointF corner, QPointF opposite, int color);
  void fillRectangle(QPointF corner, QPointF opposite, int color);
  // Text with its top-left corner at the point, in the panel's font and text colour.
  void drawText(QPointF topLeft, const QString& text);

  const QImage& image() const { return image_; }
  // Where a user point falls in the image, in image pixels.
  QPointF toPixel(QPointF user) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void changed(const QRect& pixels);
  QRect pixelRect(QPointF a, QPointF b) const;

  QRectF user_;
  QColor background_;
  QColor textColor_;
  QImage image_;
  int penWidth_ = 1;
  qreal scale_ = 1.0;  // image pixels per widget pixel
  QRect dirty_;
  QTimer repaintTimer_;
};

}  // namespace qolva
