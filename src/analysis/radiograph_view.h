#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

#include "receptor/radiograph_scale.h"

namespace qolva {

// One receptor image shown as a radiograph is read: where much energy landed the film is dark,
// under bone it stays light. The grey scale is logarithmic, as film blackens, with its own window
// from the faint end (the 2nd percentile of the exposed pixels) to the brightest pixel.
class RadiographView : public QWidget {
 public:
  explicit RadiographView(QWidget* parent);
  void setCaption(const QString& caption);
  const QString& caption() const { return caption_; }
  void setImage(const std::vector<double>& energyKeV);
  // The same on a given grey scale, so that two images can be compared shade for shade.
  void setImage(const std::vector<double>& energyKeV, const RadiographScale& scale);
  const QImage& image() const { return image_; }
  QSize sizeHint() const override { return {240, 262}; }
  // The image is square below its caption: as high as that at any width, so that a row of them
  // leaves no band below the images.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // At least as wide as its caption, which is never cut.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  QImage image_;
};

}  // namespace qolva
