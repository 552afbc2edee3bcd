#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "exposure/exposure_settings.h"
#include "physics/geometry.h"
#include "random/lagged_fibonacci.h"
#include "receptor/antiscatter_grid.h"
#include "receptor/detector_layer.h"
#include "spectrum/beam_settings.h"
#include "spectrum/tube_spectrum.h"
#include "transport/study_engine.h"

namespace CLI {
class App;
}

namespace qolva {

// A run of qolva-batch as its command line asks for it, every value checked.
struct BatchOptions {
  std::string dataPath;       // empty: the data file a run finds by itself
  SpectrumSettings settings;  // the texts, read like the settings boxes
  std::string photons = "100";
  std::uint64_t perRun = 0;  // the histories of a run, as the photons box reads `photons`
  int runs = 1;
  std::string clock;  // as given; empty for the time of day
  ClockTime warmUp;
  std::optional<double> matchHvl;           // mm Al, when the added aluminium is to be found
  std::string field = "25x25";              // FX or FXxFY, cm, as given
  geometry::ExperimentSettings experiment;  // the field and the focus distance read from them
  bool receptorOn = false;
  bool gapGiven = false;
  double gapCm = 0.0;
  std::string receptorPng;  // file name prefix, or empty
  std::string dicomPath;    // the console's radiograph as a DICOM file, or empty
  // The anti-scatter grid on the receptor, or none. Without --grid-focus a focused grid is focused
  // on the focal spot: FSD + phantom depth + gap, which gridFocusCm gives once the depth is known.
  std::optional<GridDesign> grid;
  bool gridFocusGiven = false;
  // The detector on the receptor's plane; --detector implies the receptor.
  DetectorDesign detector;
  bool detectorGiven = false;
  bool doseOn = false;
  std::string doseCsv;
  // The exposure in real units; any of its options asks for it.
  bool exposureOn = false;
  ExposureSettings exposure;
  int threads = 1;
  std::uint64_t stream = 0;
  bool singleStream = false;
  Engine engine = Engine::Exact;
  std::string format = "json";
  std::string outputPath;  // empty: standard output

  bool wantsReceptor() const {
    return receptorOn || !receptorPng.empty() || gapGiven || grid.has_value() || detectorGiven ||
           !dicomPath.empty();
  }
  // The grid as it lies on a receptor below a phantom this deep.
  std::optional<GridDesign> gridFor(double phantomDepthCm) const;
  bool wantsDose() const { return doseOn || !doseCsv.empty(); }
  // The radiograph's file states the exposure, and its noise is the exposure's.
  bool wantsExposure() const { return exposureOn || !dicomPath.empty(); }
};

// Reads and checks the command line into `options`; the status to end with when it asked for
// help or the version, or was wrong (said on standard error), else nothing.
std::optional<int> readBatchOptions(int argc, char** argv, BatchOptions& options);

// The first of `names` given an empty text, or null. An empty text is refused rather than taken as
// not given: `--stream "$SLURM_ARRAY_TASK_ID"` with the variable unset must not quietly run
// stream 0.
const char* emptyOption(const CLI::App& app, std::initializer_list<const char*> names);

// MM:SS, as the clock shows it.
std::string clockText(ClockTime c);

// The shortest text that reads back as `value`, in digits where they fit in 20 characters
// (100000, 0.00001), else with an exponent (1e+308).
std::string numberText(double value);

// A number written out in full, as a thickness is: no words (nan, inf), nothing after it; a
// leading '+' is taken.
std::optional<double> parseReal(const std::string& text);

// Whether two paths name one file (both existing).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace qolva
