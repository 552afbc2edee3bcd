// The study engine: its generator, its tables against the exact engine's interpolation, and its
// histories against what the physics says of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dose/dose_tally.h"
#include "physics/data_file.h"
#include "physics/flight.h"
#include "physics/phantom_layout.h"
#include "random/exponential_ziggurat.h"
#include "random/xoshiro256.h"
#include "spectrum/beam_settings.h"
#include "transport/history_observer.h"
#include "transport/parallel_run.h"
#include "transport/study_engine.h"
#include "transport/study_tables.h"

namespace qolva {
namespace {

std::shared_ptr<const PhysicsTables> shippedTables() {
  static const std::shared_ptr<const PhysicsTables> tables = [] {
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    EXPECT_TRUE(data.ok()) << data.error;
    return std::shared_ptr<const PhysicsTables>(std::move(data.tables));
  }();
  return tables;
}

std::unique_ptr<Simulation> simulationOn(std::shared_ptr<const PhysicsTables> tables,
                                         const SpectrumSettings& beam = SpectrumSettings{}) {
  auto s = std::make_unique<Simulation>(std::move(tables), LaggedFibonacci{});
  EXPECT_TRUE(computeSpectrum(s->tables->filters, readBeamSettings(beam).beam, s->spectrum).ok);
  return s;
}

// The reference implementation's first outputs from the state (1, 2, 3, 4).
TEST(Xoshiro256, FollowsTheReferenceSequence) {
  Xoshiro256 g(1, 2, 3, 4);
  const std::uint64_t expected[] = {41943041ULL,
                                    58720359ULL,
                                    3588806011781223ULL,
                                    3591011842654386ULL,
                                    9228616714210784205ULL,
                                    9973669472204895162ULL,
                                    14011001112246962877ULL,
                                    12406186145184390807ULL,
                                    15849039046786891736ULL,
                                    10450023813501588000ULL};
  for (const std::uint64_t e : expected)
    EXPECT_EQ(g.nextBits(), e);

  // The draws made from the bits keep to their ranges.
  Xoshiro256 h(7);
  for (int k = 0; k < 100000; ++k) {
    const double u = h.next();
    ASSERT_TRUE(u >= 0.0 && u < 1.0) << u;
    const double v = h.nextPositive();
    ASSERT_TRUE(v > 0.0 && v <= 1.0) << v;
    const int e = h.nextEntry();
    ASSERT_TRUE(e >= 0 && e < 16384) << e;
  }
  // The extremes of the bits.
  Xoshiro256 zeroBits(0, 0, 0, 0);  // taken as (1, 0, 0, 0): never the all-zero state
  EXPECT_NE(zeroBits.nextBits(), 0u);
}

// Every (clock, stream, run, block) starts its own sequence, the same each time it is asked for;
// keys in another order are other blocks.
TEST(Xoshiro256, EachBlockHasAStreamOfItsOwn) {
  std::set<std::uint64_t> starts;
  int blocks = 0;
  for (const ClockTime clock : {ClockTime{0, 0}, ClockTime{0, 1}, ClockTime{1, 0}}) {
    for (std::uint64_t stream = 0; stream < 4; ++stream) {
      for (std::uint64_t run = 1; run < 4; ++run) {
        for (std::uint64_t block = 0; block < 4; ++block) {
          Xoshiro256 g = Xoshiro256::forBlock(clock, stream, run, block);
          Xoshiro256 again = Xoshiro256::forBlock(clock, stream, run, block);
          const std::uint64_t first = g.nextBits();
          EXPECT_EQ(again.nextBits(), first);
          starts.insert(first);
          ++blocks;
        }
      }
    }
  }
  EXPECT_EQ(starts.size(), static_cast<std::size_t>(blocks));
}

// The fine grid's coefficients are the exact engine's log-log interpolation to a millionth at
// every photon energy, at the bin energies (every primary's) to the last digit.
TEST(StudyTables, EveryCoefficientIsTheExactEnginesToAMillionth) {
  const PhysicsTables& tables = *shippedTables();
  const StudyTables study(tables);
  double worst = 0.0;
  double worstAt = 0.0;
  std::string worstWhat;
  auto compare = [&](const char* what, double mine, double exact, double e) {
    const double relative = std::abs(mine - exact) / std::abs(exact);
    if (!(relative <= worst)) {
      worst = relative;
      worstAt = e;
      worstWhat = what;
    }
  };
  std::vector<double> energies;
  for (double e = kLowestEnergyKeV; e <= kHighestEnergyKeV; e += 0.000731)
    energies.push_back(e);
  // The tabulated energies themselves and just either side: the bends of the log-log curve.
  for (int m : {kWater, kBone}) {
    const CrossSectionRows& rows = tables.crossSections[m];
    for (int r = 1; r <= rows.rowCount; ++r) {
      for (const double e : {std::nextafter(rows.energyKeV[r], 0.0), rows.energyKeV[r],
                             std::nextafter(rows.energyKeV[r], 1e9)}) {
        if (e >= kLowestEnergyKeV && e <= kHighestEnergyKeV) energies.push_back(e);
      }
    }
  }
  energies.push_back(kHighestEnergyKeV);
  for (const double e : energies) {
    FlightCoefficients exact;
    interpolateCoefficients(tables, e, exact);
    StudyCoefficients mine;
    if (!study.at(e, mine)) study.completeBone(e, mine);
    for (int m : {kWater, kBone}) {
      const MaterialCoefficients fine = study.material(m, e);
      const MaterialCoefficients& x = exact.material[m];
      compare("coherent", fine.coherent, x.coherent, e);
      compare("incoherent", fine.incoherent, x.incoherent, e);
      compare("photoelectric", fine.photoelectric, x.photoelectric, e);
      compare("total", fine.total, x.total, e);
      compare("photoelectricFraction", fine.photoelectricFraction, x.photoelectricFraction, e);
      compare("photoCoherentFraction", fine.photoCoherentFraction, x.photoCoherentFraction, e);
    }
    for (int code = 1; code <= kMaterialCodes; ++code)
      compare("codeAttenuation", mine.codeAttenuation[code], exact.codeAttenuation[code], e);
    compare("waterPhotoelectricFraction", mine.waterPhotoelectricFraction,
            exact.material[kWater].photoelectricFraction, e);
    compare("bonePhotoCoherentFraction", mine.bonePhotoCoherentFraction,
            exact.material[kBone].photoCoherentFraction, e);
  }
  EXPECT_LE(worst, 1e-6) << worstWhat << " at " << worstAt << " keV";

  for (int bin = 10; bin <= kEnergyBins; ++bin) {
    const double e = kBinWidthKeV * bin;
    FlightCoefficients exact;
    interpolateCoefficients(tables, e, exact);
    StudyCoefficients mine;
    ASSERT_TRUE(study.at(e, mine)) << e;
    EXPECT_EQ(mine.codeAttenuation, exact.codeAttenuation) << e;
    EXPECT_EQ(mine.bonePhotoelectricFraction, exact.material[kBone].photoelectricFraction) << e;
    EXPECT_EQ(mine.waterPhotoCoherentFraction, exact.material[kWater].photoCoherentFraction) << e;
  }
}

// The ziggurat's exponentials against the distribution itself: 2e6 draws in 40 bins of equal
// probability (the last is everything beyond ln 40, the layers' tail included) and the share
// beyond R, where the tail's own branch takes over. The bound on chi^2 is its 1e-4 point for 39
// degrees of freedom; the draws are of one fixed stream, so the test gives the same verdict on
// every run. A layer's table one step off, a wedge always kept or a tail not shifted by R each
// fail it.
TEST(ExponentialZiggurat, DrawsTheExponentialDistribution) {
  const ExponentialZiggurat exponential;
  // The layers close at the top: the last one, from the axis to e^-x up to the peak, has the
  // common area too.
  const auto& x = exponential.edges();
  EXPECT_NEAR(x[255] * (1.0 - std::exp(-x[255])), ExponentialZiggurat::kArea, 1e-12);
  Xoshiro256 random(2027);
  constexpr int kBins = 40;
  constexpr int kDraws = 2000000;
  std::vector<int> counts(kBins, 0);
  int beyondR = 0, beyondTwelve = 0;
  double sum = 0.0;
  for (int n = 0; n < kDraws; ++n) {
    const double v = exponential(random);
    ASSERT_GE(v, 0.0);
    sum += v;
    // The bin of v: P(X > v) = e^-v, so floor(kBins (1 - e^-v)).
    counts[std::min(kBins - 1, static_cast<int>(kBins * -std::expm1(-v)))]++;
    beyondR += v > ExponentialZiggurat::kR;
    beyondTwelve += v > 12.0;
  }
  double chi2 = 0.0;
  const double expected = static_cast<double>(kDraws) / kBins;
  for (const int c : counts)
    chi2 += (c - expected) * (c - expected) / expected;
  EXPECT_LT(chi2, 80.6);
  EXPECT_NEAR(sum / kDraws, 1.0, 4.0 * std::sqrt(1.0 / kDraws));  // the mean, within 4 sigma
  // The tail: e^-R = 4.54e-4 of the draws (908 expected), e^-12 = 6.1e-6 (12 expected).
  const double tailExpected = kDraws * std::exp(-ExponentialZiggurat::kR);
  EXPECT_NEAR(beyondR, tailExpected, 4.0 * std::sqrt(tailExpected));
  const double farExpected = kDraws * std::exp(-12.0);
  EXPECT_NEAR(beyondTwelve, farExpected, 4.0 * std::sqrt(farExpected) + 1.0);
}

// The fine axis finds the cell GridAxis::locate finds, on the shipped grid's three axes and on an
// axis of uneven cells as narrow as 0.3 cm, at every wall, a step either side of it, every bin's
// edges and points between them.
TEST(StudyTables, TheFineAxisFindsTheCellTheGridWalkFinds) {
  const PhysicsTables& tables = *shippedTables();
  GridAxis uneven;
  const std::array<double, 8> widths{0.0, 3.0, 0.3, 1.7, 0.45, 4.0, 0.3, 2.25};
  uneven.setWidths(7, widths.data());
  for (const GridAxis* axis :
       {&tables.grid.x, &tables.grid.y, &tables.grid.z, static_cast<const GridAxis*>(&uneven)}) {
    const FineAxis fine(*axis);
    ASSERT_GE(fine.binsPerCm(), 1.0);
    std::vector<double> points;
    for (int c = 0; c <= axis->count; ++c) {
      for (const double w : {axis->walls[c], std::nextafter(axis->walls[c], -1e9),
                             std::nextafter(axis->walls[c], 1e9)})
        points.push_back(w);
    }
    const double end = axis->walls[axis->count];
    for (double b = 0.0; b <= end + 1.0; b += 1.0 / fine.binsPerCm()) {
      points.push_back(b);
      points.push_back(std::nextafter(b, -1e9));
      points.push_back(b + 0.37 / fine.binsPerCm());
    }
    points.push_back(-0.5);
    points.push_back(end + 7.0);
    for (const double v : points)
      EXPECT_EQ(fine.locate(v), axis->locate(v)) << v << " on an axis of " << axis->count;
  }
}

// The binned search answers what std::upper_bound answers, on the shipped momentum transfers
// (as the binding correction searches them) and on a table with entries 1/1000 apart, at each
// entry, a step either side of it, every bin's edges and points between; and beyond its range
// it falls back to the search itself.
TEST(StudyTables, TheBinnedSearchFindsWhatTheSearchFinds) {
  const ScatteringFactorTable& f = shippedTables()->scattering;
  const std::vector<double> shipped(f.momentumTransfer.begin() + 2, f.momentumTransfer.end());
  const std::vector<double> close{0.0, 0.25, 0.251, 0.252, 1.0, 1.0005, 3.0, 7.5, 12.0};
  for (const std::vector<double>* table : {&shipped, &close}) {
    const double* first = table->data();
    const double* last = first + table->size();
    const FineUpperBound fine(first, last, 10.0);
    ASSERT_GE(fine.binsPerUnit(), 1.0);
    std::vector<double> values{-1.0, 10.0, 11.0, 1e9};
    for (const double v : *table) {
      values.push_back(v);
      values.push_back(std::nextafter(v, -1e9));
      values.push_back(std::nextafter(v, 1e9));
    }
    for (double b = 0.0; b < 10.0; b += 1.0 / fine.binsPerUnit()) {
      values.push_back(b);
      values.push_back(std::nextafter(b, -1e9));
      values.push_back(b + 0.61 / fine.binsPerUnit());
    }
    for (const double v : values) {
      EXPECT_EQ(fine.find(first, last, v), std::upper_bound(first, last, v) - first)
          << v << " in a table of " << table->size();
    }
  }
}

// The study engine's incoherent sampler against the exact engine's (Kahn's method and the same
// binding correction), both on one fast generator: the scattering cosine and the energy kept,
// E' / E, in 40 bins each at 20, 45, 80 and 150 keV, 2e5 scatterings a side. For two samples of
// one size, the sum over bins of (a - b)^2 / (a + b) is chi^2 with 39 degrees of freedom; its
// 1e-4 point is 80.6. The streams are fixed, so the verdict is the same on every run. A mixture
// weight of Thomson's parts off by 0.05, or the binding correction left out, fails it.
TEST(StudyEngine, IncoherentScatteringHasTheExactEnginesDistribution) {
  const PhysicsTables& tables = *shippedTables();
  const StudyTables study(tables);
  constexpr int kBins = 40;
  constexpr int kSamples = 200000;
  auto chi2 = [](const std::vector<int>& a, const std::vector<int>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] + b[i] > 0) sum += double(a[i] - b[i]) * (a[i] - b[i]) / (a[i] + b[i]);
    }
    return sum;
  };
  for (const double e : {20.0, 45.0, 80.0, 150.0}) {
    Xoshiro256 exactRandom(11), studyRandom(12);
    std::vector<int> exactCos(kBins), studyCos(kBins), exactKept(kBins), studyKept(kBins);
    // E' / E lies between 1 / (1 + 2 alpha) and 1.
    const double lowest = 1.0 / (1.0 + 2.0 * e / kElectronRestEnergyKeV);
    auto bin = [](double v, double low, double high) {
      return std::clamp(static_cast<int>(kBins * (v - low) / (high - low)), 0, kBins - 1);
    };
    for (int n = 0; n < kSamples; ++n) {
      const Scattering x = sampleIncoherent(e, tables.scattering, exactRandom);
      const Scattering s = sampleIncoherentByCosine(e, tables.scattering, study, studyRandom);
      ++exactCos[bin(x.cosTheta, -1.0, 1.0)];
      ++studyCos[bin(s.cosTheta, -1.0, 1.0)];
      ++exactKept[bin(x.energy / e, lowest, 1.0)];
      ++studyKept[bin(s.energy / e, lowest, 1.0)];
      ASSERT_NEAR(s.cosTheta * s.cosTheta + s.sinTheta * s.sinTheta, 1.0, 1e-12);
    }
    EXPECT_LT(chi2(exactCos, studyCos), 80.6) << e << " keV, the cosine";
    EXPECT_LT(chi2(exactKept, studyKept), 80.6) << e << " keV, the energy kept";
  }
}

