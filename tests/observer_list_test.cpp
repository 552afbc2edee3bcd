// The observers of a run held as one list: the block runner and the fast study copy, add and clear
// a tally of a kind they have never heard of, in block order, as they do the program's own.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "physics/data_file.h"
#include "receptor/image_receptor.h"
#include "spectrum/beam_settings.h"
#include "transport/background_study.h"
#include "transport/observer_list.h"
#include "transport/parallel_run.h"

namespace qolva {
namespace {

// A tally of this test's own: per stretch of histories tallied in one go it counts them and sums
// their incident energies. Histories tallied live go into its last stretch; adding another ledger
// appends that one's stretches, so the stretches say which blocks were added, and in what order.
class BlockLedger final : public HistoryObserver {
 public:
  struct Stretch {
    std::uint64_t histories = 0;
    double incidentKeV = 0.0;
  };

  void startHistory() override {
    if (!open_) stretches.emplace_back();
    open_ = true;
    ++stretches.back().histories;
    ++histories;
  }
  void incident(double keV) override {
    stretches.back().incidentKeV += keV;
    incidentKeV += keV;
  }
  void clear() override { *this = BlockLedger{}; }
  void addFrom(const HistoryObserver& other) override {
    const auto& o = static_cast<const BlockLedger&>(other);
    histories += o.histories;
    incidentKeV += o.incidentKeV;
    stretches.insert(stretches.end(), o.stretches.begin(), o.stretches.end());
    open_ = false;
  }
  std::unique_ptr<HistoryObserver> emptyCopy() const override {
    return std::make_unique<BlockLedger>();
  }
  void swapTallies(HistoryObserver& other) noexcept override {
    std::swap(*this, static_cast<BlockLedger&>(other));
  }
  const char* name() const override { return "ledger"; }

  std::uint64_t histories = 0;
  double incidentKeV = 0.0;  // summed as the blocks are added, in their order
  std::vector<Stretch> stretches;

 private:
  bool open_ = false;
};

std::shared_ptr<const PhysicsTables> shippedTables() {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  EXPECT_TRUE(data.ok()) << data.error;
  return std::move(data.tables);
}

void setSpectrum(Simulation& s) {
  SpectrumSettings settings;
  settings.voltage = "90";
  ASSERT_TRUE(computeSpectrum(s.tables->filters, readBeamSettings(settings).beam, s.spectrum).ok);
}

constexpr ClockTime kClock{7, 41};
// Three whole blocks and a short one per run: the last block of a run is the one a runner that
// stops one block early would drop.
constexpr std::uint64_t kPerRun = 3 * kBlockHistories + 1234;

// What each block tallies when it is run on its own, in order of run and block: block b of run r
// on its stream of (clock, stream, r, b), or with stream 0, block 0 of every run on the program's
// own stream, continued from run to run into one stretch.
std::vector<BlockLedger::Stretch> blocksRunAlone(std::shared_ptr<const PhysicsTables> tables,
                                                 std::uint64_t stream, int runs) {
  std::vector<BlockLedger::Stretch> own, others;
  Simulation ownStream(tables, kClock);
  setSpectrum(ownStream);
  BlockLedger& ownLedger = ownStream.observers.add(std::make_unique<BlockLedger>());
  NullRunView view;
  for (int r = 1; r <= runs; ++r) {
    for (std::uint64_t b = 0; b * kBlockHistories < kPerRun; ++b) {
      const std::uint64_t n = std::min(kBlockHistories, kPerRun - b * kBlockHistories);
      if (stream == 0 && b == 0) {
        runHistories(ownStream, n, view);
        continue;
      }
      Simulation alone(tables, LaggedFibonacci::independent(LaggedFibonacci::blockSeed(
                                   kClock, stream, static_cast<std::uint64_t>(r), b)));
      setSpectrum(alone);
      const BlockLedger& ledger = alone.observers.add(std::make_unique<BlockLedger>());
      runHistories(alone, n, view);
      EXPECT_EQ(ledger.stretches.size(), 1u);
      others.push_back(ledger.stretches.at(0));
    }
  }
  if (stream == 0) own = ownLedger.stretches;
  own.insert(own.end(), others.begin(), others.end());
  return own;
}

// A simulation with the dose tally and the ledger after it, as a front end would add a tally of
// its own after the program's.
std::unique_ptr<Simulation> withLedger(std::shared_ptr<const PhysicsTables> tables) {
  auto s = std::make_unique<Simulation>(tables, kClock);
  setSpectrum(*s);
  s->observers.add(std::make_unique<DoseTally>(*tables));
  s->observers.add(std::make_unique<BlockLedger>());
  return s;
}

void expectSameStretches(const std::vector<BlockLedger::Stretch>& got,
                         const std::vector<BlockLedger::Stretch>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].histories, want[i].histories) << "stretch " << i;
    EXPECT_EQ(got[i].incidentKeV, want[i].incidentKeV) << "stretch " << i;
  }
}

