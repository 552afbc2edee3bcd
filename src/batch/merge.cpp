#include "batch/merge.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "batch/run_json.h"
#include "dose/image_per_dose.h"
#include "physics/data_file.h"
#include "physics/data_location.h"

namespace qolva {
namespace {

// The exit statuses of qolva-batch that merge ends with.
constexpr int kUsageError = 2;
constexpr int kDataError = 3;

MergeOutcome ending(int status) {
  MergeOutcome outcome;
  outcome.status = status;
  return outcome;
}

// The JSON a run is read back from is checked as it is read (at() throws what it lacks): the
// caller names the file.

// A run's receptor read back from its JSON; none when its images are not of the receptor's size.
std::optional<ImageReceptor> receptorFromJson(const nlohmann::json& r) {
  ImageReceptor receptor(r.at("phantomDepthCm").get<double>(), r.at("gapCm").get<double>());
  receptor.primaryCount = r.at("primaryCount").get<std::vector<std::uint64_t>>();
  receptor.scatterCount = r.at("scatterCount").get<std::vector<std::uint64_t>>();
  receptor.primaryEnergyKeV = r.at("primaryEnergyKeV").get<std::vector<double>>();
  receptor.scatterEnergyKeV = r.at("scatterEnergyKeV").get<std::vector<double>>();
  for (std::size_t size : {receptor.primaryCount.size(), receptor.scatterCount.size(),
                           receptor.primaryEnergyKeV.size(), receptor.scatterEnergyKeV.size()}) {
    if (size != ImageReceptor::kPixels) return std::nullopt;
  }
  return receptor;
}

// A run's dose tally read back from its JSON; none when its cells are not the grid's.
std::optional<DoseTally> doseFromJson(const nlohmann::json& d, const VoxelGrid& grid) {
  DoseTally dose(grid);
  const std::size_t cells = dose.energyKeV.size();
  dose.energyKeV = d.at("energyKeV").get<std::vector<double>>();
  if (dose.energyKeV.size() != cells) return std::nullopt;
  dose.incidentKeV = d.at("incidentKeV").get<double>();
  dose.escapedKeV = d.at("escapedKeV").get<double>();
  dose.depositedKeV = d.at("depositedKeV").get<double>();
  dose.unfollowedKeV = d.at("unfollowedKeV").get<double>();
  return dose;
}

// A reason the runs cannot be added, or empty.
std::string mismatch(const nlohmann::json& a, const nlohmann::json& b) {
  for (const char* key : {"kv", "inherent", "al", "cu"}) {
    const nlohmann::json& mine = a.at("settings").at(key);
    const nlohmann::json& theirs = b.at("settings").at(key);
    if (mine != theirs) {
      return std::string("their settings differ (") + key + " " + mine.dump() + " against " +
             theirs.dump() + ")";
    }
  }
  if (a.at("spectrum") != b.at("spectrum")) return "their spectra differ (another data file?)";
  for (const char* tally : {"receptor", "dose"}) {
    if (a.contains(tally) != b.contains(tally)) {
      return std::string("only some of them have the ") + tally + " tally";
    }
  }
  if (a.contains("receptor") &&
      (a.at("receptor").at("gapCm") != b.at("receptor").at("gapCm") ||
       a.at("receptor").at("phantomDepthCm") != b.at("receptor").at("phantomDepthCm"))) {
    return "their receptors stand at different gaps";
  }
  return {};
}

// Adds the runs read from `files`; `reading` follows the file whose JSON is being read.
MergeOutcome mergeRuns(const std::vector<std::string>& files,
                       const std::vector<nlohmann::json>& runs, const std::string& dataPath,
                       std::size_t& reading) {
  // The counts start from nothing, so that every run's are read while `reading` names it.
  nlohmann::json out = runs.front();
  for (auto& [key, value] : out["counters"].items())
    value = 0;
  for (nlohmann::json& bin : out["histogram"])
    bin = 0;
  nlohmann::json parts = nlohmann::json::array();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    reading = i;
    const nlohmann::json& run = runs[i];
    if (const std::string why = mismatch(runs.front(), run); !why.empty()) {
      std::cerr << "qolva-batch merge: " << files[i] << " cannot be added to " << files.front()
                << ": " << why << "\n";
      return ending(kUsageError);
    }
    const nlohmann::json& settings = run.at("settings");
    nlohmann::json part = {{"file", files[i]},
                           {"clock", settings.at("clock")},
                           {"stream", settings.value("stream", 0)},
                           {"threads", settings.value("threads", 1)},
                           {"photons", settings.at("photons")},
                           {"runs", settings.at("runs")}};
    for (const nlohmann::json& earlier : parts) {
      if (earlier["clock"] == part["clock"] && earlier["stream"] == part["stream"] &&
          earlier["threads"] == part["threads"]) {
        std::cerr << "qolva-batch merge: " << files[i] << " repeats the photons of "
                  << earlier["file"].get<std::string>()
                  << " (the same clock, stream and threads)\n";
        return ending(kUsageError);
      }
    }
    parts.push_back(part);
    for (auto& [key, value] : out["counters"].items())
      value = value.get<std::uint64_t>() + run.at("counters").at(key).get<std::uint64_t>();
    for (std::size_t k = 0; k < out["histogram"].size(); ++k)
      out["histogram"][k] =
          out["histogram"][k].get<std::uint64_t>() + run.at("histogram").at(k).get<std::uint64_t>();
  }
  std::uint64_t streamZero = 0;
  for (const nlohmann::json& part : parts)
    streamZero += part["stream"] == 0 ? 1 : 0;
  if (streamZero > 1) {
    std::cerr << "qolva-batch merge: warning: " << streamZero
              << " runs are of stream 0, whose clocks only shift one stream: they repeat each "
                 "other's photons; give each process its own --stream\n";
  }
  const std::uint64_t incident = out["counters"]["incident"];

