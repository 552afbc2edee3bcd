#pragma once

// What a pane built alone is given: a simulation on the shipped data at the default beam, built
// once for the test program, its tallies (the receptor, the dose, the backscatter) filled by a
// short run at the fixed clock, and the read-only inputs of its panes.
#include <QtTest>
#include <memory>

#include "analysis/beam_tallies.h"
#include "analysis/pane_inputs.h"
#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "physics/data_file.h"
#include "receptor/image_receptor.h"
#include "spectrum/tube_spectrum.h"
#include "transport/run_view.h"
#include "transport/simulation.h"

namespace qolva::test {

class PaneFixture {
 public:
  static constexpr std::uint64_t kPhotons = 3000;

  // The one simulation of the test program, run once on first use.
  static PaneFixture& shared() {
    static PaneFixture fixture;
    return fixture;
  }

  Simulation& simulation() { return *simulation_; }
  BeamTallies& tallies() { return *tallies_; }
  PaneInputs inputs() const { return paneInputsOf(*simulation_, tallies_.get()); }

 private:
  PaneFixture() {
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    if (!data.ok()) qFatal("%s", data.error.c_str());
    simulation_ = std::make_unique<Simulation>(std::move(data.tables), ClockTime{0, 0});
    Simulation& sim = *simulation_;
    sim.observers.add(std::make_unique<ImageReceptor>(sim.tables->grid.phantomDepth, 0.0));
    sim.observers.add(std::make_unique<DoseTally>(*sim.tables));
    sim.observers.add(std::make_unique<BackscatterTally>(sim.experiment));
    if (!computeSpectrum(sim.tables->filters, BeamSettings{}, sim.spectrum).ok)
      qFatal("the default beam has no spectrum");
    tallies_ = std::make_unique<BeamTallies>(sim);
    NullRunView view;
    runHistories(sim, kPhotons, view);
  }

  std::unique_ptr<Simulation> simulation_;
  std::unique_ptr<BeamTallies> tallies_;
};

}  // namespace qolva::test
