#include "analysis/pane_inputs.h"

#include "analysis/beam_tallies.h"
#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "lessons/run_figures.h"
#include "receptor/image_receptor.h"
#include "receptor/receptor_csv.h"
#include "transport/simulation.h"

namespace qolva {

std::uint64_t PaneInputs::beamPhotons() const {
  return tallies != nullptr ? tallies->beamPhotons() : counters->incident;
}

std::string PaneInputs::receptorCsv() const {
  return qolva::receptorCsv(
      *receptor, receptorCsvFigures(*receptor),
      tallies != nullptr ? std::optional<std::uint64_t>(receptorPhotons()) : std::nullopt);
}

std::uint64_t PaneInputs::receptorPhotons() const {
  return tallies != nullptr ? tallies->receptorPhotons() : counters->incident;
}

std::uint64_t PaneInputs::sampledPhotons() const {
  return tallies != nullptr ? tallies->sampledPhotons() : counters->incident;
}

PaneInputs paneInputsOf(const Simulation& simulation, const BeamTallies* tallies) {
  PaneInputs in;
  in.tables = simulation.tables.get();
  in.spectrum = &simulation.spectrum;
  in.histogram = &simulation.energyHistogram;
  in.counters = &simulation.counters;
  in.receptor = simulation.observer<ImageReceptor>();
  in.dose = simulation.observer<DoseTally>();
  in.backscatter = simulation.observer<BackscatterTally>();
  in.tallies = tallies;
  in.experiment = &simulation.experiment;
  in.simulation = &simulation;
  return in;
}

AnalysisInputs analysisInputsOf(Simulation& simulation, BeamTallies* tallies) {
  return {paneInputsOf(simulation, tallies), &simulation, tallies};
}

}  // namespace qolva
