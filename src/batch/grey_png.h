#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qolva {

// Writes a 16-bit greyscale PNG of width x height levels (row after row, the first row at the
// top; 0 black, 65535 white); the text chunks carry the given key-value pairs (keys of 1 to 79
// Latin-1 characters, values in Latin-1), and a pixel's size, when `pixelsPerMetre` is above 0,
// is stated in a pHYs chunk. Returns an empty string on success, else what went wrong.
std::string writeGreyPng16(const std::string& path, const std::vector<std::uint16_t>& levels,
                           int width, int height,
                           const std::vector<std::pair<std::string, std::string>>& text,
                           unsigned pixelsPerMetre = 0);

}  // namespace qolva