// The shipped phantom's dense box is the bone rod, across the whole phantom in y; inside it the
// majorant is bone's, outside it water's (the densest of water, lung and code 1 there).
TEST(StudyTables, TheDenseBoxIsTheBoneRodAndEachMajorantIsItsDensestCode) {
  const StudyTables study(*shippedTables());
  ASSERT_TRUE(study.hasDenseBox);
  EXPECT_EQ(study.denseLow, (std::array<double, 3>{kBoneRod.xLowCm, 3.0, kBoneRod.zLowCm}));
  EXPECT_EQ(study.denseHigh, (std::array<double, 3>{kBoneRod.xHighCm, 37.0, kBoneRod.zHighCm}));
  for (const double e : {5.0, 17.3, 33.37, 60.0, 88.8, 149.9}) {
    StudyCoefficients c;
    if (!study.at(e, c)) study.completeBone(e, c);
    EXPECT_EQ(c.majorantInside, c.codeAttenuation[kBoneCode]) << e;
    EXPECT_EQ(c.majorantOutside, c.codeAttenuation[kReferenceCode]) << e;
  }
}

// Records a history's events in order, one letter each, and the energy told in and out.
class EventRecorder : public HistoryObserver {
 public:
  void startHistory() override { events = "S"; }
  void incident(double) override { events += 'I'; }
  void entered(const PhotonState&) override { events += 'E'; }
  void unfollowed(double) override { events += 'U'; }
  void deposit(int x, int y, int z, double) override {
    events += 'D';
    inGrid =
        inGrid && x >= 1 && x <= kCellsX && y >= 1 && y <= kMaxCellsY && z >= 1 && z <= kCellsZ;
  }
  void escape(const PhotonState& p) override {
    events += 'X';
    escapedInside = escapedInside && geometry::insideBox(p.x, p.y, p.z, 20.0);
  }
  void endHistory() override {
    events += 'F';
    // start, incident, then either not followed, or entered, deposits and at most one escape.
    static const std::regex grammar("SI(U|ED*X?)F");
    if (!std::regex_match(events, grammar)) wrong.push_back(events);
  }
  void clear() override {}
  void addFrom(const HistoryObserver&) override {}
  std::unique_ptr<HistoryObserver> emptyCopy() const override {
    return std::make_unique<EventRecorder>();
  }
  void swapTallies(HistoryObserver&) noexcept override {}
  const char* name() const override { return "events"; }