// The ledger's total as the runner must sum it: the program's own stream's stretch as tallied,
// then the other blocks summed on their own from nothing, in order, and added to it.
double blockOrderSum(const std::vector<BlockLedger::Stretch>& stretches, std::uint64_t stream) {
  const std::size_t first = stream == 0 ? 1 : 0;
  double others = 0.0;
  for (std::size_t i = first; i < stretches.size(); ++i)
    others += stretches[i].incidentKeV;
  return (stream == 0 ? stretches[0].incidentKeV : 0.0) + others;
}

struct Case {
  std::uint64_t stream;
  int runs;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << "stream " << c.stream << ", " << c.runs << " runs";
}

class RunnerWithALedger : public ::testing::TestWithParam<Case> {};

TEST_P(RunnerWithALedger, CopiesAddsInBlockOrderAndClearsATallyItDoesNotKnow) {
  const Case c = GetParam();
  const std::shared_ptr<const PhysicsTables> tables = shippedTables();
  const std::vector<BlockLedger::Stretch> alone = blocksRunAlone(tables, c.stream, c.runs);
  // Every block tallies something else, so a swapped pair or a block added twice shows.
  for (std::size_t i = 0; i < alone.size(); ++i) {
    for (std::size_t j = i + 1; j < alone.size(); ++j)
      ASSERT_NE(alone[i].incidentKeV, alone[j].incidentKeV) << i << " " << j;
  }

  double singleThreadKeV = 0.0;
  // One thread reuses one block's tallies for every block, so a block left uncleared shows; four
  // finish their blocks out of order.
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const std::unique_ptr<Simulation> s = withLedger(tables);
    ParallelPlan plan;
    plan.threads = threads;
    plan.stream = c.stream;
    plan.clock = kClock;
    std::atomic<std::uint64_t> progress{0};
    BatchThreadView view(progress);
    runBlocks(*s, kPerRun, c.runs, plan, view, progress);

    const BlockLedger& ledger = *s->observer<BlockLedger>();
    expectSameStretches(ledger.stretches, alone);
    EXPECT_EQ(ledger.histories, kPerRun * static_cast<std::uint64_t>(c.runs));
    EXPECT_EQ(ledger.histories, s->counters.incident);
    EXPECT_EQ(ledger.incidentKeV, blockOrderSum(alone, c.stream));
    // The dose tally beside it sums the same energies in the same order.
    EXPECT_EQ(ledger.incidentKeV, s->observer<DoseTally>()->incidentKeV);
    if (threads == 1) singleThreadKeV = ledger.incidentKeV;
    EXPECT_EQ(ledger.incidentKeV, singleThreadKeV);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, RunnerWithALedger, ::testing::Values(Case{0, 1}, Case{3, 2}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return "Stream" + std::to_string(info.param.stream) + "Runs" +
                                  std::to_string(info.param.runs);
                         });

