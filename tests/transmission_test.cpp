// The transmitted-primary fraction of a long run against the narrow-beam attenuation of the same
// spectrum along the same rays, computed directly.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/data_file.h"
#include "physics/flight.h"
#include "spectrum/beam_settings.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

TEST(Transmission, PrimaryFractionMatchesNarrowBeamAttenuation) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok()) << data.error;
  Simulation simulation(std::move(data.tables), ClockTime{0, 0});
  SpectrumSettings settings;  // 100 kV, 2.5 mm Al inherent, 1 mm Al added
  ASSERT_TRUE(computeSpectrum(simulation.tables->filters, readBeamSettings(settings).beam,
                              simulation.spectrum)
                  .ok);
  const PhysicsTables& t = *simulation.tables;

  // Water-equivalent thickness per material code along rays from the focal spot through a grid of
  // entry points (the map is sampled every 0.01 cm of depth), weighted by the spectrum above 5 keV.
  constexpr int kRays = 48;
  constexpr int kSteps = 2000;
  const double dz = t.grid.phantomDepth / kSteps;
  std::vector<std::array<double, 5>> depthPerCode;  // cm of depth in each code, over cos(theta)
  for (int a = 0; a < kRays; ++a) {
    for (int b = 0; b < kRays; ++b) {
      const double dx = 25.0 * ((a + 0.5) / kRays - 0.5);
      const double dy = 25.0 * ((b + 0.5) / kRays - 0.5);
      const double cosTheta = 80.0 / std::sqrt(dx * dx + dy * dy + 6400.0);
      std::array<double, 5> depth{};
      for (int s = 0; s < kSteps; ++s) {
        const double z = (s + 0.5) * dz;
        const double x = 20.0 + dx * (80.0 + z) / 80.0;
        const double y = 20.0 + dy * (80.0 + z) / 80.0;
        const int code =
            t.materialMap.at(t.grid.x.locate(x), t.grid.y.locate(y), t.grid.z.locate(z));
        depth[code] += dz / cosTheta;
      }
      depthPerCode.push_back(depth);
    }
  }
  double expected = 0.0;
  double weights = 0.0;
  FlightCoefficients c;
  for (int k = 10; k <= simulation.spectrum.lastBin; ++k) {
    interpolateCoefficients(t, 0.5 * k, c);
    double transmitted = 0.0;
    for (const auto& depth : depthPerCode) {
      double tau = 0.0;
      for (int code = 1; code <= 4; ++code)
        tau += c.codeAttenuation[code] * depth[code];
      transmitted += std::exp(-tau);
    }
    expected += simulation.spectrum.table[k] * transmitted / depthPerCode.size();
    weights += simulation.spectrum.table[k];
  }
  expected /= weights;

  constexpr double kPhotons = 200000;
  NullRunView view;
  runSimulation(simulation, "200000", view);
  const double fraction = simulation.counters.transmittedPrimary / kPhotons;
  // Binomial spread of the count; four standard deviations, about 4 % of the fraction. Walking
  // through the lung as if it reached the floor gives some 70 % more and fails by far.
  const double sigma = std::sqrt(expected * (1.0 - expected) / kPhotons);
  std::printf("  transmitted primaries %.5f, narrow-beam attenuation %.5f, sigma %.5f\n", fraction,
              expected, sigma);
  EXPECT_NEAR(fraction, expected, 4.0 * sigma);
}

}  // namespace
}  // namespace qolva
