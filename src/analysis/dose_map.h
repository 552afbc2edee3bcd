#pragma once

#include <QWidget>
#include <vector>

#include "dose/dose_tally.h"

namespace qolva {

// The dose in the x-z plane of the side view, cell by cell, as a colour map with its scale: a
// logarithmic one over two decades below the highest cell, since the dose falls some twentyfold
// from the entrance to the exit.
class DoseMap : public QWidget {
  Q_OBJECT

 public:
  explicit DoseMap(QWidget* parent);
  // Dose per cell (gray per photon), column i, depth k from 1, and the cells' walls in cm.
  void setDose(std::vector<double> gyPerPhoton, std::vector<double> xWalls,
               std::vector<double> zWalls);
  QSize sizeHint() const override { return {520, 300}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> dose_;  // index (k - 1) * columns + (i - 1)
  std::vector<double> xWalls_, zWalls_;
};

}  // namespace qolva
