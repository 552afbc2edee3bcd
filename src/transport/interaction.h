#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "physics/flight.h"
#include "physics/photon_state.h"
#include "physics/physics_tables.h"
#include "transport/observer_list.h"
#include "transport/run_counters.h"
#include "transport/run_view.h"
#include "transport/transport_constants.h"

namespace qolva {

enum class InteractionKind {
  IncoherentScattering = 1,
  CoherentScattering = 2,
  PhotoelectricAbsorption = 3
};

// The kind of interaction for the draw r: photoelectric on [0, Ppe), coherent on [Ppe, Ppc),
// incoherent on [Ppc, 1). The order of the rungs is fixed; it decides what a given draw gives.
InteractionKind chooseInteraction(const MaterialCoefficients& m, double r);

// A polar scattering angle and the energy after the scattering.
struct Scattering {
  double cosTheta = 1.0;
  double sinTheta = 0.0;
  double energy = 0.0;  // keV
};

struct InteractionOutcome {
  bool scattered = false;  // false: the history ends (absorbed, or scattered below 5 keV)
  double cosTheta = 1.0;   // polar scattering angle, when scattered
  double sinTheta = 0.0;
};

// The samplers take the generator as a parameter (anything with next() returning a uniform number
// in [0, 1)), so that the order of draws shows at the call site and tests can script the draws.

// Incoherent (Compton) scattering at energyKeV: Kahn's rejection method for the Klein-Nishina
// distribution, corrected by the incoherent scattering function.
template <class Random>
Scattering sampleIncoherent(double energyKeV, const ScatteringFactorTable& table, Random& random) {
  const double e = energyKeV;
  const double alpha = e / transport::kElectronRestEnergyKeV;
  const double a = transport::kElectronRestEnergyKeV / e;
  const double p = (a + 2.0) / (9.0 * a + 2.0);  // (1 + 2 alpha) / (9 + 2 alpha)

  double theta = 0.0;
  bool accepted = false;
  for (int attempt = 0; attempt < transport::kMaxSamplingAttempts && !accepted; ++attempt) {
    const double r1 = random.next();
    const double r2 = random.next();
    const double r3 = random.next();
    // eta = E / E', the energy ratio of the scattering.
    double eta;
    if (r1 > p) {
      eta = (a + 2.0) / (a + 2.0 * (1.0 - r2));
      const double mu0 = 1.0 - (eta - 1.0) / alpha;
      if (r3 >= 0.5 * (mu0 * mu0 + 1.0 / eta)) continue;
    } else {
      eta = 1.0 + 2.0 * alpha * r2;
      if (r3 >= 4.0 * (1.0 / eta - 1.0 / (eta * eta))) continue;
    }
    const double mu = 1.0 - (transport::kElectronRestEnergyKeV / e) * (eta - 1.0);
    if (mu == 0.0) {
      theta = 0.5 * kPi;
    } else {
      theta = std::atan(std::sqrt(1.0 - mu * mu) / mu);
      if (theta < 0.0) theta = theta + kPi;
    }

    // Binding of the electrons: accept with probability S(x) / Smax.
    const double x = e * std::sin(theta / 2.0) / transport::kHcKeVAngstrom;
    if (x >= transport::kMomentumTransferCeiling) {
      accepted = true;
      break;
    }
    const auto& X = table.momentumTransfer;
    const auto& S = table.incoherentFunction;
    // The first row from 2 up whose momentum transfer is above x; row 45 is at least 10.
    const int i = table.momentumTransferGuide.find(X.data() + 2, X.data() + X.size(), x) + 2;
    const double s = S[i - 1] + (S[i] - S[i - 1]) / (X[i] - X[i - 1]) * (x - X[i - 1]);
    const double r4 = random.next();
    accepted = !(r4 > s / table.incoherentFunctionMax);
  }
  if (!accepted) return Scattering{1.0, 0.0, e};

  // The energy follows the angle actually used; with the program's pi, cos(theta) differs from mu
  // in the last digits for backward angles.
  const double cosTheta = std::cos(theta);
  return Scattering{cosTheta, std::sin(theta),
                    e / (1.0 + (e / transport::kElectronRestEnergyKeV) * (1.0 - cosTheta))};
}

// Coherent (Rayleigh) scattering: the momentum transfer from the cumulative table of the squared
// form factor, the angle accepted on the Thomson factor. The energy is unchanged.
template <class Random>
Scattering sampleCoherent(double energyKeV, const ScatteringFactorTable& table, Random& random) {
  const auto& X = table.momentumTransfer;
  const auto& T = table.coherentCumulative;
  for (int attempt = 0; attempt < transport::kMaxSamplingAttempts; ++attempt) {
    const double u = random.next() * table.coherentCumulativeMax;
    // The first row from 2 up whose cumulative is above u, which lies below the row-45 value.
    const int i = table.coherentCumulativeGuide.find(T.data() + 2, T.data() + T.size(), u) + 2;
    const double x = X[i - 1] + (X[i] - X[i - 1]) * (u - T[i - 1]) / (T[i] - T[i - 1]);
    const double s = transport::kHcKeVAngstrom * x / energyKeV;  // sin(theta / 2) = x * lambda
    if (s > 1.0) continue;
    const double cosTheta = 1.0 - 2.0 * s * s;
    const double r = random.next();
    if (2.0 * r > 1.0 + cosTheta * cosTheta) continue;  // Thomson factor (1 + cos^2) / 2
    return Scattering{cosTheta, std::sqrt(1.0 - cosTheta * cosTheta), energyKeV};
  }
  return Scattering{1.0, 0.0, energyKeV};
}

// The interaction at the end of a flight inside the phantom: locates the cell, chooses the kind
// with the fractions of the cell's material, counts and shows it, and updates the photon.
namespace detail {

inline void count(std::uint64_t RunCounters::*which, Counter shown, RunCounters& counters,
                  RunView& view) {
  view.showCount(shown, counters.increment(which));
  view.pumpEvents();
}

}  // namespace detail

// Water's coefficients are at hand; bone's are asked of `bone()` only for an interaction in bone.
template <class Random, class BoneCoefficients>
InteractionOutcome sampleInteraction(const PhysicsTables& tables, const MaterialCoefficients& water,
                                     BoneCoefficients&& bone, const FlightSegment& flight,
                                     PhotonState& photon, Random& random, RunCounters& counters,
                                     RunView& view, const ObserverList* observers = nullptr);

template <class Random>
InteractionOutcome sampleInteraction(const PhysicsTables& tables,
                                     const FlightCoefficients& coefficients,
                                     const FlightSegment& flight, PhotonState& photon,
                                     Random& random, RunCounters& counters, RunView& view,
                                     const ObserverList* observers = nullptr) {
  return sampleInteraction(
      tables, coefficients.material[kWater],
      [&coefficients]() -> const MaterialCoefficients& { return coefficients.material[kBone]; },
      flight, photon, random, counters, view, observers);
}

template <class Random, class BoneCoefficients>
InteractionOutcome sampleInteraction(const PhysicsTables& tables, const MaterialCoefficients& water,
                                     BoneCoefficients&& bone, const FlightSegment& flight,
                                     PhotonState& photon, Random& random, RunCounters& counters,
                                     RunView& view, const ObserverList* observers) {
  using detail::count;
  photon.x = flight.xEnd;
  photon.y = flight.yEnd;
  photon.z = flight.zEnd;
  // Located afresh from cell 1, not from the cells the walk passed through.
  photon.cellX = tables.grid.x.locate(photon.x);
  photon.cellY = tables.grid.y.locate(photon.y);
  photon.cellZ = tables.grid.z.locate(photon.z);

  const bool inBone = tables.materialMap.at(photon.cellX, photon.cellY, photon.cellZ) == kBoneCode;
  const MaterialCoefficients& material = inBone ? bone() : water;

  // What the photon leaves in its cell; only watched, never part of the history.
  auto deposit = [&](double keV) {
    if (observers != nullptr) observers->deposit(photon.cellX, photon.cellY, photon.cellZ, keV);
  };
  Scattering scattering;
  switch (chooseInteraction(material, random.next())) {
    case InteractionKind::PhotoelectricAbsorption:
      count(&RunCounters::photoelectric, Counter::Photoelectric, counters, view);
      deposit(photon.energy);
      photon.energy = 0.0;
      return InteractionOutcome{};
    case InteractionKind::IncoherentScattering:
      count(&RunCounters::incoherent, Counter::Incoherent, counters, view);
      photon.trackColor = kIncoherentTrackColor;
      scattering = sampleIncoherent(photon.energy, tables.scattering, random);
      break;
    case InteractionKind::CoherentScattering:
      count(&RunCounters::coherent, Counter::Coherent, counters, view);
      photon.trackColor = kCoherentTrackColor;
      scattering = sampleCoherent(photon.energy, tables.scattering, random);
      break;
  }

  deposit(photon.energy - scattering.energy);  // the recoil electron's; nothing when coherent
  photon.energy = scattering.energy;
  photon.isPrimary = false;
  if (photon.energy < kLowestEnergyKeV) {
    // Too soft to follow: absorbed on the spot, and counted as such as well.
    count(&RunCounters::photoelectric, Counter::Photoelectric, counters, view);
    deposit(photon.energy);
    return InteractionOutcome{};
  }
  return InteractionOutcome{true, scattering.cosTheta, scattering.sinTheta};
}

}  // namespace qolva
