#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <regex>

#include "dose/dose_tally.h"
#include "physics/data_file.h"
#include "physics/geometry.h"
#include "physics/photon_state.h"
#include "receptor/image_receptor.h"
#include "recording_view.h"
#include "spectrum/beam_settings.h"
#include "test_data.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

using test::RecordingView;

// A simulation on `data` with the spectrum at `kv` and the other settings at their defaults.
std::unique_ptr<Simulation> simulationOn(DataFileResult data, const char* kv) {
  EXPECT_TRUE(data.ok()) << data.error;
  auto simulation = std::make_unique<Simulation>(std::move(data.tables), ClockTime{0, 0});
  SpectrumSettings settings;
  settings.voltage = kv;
  EXPECT_TRUE(computeSpectrum(simulation->tables->filters, readBeamSettings(settings).beam,
                              simulation->spectrum)
                  .ok);
  return simulation;
}

std::unique_ptr<Simulation> simulationOf(const std::string& dataText, const char* kv = "100") {
  return simulationOn(parseDataFile(dataText, "material.dat"), kv);
}

std::unique_ptr<Simulation> shippedSimulation(const char* kv = "100") {
  return simulationOn(readDataFile(QOLVA_SOURCE_DATA), kv);
}

// Splits the calls of a run into the run's set-up, one string per history, and the end.
struct RunCalls {
  std::string setUp;
  std::vector<std::string> histories;
  std::string end;
};

RunCalls split(const std::string& calls) {
  RunCalls run;
  run.setUp = calls.substr(0, 2);
  run.end = calls.substr(calls.size() - 2);
  const std::string body = calls.substr(2, calls.size() - 4);
  for (std::size_t start = 0; start < body.size();) {
    const std::size_t next = body.find('I', start + 1);
    run.histories.push_back(body.substr(start, next - start));
    start = next == std::string::npos ? body.size() : next;
  }
  return run;
}

// The documented order of a history, with and without slow-mode pauses: the count, the energy,
// the bar when one is drawn; per flight inside the phantom the segment and the interaction's
// counts; at the escape the transmitted count of a primary, then the exit track.
const std::regex kHistory(R"(IPEP(BP)?(SP(AP|CP|NP|CPAP|NPAP))*(TP)?(PXP)?)");
const std::regex kSlowHistory(R"(IPWEP(BWP)?(SPW(AP|CP|NP|CPAP|NPAP))*(TP)?(PWXPW)?)");

void expectDocumentedOrder(const RecordingView& view, std::size_t photons, bool slow) {
  const RunCalls run = split(view.calls);
  EXPECT_EQ(run.setUp, "GP");
  EXPECT_EQ(run.end, "OL");
  ASSERT_EQ(run.histories.size(), photons);
  for (const std::string& h : run.histories) {
    ASSERT_TRUE(std::regex_match(h, slow ? kSlowHistory : kHistory)) << h;
    // Only a photon that never scattered counts as a transmitted primary.
    if (h.find('T') != std::string::npos) {
      ASSERT_EQ(h.find_first_of("CN"), std::string::npos) << h;
    }
  }
}

TEST(RunSimulation, FollowsTheDocumentedOrderOfCountsDrawingsAndPumps) {
  for (bool slow : {false, true}) {
    auto simulation = shippedSimulation();
    simulation->slowMode = slow;
    RecordingView view;
    runSimulation(*simulation, "2000", view);
    expectDocumentedOrder(view, 2000, slow);
    EXPECT_EQ(simulation->counters.incident, 2000u);
    // Every kind of ending occurred.
    const std::vector<std::string> endings =
        slow ? std::vector<std::string>{"AP", "TPPWXPW", "SPWNP", "SPWCP"}
             : std::vector<std::string>{"AP", "TPPXP", "SPNP", "SPCP"};
    for (const std::string& ending : endings) {
      EXPECT_NE(view.calls.find(ending), std::string::npos) << ending;
    }
  }
}

