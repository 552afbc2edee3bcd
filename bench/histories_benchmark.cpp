// Whole photon histories with a view that shows nothing: the engine's own speed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "physics/data_file.h"
#include "receptor/image_receptor.h"
#include "spectrum/beam_settings.h"
#include "transport/simulation.h"
#include "transport/study_engine.h"

namespace {

using namespace qolva;

// How much watches the histories: nothing, the receptor with the dose tally, or both with a grid
// on the receptor. Each step adds to the one before it, so the difference between two timings is
// the cost of what was added.
enum class Tallies { None, ReceptorAndDose, WithGrid };

void histories(benchmark::State& state, SpectrumSettings settings,
               Tallies tallies = Tallies::None) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) {
    state.SkipWithError(data.error.c_str());
    return;
  }
  Simulation simulation(std::move(data.tables), ClockTime{0, 0});
  if (!computeSpectrum(simulation.tables->filters, readBeamSettings(settings).beam,
                       simulation.spectrum)
           .ok) {
    state.SkipWithError("spectrum refused");
    return;
  }
  if (tallies != Tallies::None) {
    simulation.observers.add(
        std::make_unique<ImageReceptor>(simulation.tables->grid.phantomDepth, 0.0));
    simulation.observers.add(std::make_unique<DoseTally>(*simulation.tables));
  }
  if (tallies == Tallies::WithGrid) simulation.observer<ImageReceptor>()->setGrid(GridDesign{});
  constexpr int kPerRun = 10000;
  NullRunView view;
  for (auto _ : state) {
    runSimulation(simulation, "10000", view);
    benchmark::DoNotOptimize(simulation.counters.incident);
  }
  state.SetItemsProcessed(state.iterations() * kPerRun);
  state.counters["transmitted"] =
      benchmark::Counter(static_cast<double>(simulation.counters.transmittedPrimary) /
                         static_cast<double>(simulation.counters.incident));
}

// The two engines side by side on the same settings, with the receptor, the dose and the
// backscatter tallies at their defaults, as a study of the analysis window or the batch tool
// runs them.
void enginesSideBySide(benchmark::State& state, SpectrumSettings settings, Engine engine) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) {
    state.SkipWithError(data.error.c_str());
    return;
  }
  Simulation simulation(std::move(data.tables), ClockTime{0, 0});
  if (!computeSpectrum(simulation.tables->filters, readBeamSettings(settings).beam,
                       simulation.spectrum)
           .ok) {
    state.SkipWithError("spectrum refused");
    return;
  }
  simulation.observers.add(
      std::make_unique<ImageReceptor>(simulation.tables->grid.phantomDepth, 0.0));
  simulation.observers.add(std::make_unique<DoseTally>(*simulation.tables));
  simulation.observers.add(std::make_unique<BackscatterTally>(simulation.experiment));
  constexpr std::uint64_t kPerRun = 20000;
  NullRunView view;
  Xoshiro256 random(1);
  for (auto _ : state) {
    if (engine == Engine::Study) {
      runStudyHistories(simulation, kPerRun, random, view);
    } else {
      runHistories(simulation, kPerRun, view);
    }
    benchmark::DoNotOptimize(simulation.counters.incident);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPerRun));
  state.counters["transmitted"] =
      benchmark::Counter(static_cast<double>(simulation.counters.transmittedPrimary) /
                         static_cast<double>(simulation.counters.incident));
}

void exact100(benchmark::State& state) {
  enginesSideBySide(state, SpectrumSettings{}, Engine::Exact);
}
void study100(benchmark::State& state) {
  enginesSideBySide(state, SpectrumSettings{}, Engine::Study);
}
void exact150(benchmark::State& state) {
  enginesSideBySide(state, SpectrumSettings{"150", "2.5", "1", "0.5"}, Engine::Exact);
}
void study150(benchmark::State& state) {
  enginesSideBySide(state, SpectrumSettings{"150", "2.5", "1", "0.5"}, Engine::Study);
}

void defaultSettings(benchmark::State& state) {
  histories(state, SpectrumSettings{});
}
void hardBeam(benchmark::State& state) {
  // The texts are kV, inherent mm Al, added mm Al and mm Cu, in that order, and must agree with
  // the name registered below.
  histories(state, SpectrumSettings{"150", "2.5", "1", "0.5"});
}

// The same histories with the image receptor and the dose tally watching them.
void defaultSettingsWithTallies(benchmark::State& state) {
  histories(state, SpectrumSettings{}, Tallies::ReceptorAndDose);
}
// And with the 10:1 grid's weight reckoned for every photon the receptor tallies.
void defaultSettingsWithGrid(benchmark::State& state) {
  histories(state, SpectrumSettings{}, Tallies::WithGrid);
}

BENCHMARK(defaultSettings)->Name("Histories/100kV_2.5Al_1Al")->Unit(benchmark::kMillisecond);
BENCHMARK(hardBeam)->Name("Histories/150kV_2.5Al_1Al_0.5Cu")->Unit(benchmark::kMillisecond);
BENCHMARK(defaultSettingsWithTallies)
    ->Name("Histories/100kV_2.5Al_1Al_receptor_dose")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(defaultSettingsWithGrid)
    ->Name("Histories/100kV_2.5Al_1Al_receptor_dose_grid")
    ->Unit(benchmark::kMillisecond);

BENCHMARK(exact100)->Name("Engines/exact/100kV_tallies")->Unit(benchmark::kMillisecond);
BENCHMARK(study100)->Name("Engines/study/100kV_tallies")->Unit(benchmark::kMillisecond);
BENCHMARK(exact150)->Name("Engines/exact/150kV_0.5Cu_tallies")->Unit(benchmark::kMillisecond);
BENCHMARK(study150)->Name("Engines/study/150kV_0.5Cu_tallies")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
