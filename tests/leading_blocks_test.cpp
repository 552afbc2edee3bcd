// What a window is shown of a batch run while it goes on: the leading blocks' sum, handed over by
// the run's threads. Every sum handed over is, to the last bit, what a run of that many whole
// blocks holds, and the run itself ends as it ends unwatched.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "physics/data_file.h"
#include "receptor/image_receptor.h"
#include "spectrum/beam_settings.h"
#include "transport/parallel_run.h"

namespace qolva {
namespace {

std::shared_ptr<const PhysicsTables> shippedTables() {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  EXPECT_TRUE(data.ok()) << data.error;
  return std::move(data.tables);
}

// A simulation of the shipped data at 100 kV with the three tallies and nothing counted.
std::unique_ptr<Simulation> tallyingSimulation(std::shared_ptr<const PhysicsTables> tables) {
  auto s = std::make_unique<Simulation>(tables, LaggedFibonacci{});
  SpectrumSettings settings;
  settings.voltage = "100";
  EXPECT_TRUE(computeSpectrum(tables->filters, readBeamSettings(settings).beam, s->spectrum).ok);
  s->observers.add(std::make_unique<ImageReceptor>(tables->grid.phantomDepth, 0.0));
  s->observers.add(std::make_unique<DoseTally>(*tables));
  s->observers.add(std::make_unique<BackscatterTally>());
  return s;
}

// Runs `photons` of stream `stream` into `s` on `threads` threads.
void runInto(Simulation& s, std::uint64_t photons, int threads, LeadingBlocks* leading) {
  ParallelPlan plan;
  plan.threads = threads;
  plan.stream = 3;
  plan.clock = ClockTime{0, 0};
  plan.leading = leading;
  std::atomic<std::uint64_t> progress{0};
  BatchThreadView view(progress);
  runBlocks(s, photons, 1, plan, view, progress);
}

// Every counter, bin, pixel, cell and sum.
void expectSame(const Simulation& a, const Simulation& b) {
  EXPECT_EQ(a.counters.incident, b.counters.incident);
  EXPECT_EQ(a.counters.photoelectric, b.counters.photoelectric);
  EXPECT_EQ(a.counters.transmittedPrimary, b.counters.transmittedPrimary);
  EXPECT_EQ(a.energyHistogram, b.energyHistogram);
  const ImageReceptor &ra = *a.observer<ImageReceptor>(), &rb = *b.observer<ImageReceptor>();
  EXPECT_EQ(ra.histories, rb.histories);
  EXPECT_EQ(ra.primaryCount, rb.primaryCount);
  EXPECT_EQ(ra.scatterCount, rb.scatterCount);
  EXPECT_EQ(ra.primaryEnergyKeV, rb.primaryEnergyKeV);
  EXPECT_EQ(ra.scatterEnergyKeV, rb.scatterEnergyKeV);
  EXPECT_EQ(ra.primarySquaresKeV2, rb.primarySquaresKeV2);
  EXPECT_EQ(ra.scatterSquaresKeV2, rb.scatterSquaresKeV2);
  EXPECT_EQ(ra.airKermaSum, rb.airKermaSum);
  const DoseTally &da = *a.observer<DoseTally>(), &db = *b.observer<DoseTally>();
  EXPECT_EQ(da.energyKeV, db.energyKeV);
  EXPECT_EQ(da.incidentKeV, db.incidentKeV);
  EXPECT_EQ(da.depositedKeV, db.depositedKeV);
  EXPECT_EQ(da.escapedKeV, db.escapedKeV);
  EXPECT_EQ(da.regionSquaresKeV2, db.regionSquaresKeV2);
  EXPECT_EQ(da.entranceTimesExitKeV2, db.entranceTimesExitKeV2);
  EXPECT_EQ(a.observer<BackscatterTally>()->histories, b.observer<BackscatterTally>()->histories);
  EXPECT_EQ(a.observer<BackscatterTally>()->incidentKermaSum,
            b.observer<BackscatterTally>()->incidentKermaSum);
  EXPECT_EQ(a.observer<BackscatterTally>()->backscatterKermaSum,
            b.observer<BackscatterTally>()->backscatterKermaSum);
  EXPECT_EQ(a.observer<BackscatterTally>()->incidentTimesBackscatter,
            b.observer<BackscatterTally>()->incidentTimesBackscatter);
}

TEST(LeadingBlocks, EachSumHandedOverIsARunOfItsWholeBlocksAndTheRunIsAsUnwatched) {
  const auto tables = shippedTables();
  constexpr std::uint64_t kPhotons = 8 * kBlockHistories + 321;
  auto watched = tallyingSimulation(tables);
  LeadingBlocks leading;
  std::atomic<bool> done{false};
  std::thread run([&] {
    runInto(*watched, kPhotons, 4, &leading);
    done.store(true);
  });
  // Taken as fast as they come, as no window would.
  std::map<std::uint64_t, std::unique_ptr<Simulation>> handed;
  while (!done.load()) {
    if (auto sum = leading.take()) handed[sum->counters.incident] = std::move(sum);
    std::this_thread::yield();
  }
  run.join();
  if (auto sum = leading.take()) handed[sum->counters.incident] = std::move(sum);
  ASSERT_FALSE(handed.empty());

  auto unwatched = tallyingSimulation(tables);
  runInto(*unwatched, kPhotons, 3, nullptr);
  expectSame(*watched, *unwatched);

  for (const auto& [photons, sum] : handed) {
    SCOPED_TRACE(photons);
    ASSERT_TRUE(photons % kBlockHistories == 0 || photons == kPhotons);
    ASSERT_GT(photons, 0u);
    auto blocks = tallyingSimulation(tables);
    runInto(*blocks, photons, 2, nullptr);
    expectSame(*sum, *blocks);
  }
}

// A window that does not take what was handed over is handed nothing more: the run copies its
// sums no more than once for it.
TEST(LeadingBlocks, NothingMoreIsCopiedUntilTheLastIsTaken) {
  const auto tables = shippedTables();
  auto s = tallyingSimulation(tables);
  LeadingBlocks leading;
  runInto(*s, 4 * kBlockHistories, 1, &leading);
  const auto first = leading.take();
  ASSERT_NE(first, nullptr);
  // On one thread the blocks are summed one by one: the first alone was handed over, and later
  // sums did not replace it.
  EXPECT_EQ(first->counters.incident, kBlockHistories);
  EXPECT_EQ(leading.take(), nullptr);
}

}  // namespace
}  // namespace qolva
