// qolva-batch: the simulation without windows, for scripted runs, exercises and checks.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/data_digest.h"
#include "batch/exit_status.h"
#include "batch/merge.h"
#include "batch/progress_view.h"
#include "batch/result_files.h"
#include "batch/result_output.h"
#include "batch/run_json.h"
#include "batch/stop_signals.h"
#include "batch/worksheets.h"
#include "common/typed_number.h"
#include "exposure/backscatter_tally.h"
#include "exposure/dicom_radiograph.h"
#include "exposure/tube_output.h"
#include "physics/data_file.h"
#include "physics/data_location.h"
#include "quality/beam_quality.h"
#include "transport/parallel_run.h"
#include "transport/simulation.h"

namespace {

using namespace qolva;

// Memory set aside at the start and given back when an allocation fails, for what runs while the
// failure unwinds and is reported: the JSON library allocates as it frees a document, and an
// allocation that fails in a destructor would end the program with an abort. The allocation that
// failed still fails, so the program ends with its message and status 70.
constexpr std::size_t kReserveBytes = std::size_t{4} << 20;
std::atomic<void*> reserve{nullptr};

void onAllocationFailure() {
  std::free(reserve.exchange(nullptr));
  throw std::bad_alloc();
}

// Hands the status back, so that a caller can report and return in one statement.
int failed(const std::string& problem, int status) {
  std::cerr << "qolva-batch: " << problem << "\n";
  return status;
}

// The data file, checked not to be any of the files the run will write, and its digest.
std::optional<int> readData(const BatchOptions& o, DataFileResult& data, std::string& sha256) {
  data = o.dataPath.empty() ? readInstalledDataFile() : readDataFile(o.dataPath);
  if (!data.ok()) return failed(data.error, kDataError);
  std::vector<std::string> outputs = {o.doseCsv, o.outputPath, o.dicomPath};
  if (!o.receptorPng.empty()) {
    for (const std::string& png : receptorPngPaths(o.receptorPng, o.grid.has_value()))
      outputs.push_back(png);
  }
  for (const std::string& written : outputs) {
    if (!written.empty() && sameFile(written, data.path))
      return failed(written + " is the data file; the run would write over it", kUsageError);
  }
  // The radiograph must not take the place of another of the run's files (outputs[2] is its own).
  for (std::size_t i = 0; i < outputs.size() && !o.dicomPath.empty(); ++i) {
    if (i == 2 || outputs[i].empty()) continue;
    if (outputs[i] == o.dicomPath || sameFile(outputs[i], o.dicomPath))
      return failed("--dicom " + o.dicomPath + " names a file the run also writes", kUsageError);
  }
  // Found out before a long run, not after it: the folders, and the module that writes DICOM.
  for (const std::string& path : {o.outputPath, o.dicomPath}) {
    if (path.empty()) continue;
    if (const std::string problem = checkWritableFolder(path); !problem.empty())
      return failed(problem, kOutputError);
  }
  if (std::string problem; !o.dicomPath.empty() && dicomEncoder(problem) == nullptr)
    return failed("--dicom " + o.dicomPath + ": " + problem, kOutputError);
  std::string error;
  const std::optional<std::string> digest = dataFileSha256(data.path, error);
  if (!digest) return failed(error, kDataError);
  sha256 = *digest;
  return std::nullopt;
}

// The spectrum of the settings (the added aluminium found first with --match-hvl), and the
// tallies asked for.
std::optional<int> prepare(BatchOptions& o, Simulation& simulation, RunFacts& facts) {
  SpectrumSettings& settings = o.settings;
  BeamReading reading = readBeamSettings(settings);
  if (o.matchHvl) {
    facts.matched = matchAddedAluminium(simulation.tables->filters, reading.beam, *o.matchHvl);
    if (!facts.matched->ok) {
      std::string why = facts.matched->error;
      if (facts.matched->refusedWithoutAluminium) {
        SpectrumSettings tried = shownSettings(settings, reading);
        tried.aluminium = "0";
        why = "without added aluminium " +
              englishMessage(quoteRefusal(*facts.matched->refusedWithoutAluminium, tried));
      }
      return failed("--match-hvl: " + why, kSpectrumRefused);
    }
    settings.aluminium = millimetreText(facts.matched->addedAluminiumMm);
    reading = readBeamSettings(settings);
  }
  const SpectrumOutcome spectrum =
      computeSpectrum(simulation.tables->filters, reading.beam, simulation.spectrum);
  if (!spectrum.ok) {
    return failed(englishMessage(quoteRefusal(spectrum.refusal, shownSettings(settings, reading))),
                  kSpectrumRefused);
  }
  // The box shows a clamped voltage as "150" or "30.0"; the report keeps what was typed and says
  // the voltage used as a number, the same way at either end.
  facts.used = reading.beam;
  if (reading.voltageText != settings.voltage) {
    std::cerr << "qolva-batch: warning: --kv '" << settings.voltage << "' is outside 30 to 150 kV: "
              << "the run uses " << numberText(facts.used.voltageKV)
              << " kV, as the settings box does\n";
  }
  simulation.experiment = o.experiment;
  if (o.wantsReceptor()) {
    ImageReceptor& receptor = simulation.observers.add(
        std::make_unique<ImageReceptor>(simulation.tables->grid.phantomDepth, o.gapCm));
    receptor.setFocusSurfaceDistance(o.experiment.fsdCm);
    receptor.setGrid(o.gridFor(simulation.tables->grid.phantomDepth));
    receptor.setDetector(o.detector);
  }
  if (o.wantsDose()) simulation.observers.add(std::make_unique<DoseTally>(*simulation.tables));
  if (o.wantsExposure()) {
    simulation.observers.add(std::make_unique<BackscatterTally>(o.experiment));
    const double f =
        filtrationFactor(simulation.tables->filters, reading.beam, simulation.spectrum);
    facts.exposure =
        beamExposure(o.exposure, reading.beam.voltageKV, f, simulation.spectrum, o.experiment);
  }
  return std::nullopt;
}

// Follows the photons on the threads asked for, showing the progress on a terminal and stopping
// after the histories in progress on a signal.
BlocksFollowed follow(const BatchOptions& o, Simulation& simulation, std::uint64_t total) {
  std::atomic<std::uint64_t> progress{0};
  stopOnSignals();
  ProgressView view(total, isatty(STDERR_FILENO) == 1, progress);
  ParallelPlan plan{o.threads, o.stream, o.warmUp, o.singleStream, o.engine, &stopSignalled(), {}};
  plan.onThreadsRefused = [&o](const ThreadsStarted& started) {
    std::cerr << "qolva-batch: warning: only " << started.started << " of " << o.threads
              << " threads could be started (" << started.failure
              << "); they take the blocks among them, and the result is the same\n";
  };
  return runBlocks(simulation, o.perRun, o.runs, plan, view, progress);
}

int runBatch(int argc, char** argv) {
  BatchOptions o;
  if (const std::optional<int> status = readBatchOptions(argc, argv, o)) return *status;
  DataFileResult data;
  RunFacts facts;
  if (const std::optional<int> status = readData(o, data, facts.dataSha256)) return *status;
  facts.dataPath = data.path;
  Simulation simulation(std::move(data.tables), o.warmUp);
  if (const std::optional<int> status = prepare(o, simulation, facts)) return *status;

  facts.photonsAsked = o.perRun * static_cast<std::uint64_t>(o.runs);
  facts.followed = follow(o, simulation, facts.photonsAsked);
  const RunOutput out = runJson(o, simulation, facts);

  int status = 0;
  if (!o.doseCsv.empty()) {
    const std::string problem = writeDepthDoseCsv(
        *out.doseSummary, depthDoseStamp(o, simulation.counters.incident), o.doseCsv);
    if (!problem.empty()) status = failed(problem, kOutputError);
  }
  if (!o.receptorPng.empty()) {
    const ImageReceptor& receptor = *simulation.observer<ImageReceptor>();
    for (const std::string& problem :
         writeReceptorImages(receptor, o.receptorPng, receptorPngStamp(o, receptor)))
      status = failed(problem, kOutputError);
  }
  if (!o.dicomPath.empty()) {
    const std::string problem = writeConsoleDicom(o, simulation, facts, out);
    if (!problem.empty()) status = failed(problem, kOutputError);
  }
  if (emitResult(out.json, o.format, o.outputPath) != 0) status = kOutputError;
  if (status == 0 && caughtSignal() != 0) {
    if (out.json.contains("interrupted")) {
      std::cerr << "qolva-batch: stopped by signal " << caughtSignal() << " after "
                << simulation.counters.incident << " of " << facts.photonsAsked
                << " photons; the result holds those\n";
    }
    status = 128 + caughtSignal();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  guardStandardStreams();
  // Past a file size limit (ulimit -f) a write fails with EFBIG, which is reported and leaves no
  // temporary file; by default SIGXFSZ would end the process there without a word.
  ::signal(SIGXFSZ, SIG_IGN);
  reserve = std::malloc(kReserveBytes);
  std::set_new_handler(onAllocationFailure);
  const bool merging = argc > 1 && std::string(argv[1]) == "merge";
  if (argc > 1 && std::string(argv[1]) == "worksheets") {
    try {
      return runWorksheets(argc - 1, argv + 1);
    } catch (const std::bad_alloc&) {
      std::cerr << "qolva-batch worksheets: not enough memory for the table\n";
      return kInternalError;
    }
  }
  // Nothing may end the program with an abort, least of all after a long run.
  try {
    if (merging) {
      const MergeOutcome merged = runMerge(argc - 1, argv + 1);
      if (merged.merged.is_null()) return merged.status;
      const int written = emitResult(merged.merged, merged.format, merged.outputPath);
      return written != 0 ? written : merged.status;
    }
    return runBatch(argc, argv);
  } catch (const std::bad_alloc&) {
    // A limit on the address space (ulimit -v, a scheduler's memory limit) met mid-way.
    std::cerr << (merging ? "qolva-batch merge: not enough memory for the merged result (is the "
                            "address space limited, ulimit -v?)\n"
                          : "qolva-batch: not enough memory for the run (is the address space "
                            "limited, ulimit -v? fewer --threads need less)\n");
  } catch (const std::exception& e) {
    std::cerr << "qolva-batch: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qolva-batch: an unexpected error ended the run\n";
  }
  return kInternalError;
}