// A fast study copies the ledger from the simulation it studies and adds its blocks, in order, to
// the ledger of the simulation it is told to add to; the counters there are left alone.
TEST(StudyWithALedger, AddsTheBlocksOfATallyItDoesNotKnow) {
  const std::shared_ptr<const PhysicsTables> tables = shippedTables();
  const std::vector<BlockLedger::Stretch> alone = blocksRunAlone(tables, 5, 1);
  const std::unique_ptr<Simulation> model = withLedger(tables);
  BackgroundStudy::Plan plan;
  plan.photons = kPerRun;
  plan.stream = 5;
  plan.clock = kClock;
  plan.threads = 3;
  BackgroundStudy study(*model, plan);
  EXPECT_EQ(study.addTalliesTo(*model), kPerRun);
  const BlockLedger& ledger = *model->observer<BlockLedger>();
  expectSameStretches(ledger.stretches, alone);
  EXPECT_EQ(ledger.incidentKeV, blockOrderSum(alone, 5));
  EXPECT_EQ(model->counters.incident, 0u);
}

// The list keeps its order: a kind added again takes its old place, copies keep the order, and
// adding matches kind with kind, leaving alone a kind only one list holds.
TEST(ObserverList, KeepsItsOrderAndAddsKindToKind) {
  const std::shared_ptr<const PhysicsTables> tables = shippedTables();
  ObserverList list;
  list.add(std::make_unique<DoseTally>(*tables));
  list.add(std::make_unique<BlockLedger>());
  list.add(std::make_unique<DoseTally>(*tables));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[0].name(), "dose");
  EXPECT_STREQ(list[1].name(), "ledger");

  ObserverList copy = list.emptyCopy();
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_STREQ(copy[0].name(), "dose");
  EXPECT_STREQ(copy[1].name(), "ledger");
  EXPECT_NE(&copy[1], &list[1]);

  ObserverList ledgerOnly;
  BlockLedger& other = ledgerOnly.add(std::make_unique<BlockLedger>());
  other.startHistory();
  other.incident(42.0);
  copy.addFrom(ledgerOnly);
  EXPECT_EQ(copy.find<BlockLedger>()->incidentKeV, 42.0);
  EXPECT_EQ(copy.find<DoseTally>()->incidentKeV, 0.0);
  ledgerOnly.addFrom(copy);
  EXPECT_EQ(other.incidentKeV, 84.0);

  copy.clear();
  EXPECT_EQ(copy.find<BlockLedger>()->histories, 0u);
  EXPECT_TRUE(copy.find<BlockLedger>()->stretches.empty());
  copy.remove<DoseTally>();
  EXPECT_EQ(copy.find<DoseTally>(), nullptr);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_STREQ(copy[0].name(), "ledger");
}

// One of the program's tallies told of every event, whatever it declares it watches: what it
// tallies so must be what it tallies when told only of the events it declares, or its
// declaration leaves out an event it needs.
template <class T>
class ToldEverything final : public HistoryObserver {
 public:
  explicit ToldEverything(std::unique_ptr<T> tally) : tally_(std::move(tally)) {}
  void startHistory() override { tally_->startHistory(); }
  void incident(double keV) override { tally_->incident(keV); }
  void entered(const PhotonState& photon) override { tally_->entered(photon); }
  void unfollowed(double keV) override { tally_->unfollowed(keV); }
  void deposit(int x, int y, int z, double keV) override { tally_->deposit(x, y, z, keV); }
  void escape(const PhotonState& photon) override { tally_->escape(photon); }
  void endHistory() override { tally_->endHistory(); }
  void clear() override { tally_->clear(); }
  void addFrom(const HistoryObserver& other) override {
    tally_->addFrom(*static_cast<const ToldEverything&>(other).tally_);
  }
  std::unique_ptr<HistoryObserver> emptyCopy() const override {
    auto copy = tally_->emptyCopy();
    return std::make_unique<ToldEverything>(std::unique_ptr<T>(static_cast<T*>(copy.release())));
  }
  void swapTallies(HistoryObserver& other) noexcept override {
    tally_->swapTallies(*static_cast<ToldEverything&>(other).tally_);
  }
  const char* name() const override { return tally_->name(); }
  const T& tally() const { return *tally_; }

