/*
 * Pins down how free text from a settings box becomes a number, and how a number is written back
 * with one decimal. Reading takes the longest leading number and falls back to 0, so no text is an
 * error; readTypedText also tells whether the whole text was used.
 */
#include <gtest/gtest.h>

#include "common/typed_number.h"

namespace qolva {
namespace {

TEST(TypedNumber, ReadsTheLeadingNumberLikeTheSettingsBoxes) {
  // Blanks, tabs and line feeds are skipped even between digits, but a carriage return ends the
  // reading. An exponent without digits is dropped, so "1e+" gives 1. After &H or &O the digits
  // are hexadecimal or octal: &H1F is 16 + 15 = 31, and &O19 stops before the 9.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"100", 100.0},   {"2.5", 2.5},      {"", 0.0},      {"abc", 0.0},     {"  1 0 0", 100.0},
      {"\t2\n.5", 2.5}, {"-3", -3.0},      {"+4.5", 4.5},  {"80.3kV", 80.3}, {"1.2.3", 1.2},
      {".5", 0.5},      {"5.", 5.0},       {"1e2", 100.0}, {"1E-1", 0.1},    {"1e", 1.0},
      {"1e+", 1.0},     {"2x3", 2.0},      {"&H1F", 31.0}, {"&hff", 255.0},  {"&O17", 15.0},
      {"&O19", 1.0},    {"&H", 0.0},       {"&X12", 0.0},  {"- 7", -7.0},    {".", 0.0},
      {"-", 0.0},       {"inf", 0.0},      {"nan", 0.0},   {"0x10", 0.0},    {"1,5", 1.0},
      {"\r5", 0.0},     {"12abc34", 12.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(readTypedNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

// A Japanese input method types full-width forms; each reads as its ASCII twin, and a text mixing
// both reads as the ASCII text would.
TEST(TypedNumber, ReadsFullWidthFormsAsTheirAsciiTwins) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"１００", 100.0},  {"２．５", 2.5},    {"－０．０１", -0.01}, {"−3", -3.0},
      {"＋４", 4.0},      {"１ｅ２", 100.0},  {"１Ｅ－１", 0.1},     {"１　０", 10.0},
      {"８０ｋＶ", 80.0}, {"＆Ｈ１Ｆ", 31.0}, {"1０0", 100.0},       {"１,５", 1.0},
      {"ï¼", 0.0},        {"1ï¼", 1.0},       {"â", 0.0},         {"ｘ", 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(readTypedNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(TypedNumber, SaysWhetherTheTextWasWhollyANumber) {
  const struct {
    const char* text;
    double value;
    // False for an empty text as well, which sets it apart from a typed 0 although both have the
    // value 0. Blanks do not count against a text.
    bool whole;
  } cases[] = {
      {"100", 100.0, true},      {" 1 0 0 ", 100.0, true}, {"- 7", -7.0, true},
      {"5.", 5.0, true},         {".5", 0.5, true},        {"1e2", 100.0, true},
      {"&H1F", 31.0, true},      {"&o17", 15.0, true},     {"１００", 100.0, true},
      {"", 0.0, false},          {"abc", 0.0, false},      {"80kV", 80.0, false},
      {"1,000,000", 1.0, false}, {"1e", 1.0, false},       {"1e+", 1.0, false},
      {"1.2.3", 1.2, false},     {"&O19", 1.0, false},     {"&H", 0.0, false},
      {".", 0.0, false},         {"-", 0.0, false},        {"\r5", 0.0, false},
  };
  for (const auto& c : cases) {
    const TypedReading reading = readTypedText(c.text);
    EXPECT_DOUBLE_EQ(reading.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(reading.whole, c.whole) << '"' << c.text << '"';
    // Both functions must give the same value, so a caller may switch to the one with the flag
    // without changing any result.
    EXPECT_DOUBLE_EQ(readTypedNumber(c.text), reading.value) << '"' << c.text << '"';
  }
}

TEST(TypedNumber, FormatsOneDecimalWithoutLeadingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{5.0, "5.0"},     {52.5, "52.5"}, {100.0, "100.0"},
               {150.0, "150.0"}, {0.5, ".5"},    {0.25, ".3"},
               {12.25, "12.3"},  {-0.5, "-.5"},  {1e20, "100000000000000000000.0"}};
  for (const auto& c : cases)
    EXPECT_EQ(formatOneDecimal(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace qolva
