/*
 * Turns cell widths into what GridAxis::locate reads: running wall positions and a starting cell
 * for each whole centimetre, both rebuilt whenever the widths change.
 */
#include "physics/voxel_grid.h"

namespace qolva {

void GridAxis::setWidths(int cellCount, const double* widthsFrom1) {
  count = cellCount;
  widths.fill(0.0);
  walls.fill(0.0);
  double sum = 0.0;
  for (int i = 1; i <= cellCount; ++i) {
    widths[i] = widthsFrom1[i];
    sum += widths[i];
    walls[i] = sum;
  }
  // With walls at 3, 4 and 5 cm, n = 3 tests 3.5 and stores cell 2; past the last wall it stores
  // count + 1.
  for (int n = 0; n < kGuessSpanCm; ++n) {
    int cell = 1;
    while (cell <= count && n + 0.5 > walls[cell])
      ++cell;
    cellAtCm[n] = cell;
  }
}

void setFixedGridWidths(VoxelGrid& grid) {
  std::array<double, kCellsX + 1> xWidths{};
  for (int i = 1; i <= kCellsX; ++i)
    xWidths[i] = kInnerCellWidthCm;
  xWidths[1] = kEdgeCellWidthCm;
  xWidths[kCellsX] = kEdgeCellWidthCm;
  grid.x.setWidths(kCellsX, xWidths.data());

  std::array<double, kCellsZ + 1> zWidths{};
  for (int i = 1; i <= kCellsZ; ++i)
    zWidths[i] = kInnerCellWidthCm;
  grid.z.setWidths(kCellsZ, zWidths.data());
  grid.phantomDepth = kPhantomDepthCm;
}

}  // namespace qolva