 private:
  std::unique_ptr<T> tally_;
};

TEST(ObserverList, EachTallyIsToldOfEveryEventItTallies) {
  const std::shared_ptr<const PhysicsTables> tables = shippedTables();
  // The same photons twice, observers drawing no random number: once with the tallies told what
  // they declare, once told everything.
  auto declared = std::make_unique<Simulation>(tables, kClock);
  auto everything = std::make_unique<Simulation>(tables, kClock);
  for (Simulation* s : {declared.get(), everything.get()})
    setSpectrum(*s);
  const double depth = tables->grid.phantomDepth;
  declared->observers.add(std::make_unique<ImageReceptor>(depth, 0.0));
  declared->observers.add(std::make_unique<DoseTally>(*tables));
  declared->observers.add(std::make_unique<BackscatterTally>(declared->experiment));
  using Receptor = ToldEverything<ImageReceptor>;
  using Dose = ToldEverything<DoseTally>;
  using Backscatter = ToldEverything<BackscatterTally>;
  everything->observers.add(
      std::make_unique<Receptor>(std::make_unique<ImageReceptor>(depth, 0.0)));
  everything->observers.add(std::make_unique<Dose>(std::make_unique<DoseTally>(*tables)));
  everything->observers.add(
      std::make_unique<Backscatter>(std::make_unique<BackscatterTally>(everything->experiment)));
  NullRunView view;
  runHistories(*declared, 20000, view);
  runHistories(*everything, 20000, view);

  const ImageReceptor& r = *declared->observer<ImageReceptor>();
  const ImageReceptor& rAll = everything->observer<Receptor>()->tally();
  EXPECT_GT(r.histories, 0u);
  EXPECT_EQ(r.histories, rAll.histories);
  EXPECT_EQ(r.primaryCount, rAll.primaryCount);
  EXPECT_EQ(r.scatterCount, rAll.scatterCount);
  EXPECT_EQ(r.primaryEnergyKeV, rAll.primaryEnergyKeV);
  EXPECT_EQ(r.scatterEnergyKeV, rAll.scatterEnergyKeV);
  EXPECT_EQ(r.airKermaSum, rAll.airKermaSum);

  const DoseTally& d = *declared->observer<DoseTally>();
  const DoseTally& dAll = everything->observer<Dose>()->tally();
  EXPECT_GT(d.depositedKeV, 0.0);
  EXPECT_EQ(d.energyKeV, dAll.energyKeV);
  EXPECT_EQ(d.incidentKeV, dAll.incidentKeV);
  EXPECT_EQ(d.escapedKeV, dAll.escapedKeV);
  EXPECT_EQ(d.depositedKeV, dAll.depositedKeV);
  EXPECT_EQ(d.unfollowedKeV, dAll.unfollowedKeV);
  EXPECT_EQ(d.regionSquaresKeV2, dAll.regionSquaresKeV2);

  const BackscatterTally& b = *declared->observer<BackscatterTally>();
  const BackscatterTally& bAll = everything->observer<Backscatter>()->tally();
  EXPECT_GT(b.backscatterKermaSum, 0.0);
  EXPECT_EQ(b.histories, bAll.histories);
  EXPECT_EQ(b.incidentKermaSum, bAll.incidentKermaSum);
  EXPECT_EQ(b.backscatterKermaSum, bAll.backscatterKermaSum);
  EXPECT_EQ(b.incidentTimesBackscatter, bAll.incidentTimesBackscatter);
}

}  // namespace
}  // namespace qolva