  std::string events;
  std::vector<std::string> wrong;
  bool inGrid = true;
  bool escapedInside = true;  // a photon leaves from a point of the phantom
};

// Each history's events come in the exact engine's order, and every keV that comes in is left in
// a cell or leaves: the dose tally's sums balance.
TEST(StudyEngine, TellsTheEventsInOrderAndEveryKeVIsLeftOrLeaves) {
  for (const SpectrumSettings& beam :
       {SpectrumSettings{}, SpectrumSettings{"150", "2.5", "1", "0.5"},
        SpectrumSettings{"30", "2.5", "0", "0"}}) {
    auto s = simulationOn(shippedTables(), beam);
    EventRecorder& events = s->observers.add(std::make_unique<EventRecorder>());
    DoseTally& dose = s->observers.add(std::make_unique<DoseTally>(*s->tables));
    Xoshiro256 random(2024);
    runStudyHistories(*s, 20000, random);
    EXPECT_EQ(s->counters.incident, 20000u);
    std::uint64_t histogram = 0;
    for (const std::uint64_t n : s->energyHistogram)
      histogram += n;
    EXPECT_EQ(histogram, 20000u);
    EXPECT_TRUE(events.wrong.empty()) << events.wrong.size() << " histories, the first "
                                      << (events.wrong.empty() ? "" : events.wrong.front());
    EXPECT_TRUE(events.inGrid);
    EXPECT_TRUE(events.escapedInside);
    EXPECT_NEAR(dose.incidentKeV, dose.depositedKeV + dose.escapedKeV + dose.unfollowedKeV,
                1e-9 * dose.incidentKeV);
    EXPECT_GT(s->counters.incoherent, 0u);
    EXPECT_GT(s->counters.coherent, 0u);
    EXPECT_GT(s->counters.photoelectric, 0u);
    EXPECT_GT(s->counters.transmittedPrimary, 0u);
  }
}

