/*
 * Checks how a position in centimetres maps to a cell number counted from 1, and that the fixed
 * cell widths add up to exact wall positions.
 */
#include <gtest/gtest.h>

#include "physics/voxel_grid.h"

namespace qolva {
namespace {

TEST(LocateCell, WallsBelongToTheLowerCellAndEverythingBelowToCellOne) {
  VoxelGrid grid;
  setFixedGridWidths(grid);
  // The x walls stand at 3, 4 and so on to 37, then 40, so 36.5 lies in cell 35, which ends at 37.
  const struct {
    double x;
    int cell;
  } cases[] = {{-5.0, 1}, {0.0, 1},   {2.9, 1},   {3.0, 1},   {3.0001, 2},
               {4.0, 2},  {36.5, 35}, {37.0, 35}, {37.5, 36}, {40.0, 36}};
  for (const auto& c : cases)
    EXPECT_EQ(grid.x.locate(c.x), c.cell) << c.x;
  EXPECT_TRUE(grid.x.isBeyond(grid.x.locate(40.0000001)));
  EXPECT_FALSE(grid.x.isBeyond(grid.x.locate(40.0)));
  EXPECT_EQ(grid.z.locate(0.0), 1);
  EXPECT_EQ(grid.z.locate(20.0), 20);
  // Past the last wall the result is one more than the count.
  EXPECT_EQ(grid.z.locate(20.5), 21);
  EXPECT_EQ(grid.z.locate(-1e9), 1);
}

TEST(LocateCell, FixedWidthsSumToTheGridExtent) {
  VoxelGrid grid;
  setFixedGridWidths(grid);
  EXPECT_EQ(grid.x.count, 36);
  EXPECT_EQ(grid.x.walls[36], 40.0);
  EXPECT_EQ(grid.x.walls[1], 3.0);
  EXPECT_EQ(grid.x.walls[35], 37.0);
  EXPECT_EQ(grid.z.count, 20);
  EXPECT_EQ(grid.z.walls[20], 20.0);
  EXPECT_EQ(grid.phantomDepth, 20.0);
}

}  // namespace
}  // namespace qolva
