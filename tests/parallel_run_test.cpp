// The block runner against blocks followed one at a time: which stream each block of each run
// follows, and the order in which their tallies are added.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "physics/data_file.h"
#include "spectrum/beam_settings.h"
#include "transport/parallel_run.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

constexpr ClockTime kClock{12, 34};

std::shared_ptr<const PhysicsTables> shippedTables() {
  static const std::shared_ptr<const PhysicsTables> tables = [] {
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    EXPECT_TRUE(data.ok()) << data.error;
    return std::shared_ptr<const PhysicsTables>(std::move(data.tables));
  }();
  return tables;
}

// A simulation of the default beam on the shipped data, following `stream`.
std::unique_ptr<Simulation> simulationOn(LaggedFibonacci stream) {
  auto s = std::make_unique<Simulation>(shippedTables(), stream);
  EXPECT_TRUE(
      computeSpectrum(s->tables->filters, readBeamSettings(SpectrumSettings{}).beam, s->spectrum)
          .ok);
  return s;
}

// What the block runner makes of `runs` runs of `perRun` histories on `plan`'s threads.
std::unique_ptr<Simulation> byTheRunner(std::uint64_t stream, std::uint64_t perRun, int runs,
                                        int threads) {
  LaggedFibonacci own;
  own.warmUp(kClock);
  auto s = simulationOn(own);
  ParallelPlan plan;
  plan.threads = threads;
  plan.stream = stream;
  plan.clock = kClock;
  std::atomic<std::uint64_t> progress{0};
  {
    // The calling thread's view adds its last photons to the progress as it ends.
    BatchThreadView view(progress);
    EXPECT_EQ(runBlocks(*s, perRun, runs, plan, view, progress).runsDone, runs);
  }
  EXPECT_EQ(progress.load(), perRun * static_cast<std::uint64_t>(runs));
  return s;
}

// One block followed alone on the stream of (clock, stream, run, block).
std::unique_ptr<Simulation> oneBlock(std::uint64_t stream, std::uint64_t run, std::uint64_t block,
                                     std::uint64_t histories) {
  auto s = simulationOn(
      LaggedFibonacci::independent(LaggedFibonacci::blockSeed(kClock, stream, run, block)));
  NullRunView view;
  runHistories(*s, histories, view);
  return s;
}

void expectTheSameCounts(const Simulation& a, const Simulation& b) {
  EXPECT_EQ(a.energyHistogram, b.energyHistogram);
  for (const CounterField& field : kCounterFields)
    EXPECT_EQ(a.counters.*field.member, b.counters.*field.member) << field.key;
}

// Two runs of two blocks each (a whole one and 1000 histories) on stream 1: every block of every
// run follows the stream of its own run and block, numbered from 0 in each run, whatever the
// thread count; computed here block by block and added in order of run and block.
TEST(ParallelRun, EachBlockFollowsTheStreamOfItsRunAndItsBlockInThatRun) {
  constexpr std::uint64_t kPerRun = kBlockHistories + 1000;
  auto expected = simulationOn(LaggedFibonacci{});
  for (std::uint64_t run = 1; run <= 2; ++run) {
    expected->add(*oneBlock(1, run, 0, kBlockHistories));
    expected->add(*oneBlock(1, run, 1, 1000));
  }
  ASSERT_EQ(expected->counters.incident, 2 * kPerRun);
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    expectTheSameCounts(*byTheRunner(1, kPerRun, 2, threads), *expected);
  }
}

// Block 0 of stream 0 is the program's own stream, the windows' run; block 0 of stream 1, at the
// same clock, a stream of its own: other photons.
TEST(ParallelRun, BlockZeroOfStreamOneIsNotTheProgramsOwnStream) {
  constexpr std::uint64_t kHistories = 2000;
  auto windows = std::make_unique<Simulation>(shippedTables(), kClock);
  windows->spectrum = simulationOn(LaggedFibonacci{})->spectrum;
  NullRunView view;
  runHistories(*windows, kHistories, view);

  const auto streamZero = byTheRunner(0, kHistories, 1, 2);
  const auto streamOne = byTheRunner(1, kHistories, 1, 2);
  expectTheSameCounts(*streamZero, *windows);
  expectTheSameCounts(*streamOne, *oneBlock(1, 1, 0, kHistories));
  EXPECT_NE(streamOne->energyHistogram, streamZero->energyHistogram);
}

}  // namespace
}  // namespace qolva
