#include "batch/merge.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch_options.h"
#include "batch/data_digest.h"
#include "batch/detector_json.h"
#include "batch/exit_status.h"
#include "batch/json_fields.h"
#include "batch/result_output.h"
#include "batch/run_json.h"
#include "batch/run_parts.h"
#include "common/bounded_file.h"
#include "dose/image_per_dose.h"
#include "physics/constants.h"
#include "physics/data_file.h"
#include "physics/data_location.h"
#include "transport/parallel_run.h"

namespace qolva {
namespace {

// An outcome without a result: `merged` stays null, which tells main to print nothing and end with
// this status.
MergeOutcome ending(int status) {
  MergeOutcome outcome;
  outcome.status = status;
  return outcome;
}

// The engine of a merge of runs of both engines.
constexpr const char* kBothEngines = "exact+study";

// A run's JSON read back and checked: everything merge adds is what a run can have written.
struct Run {
  const nlohmann::json* json = nullptr;
  RunCounters counters;
  std::vector<std::uint64_t> histogram;
  bool interrupted = false;
  std::vector<Part> parts;
  std::string dataSha256;
  // "exact", "study", or "exact+study" for a merge of both; a run written before there were two
  // engines is the exact one's.
  std::string engine = "exact";
  geometry::ExperimentSettings experiment;
  std::optional<ImageReceptor> receptor;
  bool receptorAirKerma = false;  // written by a run that summed it
  // Written by a run whose receptor kept the scatter's share of the detector's images.
  bool receptorScatterShares = false;
  std::optional<DoseRecord> dose;
  std::optional<ExposureRecord> exposure;
  std::optional<BackscatterTally> backscatter;  // with the exposure
  // The detector's calibration in RQA5 the run recorded with its exposure, if any.
  std::optional<DetectorCalibration> calibration;
};

Run readRun(const nlohmann::json& json, const std::string& file) {
  Run run;
  run.json = &json;
  // A run written before the format had a version is of version 0, which version 1 only added
  // keys to. A later version's keys may mean what this merge does not know.
  if (json.contains("formatVersion")) {
    const std::uint64_t version = countOf(json["formatVersion"], "formatVersion");
    if (version > static_cast<std::uint64_t>(kRunFormatVersion)) {
      throw BadField("formatVersion is " + std::to_string(version) + ", newer than the " +
                     std::to_string(kRunFormatVersion) +
                     " this qolva-batch reads: merge it with the qolva-batch that wrote it (" +
                     (json.contains("software") ? quoted(json["software"]) : "not named") + ")");
    }
  }
  const nlohmann::json& settings = member(json, "", "settings");
  for (const char* key : {"kv", "inherent", "al", "cu", "photons"})
    textOf(member(settings, "settings", key), std::string("settings.") + key);
  run.counters = readCountersJson(member(json, "", "counters"));
  const std::uint64_t incident = run.counters.incident;
  run.histogram = countsOf(json, "", "histogram", kEnergyBins);
  amountsOf(json, "", "spectrum", kEnergyBins);

  if (json.contains("interrupted")) {
    if (!json["interrupted"].is_boolean())
      refuse("interrupted", json["interrupted"], "not true or false");
    run.interrupted = json["interrupted"].get<bool>();
  }
  if (json.contains("photonsDone")) {
    const std::uint64_t done = countOf(json["photonsDone"], "photonsDone");
    if (done != incident) {
      throw BadField("photonsDone is " + std::to_string(done) + ", but counters.incident is " +
                     std::to_string(incident));
    }
  } else if (run.interrupted) {
    throw BadField("photonsDone is missing, which an interrupted run writes");
  }
  run.parts = partsOf(json, settings, file, incident, run.interrupted);

  if (!settings.contains("dataSha256")) {
    throw BadField(
        "settings.dataSha256 is missing: the run does not record which data file it followed "
        "its photons through (a qolva-batch older than merge's own wrote it), so nothing shows "
        "that its phantom is the others'; run it again");
  }
  run.dataSha256 = textOf(settings["dataSha256"], "settings.dataSha256");
  if (!isSha256Hex(run.dataSha256))
    refuse("settings.dataSha256", settings["dataSha256"], "not a SHA-256 in hex");

  // Runs written before the field and the focus distance could be set had the fixed ones.
  if (settings.contains("engine")) {
    const nlohmann::json& engine = settings["engine"];
    if (!engine.is_string() || (engine != "exact" && engine != "study" && engine != kBothEngines))
      refuse("settings.engine", engine, "not exact, study or exact+study");
    run.engine = engine.get<std::string>();
  }
  if (settings.contains("fieldCm")) {
    const std::vector<double> sides = amountsOf(settings, "settings", "fieldCm", 2);
    for (std::size_t axis = 0; axis < 2; ++axis) {
      if (!geometry::fieldSideInRange(sides[axis]))
        refuse(indexed("settings.fieldCm", axis), settings["fieldCm"][axis], "not 2 to 34 cm");
    }
    run.experiment.fieldXCm = sides[0];
    run.experiment.fieldYCm = sides[1];
  }
  if (settings.contains("fsdCm")) {
    run.experiment.fsdCm = amountOf(settings["fsdCm"], "settings.fsdCm");
    if (!geometry::fsdInRange(run.experiment.fsdCm))
      refuse("settings.fsdCm", settings["fsdCm"], "not 40 to 200 cm");
  }
  // Every tally of a run watched each of its histories: its count of them is the run's. The
  // figures divide by it (the AEC's mAs by the kerma per history), so one that is not would
  // shift them without a word.
  auto historiesOfTheRun = [incident](const char* field, std::uint64_t histories) {
    if (histories != incident) {
      throw BadField(std::string(field) + " is " + std::to_string(histories) +
                     ", but counters.incident is " + std::to_string(incident));
    }
  };
  if (json.contains("receptor")) {
    run.receptor = readReceptorJson(json["receptor"], run.experiment.fsdCm);
    run.receptorAirKerma = json["receptor"].contains("airKermaSum");
    run.receptorScatterShares = holdsScatterShares(json["receptor"]);
    historiesOfTheRun("receptor.histories", run.receptor->histories);
  }
  if (json.contains("dose")) run.dose = readDoseJson(json["dose"]);
  if (json.contains("exposure") || json.contains("backscatter")) {
    run.exposure = readExposureJson(member(json, "", "exposure"));
    run.backscatter = readBackscatterJson(member(json, "", "backscatter"), run.experiment);
    run.calibration = readExposureCalibration(json["exposure"]);
    historiesOfTheRun("backscatter.histories", run.backscatter->histories);
  }
  return run;
}

// A reason two runs' detectors, or the calibrations of their exposures, keep them apart, or
// empty. Runs tallied on different detectors hold different images; the calibration is the
// spectrum model's, which the same settings and data give alike.
std::string detectorMismatch(const nlohmann::json& a, const nlohmann::json& b) {
  const nlohmann::json none = nullptr;
  auto at = [&none](const nlohmann::json& run, const char* part,
                    const char* key) -> const nlohmann::json& {
    return run.contains(part) && run[part].contains(key) ? run[part][key] : none;
  };
  for (const auto& [part, key] :
       {std::pair{"receptor", "detector"}, {"exposure", "detector"}, {"exposure", "rqa5"}}) {
    if (at(a, part, key) != at(b, part, key)) {
      return std::string("their detectors differ (") + part + "." + key + " " +
             at(a, part, key).dump() + " against " + at(b, part, key).dump() + ")";
    }
  }
  return {};
}

// A reason the runs cannot be added, or empty.
std::string mismatch(const Run& first, const Run& other) {
  const nlohmann::json& a = *first.json;
  const nlohmann::json& b = *other.json;
  for (const char* key : {"kv", "inherent", "al", "cu"}) {
    const nlohmann::json& mine = a.at("settings").at(key);
    const nlohmann::json& theirs = b.at("settings").at(key);
    if (mine != theirs) {
      return std::string("their settings differ (") + key + " " + mine.dump() + " against " +
             theirs.dump() + ")";
    }
  }
  const geometry::ExperimentSettings& e = first.experiment;
  const geometry::ExperimentSettings& f = other.experiment;
  if (e.fieldXCm != f.fieldXCm || e.fieldYCm != f.fieldYCm) {
    return "their fields differ (settings.fieldCm " + numberText(e.fieldXCm) + "x" +
           numberText(e.fieldYCm) + " against " + numberText(f.fieldXCm) + "x" +
           numberText(f.fieldYCm) + " cm)";
  }
  if (e.fsdCm != f.fsdCm) {
    return "their focus-surface distances differ (settings.fsdCm " + numberText(e.fsdCm) +
           " against " + numberText(f.fsdCm) + " cm)";
  }
  if (first.dataSha256 != other.dataSha256) {
    return "their data files differ (settings.dataSha256 " + first.dataSha256.substr(0, 12) +
           "... against " + other.dataSha256.substr(0, 12) +
           "...): their photons crossed different phantoms or tables";
  }
  if (a.at("spectrum") != b.at("spectrum")) return "their spectra differ";
  if (first.receptor.has_value() != other.receptor.has_value())
    return "only some of them have the receptor tally";
  if (first.dose.has_value() != other.dose.has_value())
    return "only some of them have the dose tally";
  if (first.receptor && (first.receptor->gapCm() != other.receptor->gapCm() ||
                         first.receptor->phantomDepthCm() != other.receptor->phantomDepthCm())) {
    return "their receptors stand at different gaps";
  }
  if (first.receptor) {
    const nlohmann::json none = nullptr;
    const nlohmann::json& mine = a.at("receptor").contains("grid") ? a["receptor"]["grid"] : none;
    const nlohmann::json& theirs = b.at("receptor").contains("grid") ? b["receptor"]["grid"] : none;
    if (mine != theirs) {
      return "their grids differ (receptor.grid " + mine.dump() + " against " + theirs.dump() + ")";
    }
  }
  if (first.receptor && first.receptorAirKerma != other.receptorAirKerma) {
    return "only some of them sum the receptor's air kerma (receptor.airKermaSum; a qolva-batch "
           "before it wrote none)";
  }
  if (first.receptor && first.receptorScatterShares != other.receptorScatterShares) {
    return "only some of them hold the scatter's share of the detector's signal "
           "(receptor.scatterDetectorSignalKeV; a qolva-batch before it wrote none)";
  }
  if (first.dose && first.dose->cells != other.dose->cells) return "their dose grids differ";
  if (first.exposure.has_value() != other.exposure.has_value())
    return "only some of them have the exposure";
  if (first.exposure) {
    const ExposureSettings& x = first.exposure->settings;
    const ExposureSettings& y = other.exposure->settings;
    const std::pair<const char*, std::pair<double, double>> settings[] = {
        {"mAs", {x.mAs, y.mAs}},
        {"outputRefUGyPerMAs", {x.outputRefUGyPerMAs, y.outputRefUGyPerMAs}},
        {"outputExponent", {x.outputExponent, y.outputExponent}},
        {"eiTarget", {x.eiTarget, y.eiTarget}},
        {"detectorPitchMm", {x.detectorPitchMm, y.detectorPitchMm}},
        {"cnrTarget", {x.cnrTarget, y.cnrTarget}}};
    for (const auto& [key, values] : settings) {
      if (values.first != values.second) {
        return std::string("their exposures differ (exposure.") + key + " " +
               numberText(values.first) + " against " + numberText(values.second) + ")";
      }
    }
  }
  if (const std::string why = detectorMismatch(a, b); !why.empty()) return why;
  return {};
}

// The tables of the data file the runs used, found by its digest: the file named with --data, or
// else the one the first run names, or else the one a run would read here. Dose is energy over
// each cell's mass, which only that file holds; another file would give another phantom's dose.
std::unique_ptr<PhysicsTables> runsDataFile(const std::string& sha256, const std::string& given,
                                            const nlohmann::json& settings, std::string& why) {
  // Tried in order until one has the right digest and can be read. A file given with --data is the
  // sole candidate, so no other is quietly used in its place.
  std::vector<std::string> candidates;
  if (!given.empty()) {
    candidates.push_back(given);
  } else {
    // The path comes from the machine of the first run and may name nothing here, or another file;
    // the digest decides.
    if (settings.contains("data") && settings["data"].is_string())
      candidates.push_back(settings["data"].get<std::string>());
    for (const std::string& path : dataFileCandidates())
      candidates.push_back(path);
  }
  std::string tried;
  for (const std::string& path : candidates) {
    struct stat info {};
    // A guessed path that does not exist is passed over in silence. One given with --data goes on
    // to the digest, whose error then explains the failure.
    if (given.empty() && ::stat(path.c_str(), &info) != 0) continue;
    std::string error;
    const std::optional<std::string> digest = dataFileSha256(path, error);
    // `tried` gathers why each candidate was turned down, separated by "; ", for the message at
    // the end.
    if (!tried.empty()) tried += "; ";
    if (!digest) {
      tried += error;
      continue;
    }
    // The name proves nothing: a file of the same name but with other contents would supply the
    // masses of another phantom.
    if (*digest != sha256) {
      tried += path + " has settings.dataSha256 " + digest->substr(0, 12) + "...";
      continue;
    }
    DataFileResult data = readDataFile(path);
    if (!data.ok()) {
      tried += data.error;
      continue;
    }
    return std::move(data.tables);
  }
  // An empty `tried` means that no candidate existed, which the message says in place of a list of
  // reasons.
  why = "the dose needs the data file the runs used (settings.dataSha256 " + sha256.substr(0, 12) +
        "...), for the mass of every cell; " +
        (tried.empty() ? std::string("no data file was found") : tried) +
        ": give that file with --data";
  return nullptr;
}

// The longest list a run writes: dose.energyKeV, a cell of the data file's grid each (at most
// 36 x 36 x 20). A file with a longer one is no run's.
constexpr std::size_t kLongestList = std::size_t{1} << 16;

// Thrown by the reader when a list is longer than any a run writes.
struct ListTooLong {};

// A run file's JSON, or the status to end with (said on standard error). The reader stops at the
// first list longer than any a run writes, before it takes the memory of a list that long.
int readRunFile(const std::string& file, nlohmann::json& run) {
  // A run's JSON is a few megabytes at most; a FIFO or a device would block or never end.
  BoundedFile text = readBoundedFile(file, std::uint64_t{256} << 20, "run file");
  if (!text.ok) {
    std::cerr << "qolva-batch merge: " << text.error << "\n";
    return kDataError;
  }
  // The elements of each open container, for the lists, and whether it is a list.
  std::vector<std::pair<bool, std::size_t>> open;
  const auto element = [&open] {
    if (!open.empty() && open.back().first && ++open.back().second > kLongestList)
      throw ListTooLong{};
  };
  const nlohmann::json::parser_callback_t watch = [&](int, nlohmann::json::parse_event_t event,
                                                      nlohmann::json&) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::array_start || event == Event::object_start) {
      element();
      open.emplace_back(event == Event::array_start, 0);
    } else if (event == Event::array_end || event == Event::object_end) {
      if (!open.empty()) open.pop_back();
    } else if (event == Event::value) {
      element();
    }
    return true;
  };
  try {
    run = nlohmann::json::parse(text.content, watch, false);
  } catch (const ListTooLong&) {
    std::cerr << "qolva-batch merge: " << file << ": not the JSON output of a qolva-batch run (it "
              << "holds a list of more than " << kLongestList << " elements)\n";
    return kDataError;
  }
  if (run.is_discarded() || !run.is_object() || !run.contains("counters") ||
      !run.contains("settings")) {
    std::cerr << "qolva-batch merge: " << file << ": not the JSON output of a qolva-batch run\n";
    return kDataError;
  }
  return 0;
}