TEST(RunSimulation, SegmentsStartAtTheFocalSpotThenWhereTheLastFlightEnded) {
  auto simulation = shippedSimulation();
  RecordingView view;
  runSimulation(*simulation, "500", view);
  std::size_t segment = 0;
  std::size_t exit = 0;
  for (const std::string& h : split(view.calls).histories) {
    bool primary = true;
    double x = 0.0, z = 0.0;
    for (char c : h) {
      if (c == 'S') {
        const auto& s = view.segments[segment++];
        if (primary) {
          EXPECT_EQ(s.x1, geometry::kFocalSpotX);
          EXPECT_EQ(s.z1, geometry::kFocalSpotZ);
          EXPECT_EQ(s.color, kPrimaryTrackColor);
        } else {
          EXPECT_EQ(s.x1, x);
          EXPECT_EQ(s.z1, z);
        }
        x = s.x2;
        z = s.z2;
      } else if (c == 'C' || c == 'N') {
        primary = false;
      } else if (c == 'X') {
        const ExitTrack& e = view.exits[exit++];
        EXPECT_EQ(e.isPrimary, primary);
        if (!primary) {
          EXPECT_EQ(e.x, x);
          EXPECT_EQ(e.z, z);
        }
      }
    }
  }
  EXPECT_EQ(segment, view.segments.size());
  EXPECT_EQ(exit, view.exits.size());
}

// A narrow, tall field seen from a far focal spot: every photon enters inside the field, in the
// direction from the focal spot through its entry point, and the primaries land on the receptor
// inside the field's shadow, which they fill.
TEST(RunSimulation, PhotonsStartInTheFieldInDirectionsFromTheFocalSpot) {
  auto simulation = shippedSimulation();
  simulation->experiment = {10.0, 30.0, 150.0};
  const double depth = simulation->tables->grid.phantomDepth;
  simulation->observers.add(std::make_unique<ImageReceptor>(depth, 0.0));
  simulation->observer<ImageReceptor>()->setFocusSurfaceDistance(150.0);
  RecordingView view;
  runSimulation(*simulation, "20000", view);
  double lowest = 40.0, highest = 0.0;
  int entries = 0;
  for (const RecordingView::Segment& s : view.segments) {
    if (s.color != kPrimaryTrackColor) continue;
    EXPECT_EQ(s.x1, geometry::kFocalSpotX);
    EXPECT_EQ(s.z1, -150.0);
  }
  for (const ExitTrack& e : view.exits) {
    if (!e.isPrimary) continue;
    EXPECT_EQ(e.focalSpotZ, -150.0);
    if (e.z != 0.0) continue;  // a primary's last flight started where it entered
    ++entries;
    EXPECT_LE(std::abs(e.x - 20.0), 5.0) << e.x;
    EXPECT_NEAR(e.x - 20.0, 150.0 * e.sinTheta * e.cosPhi / e.cosTheta, 1e-9);
    lowest = std::min(lowest, e.x);
    highest = std::max(highest, e.x);
  }
  ASSERT_GT(entries, 500);
  // The bone rod, reaching x = 15 cm, stops most of the photons entering at the field's left edge.
  EXPECT_LT(lowest, 15.5);
  EXPECT_GT(highest, 24.9);

  // The shadow of the field on the plane, magnified from the focal spot.
  const double m = (150.0 + depth) / 150.0;
  const ImageReceptor& r = *simulation->observer<ImageReceptor>();
  double widest[2] = {0.0, 0.0};
  for (int row = 0; row < ImageReceptor::kRows; ++row) {
    for (int column = 0; column < ImageReceptor::kColumns; ++column) {
      if (r.primaryCount[ImageReceptor::index(column, row)] == 0) continue;
      const double x = (column + 0.5) * ImageReceptor::kPixelCm - 20.0;
      const double y = (row + 0.5) * ImageReceptor::kPixelCm - 20.0;
      EXPECT_LE(std::abs(x), 5.0 * m + 0.25) << column << ", " << row;
      EXPECT_LE(std::abs(y), 15.0 * m + 0.25) << column << ", " << row;
      widest[0] = std::max(widest[0], std::abs(x));
      widest[1] = std::max(widest[1], std::abs(y));
    }
  }
  EXPECT_GE(widest[0], 5.0 * m - 0.75);
  EXPECT_GE(widest[1], 15.0 * m - 0.75);
}

