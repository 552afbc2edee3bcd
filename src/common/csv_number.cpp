#include "common/csv_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace qolva {

std::string csvNumber(double value) {
  if (!std::isfinite(value)) return {};
  if (value == 0.0) return "0";  // negative zero too: no sign on nothing
  // The shortest digits that read back to the same double, and the power of ten of the first.
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(r.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  const bool negative = !mantissa.empty() && mantissa.front() == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());

  // The decimal form unless the exponent form is shorter ("1e-04" for 0.0001, "1e+05" for
  // 100000; "0.001" and "10000" as they are).
  const int decimalLength =
      point <= 0 ? 2 - point + count : std::max(point, count + (point < count));
  const int magnitude = std::abs(exponent);
  const int exponentLength = count + (count > 1) + 2 + (magnitude >= 100 ? 3 : 2);
  const bool decimal = decimalLength <= exponentLength;
  std::string out = negative ? "-" : "";
  if (decimal) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point >= count) {
      out += digits;
      out.append(static_cast<std::size_t>(point - count), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
  }
  out += digits.front();
  if (count > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

std::string csvFixed(double value, int decimals) {
  char buffer[400];  // the longest double in fixed form, with its decimals
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc{}) return csvNumber(value);
  return std::string(buffer, r.ptr);
}

}  // namespace qolva
