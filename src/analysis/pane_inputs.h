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
  // "Reset". Told when a new gap starts the receptor's images anew.
  BeamTallies* tallies = nullptr;
  // The field and the focus distance the histories start from; null when there is no simulation.
  const geometry::ExperimentSettings* experiment = nullptr;
  // The simulation these tallies belong to, from whose settings a fast study is made and to whose
  // receptor and dose it adds; with `tallies`, which then counts its photons. Null: no fast study.
  // The window alone writes to it and to `tallies` (a study's photons, the settings its panes ask
  // for through its ExperimentControl); the panes read.
  Simulation* simulation = nullptr;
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

// The inputs of a simulation's panes.
PaneInputs paneInputsOf(Simulation& simulation, BeamTallies* tallies);

}  // namespace qolva