// The sums of the runs read so far, each checked against the largest count a run can write.
class RunSums {
 public:
  void add(const Run& run) {
    for (const CounterField& field : kCounterFields) {
      fits(counters.*field.member, run.counters.*field.member,
           std::string("counters.") + field.key);
    }
    counters.add(run.counters);
    for (std::size_t k = 0; k < histogram.size(); ++k)
      sum(histogram[k], run.histogram[k], indexed("histogram", k));
    if (run.receptor) addReceptor(*run.receptor);
    if (run.backscatter) {
      if (!backscatter) backscatter.emplace(run.experiment);
      backscatter->add(*run.backscatter);
      const std::pair<const char*, double> sums[] = {
          {"backscatter.incidentKermaSum", backscatter->incidentKermaSum},
          {"backscatter.backscatterKermaSum", backscatter->backscatterKermaSum},
          {"backscatter.incidentKermaSquares", backscatter->incidentSquares},
          {"backscatter.backscatterKermaSquares", backscatter->backscatterSquares},
          {"backscatter.incidentTimesBackscatter", backscatter->incidentTimesBackscatter}};
      for (const auto& [field, total] : sums)
        finite(total, field);
    }
    if (run.dose) {
      dose->add(doseTallyOf(*run.dose, *tables));
      finite(dose->energyKeV, "dose.energyKeV");
      finite(dose->regionSquaresKeV2, "dose.historySquares");
      const std::pair<const char*, double> balance[] = {
          {"dose.incidentKeV", dose->incidentKeV},
          {"dose.escapedKeV", dose->escapedKeV},
          {"dose.depositedKeV", dose->depositedKeV},
          {"dose.unfollowedKeV", dose->unfollowedKeV}};
      for (const auto& [field, total] : balance)
        finite(total, field);
    }
    interrupted = interrupted || run.interrupted;
    for (const Part& part : run.parts)
      parts.push_back(part.json());
  }

