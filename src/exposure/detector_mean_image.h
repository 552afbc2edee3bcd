#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exposure/console_image.h"
#include "exposure/detector_calibration.h"
#include "exposure/exposure_settings.h"
#include "physics/geometry.h"
#include "physics/physics_tables.h"
#include "receptor/image_receptor.h"
#include "spectrum/tube_spectrum.h"

// The detector's mean image at its element pitch, and the radiograph a console makes of it.
//
// The primary is computed, not sampled: from the focal spot straight to each element's centre,
// through the phantom's cells with the coefficients the engines use, over the spectrum the
// engines draw from, times the detector's response at the ray's angle and the grid's weight. It is
// the expectation of the Monte Carlo primary image, at a pitch no run could fill with photons.
// The scatter is the Monte Carlo's: the receptor's scatter images (0.5 cm pixels) interpolated
// to the pitch. Both per photon incident on the phantom; the exposure's photon count scales them.
namespace qolva {

// The pitch a mean image is made at, mm, both ends included, and the default.
inline constexpr double kLeastElementPitchMm = 0.05;
inline constexpr double kMostElementPitchMm = 1.0;
inline constexpr double kDefaultElementPitchMm = 0.15;
// The detector saturates at the signal an element has at this air kerma in the RQA5 beam.
inline constexpr double kDefaultSaturationRqa5UGy = 50.0;

// The detector's elements over the field's shadow: a square lattice of the pitch laid from the
// plane's origin (x = y = 0), so that a pitch dividing 0.5 cm bins exactly into the receptor's
// pixels. Element (column, row) of the image is lattice element (firstColumn + column,
// firstRow + row); the image is stored row by row.
struct ElementLattice {
  double pitchCm = 0.0;
  int firstColumn = 0, firstRow = 0;
  int columns = 0, rows = 0;

  double xCm(int column) const { return (firstColumn + column + 0.5) * pitchCm; }
  double yCm(int row) const { return (firstRow + row + 0.5) * pitchCm; }
  std::size_t size() const {
    return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  }
  std::size_t index(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column);
  }
  bool operator==(const ElementLattice&) const = default;
};

// The elements whose area meets the field's shadow on a plane `planeDepthCm` below the entrance
// surface, within the receptor (0 to 40 cm).
ElementLattice latticeOverField(const geometry::ExperimentSettings& experiment, double planeDepthCm,
                                double pitchMm);

// How the engine that made the run draws a free path: the exact engine from the generator's
// 16 383 non-zero entries, so that a photon crosses an optical depth τ with the chance
// (⌈16384.1·e^−τ⌉ − 1) / 16383, a staircase whose mean line is taken; the study engine from a
// continuous uniform number, with the chance e^−τ.
enum class FreePathDraw { ExactEngine, StudyEngine };

struct MeanImageOptions {
  FreePathDraw freePath = FreePathDraw::ExactEngine;
  // The primary through the receptor's grid (its weight for each primary), when it has one.
  bool throughGrid = true;
  // Every element's ray marched and summed over the spectrum alone, as for a phantom whose slices
  // differ along y; otherwise, where the slices are all alike, each column of elements is
  // computed at a few angles and interpolated (the same numbers within 1e-6; see the .cpp).
  bool everyElementAlone = false;
};

// Per element, per photon incident on the phantom: the detected quanta and the detector's signal
// (keV; for the air-kerma detector its kerma term, keV·cm²/g), the primary's computed and the
// scatter's interpolated; for the primary also Σ ε²/q over the spectrum (keV²), the second moment
// of the signal per detected quantum from which the Swank factor of the spectrum's spread
// follows. `inField` marks the elements whose centre lies in the field's shadow.
struct DetectorMeanImage {
  ElementLattice lattice;
  std::vector<double> primaryQuanta, primarySignalKeV, primarySignalSquaresKeV2;
  std::vector<double> scatterQuanta, scatterSignalKeV;
  std::vector<std::uint8_t> inField;
  std::string error;  // why there is no image, or empty
  // What the image lacks, or empty: a receptor read back from a run's JSON has scattered photons
  // but not their share of the detector's images, and the image then shows the primary alone.
  std::string warning;
};

// The primary alone: its quanta, signal and second moment per element, and the field mask; the
// scatter vectors stay empty. The spectrum is the one the engines draw from (its table of draws,
// energies below 5 keV drawn again); the geometry, the grid and the detector the receptor's.
DetectorMeanImage analyticPrimary(const PhysicsTables& tables, const TubeSpectrum& spectrum,
                                  const geometry::ExperimentSettings& experiment,
                                  const ImageReceptor& receptor, double pitchMm,
                                  const MeanImageOptions& options = {});

