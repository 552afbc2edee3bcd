/*
 * Turns a colour index into a QColor through a fixed table of sixteen RGB triples.
 */
#include "display/palette.h"

#include <array>

namespace qolva {

QColor paletteColor(int index) {
  static constexpr std::array<std::array<int, 3>, 16> kPalette = {{
      {0, 0, 0},
      {0, 0, 128},
      {0, 128, 0},
      {0, 128, 128},
      {128, 0, 0},
      {128, 0, 128},
      {128, 128, 0},
      {192, 192, 192},
      {128, 128, 128},
      {0, 0, 255},
      {0, 255, 0},
      {0, 255, 255},
      {255, 0, 0},
      {255, 0, 255},
      {255, 255, 0},
      {255, 255, 255},
  }};
  // The mask keeps the low four bits, so 16 gives entry 0 and -1 gives entry 15.
  const auto& rgb = kPalette[static_cast<std::size_t>(index & 15)];
  return QColor(rgb[0], rgb[1], rgb[2]);
}

}  // namespace qolva
