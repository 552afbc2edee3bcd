#pragma once

#include <array>
#include <cstdint>

#include "physics/constants.h"

namespace qolva {

// One axis of the rectilinear cell grid. Coordinates start at 0 on the outer face of cell 1; cell i
// lies between walls[i - 1] and walls[i].
struct GridAxis {
  int count = 0;
  std::array<double, kMaxCellsY + 1> widths{};  // slots 1..count
  // walls[i] = widths[1] + ... + widths[i], summed in that order, walls[0] = 0. Kept so that a cell
  // search is a lookup instead of a running sum; the doubles are the same as the running sum's.
  std::array<double, kMaxCellsY + 1> walls{};
  // A first guess for locate: the cell of n + 0.5 cm for whole centimetres n.
  static constexpr int kGuessSpanCm = 64;
  std::array<int, kGuessSpanCm> cellAtCm{};

  void setWidths(int cellCount, const double* widthsFrom1);

  // The first cell whose upper wall is not below the coordinate: a coordinate on a wall belongs to
  // the lower cell, and everything up to walls[1], negative coordinates included, to cell 1.
  // Returns count + 1 when the coordinate lies beyond the last wall.
  int locate(double coordinate) const {
    // Start from the cell that holds the nearest whole centimetre below, then step to the answer:
    // the walls rise, so the first cell whose upper wall is not below the coordinate is unique, and
    // the steps find the same cell as a search from cell 1 would.
    int i = 1;
    if (coordinate >= 0.0) {
      i = coordinate < kGuessSpanCm ? cellAtCm[static_cast<int>(coordinate)] : count + 1;
    }
    while (i > 1 && coordinate <= walls[i - 1])
      --i;
    while (i <= count && coordinate > walls[i])
      ++i;
    return i;
  }
  bool isBeyond(int cell) const { return cell > count; }
  // Whether locate(coordinate) would answer `cell`: two comparisons instead of a search.
  bool holds(int cell, double coordinate) const {
    return coordinate <= walls[cell] && (cell == 1 || coordinate > walls[cell - 1]);
  }
};

// The material code of every cell, indexed [x][y][z] from 1.
class MaterialMap {
  static constexpr int kY = kMaxCellsY + 1;
  static constexpr int kZ = kCellsZ + 1;

 public:
  std::uint8_t at(int x, int y, int z) const { return codes_[indexOf(x, y, z)]; }
  void set(int x, int y, int z, std::uint8_t code) { codes_[indexOf(x, y, z)] = code; }

  // A cell as one index, which a walk from cell to cell can step along: by kStepX for the next x
  // cell, kStepY for the next y cell and 1 for the next z cell.
  static int indexOf(int x, int y, int z) { return (x * kY + y) * kZ + z; }
  static constexpr int kStepX = kY * kZ;
  static constexpr int kStepY = kZ;
  std::uint8_t atIndex(int index) const { return codes_[index]; }

 private:
  std::array<std::uint8_t, (kCellsX + 1) * kY * kZ> codes_{};
};

struct VoxelGrid {
  GridAxis x;
  GridAxis y;
  GridAxis z;
  double phantomDepth = 0.0;
};

// The fixed x and z cells: 3 cm, thirty-four of 1 cm and 3 cm across x (0 to 40 cm), twenty of 1 cm
// in depth. Only the y cells come from the data file.
void setFixedGridWidths(VoxelGrid& grid);

}  // namespace qolva
