// Feeds arbitrary texts to the four settings and the photon count, computes the spectrum and runs
// a few photons with the shipped data. Every spectrum must be refused or be one that a run can
// sample, and every run must end: libFuzzer's timeout catches one that does not.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/typed_number.h"
#include "physics/data_file.h"
#include "spectrum/beam_settings.h"
#include "spectrum/spectrum_constants.h"
#include "spectrum/tube_spectrum.h"
#include "transport/simulation.h"

namespace {

constexpr std::uint64_t kMostPhotons = 3;

qolva::Simulation& simulation() {
  static qolva::Simulation* shared = [] {
    qolva::DataFileResult data = qolva::readDataFile(QOLVA_SOURCE_DATA);
    if (!data.ok()) __builtin_trap();
    return new qolva::Simulation(std::move(data.tables), qolva::ClockTime{0, 0});
  }();
  return *shared;
}

}  // namespace

// The input is five texts separated by NUL bytes: kV, inherent, aluminium, copper, photons.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::string, 5> fields;
  std::size_t field = 0;
  for (std::size_t i = 0; i < size && field < fields.size(); ++i) {
    if (data[i] == 0) {
      ++field;
    } else {
      fields[field] += static_cast<char>(data[i]);
    }
  }

  qolva::Simulation& sim = simulation();
  sim.spectrum = qolva::TubeSpectrum{};
  sim.clearHistogramAndCounters();
  qolva::SpectrumSettings settings{fields[0], fields[1], fields[2], fields[3]};
  const qolva::SpectrumOutcome outcome = qolva::computeSpectrum(
      sim.tables->filters, qolva::readBeamSettings(settings).beam, sim.spectrum);
  // A refusal always says why.
  if (!outcome.ok && qolva::englishMessage(qolva::quoteRefusal(outcome.refusal, settings)).empty())
    __builtin_trap();
  if (!outcome.ok) {
    if (sim.spectrum.ready()) __builtin_trap();  // a refusal keeps the previous (empty) spectrum
    return 0;
  }
  if (qolva::sampleableShare(sim.spectrum) < qolva::spectrum::kLeastSampleableShare) {
    __builtin_trap();
  }

  std::string photons = fields[4];
  if (qolva::historyCount(qolva::readTypedNumber(photons)) > kMostPhotons) photons = "3";
  qolva::NullRunView view;
  qolva::runSimulation(sim, photons, view);
  if (sim.counters.incident > kMostPhotons) __builtin_trap();
  return 0;
}
