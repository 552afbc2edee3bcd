#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dose/dose_tally.h"
#include "exposure/exposure_figures.h"
#include "exposure/exposure_settings.h"
#include "physics/geometry.h"
#include "quality/beam_quality.h"
#include "receptor/grid_figures.h"
#include "receptor/image_receptor.h"
#include "spectrum/tube_spectrum.h"
#include "transport/simulation.h"

namespace qolva {

// What a lesson needs to know of a finished run: the settings it was made with, and every summary
// figure the core computes from its spectrum and tallies. Taken once when the run ends, so that an
// answer is judged against the run the student made, not one started since.
struct RunSnapshot {
  BeamSettings beam;
  geometry::ExperimentSettings experiment;
  std::uint64_t histories = 0;
  std::optional<double> gapCm;      // with a receptor
  std::optional<double> gridRatio;  // with a grid on the receptor
  std::optional<double> mAs;        // with the exposure figures
  BeamQuality quality;
  std::optional<ReceptorSummary> receptor;
  std::optional<GridFigures> grid;
  std::optional<DoseSummary> dose;
  std::optional<ExposureFigures> exposure;
};

// Takes the snapshot of `simulation`, which was run with `beam`. `exposure` and `beamExposure`
// are given when the run stands for an exposure (its backscatter tally is then read). `histories`
// are the photons the dose tally holds where they are not the simulation's counters: a fast study
// adds to the tallies and not to the counters, and a new beam starts the tallies anew.
RunSnapshot snapshotOf(const Simulation& simulation, const BeamSettings& beam,
                       const ExposureSettings* exposure = nullptr,
                       const BeamExposure* beamExposure = nullptr,
                       std::optional<std::uint64_t> histories = std::nullopt);

// One figure a lesson may check, by the name the lesson file uses.
struct FigureEntry {
  std::string_view name;
  std::string_view unit;  // as the panes print it; "" for a ratio
  Measured (*compute)(const RunSnapshot&);
  bool needsGrid = false;  // read from the grid's images: NaN on a run without a grid
};

// Every figure by name. A figure the run did not tally (no receptor, no grid, no dose, no
// exposure) is NaN; one the core gives without an uncertainty has a NaN sigma.
const std::vector<FigureEntry>& figureTable();
const FigureEntry* findFigure(std::string_view name);

}  // namespace qolva
