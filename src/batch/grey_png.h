#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qolva {

// Writes a 16-bit greyscale PNG of width x height levels (row after row, the first row at the
// top; 0 black, 65535 white); the text chunks carry the given key-value pairs. Returns an empty
// string on success, else what went wrong.
std::string writeGreyPng16(const std::string& path, const std::vector<std::uint16_t>& levels,
                           int width, int height,
                           const std::vector<std::pair<std::string, std::string>>& text);

}  // namespace qolva