  RunCounters counters;
  std::vector<std::uint64_t> histogram = std::vector<std::uint64_t>(kEnergyBins, 0);
  std::optional<ImageReceptor> receptor;
  std::optional<BackscatterTally> backscatter;
  // The dose is energy over each cell's mass: the tables of the runs' data file, found before the
  // first dose is added.
  std::unique_ptr<PhysicsTables> tables;
  std::optional<DoseTally> dose;
  bool interrupted = false;
  nlohmann::json parts = nlohmann::json::array();

 private:
  static void fits(std::uint64_t total, std::uint64_t more, const std::string& field) {
    if (more > std::numeric_limits<std::uint64_t>::max() - total)
      throw BadField(field + " takes the sum beyond 18446744073709551615");
  }
  static void sum(std::uint64_t& total, std::uint64_t more, const std::string& field) {
    fits(total, more, field);
    total += more;
  }
  static void finite(double total, const char* field) {
    if (!std::isfinite(total))
      throw BadField(std::string(field) + " takes the sum beyond every finite number");
  }
  static void finite(const std::vector<double>& totals, const std::string& field) {
    for (std::size_t k = 0; k < totals.size(); ++k) {
      if (!std::isfinite(totals[k]))
        throw BadField(indexed(field, k) + " takes the sum beyond every finite number");
    }
  }
  void addReceptor(const ImageReceptor& more) {
    if (!receptor) {
      receptor.emplace(more.phantomDepthCm(), more.gapCm());
      receptor->setFocusSurfaceDistance(more.focusSurfaceDistanceCm());
      receptor->setGrid(more.grid());
      receptor->setDetector(more.detector());
    }
    for (std::size_t p = 0; p < ImageReceptor::kPixels; ++p) {
      fits(receptor->primaryCount[p], more.primaryCount[p], indexed("receptor.primaryCount", p));
      fits(receptor->scatterCount[p], more.scatterCount[p], indexed("receptor.scatterCount", p));
    }
    fits(receptor->histories, more.histories, "receptor.histories");
    receptor->add(more);
    const std::pair<const char*, const std::vector<double>*> images[] = {
        {"receptor.primaryEnergyKeV", &receptor->primaryEnergyKeV},
        {"receptor.scatterEnergyKeV", &receptor->scatterEnergyKeV},
        {"receptor.primarySquaresKeV2", &receptor->primarySquaresKeV2},
        {"receptor.scatterSquaresKeV2", &receptor->scatterSquaresKeV2},
        {"receptor.primaryEnergyGridKeV", &receptor->primaryEnergyGridKeV},
        {"receptor.scatterEnergyGridKeV", &receptor->scatterEnergyGridKeV},
        {"receptor.primaryCrossKeV2", &receptor->primaryCrossKeV2},
        {"receptor.scatterCrossKeV2", &receptor->scatterCrossKeV2},
        {"receptor.primaryGridSquaresKeV2", &receptor->primaryGridSquaresKeV2},
        {"receptor.scatterGridSquaresKeV2", &receptor->scatterGridSquaresKeV2},
        {"receptor.airKermaGridSum", &receptor->airKermaGridSum},
        {"receptor.countGridSum", &receptor->countGridSum},
        {"receptor.airKermaSum", &receptor->airKermaSum},
        {"receptor.airKermaSquares", &receptor->airKermaSquares}};
    for (const auto& [field, image] : images)
      finite(*image, field);
    for (const auto& [key, image] : detectorImageFields(*receptor))
      finite(*image, std::string("receptor.") + key);
  }
};