// The receptor's scatter (quanta and signal per history, through the grid when `throughGrid` and
// it has one) at each element: the pixel values per cm², first smoothed by a Gaussian of
// `smoothingCm` (its weights renormalised over the pixels on the plane; 0 for none), then
// interpolated bilinearly between pixel centres, held at the outermost centres, times the
// element's area. Scatter is smooth, its spread several centimetres, but a run's scatter image
// carries its photons' noise, which bilinear interpolation would draw as soft squares of 0.5 cm
// under the mottle; the smoothing takes most of it and blurs the scatter's fall at the field's
// edge over about as much.
inline constexpr double kScatterSmoothingCm = 1.0;
void addScatterAtPitch(const ImageReceptor& receptor, bool throughGrid, DetectorMeanImage& image,
                       double smoothingCm = kScatterSmoothingCm);

// Both, for a run.
DetectorMeanImage detectorMeanImage(const PhysicsTables& tables, const TubeSpectrum& spectrum,
                                    const geometry::ExperimentSettings& experiment,
                                    const ImageReceptor& receptor, double pitchMm,
                                    const MeanImageOptions& options = {});

// The signal an element of the pitch has at `rqa5UGy` of air kerma in RQA5 at normal incidence:
// where the detector saturates.
double saturationSignal(const DetectorCalibration& calibration, double pitchMm,
                        double rqa5UGy = kDefaultSaturationRqa5UGy);

// How the console is asked to show an exposure.
struct ConsoleExposure {
  double photonsInExposure = 0.0;  // N, photons incident on the phantom
  double saturationSignal = 0.0;   // per element, in the signal's unit
  double latitudeDecades = 1.0;
  WindowLevel windowLevel;
  std::uint64_t seed = 0;  // of the noise: noiseSeed of the settings and the draw's number
};

// The radiograph as the console shows it: the noisy signal per element, its log, the exposure
// recognised from the field, and the greys (0 black, 1 white) after window and level.
struct ConsoleRadiograph {
  ElementLattice lattice;
  std::vector<double> signal;
  std::vector<double> logValues;
  ExposureRecognition recognition;
  std::vector<double> grey;
  std::vector<std::uint8_t> inField;
  double photonsInExposure = 0.0;
  double saturationSignal = 0.0;
  std::string error;
  std::string warning;  // the mean image's
};

// The noise drawn anew (each element Poisson, its mean the exposure's quanta; the spectrum's
// spread of signal per quantum kept through its Swank factor), the log transfer, the exposure
// recognition and the greys. The noise is drawn in bands of rows, each from its own stream of
// the seed, on as many threads as there are bands to share: the same picture on any machine.
ConsoleRadiograph consoleRadiograph(const DetectorMeanImage& mean, const ConsoleExposure& exposure);
// The same into a radiograph drawn before, whose storage is kept when the size is the same.
void consoleRadiograph(const DetectorMeanImage& mean, const ConsoleExposure& exposure,
                       ConsoleRadiograph& into);

// A new window and level on a radiograph already drawn: only the greys change.
void applyWindowLevel(ConsoleRadiograph& radiograph, const WindowLevel& windowLevel);

// Everything the console needs of a run, as numbers and the run's tallies.
struct ConsoleRun {
  const PhysicsTables* tables = nullptr;
  BeamSettings beam;
  const TubeSpectrum* spectrum = nullptr;
  geometry::ExperimentSettings experiment;
  const ImageReceptor* receptor = nullptr;
  ExposureSettings exposure;  // its mAs and detector pitch are the console's
  const DetectorCalibration* calibration = nullptr;
  FreePathDraw freePath = FreePathDraw::ExactEngine;
};

// The photons of the exposure of `run.exposure.mAs`, as the exposure figures count them.
double photonsInExposure(const ConsoleRun& run);

// The seed of the noise of draw `draw`: keyed by the numbers the picture shows (beam, geometry,
// detector, pitch, mAs), not the clock.
std::uint64_t consoleNoiseSeed(const ConsoleRun& run, std::uint64_t draw);

// From a run's tallies and settings, the mAs, window and level and the draw's number, to the
// displayed greys: the mean image, then the console. The pane and the DICOM export both call it.
ConsoleRadiograph radiographOfRun(const ConsoleRun& run, const WindowLevel& windowLevel,
                                  std::uint64_t draw);

}  // namespace qolva
