/*
 * Holds the guided table search to the answer of std::upper_bound. The first test draws tables
 * that never fall from one generator and probes each where a guide could slip by one entry. The
 * second uses tables out of order, where both searches must still agree.
 */
#include "physics/search_guide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "random/lagged_fibonacci.h"

namespace qolva {
namespace {

// Counts the entries not above v in a rising table: in {1, 2, 2, 5} the value 2 gives 3. NaN is
// less than no entry, so it gives the table's size.
int plainSearch(const std::vector<double>& t, double v) {
  return static_cast<int>(std::upper_bound(t.begin(), t.end(), v) - t.begin());
}

// A guided search must answer exactly as the plain one, on tables with repeated entries and
// uneven gaps, for values on entries, between them, on guide steps and outside the guide.
TEST(SearchGuide, AnswersAsUpperBound) {
  LaggedFibonacci random;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int table = 0; table < 20; ++table) {
    std::vector<double> t;
    double v = -1.0;
    for (int n = 0; n < 45; ++n) {
      const double r = random.next();
      v += r < 0.2 ? 0.0 : r * r * 3.0;  // some entries repeat
      t.push_back(v);
    }
    // Runs from 1 step, wide as the whole guide, to 704 steps of about 0.07.
    const int steps = 1 + table * 37;
    const SearchGuide guide(t.data(), t.data() + t.size(), 0.0, 50.0, steps);
    std::vector<double> probes = {-2.0, 0.0, 50.0, 60.0, -inf, inf, nan, t.front(), t.back()};
    for (double e : t) {
      // The answer changes exactly at an entry, so its nearest neighbours show a < taken for <=.
      probes.push_back(e);
      probes.push_back(std::nextafter(e, -inf));
      probes.push_back(std::nextafter(e, inf));
    }
    for (int s = 0; s <= steps; ++s)
      probes.push_back(s * (50.0 / steps));
    for (int n = 0; n < 2000; ++n)
      probes.push_back(60.0 * random.next() - 5.0);
    for (double p : probes) {
      ASSERT_EQ(guide.find(t.data(), t.data() + t.size(), p), plainSearch(t, p))
          << "table " << table << ", value " << p;
    }
  }
}

TEST(SearchGuide, ATableThatDoesNotRiseIsSearchedPlainly) {
  const std::vector<double> falling = {5.0, 4.0, 6.0, 1.0, 8.0};
  // 1 > NaN is false, so a check for falling pairs alone would pass this table.
  const std::vector<double> withNan = {1.0, std::numeric_limits<double>::quiet_NaN(), 3.0};
  for (const auto& t : {falling, withNan}) {
    const SearchGuide guide(t.data(), t.data() + t.size(), 0.0, 10.0, 10);
    for (double p : {0.5, 1.0, 2.5, 4.5, 5.0, 7.0, 9.0})
      EXPECT_EQ(guide.find(t.data(), t.data() + t.size(), p), plainSearch(t, p)) << p;
  }
}

}  // namespace
}  // namespace qolva