// Adds the runs of `files` one at a time: each is read, checked against the first and against
// the photons of those before it, and added to the sums, and only the first run's JSON (the shape
// of the result) and the sums are kept. So a merge of thousands of runs needs the memory of a few.
// `reading` is the index of the file being read and added, files.size() once all have been.
MergeOutcome mergeRuns(const std::vector<std::string>& files, const std::string& dataPath,
                       bool allowInterrupted, bool allowEngines, std::size_t& reading) {
  bool mixedEngines = false;
  nlohmann::json firstJson;
  std::optional<Run> first;
  RunSums sums;
  std::vector<std::pair<std::size_t, Part>> seen;
  for (std::size_t i = 0; i < files.size(); ++i) {
    reading = i;
    const std::string& file = files[i];
    nlohmann::json later;
    nlohmann::json& json = i == 0 ? firstJson : later;
    if (const int status = readRunFile(file, json); status != 0) return ending(status);
    std::optional<Run> read;
    try {
      read = readRun(json, file);
    } catch (const BadField& e) {
      std::cerr << "qolva-batch merge: " << file << ": " << e.what() << "\n";
      return ending(kDataError);
    } catch (const nlohmann::json::exception& e) {
      std::cerr << "qolva-batch merge: " << file << ": not the JSON output of a qolva-batch run ("
                << e.what() << ")\n";
      return ending(kDataError);
    }
    const Run& run = *read;
    if (run.interrupted && !allowInterrupted) {
      std::cerr << "qolva-batch merge: " << file << " is an interrupted run (it holds the "
                << run.counters.incident
                << " photons done before it was stopped); merge --allow-interrupted adds the "
                   "photons such runs hold\n";
      return ending(kUsageError);
    }
    if (first && run.engine != first->engine) {
      if (!allowEngines) {
        std::cerr << "qolva-batch merge: " << file << " (engine " << run.engine
                  << ") cannot be added to " << files.front() << " (engine " << first->engine
                  << "): the two engines' photons are not the same kind of sample, equal only "
                     "within the statistics; merge --allow-engines adds them all the same\n";
        return ending(kUsageError);
      }
      mixedEngines = true;
    }
    if (first) {
      if (const std::string why = mismatch(*first, run); !why.empty()) {
        std::cerr << "qolva-batch merge: " << file << " cannot be added to " << files.front()
                  << ": " << why << "\n";
        return ending(kUsageError);
      }
    }
    for (const Part& mine : run.parts) {
      for (const auto& [j, earlier] : seen) {
        const std::string why = overlap(earlier, mine);
        if (why.empty()) continue;
        auto from = [](const Part& part, const std::string& name) {
          return part.file == name ? name : name + " (its part from " + part.file + ")";
        };
        std::cerr << "qolva-batch merge: " << from(mine, file) << " repeats the photons of "
                  << from(earlier, files[j]) << ": " << why << "\n";
        return ending(kUsageError);
      }
    }
    for (const Part& mine : run.parts)
      seen.emplace_back(i, mine);
    if (!first && run.dose) {
      std::string why;
      sums.tables = runsDataFile(run.dataSha256, dataPath, json.at("settings"), why);
      if (!sums.tables) {
        std::cerr << "qolva-batch merge: " << why << "\n";
        return ending(kDataError);
      }
      sums.dose.emplace(*sums.tables);
      const std::array<std::uint64_t, 3> grid = {static_cast<std::uint64_t>(sums.dose->cellsX),
                                                 static_cast<std::uint64_t>(sums.dose->cellsY),
                                                 static_cast<std::uint64_t>(sums.dose->cellsZ)};
      if (run.dose->cells != grid) {
        std::cerr << "qolva-batch merge: " << file
                  << ": dose.cells is not the grid of the data file of its settings.dataSha256\n";
        return ending(kDataError);
      }
    }
    try {
      sums.add(run);
    } catch (const BadField& e) {
      std::cerr << "qolva-batch merge: " << file << ": " << e.what() << "\n";
      return ending(kDataError);
    }
    if (!first) first = std::move(read);
  }
  reading = files.size();
  if (!first) return ending(kUsageError);  // the command line asks for a file at least
  const std::uint64_t incident = sums.counters.incident;

  nlohmann::json out = std::move(firstJson);
  // The merge's JSON is this program's, in its format, whichever wrote the runs.
  addFormatKeys(out);
  std::optional<DoseSummary> doseSummary;
  out["counters"] = countersJson(sums.counters);
  out["histogram"] = sums.histogram;
  const bool airKerma = first->receptorAirKerma;
  const std::optional<ImageReceptor>& receptor = sums.receptor;
  if (receptor) {
    out["receptor"] = receptorJson(*receptor);
    if (!airKerma) {
      out["receptor"].erase("airKermaSum");
      out["receptor"].erase("airKermaSquares");
    }
    // Zeros written for shares the runs never held would read back as no scatter at all.
    if (!first->receptorScatterShares) {
      for (const auto& [key, image] : detectorImageFields(*receptor)) {
        if (std::string_view(key).starts_with("scatterDetector")) out["receptor"].erase(key);
      }
    }
  }
  if (sums.dose) {
    const DoseSummary summary = summariseDose(*sums.dose, *sums.tables, incident);
    out["dose"] = doseJson(*sums.dose, summary);
    if (receptor) addImagePerDose(out["dose"], imagePerDose(*receptor, summary, incident));
    doseSummary = summary;
  }
  if (sums.backscatter) {
    // The beam is the runs' one beam (their settings are the same); what was tallied is added.
    const ExposureRecord& exposure = *first->exposure;
    const ExposureFigures figures = exposureFigures(
        exposure.settings, exposure.beam, *sums.backscatter, doseSummary ? &*doseSummary : nullptr,
        receptor && airKerma ? &*receptor : nullptr,
        first->calibration ? &*first->calibration : nullptr);
    out["exposure"] = exposureJson(exposure.settings, figures);
    out["backscatter"] = backscatterJson(*sums.backscatter);
  }
  out["settings"]["photons"] = std::to_string(incident);
  out["settings"]["photonsUsed"] = incident;
  out["settings"]["runs"] = 1;
  out["settings"]["clock"] = "merged";
  out["settings"]["fieldCm"] = {first->experiment.fieldXCm, first->experiment.fieldYCm};
  out["settings"]["fsdCm"] = first->experiment.fsdCm;
  if (mixedEngines) out["settings"]["engine"] = kBothEngines;
  out["settings"].erase("threads");
  out["settings"].erase("stream");
  out.erase("merged");
  out["parts"] = std::move(sums.parts);
  if (sums.interrupted) {
    // What the interrupted runs completed is all the merge holds: its photons are those done.
    out["interrupted"] = true;
    out["photonsDone"] = incident;
  } else {
    out.erase("interrupted");
    out.erase("photonsDone");
  }
  MergeOutcome outcome;
  outcome.merged = std::move(out);
  return outcome;
}

}  // namespace

