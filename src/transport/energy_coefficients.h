#pragma once

#include <array>

#include "physics/constants.h"
#include "physics/flight.h"
#include "physics/physics_tables.h"

namespace qolva {

// The coefficients of the photon's current energy, as one history's flights and interactions ask
// for them. Two savings, neither of which changes a double:
// - A primary's energy is one of the 300 bin energies, and a coherent scattering keeps the energy:
//   the coefficients of a bin energy are interpolated once per run and then looked up.
// - At any other energy (after an incoherent scattering) water's coefficients and those of the
//   codes scaled from water are interpolated at once, and bone's only when the photon first meets
//   bone: a flight entering a bone cell, or an interaction in one. Most flights never do.
// So asking for bone's coefficients may compute them; that is why it is a named call and not a
// plain read.
class EnergyCoefficients {
 public:
  explicit EnergyCoefficients(const PhysicsTables& tables) : tables_(tables) {}

  // Makes energyKeV the current energy. What a flight's start needs (water's coefficient, by which
  // the free path is sampled) is then at hand.
  const FlightCoefficients& setEnergy(double energyKeV) {
    if (energyKeV == energyKeV_) return current_;
    energyKeV_ = energyKeV;
    const double bins = energyKeV / kBinWidthKeV;  // exact: the width is a power of two
    const int bin = static_cast<int>(bins);
    if (bin >= 1 && bin <= kEnergyBins && bin == bins) {
      if (!binKnown_[bin]) {
        interpolateCoefficients(tables_, energyKeV, byBin_[bin]);
        binKnown_[bin] = true;
      }
      current_ = byBin_[bin];
      boneKnown_ = true;
    } else {
      interpolateWaterCoefficients(tables_, energyKeV, current_);
      boneKnown_ = false;
    }
    return current_;
  }

  const MaterialCoefficients& water() const { return current_.material[kWater]; }

  // Bone's coefficients at the current energy, interpolated on the first ask.
  const MaterialCoefficients& bone() {
    completeBone();
    return current_.material[kBone];
  }

  // A code's linear attenuation coefficient over water's (code 2), by which the cell walk
  // rescales the free path in a cell of that code; for bone's code, interpolated on the first ask.
  double relativeToWater(int code) {
    if (code == kBoneCode) completeBone();
    return current_.relativeAttenuation[code];
  }

  // Whether bone's coefficients are at hand for the current energy (for tests).
  bool boneKnown() const { return boneKnown_; }

 private:
  void completeBone() {
    if (boneKnown_) return;
    interpolateBoneCoefficients(tables_, energyKeV_, current_);
    boneKnown_ = true;
  }

  const PhysicsTables& tables_;
  FlightCoefficients current_;
  double energyKeV_ = -1.0;  // no energy yet
  bool boneKnown_ = true;    // whether current_ holds bone's at energyKeV_
  std::array<FlightCoefficients, kEnergyBins + 1> byBin_{};
  std::array<bool, kEnergyBins + 1> binKnown_{};
};

}  // namespace qolva