// Phantoms whose coefficients leave one way for every photon, and the exact calls of such a
// history with and without slow mode (the bar is missing once its bin is full).
TEST(RunSimulation, HistoriesOfPhantomsThatDecideEveryPhoton) {
  const struct {
    const char* phantom;
    std::array<const char*, 3> coefficients;  // coherent, incoherent, photoelectric
    std::array<const char*, 2> plain;         // with and without a bar
    std::array<const char*, 2> slow;
    std::uint64_t RunCounters::*everyPhoton;
  } cases[] = {
      {"transparent",
       {"1e-12", "1e-12", "1e-12"},
       {"IPEPBPTPPXP", "IPEPTPPXP"},
       {"IPWEPBWPTPPWXPW", "IPWEPTPPWXPW"},
       &RunCounters::transmittedPrimary},
      {"opaque",
       {"1e-9", "1e-9", "1e6"},
       {"IPEPBPSPAP", "IPEPSPAP"},
       {"IPWEPBWPSPWAP", "IPWEPSPWAP"},
       &RunCounters::photoelectric},
  };
  for (const auto& c : cases) {
    test::DataFileText f = test::validDataFile();
    for (auto* rows : {&f.water, &f.bone}) {
      for (auto& row : *rows)
        row = {row[0], c.coefficients[0], c.coefficients[1], c.coefficients[2]};
    }
    for (bool slow : {false, true}) {
      auto simulation = simulationOf(f.render());
      simulation->slowMode = slow;
      RecordingView view;
      runSimulation(*simulation, "50", view);
      const auto& expected = slow ? c.slow : c.plain;
      for (const std::string& h : split(view.calls).histories) {
        EXPECT_TRUE(h == expected[0] || h == expected[1]) << c.phantom << ": " << h;
      }
      EXPECT_EQ(simulation->counters.*c.everyPhoton, 50u) << c.phantom;
      for (const ExitTrack& e : view.exits) {
        EXPECT_GT(e.zEnd, 20.0);  // out through the floor
        EXPECT_TRUE(e.isPrimary);
        EXPECT_EQ(e.color, kPrimaryTrackColor);
      }
    }
  }
}

TEST(RunSimulation, ThePhotonCountIsReadLikeATypedNumber) {
  const struct {
    const char* text;
    std::uint64_t photons;
  } cases[] = {{"100", 100}, {"2.5", 2}, {"", 0},    {"abc", 0},
               {"0", 0},     {"-5", 0},  {"0.9", 0}, {" 1 2", 12}};
  for (const auto& c : cases) {
    auto simulation = shippedSimulation();
    RecordingView view;
    runSimulation(*simulation, c.text, view);
    EXPECT_EQ(simulation->counters.incident, c.photons) << c.text;
    EXPECT_EQ(split(view.calls).histories.size(), c.photons) << c.text;
    EXPECT_EQ(view.calls.substr(0, 2), "GP");
    EXPECT_EQ(view.calls.substr(view.calls.size() - 2), "OL");
  }
}

TEST(RunSimulation, BarsStopGrowingAt199WhileTheCountGoesOn) {
  auto simulation = shippedSimulation("30");
  RecordingView view;
  runSimulation(*simulation, "20000", view);
  const auto& histogram = simulation->energyHistogram;
  EXPECT_EQ(std::accumulate(histogram.begin(), histogram.end(), std::uint64_t{0}), 20000u);
  std::uint64_t drawn = 0;
  bool someBinFull = false;
  for (int k = 1; k <= kEnergyBins; ++k) {
    drawn += std::min<std::uint64_t>(histogram[k], 199);
    someBinFull = someBinFull || histogram[k] > 199;
    if (histogram[k] > 0) {
      EXPECT_GE(k, 10) << "below 5 keV";
    }
    if (k > 60) {
      EXPECT_EQ(histogram[k], 0u) << "above 30 keV";
    }
  }
  EXPECT_TRUE(someBinFull);
  EXPECT_EQ(view.bars.size(), drawn);
  EXPECT_LE(*std::max_element(view.bars.begin(), view.bars.end()), 199u);
  // A photon whose bar is not drawn skips the pause and the pump that follow a bar.
  expectDocumentedOrder(view, 20000, false);
}

TEST(RunSimulation, AStartInsideARunIsIgnored) {
  struct PressesStart : RecordingView {
    Simulation* simulation = nullptr;
    void pumpEvents() override {
      RecordingView::pumpEvents();
      RecordingView nested;
      runSimulation(*simulation, "100", nested);
      EXPECT_EQ(nested.calls, "");
    }
  };
  auto simulation = shippedSimulation();
  PressesStart view;
  view.simulation = simulation.get();
  runSimulation(*simulation, "100", view);
  EXPECT_EQ(simulation->counters.incident, 100u);
  EXPECT_FALSE(simulation->runInProgress);
  RecordingView after;
  runSimulation(*simulation, "100", after);
  EXPECT_EQ(simulation->counters.incident, 200u);
}