MergeOutcome runMerge(int argc, char** argv) {
  CLI::App app{
      "Adds the counters, histograms and tallies of qolva-batch runs of the same settings "
      "(for instance one per --stream of a job array) and prints them as one run.",
      "qolva-batch merge"};
  std::vector<std::string> files;
  std::string dataPath;
  std::string format = "json";
  bool allowInterrupted = false;
  app.add_option("files", files, "JSON outputs of qolva-batch")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--data", dataPath,
                 "the data file the runs used, for the dose (default: the one the runs name, "
                 "then as for a run; only a file of the runs' settings.dataSha256 is taken)");
  app.add_flag("--allow-interrupted", allowInterrupted,
               "also add runs that a signal stopped early, with the photons they completed");
  bool allowEngines = false;
  app.add_flag("--allow-engines", allowEngines,
               "also add runs of the exact and the study engine together (the merged run's "
               "settings.engine is then exact+study)");
  app.add_option("--format", format, "output format")
      ->check(CLI::IsMember({"json", "text"}))
      ->capture_default_str();
  std::string outputPath;
  addOutputOption(app, outputPath);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return ending(status == 0 ? 0 : kUsageError);
  }
  if (const char* name = emptyOption(app, {"--data", "--output"})) {
    std::cerr << "qolva-batch merge: " << name << " needs a value, not an empty text\n";
    return ending(kUsageError);
  }
  if (!outputPath.empty()) {
    if (const std::string problem = checkWritableFolder(outputPath); !problem.empty()) {
      std::cerr << "qolva-batch merge: " << problem << "\n";
      return ending(kOutputError);
    }
  }
  std::size_t reading = 0;
  try {
    MergeOutcome outcome = mergeRuns(files, dataPath, allowInterrupted, allowEngines, reading);
    outcome.format = format;
    outcome.outputPath = outputPath;
    return outcome;
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "qolva-batch merge: not the JSON output of a qolva-batch run (" << e.what()
              << ")\n";
    return ending(kDataError);
  } catch (const std::bad_alloc&) {
    // As a run says it; the pieces written one by one, since a text built here would need memory.
    std::cerr << "qolva-batch merge: not enough memory ";
    if (reading < files.size()) {
      std::cerr << "to read and add " << files[reading];
    } else {
      std::cerr << "for the merged result";
    }
    std::cerr << " (is the address space limited, ulimit -v?)\n";
    return ending(kInternalError);
  }
}

}  // namespace qolva
