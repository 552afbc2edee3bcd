#pragma once

#include <string>
#include <string_view>

namespace qolva {

// Reads the leading number of a text typed by the user, the way the settings boxes have always read
// it: blanks, tabs and line feeds are ignored wherever they stand; then an optional sign, digits,
// one decimal point and an optional exponent are taken, and reading stops at the first character
// that cannot continue the number. "&H" and "&O" introduce hexadecimal and octal whole numbers. A
// text without a leading number reads as 0. Nothing is ever refused. Full-width digits, point,
// signs and letters (as a Japanese input method types them), the ideographic space and the minus
// sign U+2212 are read as their ASCII forms first.
double readTypedNumber(std::string_view text);

// The same reading, and whether the text was wholly a number: every character but the ignored
// blanks was part of it. An empty text, "80kV", "1,5" and "1e" read as 0, 80, 1 and 1 but are not
// wholly a number; "- 7", "5." and "&H1F" are.
struct TypedReading {
  double value = 0.0;
  bool whole = false;
};
TypedReading readTypedText(std::string_view text);

// A real number with the pattern "###.0": rounded to one decimal, no leading zeros (5.0, 52.5,
// 100.0, and .5 for a half).
std::string formatOneDecimal(double value);

}  // namespace qolva
