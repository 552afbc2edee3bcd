#include <gtest/gtest.h>

#include "common/typed_number.h"

namespace qolva {
namespace {

TEST(TypedNumber, ReadsTheLeadingNumberLikeTheSettingsBoxes) {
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
