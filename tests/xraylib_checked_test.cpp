// The generators' guard on xraylib calls: a call that fails must end the generator, even when it
// is made in the same expression that hands its error to the guard.
#include <gtest/gtest.h>
#include <xraylib.h>

#include "../tools/xraylib_checked.h"

namespace qolva::tools {
namespace {

TEST(XraylibChecked, AFailedCallInTheSameExpressionEndsTheGenerator) {
  // Element 0 does not exist: xraylib sets the error and returns 0.
  EXPECT_EXIT(
      {
        xrl_error* error = nullptr;
        checked("make_test", CS_Total(0, 30.0, &error), &error, "CS_Total of element 0");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "make_test: CS_Total of element 0: .+");
}

TEST(XraylibChecked, ASuccessfulCallGivesItsValue) {
  xrl_error* error = nullptr;
  const double water = checked("make_test", CS_Total_CP("H2O", 30.0, &error), &error, "water");
  EXPECT_EQ(error, nullptr);
  EXPECT_NEAR(water, 0.3756, 0.002);  // cm²/g at 30 keV
}

}  // namespace
}  // namespace qolva::tools
