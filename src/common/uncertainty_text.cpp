#include "common/uncertainty_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qolva {
namespace {

// Fixed-point text of a number rounded to `decimals` places; a negative count rounds to tens,
// hundreds... A value that rounds to zero is written without a sign.
std::string fixed(double value, int decimals) {
  const int places = std::max(decimals, 0);
  const double rounded =
      decimals >= 0 ? value
                    : std::round(value / std::pow(10.0, -decimals)) * std::pow(10.0, -decimals);
  // A figure far more precise than its size needs many places: the text is as long as it takes.
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", places, rounded)),
                   '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", places, rounded);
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
  const double scaledValue = value / scale;
  const double scaledUncertainty = uncertainty / scale;
  // At the ends of the doubles' range the power of ten itself is out of range.
  if (!std::isfinite(scaledValue) || !(scaledUncertainty > 0.0) ||
      !std::isfinite(scaledUncertainty))
    return {};
  return "(" + rounded(scaledValue, scaledUncertainty) + ")·10" + superscript(power);
}

std::string withUncertainty(double value, double uncertainty, std::uint64_t histories) {
  return histories < kFewestPhotonsForFigures ? std::string() : withUncertainty(value, uncertainty);
}

}  // namespace qolva
