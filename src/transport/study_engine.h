#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "random/xoshiro256.h"
#include "transport/interaction.h"
#include "transport/run_view.h"
#include "transport/simulation.h"

namespace qolva {

// Which engine follows the photons of a study.
// - Exact: the program's own generator draw for draw, as the windows run; every fixed-clock run
//   reproduces to the last digit.
// - Study: the same physics (tables, spectrum, interaction models, 5 keV cut-off, phantom, field
//   and focus distance, tallies) sampled on a fast generator with delta tracking and tabulated
//   coefficients. Its results agree with the exact engine's within their statistics, never bit
//   for bit.
enum class Engine { Exact, Study };

// "exact" or "study", as the batch tool's option and its JSON name them.
const char* engineName(Engine engine);
std::optional<Engine> engineFromName(std::string_view name);

class StudyTables;

// The study engine's incoherent scattering at e keV: the Klein-Nishina distribution with the
// binding correction, as the exact engine's sampleIncoherent draws it, by a faster method and
// with the angle kept as its cosine.
Scattering sampleIncoherentByCosine(double e, const ScatteringFactorTable& table,
                                    const StudyTables& study, Xoshiro256& random);

// Follows `histories` photon histories with the study engine, drawing from `random`, into
// `simulation`: its counters, energy histogram and observers (told the same events in the same
// order as the exact engine tells them), from its spectrum, tables and experiment settings. The
// view is told only the incident count of each photon (so a batch view keeps its progress and
// its stop), and draws nothing. Returns when the histories are done, or after the photon during
// which simulation.stopRequested was set. Does nothing until a spectrum has been computed, and
// nothing when a run is already in progress.
void runStudyHistories(Simulation& simulation, std::uint64_t histories, Xoshiro256& random,
                       RunView& view);

// The same with a view that shows nothing: for a test or a validation that wants N photons of the
// study engine in a simulation's observers.
void runStudyHistories(Simulation& simulation, std::uint64_t histories, Xoshiro256& random);

}  // namespace qolva
