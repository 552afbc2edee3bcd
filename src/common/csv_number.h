#pragma once

#include <string>

namespace qolva {

// Numbers as the program's CSV files write them, the same in every locale and in the window
// program and the batch alike.

// As few significant digits as read back to the same double, with a decimal point; written with
// an exponent ("1e-05", "2.5e+20") only where that is shorter than the decimal form. NaN and the
// infinities are left empty, so that a spreadsheet reads a missing value.
std::string csvNumber(double value);

// A number with a fixed count of decimals ("0.5", "150.0"), rounded to the nearest (a tie to the
// even last digit).
std::string csvFixed(double value, int decimals);

}  // namespace qolva
