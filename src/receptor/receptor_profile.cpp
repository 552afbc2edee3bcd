#include "receptor/receptor_profile.h"

#include "receptor/image_receptor.h"

namespace qolva {

std::vector<double> centralProfile(const std::vector<double>& image) {
  std::vector<double> values(ImageReceptor::kColumns, 0.0);
  constexpr int rows = kProfileLastRow - kProfileFirstRow + 1;
  for (int column = 0; column < ImageReceptor::kColumns; ++column) {
    for (int row = kProfileFirstRow; row <= kProfileLastRow; ++row)
      values[column] += image[ImageReceptor::index(column, row)];
    values[column] /= rows;
  }
  return values;
}

std::vector<double> profileColumnsCm() {
  std::vector<double> x(ImageReceptor::kColumns);
  for (int column = 0; column < ImageReceptor::kColumns; ++column)
    x[column] = ImageReceptor::kPixelCm * (column + 0.5);
  return x;
}

}  // namespace qolva
