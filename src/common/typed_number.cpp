#include "common/typed_number.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace qolva {
namespace {

bool isIgnored(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

double readWholeNumber(const std::string& s, std::size_t pos, int base) {
  double value = 0.0;
  for (; pos < s.size(); ++pos) {
    const int digit = digitValue(s[pos], base);
    if (digit < 0) break;
    value = value * base + digit;
  }
  return value;
}

std::size_t wholeNumberEnd(const std::string& s, std::size_t pos, int base) {
  while (pos < s.size() && digitValue(s[pos], base) >= 0)
    ++pos;
  return pos;
}

// A Japanese input method types digits, point, signs and letters in their full-width forms
// (U+FF01 to U+FF5E, "１００"), the ideographic space (U+3000) as a blank and a minus sign as
// U+2212: each becomes its ASCII form, so "１００" reads as 100. Every other byte, ASCII above all,
// passes unchanged.
std::string foldWidths(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (i + 2 < text.size()) {
      const unsigned code = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
      const bool threeBytes =
          (byte(0) & 0xF0u) == 0xE0u && (byte(1) & 0xC0u) == 0x80u && (byte(2) & 0xC0u) == 0x80u;
      if (threeBytes && code >= 0xFF01u && code <= 0xFF5Eu) {
        s.push_back(static_cast<char>(code - 0xFF01u + 0x21u));
        i += 2;
        continue;
      }
      if (threeBytes && (code == 0x3000u || code == 0x2212u)) {
        s.push_back(code == 0x3000u ? ' ' : '-');
        i += 2;
        continue;
      }
    }
    s.push_back(text[i]);
  }
  return s;
}

}  // namespace

double readTypedNumber(std::string_view text) {
  return readTypedText(text).value;
}

TypedReading readTypedText(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : foldWidths(text)) {
    if (!isIgnored(c)) s.push_back(c);
  }

  if (s.size() >= 2 && s[0] == '&') {
    for (const auto& [letter, base] : {std::pair{'h', 16}, std::pair{'o', 8}}) {
      if (s[1] != letter && s[1] != letter - 'a' + 'A') continue;
      const std::size_t end = wholeNumberEnd(s, 2, base);
      return {readWholeNumber(s, 2, base), end > 2 && end == s.size()};
    }
  }

  // Take the longest prefix of the form [sign] digits [. digits] [e [sign] digits] and hand only
  // that to strtod, so that strtod's own extensions (inf, nan, hexadecimal floats) never apply.
  std::size_t pos = 0;
  std::string number;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) number.push_back(s[pos++]);
  bool anyDigit = false;
  while (pos < s.size() && isDigit(s[pos])) {
    number.push_back(s[pos++]);
    anyDigit = true;
  }
  if (pos < s.size() && s[pos] == '.') {
    number.push_back(s[pos++]);
    while (pos < s.size() && isDigit(s[pos])) {
      number.push_back(s[pos++]);
      anyDigit = true;
    }
  }
  if (!anyDigit) return {0.0, false};
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    std::size_t exponentEnd = pos + 1;
    if (exponentEnd < s.size() && (s[exponentEnd] == '+' || s[exponentEnd] == '-')) ++exponentEnd;
    if (exponentEnd < s.size() && isDigit(s[exponentEnd])) {
      while (exponentEnd < s.size() && isDigit(s[exponentEnd]))
        ++exponentEnd;
      number.push_back('e');
      number.append(s, pos + 1, exponentEnd - pos - 1);
      pos = exponentEnd;
    }
  }
  // In the C locale whatever the user's: the window toolkit switches the process to the user's
  // locale, whose decimal comma would cut "2.5" to 2.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return {strtod_l(number.c_str(), nullptr, cLocale), pos == s.size()};
}

std::string formatOneDecimal(double value) {
  // Round half away from zero, as the old number formatter did, rather than printf's half-to-even.
  const double rounded = std::round(value * 10.0) / 10.0;
  // to_chars, not printf: a decimal point in every locale.
  char buffer[512];  // the longest double in fixed notation has 309 digits before the point
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 1);
  if (error != std::errc{}) return "?";
  std::string text(buffer, end);
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t digits = negative ? 1 : 0;
  if (text.compare(digits, 2, "0.") == 0) text.erase(digits, 1);
  return text;
}

}  // namespace qolva