TEST(RunSimulation, AResetInsideARunZeroesTheCountsAndTheRunGoesOn) {
  struct ResetsOnce : RecordingView {
    Simulation* simulation = nullptr;
    int pumps = 0;
    void pumpEvents() override {
      RecordingView::pumpEvents();
      if (++pumps == 200) simulation->clearHistogramAndCounters();
    }
  };
  auto simulation = shippedSimulation();
  ResetsOnce view;
  view.simulation = simulation.get();
  runSimulation(*simulation, "100", view);
  EXPECT_LT(simulation->counters.incident, 100u);
  EXPECT_GT(simulation->counters.incident, 0u);
  EXPECT_EQ(split(view.calls).histories.size(), 100u);
}

TEST(RunSimulation, AFixedClockReplaysTheSameRun) {
  auto a = shippedSimulation();
  auto b = shippedSimulation();
  NullRunView view;
  runSimulation(*a, "5000", view);
  runSimulation(*b, "3000", view);
  runSimulation(*b, "2000", view);
  EXPECT_EQ(a->energyHistogram, b->energyHistogram);
  EXPECT_EQ(a->counters.photoelectric, b->counters.photoelectric);
  EXPECT_EQ(a->counters.coherent, b->counters.coherent);
  EXPECT_EQ(a->counters.incoherent, b->counters.incoherent);
  EXPECT_EQ(a->counters.transmittedPrimary, b->counters.transmittedPrimary);
}

// What a thread's or a block's simulation adds to another: every bin, every counter and the
// tallies, on hand-made values that all differ, so that a dropped last bin or a swapped pair of
// counters fails.
TEST(RunSimulation, AddingASimulationAddsEveryBinCounterAndTally) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok());
  std::shared_ptr<const PhysicsTables> tables = std::move(data.tables);
  Simulation a(tables, ClockTime{0, 0});
  Simulation b(tables, ClockTime{0, 1});
  for (Simulation* s : {&a, &b}) {
    s->observers.add(std::make_unique<ImageReceptor>(tables->grid.phantomDepth, 0.0));
    s->observers.add(std::make_unique<DoseTally>(*tables));
  }
  for (int k = 1; k <= kEnergyBins; ++k) {
    a.energyHistogram[k] = 3 * k + 1;
    b.energyHistogram[k] = 1000 + 5 * k;
  }
  a.counters = {1, 2, 4, 8, 16};
  b.counters = {32, 64, 128, 256, 512};
  const std::size_t lastCell = a.observer<DoseTally>()->energyKeV.size() - 1;
  a.observer<ImageReceptor>()->scatterEnergyKeV.back() = 1.5;
  b.observer<ImageReceptor>()->scatterEnergyKeV.back() = 2.25;
  a.observer<ImageReceptor>()->histories = 7;
  b.observer<ImageReceptor>()->histories = 11;
  a.observer<DoseTally>()->energyKeV[lastCell] = 0.5;
  b.observer<DoseTally>()->energyKeV[lastCell] = 0.125;
  a.add(b);
  for (int k = 1; k <= kEnergyBins; ++k)
    ASSERT_EQ(a.energyHistogram[k], 1001u + 8u * k) << "bin " << k;
  EXPECT_EQ(a.counters.incident, 33u);
  EXPECT_EQ(a.counters.photoelectric, 66u);
  EXPECT_EQ(a.counters.coherent, 132u);
  EXPECT_EQ(a.counters.incoherent, 264u);
  EXPECT_EQ(a.counters.transmittedPrimary, 528u);
  // The tallies' own add is tested with them; here, that it is called.
  EXPECT_EQ(a.observer<ImageReceptor>()->scatterEnergyKeV.back(), 3.75);
  EXPECT_EQ(a.observer<ImageReceptor>()->histories, 18u);
  EXPECT_EQ(a.observer<DoseTally>()->energyKeV[lastCell], 0.625);
}

TEST(RunSimulation, NothingRunsWithoutASpectrum) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok());
  Simulation simulation(std::move(data.tables), ClockTime{0, 0});
  RecordingView view;
  runSimulation(simulation, "100", view);
  EXPECT_EQ(view.calls, "");
  EXPECT_EQ(simulation.counters.incident, 0u);
}

}  // namespace
}  // namespace qolva