// A narrow beam on the axis: the primaries that come through are those that met no interaction
// in the cells along the axis, exp(-sum of mu * length) at each photon's energy. Checked on the
// shipped phantom (20 cm of water on the axis) and on one with a column of bone (6 cm, inside the
// dense box) and of lung (4 cm, rejected against water's majorant) laid across the beam; the
// bound of 5 standard deviations fails by chance once in two million runs.
TEST(StudyEngine, NarrowBeamPrimariesComeThroughAsTheCellsAttenuate) {
  struct Case {
    const char* name;
    int boneFromZ, boneToZ;  // depth cells given bone's code, inclusive; none when from > to
    int lungFromZ, lungToZ;
  };
  for (const Case c : {Case{"water", 1, 0, 1, 0}, Case{"bone and lung", 5, 10, 13, 16}}) {
    auto tables = std::make_shared<PhysicsTables>(*shippedTables());
    const VoxelGrid& g = tables->grid;
    // The cells of the beam: x and y from 19 to 21 cm.
    const int xFrom = g.x.locate(19.5), xTo = g.x.locate(20.5);
    const int yFrom = g.y.locate(19.5), yTo = g.y.locate(20.5);
    for (int i = xFrom; i <= xTo; ++i) {
      for (int j = yFrom; j <= yTo; ++j) {
        for (int k = c.boneFromZ; k <= c.boneToZ; ++k)
          tables->materialMap.set(i, j, k, kBoneCode);
        for (int k = c.lungFromZ; k <= c.lungToZ; ++k)
          tables->materialMap.set(i, j, k, kLungCode);
      }
    }
    const double boneCm = c.boneToZ - c.boneFromZ + 1;
    const double lungCm = c.lungToZ - c.lungFromZ + 1;
    const double waterCm = g.phantomDepth - boneCm - lungCm;

    auto s = simulationOn(tables);
    s->experiment.fieldXCm = s->experiment.fieldYCm = 2.0;
    s->experiment.fsdCm = 200.0;  // the paths are then within 3e-5 of the depth
    Xoshiro256 random(99);
    constexpr std::uint64_t kPhotons = 600000;
    runStudyHistories(*s, kPhotons, random);

    // Given the energies drawn, the count through is a sum of independent trials.
    double expected = 0.0;
    double variance = 0.0;
    for (int bin = 1; bin <= kEnergyBins; ++bin) {
      if (s->energyHistogram[bin] == 0) continue;
      FlightCoefficients mu;
      interpolateCoefficients(*tables, kBinWidthKeV * bin, mu);
      const auto& a = mu.codeAttenuation;
      const double p =
          std::exp(-(a[kReferenceCode] * waterCm + a[kBoneCode] * boneCm + a[kLungCode] * lungCm));
      const double n = static_cast<double>(s->energyHistogram[bin]);
      expected += n * p;
      variance += n * p * (1.0 - p);
    }
    const double through = static_cast<double>(s->counters.transmittedPrimary);
    EXPECT_GT(expected, 1000.0) << c.name;
    EXPECT_LT(std::abs(through - expected), 5.0 * std::sqrt(variance))
        << c.name << ": " << through << " through, " << expected << " expected";
  }
}

