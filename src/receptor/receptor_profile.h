#pragma once

#include <vector>

namespace qolva {

// The profile across the receptor through its centre: energy per pixel of each column, averaged
// over the rows of y 19 to 21 cm, where the bone rod's and the lung block's shadows both lie.
inline constexpr int kProfileFirstRow = 38;
inline constexpr int kProfileLastRow = 41;
// `image` holds ImageReceptor::kPixels values; the profile one per column.
std::vector<double> centralProfile(const std::vector<double>& image);
// Where the profile's values lie: the middle of each column, in cm across the receptor.
std::vector<double> profileColumnsCm();

}  // namespace qolva
