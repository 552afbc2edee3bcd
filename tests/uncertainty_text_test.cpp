// A figure shown with its uncertainty: the digits kept follow the uncertainty.
#include "common/uncertainty_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qolva {
namespace {

TEST(UncertaintyText, TheUncertaintyDecidesTheDigits) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value, uncertainty;
    const char* text;
  } cases[] = {
      // Two significant digits of the uncertainty when they begin with 1 or 2, one otherwise.
      {0.33812, 0.0123, "0.338 ± 0.012"},
      {0.33812, 0.0456, "0.34 ± 0.05"},
      {0.33812, 0.0251, "0.338 ± 0.025"},
      {19.734, 0.412, "19.7 ± 0.4"},
      {19.734, 2.05, "19.7 ± 2.0"},
      {-0.5331, 0.21, "-0.53 ± 0.21"},
      {12.5, 1.5, "12.5 ± 1.5"},
      // Rounding up to the next decade keeps the place of the first rounding.
      {0.1234, 0.0096, "0.123 ± 0.010"},
      // Beyond the units: the value rounded to tens or hundreds.
      {5432.0, 350.0, "5400 ± 400"},
      {5432.0, 24.0, "5432 ± 24"},
      {5437.0, 47.0, "5440 ± 50"},
      // A value that rounds to zero has no sign; a value far inside its uncertainty keeps its
      // place.
      {-0.0004, 0.012, "0.000 ± 0.012"},
      {0.00002, 0.3, "0.0 ± 0.3"},
      // Large and small figures with a power of ten.
      {2.81e9, 2.5e8, "(2.81 ± 0.25)·10⁹"},
      {2.81e9, 3.6e8, "(2.8 ± 0.4)·10⁹"},
      {1.06e10, 6.1e9, "(1.1 ± 0.6)·10¹⁰"},
      {2.463e-16, 1.2e-18, "(2.463 ± 0.012)·10⁻¹⁶"},
      {-4.2e-4, 3e-5, "(-4.2 ± 0.3)·10⁻⁴"},
      {99999.0, 5.0, "(9.9999 ± 0.0005)·10⁴"},
      {1234.5, 20000.0, "(0.1 ± 2.0)·10⁴"},
      // No uncertainty, no figure.
      {1.0, 0.0, ""},
      {1.0, -0.1, ""},
      {1.0, nan, ""},
      {1.0, inf, ""},
      {nan, 0.1, ""},
      {inf, 0.1, ""},
      // At the ends of the range of doubles.
      {0.0, 4.9e-324, ""},
      {1.0, 4e-40,
       "1.0000000000000000000000000000000000000000 ± 0.0000000000000000000000000000000000000004"},
      {1.7e308, 1.7e308, "(1.7 ± 1.7)·10³⁰⁸"},
      {3e-310, 4e-311, "(3.0 ± 0.4)·10⁻³¹⁰"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(withUncertainty(c.value, c.uncertainty), c.text) << c.value << " ± " << c.uncertainty;
}

TEST(UncertaintyText, NoFigureBelowTheFewestPhotons) {
  EXPECT_EQ(withUncertainty(0.338, 0.012, kFewestPhotonsForFigures - 1), "");
  EXPECT_EQ(withUncertainty(0.338, 0.012, kFewestPhotonsForFigures), "0.338 ± 0.012");
}

}  // namespace
}  // namespace qolva
