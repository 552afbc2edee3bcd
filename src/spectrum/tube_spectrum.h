#pragma once

#include <array>
#include <cstdint>

#include "physics/constants.h"
#include "physics/physics_tables.h"
#include "random/lagged_fibonacci.h"

namespace qolva {

// Relative photon numbers per 0.5 keV bin leaving the tube, and their running sum, from which the
// incident energies are sampled. Bin i is at 0.5 * i keV; bin 1 is never written.
struct TubeSpectrum {
  std::array<double, kEnergyBins + 1> table{};  // bins 2..lastBin sum to 1
  // The filtered photon numbers per bin before they are normalised, in the model's own unit. The
  // ratio of two beams' air kerma from them is the ratio of the beams' outputs, which the model
  // gives well for two filters at one voltage.
  std::array<double, kEnergyBins + 1> filtered{};
  std::array<double, kEnergyBins + 1> cdf{};  // running sum of table from bin 2
  int lastBin = 0;  // n = floor(2 V); 0 until a spectrum has been computed
  // The bin that each of the generator's draws entry / 16384.1 selects: the first bin from 1 whose
  // running sum is not below the draw, or lastBin. Drawing an energy is then one lookup.
  std::array<std::uint16_t, LaggedFibonacci::kModulus> binOfDraw{};

  bool ready() const { return lastBin > 0; }
};

// The numbers a tube spectrum is computed from.
struct BeamSettings {
  double voltageKV = 100.0;  // within 30..150 kV once read from a text
  double inherentMmAl = 2.5;
  double aluminiumMm = 1.0;  // added
  double copperMm = 0.0;     // added
};

// Why a spectrum was refused, with the number a message needs, so that each front end can say it
// in its own language with the settings as its user typed them.
struct SpectrumRefusal {
  enum class Reason {
    AluminiumIsNoThickness,  // inherent plus added aluminium is no number (infinity minus infinity)
    NegativeAluminium,       // value: the net aluminium, mm
    NegativeCopper,          // value: the copper, mm
    Overflow,                // a factor of the spectrum overflows
    AllAbsorbed,             // every bin underflows to nothing
    TooFewSampleable,        // value: the share of photons at or above 5 keV
  };
  Reason reason = Reason::AllAbsorbed;
  double value = 0.0;
};

struct SpectrumOutcome {
  bool ok = false;
  SpectrumRefusal refusal;  // why, when not ok
};

// Computes the spectrum of a tungsten anode at the 12 degree target angle: thick-target
// bremsstrahlung summed over the electron's slowing down, self-absorption in the target, K lines
// above 70 kV, aluminium and copper filtration, conversion to photon numbers and normalisation.
// A voltage outside 30..150 kV is taken to the nearer end, as the settings box reads it (so a
// voltage read by readBeamSettings passes unchanged). A negative filtration (a negative sum of
// inherent and added aluminium, or negative copper), a spectrum whose every bin underflows, one
// with a factor that overflows, and one with hardly any photons at or above 5 keV are refused, and
// `spectrum` is left as it was; bins above the new lastBin keep what they held.
SpectrumOutcome computeSpectrum(const FilterAttenuationTables& filters, const BeamSettings& beam,
                                TubeSpectrum& spectrum);

// A voltage as the voltage box clamps it: above 150 kV to 150, below 30 (or no number) to 30.
double clampVoltageKV(double voltageKV);

// Pieces of the model, for checking it against its published figures.
double thomsonWhiddingtonConstant(double voltageKV);
double characteristicFactor(double voltageKV);  // 0 up to 70 kV
double targetPathFactor();                      // 1 / sin 12 degrees, with the program's pi

// The first bin that a run samples: 5 keV.
inline constexpr int kFirstSampledBin = 10;

// The share of a computed spectrum's photons at or above 5 keV, the ones a run can sample.
double sampleableShare(const TubeSpectrum& spectrum);

// Fluence-weighted mean photon energy of a computed spectrum, keV; NaN for an empty one.
double meanEnergyKeV(const TubeSpectrum& spectrum);

}  // namespace qolva
