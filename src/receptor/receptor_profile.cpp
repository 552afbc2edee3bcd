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

}  // namespace qolva
