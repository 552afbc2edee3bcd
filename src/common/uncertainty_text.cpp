#include "common/uncertainty_text.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qolva {
namespace {

// Fixed-point text of a number rounded to `decimals` places; a negative count rounds to tens,
// hundreds... A value that rounds to zero is written without a sign.
std::string fixed(double value, int decimals) {
  char buffer[64];
  if (decimals >= 0) {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  } else {
    const double step = std::pow(10.0, -decimals);
    std::snprintf(buffer, sizeof buffer, "%.0f", std::round(value / step) * step);
  }
  std::string text = buffer;
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string superscript(int exponent) {
  static const char* const digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string text = exponent < 0 ? "⁻" : "";
  const std::string plain = std::to_string(exponent < 0 ? -exponent : exponent);
  for (char c : plain)
    text += digits[c - '0'];
  return text;
}

std::string rounded(double value, double uncertainty) {
  // The first significant digits of the uncertainty, as printed, decide how many are kept.
  char leading[32];
  std::snprintf(leading, sizeof leading, "%.2e", uncertainty);
  const int exponent = std::atoi(leading + 5);
  const int kept = leading[0] == '1' || leading[0] == '2' ? 2 : 1;
  const int decimals = kept - 1 - exponent;
  return fixed(value, decimals) + " ± " + fixed(uncertainty, decimals);
}

}  // namespace

std::string withUncertainty(double value, double uncertainty) {
  if (!std::isfinite(value) || !std::isfinite(uncertainty) || !(uncertainty > 0.0)) return {};
  const double magnitude = std::max(std::fabs(value), uncertainty);
  if (magnitude < 1e4 && magnitude >= 1e-3) return rounded(value, uncertainty);
  const int power = static_cast<int>(std::floor(std::log10(magnitude)));
  const double scale = std::pow(10.0, power);
  return "(" + rounded(value / scale, uncertainty / scale) + ")·10" + superscript(power);
}

std::string withUncertainty(double value, double uncertainty, std::uint64_t histories) {
  return histories < kFewestPhotonsForFigures ? std::string() : withUncertainty(value, uncertainty);
}

}  // namespace qolva
