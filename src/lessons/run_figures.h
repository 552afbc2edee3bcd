#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv_table.h"
#include "dose/dose_tally.h"
#include "dose/image_per_dose.h"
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
  std::optional<ImagePerDose> imagePerDose;  // with the receptor and the dose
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

// Where a figure stands in the JSON of a batch run: the object that holds it under its key, and
// its uncertainty under the key with kUncertaintySuffix.
enum class FigureSection { BeamQuality, Receptor, Grid, Dose, Exposure };

// How a figure's uncertainty is known. An exact figure comes from the spectrum alone and has no
// statistical spread; a measured one has its standard uncertainty beside it; a plain one is given
// by the core without one (it is a count or a ratio of measured figures whose covariance the
// tallies do not keep).
enum class FigureSpread { Exact, Measured, None };

// The tallies a figure is read from, as flags: a run that did not keep one has no such figure.
namespace figure_needs {
inline constexpr unsigned kSpectrum = 0;
inline constexpr unsigned kReceptor = 1u << 0;
inline constexpr unsigned kGridImages = 1u << 1;  // the receptor's images behind a grid
inline constexpr unsigned kExposure = 1u << 2;
inline constexpr unsigned kDose = 1u << 3;          // the exposure's doses
inline constexpr unsigned kDetector = 1u << 4;      // the exposure's detector
inline constexpr unsigned kDetectorGrid = 1u << 5;  // the exposure's detector behind a grid
inline constexpr unsigned kDoseTally = 1u << 6;     // the dose tally, per simulated photon
inline constexpr unsigned kImagePerDose = 1u << 7;  // the receptor's image over the dose
}  // namespace figure_needs

// How a figure's number is written where it has no uncertainty to round it to: `digits` decimals
// when fixed, else `digits` significant digits.
struct FigureFormat {
  bool fixed = false;
  int digits = 4;
};

// A figure's label: the program's own Japanese, which the windows translate in the context
// kFigureLabelContext, and the English that qolva-batch prints and the translation gives.
struct FigureLabel {
  const char* japanese;
  const char* english;
};
inline constexpr const char* kFigureLabelContext = "FigureTable";

// The key of a figure's uncertainty in the JSON is the figure's key with this suffix. Runs of
// format version 1 wrote the grid's figures and the backscatter factor with kOldSpreadSuffix.
inline constexpr const char* kUncertaintySuffix = "Uncertainty";
inline constexpr const char* kOldSpreadSuffix = "Sigma";

// One summary figure as every output names it: the name lessons, the series and the CSVs use, its
// unit as the panes print it ("µGy"; "" for a ratio), how it is computed from a run's tallies,
// its uncertainty, where the JSON holds it, its label and its number format.
struct FigureEntry {
  std::string_view name;
  std::string_view unit;
  Measured (*compute)(const RunSnapshot&);
  FigureSpread spread = FigureSpread::Measured;
  FigureSection section = FigureSection::Exposure;
  unsigned needs = figure_needs::kSpectrum;
  FigureLabel label{"", ""};
  FigureFormat format{};

  // The key under which the JSON holds it in its section: the name after its last dot
  // ("gridFigures.buckyFactor" is "buckyFactor" in receptor.gridFigures).
  std::string_view key() const;
  // The unit in ASCII, as the CSV files and the text report write it ("uGy").
  std::string asciiUnit() const;
  // Read from the grid's images: NaN on a run without a grid.
  bool needsGrid() const {
    return (needs & (figure_needs::kGridImages | figure_needs::kDetectorGrid)) != 0;
  }
  // Whether the run of `snapshot` kept the tallies the figure is read from.
  bool availableIn(const RunSnapshot& snapshot) const;
};

// Every figure by name, in the order the outputs list them. A figure the run did not tally (no
// receptor, no grid, no dose, no exposure) is NaN; one the core gives without an uncertainty has
// a NaN sigma.
const std::vector<FigureEntry>& figureTable();
// A figure by its name; null for a name the table does not have.
const FigureEntry* findFigure(std::string_view name);

// The figures of `section` that the run of `snapshot` has, as rows of a CSV table of figures:
// under their keys, in ASCII units, a measured one with its uncertainty.
std::vector<CsvFigure> csvFigures(FigureSection section, const RunSnapshot& snapshot);
// The same of one figure.
CsvFigure csvFigure(const FigureEntry& figure, const RunSnapshot& snapshot);
// The receptor's figures, and with a grid the grid's after them, as csvFigures gives them.
std::vector<CsvFigure> receptorCsvFigures(const ImageReceptor& receptor);

}  // namespace qolva
