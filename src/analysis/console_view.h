#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "exposure/detector_mean_image.h"

namespace qolva {

// The console's radiograph on the screen: the whole field binned to the room the view has
// (each screen pixel the mean grey of the elements it covers), with a frame where the magnifier
// looks; a click moves the magnifier there.
class ConsoleImageView : public QWidget {
 public:
  explicit ConsoleImageView(QWidget* parent);

  // The greys of `radiograph` (0 black, 1 white); an empty one shows `placeholder`.
  void setRadiograph(const ConsoleRadiograph& radiograph);
  void setPlaceholder(const QString& placeholder);
  // The element the magnifier is centred on, and its side in elements.
  void setMagnified(QPoint centre, int side);
  QPoint magnifiedCentre() const { return centre_; }
  // The element under a point of the view; (−1, −1) off the image.
  QPoint elementAt(QPoint position) const;
  // Called with the element clicked.
  std::function<void(QPoint)> clicked;

  const QImage& image() const { return binned_; }
  // Where the whole field is drawn within the view; empty while there is none.
  QRect imageRect() const;
  QSize sizeHint() const override { return {420, 420}; }
  QSize minimumSizeHint() const override { return {220, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void bin();

  const ConsoleRadiograph* radiograph_ = nullptr;
  QImage binned_;
  QString placeholder_;
  QPoint centre_{-1, -1};
  int side_ = 0;
};

// The magnifier: the elements around a centre one to one, each element one pixel of the screen
// (device pixels, so a high-density screen shows them as they are).
class ConsoleMagnifier : public QWidget {
 public:
  static constexpr int kSide = 160;  // elements
  explicit ConsoleMagnifier(QWidget* parent);
  void show(const ConsoleRadiograph& radiograph, QPoint centre);
  void clear();
  const QImage& image() const { return image_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

// The greys of a radiograph as 8-bit grey pixels, element by element over a rectangle of
// elements (clipped to the image); outside the lattice, white.
QImage greyImage(const ConsoleRadiograph& radiograph, QRect elements);

}  // namespace qolva