// The block runner on the study engine: the same result on any thread count, and with stream 0 no
// block of it is the program's own stream, which the simulation's generator keeps untouched.
TEST(StudyEngine, BlocksAreTheSameOnAnyThreadsAndLeaveTheOwnStreamAlone) {
  auto byRunner = [](int threads) {
    auto s = simulationOn(shippedTables());
    s->random.warmUp(ClockTime{1, 2});
    s->observers.add(std::make_unique<DoseTally>(*s->tables));
    ParallelPlan plan;
    plan.threads = threads;
    plan.stream = 0;
    plan.clock = ClockTime{1, 2};
    plan.engine = Engine::Study;
    std::atomic<std::uint64_t> progress{0};
    {
      BatchThreadView view(progress);
      EXPECT_EQ(runBlocks(*s, kBlockHistories + 1000, 2, plan, view, progress).runsDone, 2);
    }
    EXPECT_EQ(progress.load(), 2 * (kBlockHistories + 1000));
    return s;
  };
  const auto one = byRunner(1);
  const auto three = byRunner(3);
  EXPECT_EQ(one->counters.incident, 2 * (kBlockHistories + 1000));
  EXPECT_EQ(one->energyHistogram, three->energyHistogram);
  EXPECT_EQ(one->counters.incoherent, three->counters.incoherent);
  EXPECT_EQ(one->observer<DoseTally>()->energyKeV, three->observer<DoseTally>()->energyKeV);
  LaggedFibonacci untouched;
  untouched.warmUp(ClockTime{1, 2});
  for (int k = 0; k < 100; ++k)
    ASSERT_EQ(one->random.nextEntry(), untouched.nextEntry());

  // Block 1 of run 2 is the one keyed so: followed alone it gives that run's share.
  auto alone = simulationOn(shippedTables());
  Xoshiro256 random = Xoshiro256::forBlock(ClockTime{1, 2}, 0, 2, 1);
  runStudyHistories(*alone, 1000, random);
  auto runner = simulationOn(shippedTables());
  ParallelPlan plan;
  plan.threads = 2;
  plan.clock = ClockTime{1, 2};
  plan.engine = Engine::Study;
  std::atomic<std::uint64_t> progress{0};
  BatchThreadView view(progress);
  runBlocks(*runner, kBlockHistories + 1000, 2, plan, view, progress);
  for (int k = 0; k <= kEnergyBins; ++k)
    ASSERT_GE(runner->energyHistogram[k], alone->energyHistogram[k]) << k;
}

}  // namespace
}  // namespace qolva
