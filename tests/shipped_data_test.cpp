// The shipped data file describes the phantom that the settings window shows.
#include <gtest/gtest.h>

#include "physics/data_file.h"

namespace qolva {
namespace {

TEST(ShippedData, HoldsTheBoneRodAndTheLungBlockInWater) {
  const DataFileResult result = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(result.ok()) << result.error;
  const PhysicsTables& t = *result.tables;
  const VoxelGrid& g = t.grid;
  auto codeAt = [&](double x, double y, double z) {
    return t.materialMap.at(g.x.locate(x), g.y.locate(y), g.z.locate(z));
  };
  for (double y : {0.5, 3.5, 20.0, 36.5, 39.0}) {
    EXPECT_EQ(codeAt(12.0, y, 10.0), kBoneCode) << y;  // bone rod x 9-15, z 7-13
    EXPECT_EQ(codeAt(9.1, y, 7.1), kBoneCode);
    EXPECT_EQ(codeAt(14.9, y, 12.9), kBoneCode);
    EXPECT_EQ(codeAt(8.9, y, 10.0), kReferenceCode);
    EXPECT_EQ(codeAt(12.0, y, 13.1), kReferenceCode);
    EXPECT_EQ(codeAt(28.0, y, 10.0), kLungCode);  // lung block x 22-34, z 3-17
    EXPECT_EQ(codeAt(22.1, y, 3.1), kLungCode);
    EXPECT_EQ(codeAt(33.9, y, 16.9), kLungCode);
    EXPECT_EQ(codeAt(34.1, y, 10.0), kReferenceCode);
    EXPECT_EQ(codeAt(28.0, y, 2.9), kReferenceCode);
    EXPECT_EQ(codeAt(1.0, y, 1.0), kReferenceCode);
  }
  EXPECT_EQ(t.densityFactors[3], 0.25);
  EXPECT_EQ(t.densityFactors[4], 1.3);
  EXPECT_EQ(g.y.count, 36);
  EXPECT_EQ(g.y.walls[36], 40.0);
  EXPECT_EQ(t.crossSections[kWater].energyKeV[1], 5.0);
  EXPECT_GT(t.crossSections[kBone].energyKeV[t.crossSections[kBone].rowCount], 150.0);
}

// Every cell of the map holds the code the phantom's table gives its middle: the table that the
// dose, the receptor's regions and the pictures take the bone rod and the lung block from.
TEST(ShippedData, MapHoldsThePhantomTableCellByCell) {
  const DataFileResult result = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(result.ok()) << result.error;
  const PhysicsTables& t = *result.tables;
  const VoxelGrid& g = t.grid;
  auto middle = [](const GridAxis& axis, int c) {
    return 0.5 * (axis.walls[c - 1] + axis.walls[c]);
  };
  int bone = 0, lung = 0;
  for (int k = 1; k <= g.z.count; ++k) {
    for (int j = 1; j <= g.y.count; ++j) {
      for (int i = 1; i <= g.x.count; ++i) {
        const double x = middle(g.x, i), z = middle(g.z, k);
        const int expected = kBoneRod.holds(x, z)     ? kBoneRod.code
                             : kLungBlock.holds(x, z) ? kLungBlock.code
                                                      : kReferenceCode;
        ASSERT_EQ(t.materialMap.at(i, j, k), expected) << "cell " << i << ", " << j << ", " << k;
        bone += expected == kBoneCode;
        lung += expected == kLungCode;
      }
    }
  }
  // 6 x 6 and 12 x 14 cells of 1 cm, along the 36 cells of y.
  EXPECT_EQ(bone, 6 * 6 * 36);
  EXPECT_EQ(lung, 12 * 14 * 36);
}

}  // namespace
}  // namespace qolva