  std::optional<ImageReceptor> receptor;
  if (out.contains("receptor")) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      reading = i;
      const std::optional<ImageReceptor> part = receptorFromJson(runs[i].at("receptor"));
      if (!part) {
        std::cerr << "qolva-batch merge: a receptor's images are not of 80 x 80 pixels\n";
        return ending(kDataError);
      }
      if (receptor) {
        receptor->add(*part);
      } else {
        receptor = part;
      }
    }
    out["receptor"] = receptorJson(*receptor);
  }
  if (out.contains("dose")) {
    DataFileResult data = dataPath.empty() ? readInstalledDataFile() : readDataFile(dataPath);
    if (!data.ok()) {
      std::cerr << "qolva-batch merge: the dose needs the data file: " << data.error << "\n";
      return ending(kDataError);
    }
    DoseTally dose(data.tables->grid);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      reading = i;
      const std::optional<DoseTally> part = doseFromJson(runs[i].at("dose"), data.tables->grid);
      if (!part) {
        std::cerr << "qolva-batch merge: the dose grids differ from the data file's\n";
        return ending(kDataError);
      }
      dose.add(*part);
    }
    const DoseSummary summary = summariseDose(dose, *data.tables, incident);
    out["dose"] = doseJson(dose, summary);
    if (receptor) {
      const ImagePerDose merit = imagePerDose(*receptor, summary, incident);
      out["dose"]["boneCnr"] = merit.boneCnr;
      out["dose"]["figureOfMeritPerGy"] = merit.figureOfMeritPerGy;
    }
  }
  out["settings"]["photons"] = std::to_string(incident);
  out["settings"]["runs"] = 1;
  out["settings"]["clock"] = "merged";
  out["settings"].erase("threads");
  out["settings"].erase("stream");
  out["merged"] = parts;
  MergeOutcome outcome;
  outcome.merged = std::move(out);
  return outcome;
}

}  // namespace

MergeOutcome runMerge(int argc, char** argv) {
  CLI::App app{
      "Adds the counters, histograms and tallies of qolva-batch runs of the same settings "
      "(for instance one per --stream of a job array) and prints them as one run."};
  std::vector<std::string> files;
  std::string dataPath;
  std::string format = "json";
  app.add_option("files", files, "JSON outputs of qolva-batch")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--data", dataPath, "data file, for the dose (default: as for a run)");
  app.add_option("--format", format, "output format")
      ->check(CLI::IsMember({"json", "text"}))
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return ending(status == 0 ? 0 : kUsageError);
  }
  std::vector<nlohmann::json> runs;
  for (const std::string& file : files) {
    std::ifstream in(file);
    nlohmann::json run = nlohmann::json::parse(in, nullptr, false);
    if (run.is_discarded() || !run.contains("counters") || !run.contains("settings")) {
      std::cerr << "qolva-batch merge: " << file << ": not the JSON output of a qolva-batch run\n";
      return ending(kDataError);
    }
    runs.push_back(std::move(run));
  }
  std::size_t reading = 0;
  try {
    MergeOutcome outcome = mergeRuns(files, runs, dataPath, reading);
    outcome.format = format;
    return outcome;
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "qolva-batch merge: " << files[reading]
              << ": not the JSON output of a qolva-batch run (" << e.what() << ")\n";
    return ending(kDataError);
  }
}

}  // namespace qolva
