// The cell walk alone, on flights spread through the phantom in every direction: the part of a
// history that takes the most time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "physics/data_file.h"
#include "physics/flight.h"
#include "random/lagged_fibonacci.h"
#include "transport/cell_traversal.h"

namespace {

using namespace qolva;

struct CountCrossings {
  long walls = 0;
  void crossed(Axis) { ++walls; }
};

void walk(benchmark::State& state) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) {
    state.SkipWithError(data.error.c_str());
    return;
  }
  const PhysicsTables& tables = *data.tables;
  FlightCoefficients coefficients;
  interpolateCoefficients(tables, 50.0, coefficients);

  // Starts anywhere in the phantom, directions uniform over the sphere, free paths of water at
  // 50 keV: about what the flights of a run look like.
  LaggedFibonacci random;
  random.warmUp(ClockTime{0, 0});
  std::vector<FlightSegment> flights;
  while (flights.size() < 4096) {
    PhotonState p;
    p.x = 3.0 + 34.0 * random.next();
    p.y = 3.0 + 34.0 * random.next();
    p.z = 20.0 * random.next();
    p.cosTheta = 1.0 - 2.0 * random.next();
    p.sinTheta = std::sqrt(1.0 - p.cosTheta * p.cosTheta);
    const double phi = 2.0 * kPi * random.next();
    p.cosPhi = std::cos(phi);
    p.sinPhi = std::sin(phi);
    p.cellX = tables.grid.x.locate(p.x);
    p.cellY = tables.grid.y.locate(p.y);
    p.cellZ = tables.grid.z.locate(p.z);
    p.energy = 50.0;
    FlightSegment f;
    if (prepareFlight(tables, p, random, coefficients, f)) flights.push_back(f);
  }

  CountCrossings count;
  for (auto _ : state) {
    for (const FlightSegment& start : flights) {
      FlightSegment f = start;
      traverseFlightRelative(
          tables.grid, tables.materialMap,
          [&coefficients](int code) { return coefficients.relativeAttenuation[code]; }, f, count);
      benchmark::DoNotOptimize(f.xEnd);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(flights.size()));
  state.counters["walls per flight"] = benchmark::Counter(
      static_cast<double>(count.walls) / static_cast<double>(state.iterations() * flights.size()));
}

}  // namespace

BENCHMARK(walk)->Name("Walk/flights_at_50keV")->Unit(benchmark::kMicrosecond);
