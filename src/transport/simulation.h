#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "physics/geometry.h"
#include "physics/physics_tables.h"
#include "random/lagged_fibonacci.h"
#include "spectrum/tube_spectrum.h"
#include "transport/observer_list.h"
#include "transport/run_counters.h"
#include "transport/run_view.h"

namespace qolva {

// A bar stops growing at 199 photons, just under the top of the chart; the count goes on.
inline constexpr std::uint64_t kTallestBar = 199;

// Everything that lives for the whole program: the tables read at start-up, the generator, the
// spectrum, and what runs accumulate (histogram and counters). Owned by the front end.
struct Simulation {
  // The program's own stream: the fixed seed, warmed up by the clock.
  Simulation(std::shared_ptr<const PhysicsTables> loadedTables, ClockTime clock);
  // Another stream of the same recurrence, for a thread or a process of a parallel study.
  Simulation(std::shared_ptr<const PhysicsTables> loadedTables, LaggedFibonacci stream);

  // Shared read-only by the simulations of a parallel study.
  std::shared_ptr<const PhysicsTables> tables;
  LaggedFibonacci random;
  TubeSpectrum spectrum;
  std::array<std::uint64_t, kEnergyBins + 1> energyHistogram{};  // bins 1..300
  RunCounters counters;
  // The field and the focus distance the histories start from; read as each history starts.
  geometry::ExperimentSettings experiment;
  bool slowMode = false;
  bool runInProgress = false;
  // Asked from a window during a run: the run ends after the photon being followed, as if its
  // count had been reached.
  bool stopRequested = false;
  // Tallies that watch the histories and change nothing of them; none unless asked for.
  ObserverList observers;

  // The tally of kind T (a receptor, a dose tally), or null when none was asked for.
  template <class T>
  T* observer() const {
    return observers.find<T>();
  }

  // Zeroes the histogram, the five counters and the tallies, as a fresh spectrum frame does.
  void clearHistogramAndCounters();

  // Adds what another simulation of the same settings counted and tallied, as if its histories had
  // been this one's: the counters, the histogram, and each tally that both hold.
  void add(const Simulation& other);

  // Counts an incident energy in bin k and draws its bar while it is below the top of the chart.
  // Returns whether a bar was drawn.
  bool addSpectrumSample(int bin, RunView& view);
};

// The number of histories of a run asked for N photons: the whole part of N, none below 1.
std::uint64_t historyCount(double n);

// One run of `histories` photon histories. Counts, draws and pumps the window events through
// `view` at the fixed points of a history. Returns when the run is over, or after the photon
// during which a stop was requested. Does nothing until a spectrum has been computed, and nothing
// when a run is already in progress.
void runHistories(Simulation& simulation, std::uint64_t histories, RunView& view);

// The run the "Start" button asks for: ⌊N⌋ histories, N the number in photonsText read as the
// photons-per-run box reads it.
void runSimulation(Simulation& simulation, std::string_view photonsText, RunView& view);

}  // namespace qolva
