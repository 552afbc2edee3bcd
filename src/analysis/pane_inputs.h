#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "physics/constants.h"
#include "physics/geometry.h"

namespace qolva {

struct PhysicsTables;
struct TubeSpectrum;
struct RunCounters;
struct Simulation;
class ImageReceptor;
class DoseTally;
class BackscatterTally;
class BeamTallies;

// What the analysis window and its panes read of the simulation: the live tallies, which the run
// goes on filling while they are shown, and nothing else of it. Each pointer outlives the window;
// the receptor, the dose and the backscatter are null when the simulation does not tally them.
struct PaneInputs {
  using Histogram = std::array<std::uint64_t, kEnergyBins + 1>;

  const PhysicsTables* tables = nullptr;
  const TubeSpectrum* spectrum = nullptr;  // the spectrum in use
  const Histogram* histogram = nullptr;    // every photon's energy since "Reset"
  const RunCounters* counters = nullptr;   // every photon since "Reset"
  const ImageReceptor* receptor = nullptr;
  const DoseTally* dose = nullptr;
  const BackscatterTally* backscatter = nullptr;  // at the entrance surface
  // Which photons the tallies hold (those of the beam now in use); without it, every photon since
  // "Reset".
  const BeamTallies* tallies = nullptr;
  // The field and the focus distance the histories start from; null when there is no simulation.
  const geometry::ExperimentSettings* experiment = nullptr;
  // The simulation these tallies belong to (a lesson's snapshot is taken of it); null: none.
  const Simulation* simulation = nullptr;
  // Runs what a pane draws or saves with the tallies as the panes show them: with the blocks a
  // fast study in progress has finished. Empty: the tallies as they are.
  std::function<void(const std::function<void()>&)> asShown;

  // Runs `f` through asShown, or as it is without one.
  void shown(const std::function<void()>& f) const {
    if (asShown) {
      asShown(f);
    } else {
      f();
    }
  }

  // Photons since the dose and the beam-quality samples began.
  std::uint64_t beamPhotons() const;
  // Photons since the receptor's images began.
  std::uint64_t receptorPhotons() const;
  // Photons whose energies the beam-quality samples hold (fast studies sample none).
  std::uint64_t sampledPhotons() const;
  // The receptor's CSV, stating the photons its images were made of where they are known.
  std::string receptorCsv() const;
};

// What the analysis window is given: what its panes read, and the simulation and the tallies that
// the window alone changes (a fast study adds its photons to them; the settings its panes ask for
// are applied to them). Without a simulation the window has no fast study and no settings to set.
struct AnalysisInputs {
  PaneInputs panes;
  Simulation* simulation = nullptr;
  BeamTallies* tallies = nullptr;
};

// The inputs of a simulation's panes, and of its analysis window.
PaneInputs paneInputsOf(const Simulation& simulation, const BeamTallies* tallies);
AnalysisInputs analysisInputsOf(Simulation& simulation, BeamTallies* tallies);

}  // namespace qolva
