// The console's image of the default field at the default pitch: the field's 25 × 25 cm shadow,
// magnified by the receptor's distance (80 + 20 cm over 80 cm: 31.25 cm) at 0.15 mm, 2083 × 2083
// elements. A new noise draw, and the processing a change of mAs, window or level redoes (log
// transfer, exposure recognition, window and level), each on one core. And the detector response
// a tallied photon costs, and building its table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "exposure/console_image.h"
#include "exposure/detector_calibration.h"
#include "exposure/detector_mean_image.h"
#include "physics/data_file.h"
#include "receptor/detector_layer.h"
#include "spectrum/beam_settings.h"

namespace {

using namespace qolva;

constexpr int kSide = 2083;

struct Field {
  std::vector<double> quanta, keVPerQuantum;
  std::vector<std::uint8_t> mask;
};

const Field& field() {
  static const Field f = [] {
    Field f;
    f.quanta.resize(kSide * kSide);
    f.keVPerQuantum.assign(kSide * kSide, 45.0);
    f.mask.assign(kSide * kSide, 1);
    // A smooth field of some hundreds of quanta per element, as at the AEC's mAs.
    for (int i = 0; i < kSide * kSide; ++i)
      f.quanta[i] = 200.0 + 150.0 * ((i % kSide) / double(kSide)) + 50.0 * ((i / kSide) % 7);
    return f;
  }();
  return f;
}

void newNoise(benchmark::State& state) {
  const Field& f = field();
  std::uint64_t draw = 0;
  for (auto _ : state) {
    std::vector<double> signal =
        drawQuantumNoise(f.quanta, f.keVPerQuantum, noiseSeed({1.0}, ++draw));
    benchmark::DoNotOptimize(signal.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(newNoise)->Unit(benchmark::kMillisecond);

void processing(benchmark::State& state) {
  const Field& f = field();
  const std::vector<double> signal = drawQuantumNoise(f.quanta, f.keVPerQuantum, 1);
  for (auto _ : state) {
    const std::vector<double> logs = logTransfer(signal, 1e9, 1.0);
    const ExposureRecognition r = recogniseExposure(logs, f.mask);
    std::vector<double> grey = displayGrey(logs, r, WindowLevel{0.8, 0.5});
    benchmark::DoNotOptimize(grey.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(processing)->Unit(benchmark::kMillisecond);

void windowLevelOnly(benchmark::State& state) {
  const Field& f = field();
  const std::vector<double> logs =
      logTransfer(drawQuantumNoise(f.quanta, f.keVPerQuantum, 1), 1e9, 1.0);
  const ExposureRecognition r = recogniseExposure(logs, f.mask);
  for (auto _ : state) {
    std::vector<double> grey = displayGrey(logs, r, WindowLevel{0.8, 0.5});
    benchmark::DoNotOptimize(grey.data());
  }
}
BENCHMARK(windowLevelOnly)->Unit(benchmark::kMillisecond);

void detectorResponsePerPhoton(benchmark::State& state) {
  const DetectorResponse csi(detectorOfKind(DetectorKind::CsI));
  double keV = 20.0;
  double c = 0.3;
  for (auto _ : state) {
    keV = keV > 140.0 ? 20.0 : keV + 0.731;
    c = c > 0.99 ? 0.05 : c + 0.0137;
    benchmark::DoNotOptimize(csi(keV, c));
  }
}
BENCHMARK(detectorResponsePerPhoton);

void detectorTable(benchmark::State& state) {
  const auto kind = static_cast<DetectorKind>(state.range(0));
  for (auto _ : state) {
    const DetectorResponse response(detectorOfKind(kind));
    benchmark::DoNotOptimize(&response);
  }
}
BENCHMARK(detectorTable)
    ->Arg(static_cast<int>(DetectorKind::CsI))
    ->Arg(static_cast<int>(DetectorKind::Gos))
    ->Unit(benchmark::kMillisecond);

// The console's image of a run: the default beam and field on the shipped phantom, the CsI panel
// at gap 0 without a grid, at the default pitch (0.15 mm, 2083 × 2083 elements). The computed
// primary (one core), then what a change of mAs asks (a new exposure: the noise drawn anew on the
// machine's cores, the log transfer, the exposure recognition, the greys), and a change of window
// or level (the greys alone).
struct ConsoleRunInputs {
  std::shared_ptr<const PhysicsTables> tables;
  TubeSpectrum spectrum;
  geometry::ExperimentSettings experiment;
  std::unique_ptr<ImageReceptor> receptor;
  DetectorCalibration calibration;
};

const ConsoleRunInputs& consoleRun() {
  static const ConsoleRunInputs inputs = [] {
    ConsoleRunInputs c;
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    c.tables = std::shared_ptr<const PhysicsTables>(std::move(data.tables));
    computeSpectrum(c.tables->filters, readBeamSettings(SpectrumSettings{}).beam, c.spectrum);
    c.receptor = std::make_unique<ImageReceptor>(c.tables->grid.phantomDepth, 0.0);
    c.receptor->setDetector(detectorOfKind(DetectorKind::CsI));
    c.calibration = calibrateDetector(*c.receptor->detectorResponse(), rqa5Beam(c.tables->filters));
    return c;
  }();
  return inputs;
}

void analyticPrimaryOfTheDefaultField(benchmark::State& state) {
  const ConsoleRunInputs& c = consoleRun();
  for (auto _ : state) {
    DetectorMeanImage image =
        analyticPrimary(*c.tables, c.spectrum, c.experiment, *c.receptor, kDefaultElementPitchMm);
    benchmark::DoNotOptimize(image.primaryQuanta.data());
  }
}
BENCHMARK(analyticPrimaryOfTheDefaultField)->Unit(benchmark::kMillisecond);

const DetectorMeanImage& defaultMeanImage() {
  static const DetectorMeanImage image = [] {
    const ConsoleRunInputs& c = consoleRun();
    return detectorMeanImage(*c.tables, c.spectrum, c.experiment, *c.receptor,
                             kDefaultElementPitchMm);
  }();
  return image;
}

// The photons of the AEC's exposure give a few thousand quanta per element behind the phantom.
ConsoleExposure exposureAt(double photons, std::uint64_t draw) {
  ConsoleExposure e;
  e.photonsInExposure = photons;
  e.saturationSignal = saturationSignal(consoleRun().calibration, kDefaultElementPitchMm);
  e.seed = noiseSeed({photons}, draw);
  return e;
}

void newExposureOrNoise(benchmark::State& state) {
  const DetectorMeanImage& image = defaultMeanImage();
  std::uint64_t draw = 0;
  // As the pane does: into the radiograph shown before.
  ConsoleRadiograph r = consoleRadiograph(image, exposureAt(3e10, draw));
  for (auto _ : state) {
    consoleRadiograph(image, exposureAt(3e10, ++draw), r);
    benchmark::DoNotOptimize(r.grey.data());
  }
}
BENCHMARK(newExposureOrNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

void newWindowOrLevel(benchmark::State& state) {
  ConsoleRadiograph r = consoleRadiograph(defaultMeanImage(), exposureAt(3e10, 1));
  double level = 0.5;
  for (auto _ : state) {
    level = level > 0.6 ? 0.4 : level + 0.01;
    applyWindowLevel(r, WindowLevel{0.8, level});
    benchmark::DoNotOptimize(r.grey.data());
  }
}
BENCHMARK(newWindowOrLevel)->Unit(benchmark::kMillisecond);

}  // namespace
