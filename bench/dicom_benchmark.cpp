// The DICOM file of the console's image of the default field at the default pitch (2084 × 2084
// elements, 8.7 MB): the greys made 16-bit and the attributes encoded by DCMTK into the file's
// bytes, in memory; the module loaded once, before the timing.
#include <benchmark/benchmark.h>

#include <string>

#include "exposure/dicom_radiograph.h"

namespace {

using namespace qolva;

void dicomFileOfTheDefaultField(benchmark::State& state) {
  constexpr int kSide = 2084;
  DicomRadiograph image;
  image.columns = kSide;
  image.rows = kSide;
  image.pitchMm = 0.15;
  image.grey.resize(static_cast<std::size_t>(kSide) * kSide);
  for (std::size_t i = 0; i < image.grey.size(); ++i)
    image.grey[i] = static_cast<double>(i % kSide) / kSide;
  image.exposure.kv = 80.0;
  image.exposure.mAs = 10.0;
  std::string error;
  if (dicomEncoder(error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const std::optional<std::string> bytes = dicomRadiographBytes(image, error);
    if (!bytes) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 2);
}
BENCHMARK(dicomFileOfTheDefaultField)->Unit(benchmark::kMillisecond);

}  // namespace
