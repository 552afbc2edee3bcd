#pragma once

#include <cstdint>
#include <string>

namespace qolva {

// Below this many histories a figure's uncertainty, estimated from the histories' own spread, rests
// on too few photons in its regions to be trusted, and the figure is not shown.
inline constexpr std::uint64_t kFewestPhotonsForFigures = 10000;

// A figure with its standard uncertainty, "0.338 ± 0.012": the uncertainty rounded to two
// significant digits when the first is 1 or 2, to one otherwise, and the value to the same decimal
// place; a figure of 10^4 or more, or below 10^-3, with a power of ten, "(2.81 ± 0.35)·10⁹".
// Empty when the value is not finite or the uncertainty is not a finite positive number.
std::string withUncertainty(double value, double uncertainty);

// The same, and empty below kFewestPhotonsForFigures histories.
std::string withUncertainty(double value, double uncertainty, std::uint64_t histories);

}  // namespace qolva
