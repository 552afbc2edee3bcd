// The table of counters that the outputs, merge and the windows go through.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "transport/run_counters.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

// Each of RunCounters' counts is in the table once, under a key and a label of its own: a count
// left out of the table, or listed twice, would be missing from every output.
TEST(RunCounters, TheTableNamesEveryCountOnce) {
  RunCounters c;
  std::uint64_t value = 1;
  for (const CounterField& field : kCounterFields)
    c.*field.member = value++;
  EXPECT_EQ(c.incident, 1u);
  EXPECT_EQ(c.photoelectric, 2u);
  EXPECT_EQ(c.coherent, 3u);
  EXPECT_EQ(c.incoherent, 4u);
  EXPECT_EQ(c.transmittedPrimary, 5u);
  std::set<std::string> keys, labels;
  for (const CounterField& field : kCounterFields) {
    keys.insert(field.key);
    labels.insert(field.label);
  }
  EXPECT_EQ(keys.size(), kCounterFields.size());
  EXPECT_EQ(labels.size(), kCounterFields.size());
}

// Simulations add every counter and every histogram bin, the last ones included.
TEST(RunCounters, SimulationsAddEveryCountAndBin) {
  auto tables = std::make_shared<const PhysicsTables>();
  Simulation a(tables, ClockTime{}), b(tables, ClockTime{});
  a.counters = RunCounters{11, 13, 17, 19, 23};
  b.counters = RunCounters{1000, 2000, 3000, 4000, 5000};
  for (int k = 1; k <= kEnergyBins; ++k) {
    a.energyHistogram[k] = k;
    b.energyHistogram[k] = 1000 * k;
  }
  a.add(b);
  EXPECT_EQ(a.counters.incident, 1011u);
  EXPECT_EQ(a.counters.photoelectric, 2013u);
  EXPECT_EQ(a.counters.coherent, 3017u);
  EXPECT_EQ(a.counters.incoherent, 4019u);
  EXPECT_EQ(a.counters.transmittedPrimary, 5023u);
  for (int k = 1; k <= kEnergyBins; ++k)
    ASSERT_EQ(a.energyHistogram[k], 1001u * k) << "bin " << k;
}

}  // namespace
}  // namespace qolva
