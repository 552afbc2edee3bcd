// qolva-batch: the simulation without windows, for scripted runs, exercises and checks.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "batch/grey_png.h"
#include "batch/parallel_run.h"
#include "common/typed_number.h"
#include "common/uncertainty_text.h"
#include "dose/image_per_dose.h"
#include "physics/data_file.h"
#include "physics/data_location.h"
#include "quality/beam_quality.h"
#include "receptor/image_receptor.h"
#include "spectrum/tube_spectrum.h"
#include "transport/simulation.h"

namespace {

using namespace qolva;

constexpr int kUsageError = 2;
constexpr int kDataError = 3;
constexpr int kSpectrumRefused = 4;
constexpr int kOutputError = 5;
constexpr int kInternalError = 70;  // EX_SOFTWARE

// Shows nothing, but reports the progress of all threads on a terminal once a run has taken more
// than a second. Its own photons join the other threads' in `progress` in batches.
class ProgressView final : public NullRunView {
 public:
  ProgressView(std::uint64_t total, bool enabled, std::atomic<std::uint64_t>& progress)
      : total_(total), enabled_(enabled), progress_(progress) {}
  ~ProgressView() override {
    if (shown_) std::fprintf(stderr, "\n");
  }

  void showCount(Counter counter, std::uint64_t) override {
    if (counter != Counter::Incident || !enabled_) return;
    if ((++own_ & 0xfff) != 0) return;
    const std::uint64_t done = progress_ += 0x1000;
    const double elapsed = secondsSince(start_);
    if (elapsed < 1.0 || done > total_ || elapsed < lastShown_ + 0.25) return;
    lastShown_ = elapsed;
    const double left = elapsed * static_cast<double>(total_ - done) / static_cast<double>(done);
    std::fprintf(stderr, "\r%llu of %llu photons, about %.0f s left   ",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 left);
    shown_ = true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  }
  std::uint64_t total_;
  bool enabled_;
  std::atomic<std::uint64_t>& progress_;
  std::uint64_t own_ = 0;
  bool shown_ = false;
  double lastShown_ = 0.0;  // seconds into the run of the last progress line
  Clock::time_point start_ = Clock::now();
};

std::optional<ClockTime> parseClock(const std::string& text) {
  int minutes = -1;
  int seconds = -1;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d%c", &minutes, &seconds, &rest) != 2) return std::nullopt;
  if (minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return std::nullopt;
  return ClockTime{minutes, seconds};
}

std::string clockText(ClockTime c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", c.minutes, c.seconds);
  return buffer;
}

void printText(const nlohmann::json& out) {
  const auto& s = out["settings"];
  const auto& c = out["counters"];
  std::printf("Tube voltage        %s kV\n", s["kv"].get<std::string>().c_str());
  std::printf("Inherent filtration %s mm Al\n", s["inherent"].get<std::string>().c_str());
  std::printf("Added filters       %s mm Al, %s mm Cu\n", s["al"].get<std::string>().c_str(),
              s["cu"].get<std::string>().c_str());
  std::printf("Mean energy         %.2f keV\n", s["meanEnergyKeV"].get<double>());
  std::printf("Photons per run     %s, %d run(s), warm-up clock %s\n",
              s["photons"].get<std::string>().c_str(), s["runs"].get<int>(),
              s["clock"].get<std::string>().c_str());
  if (out.contains("matchedHvl")) {
    const auto& m = out["matchedHvl"];
    std::printf("Matched HVL1        %.3f mm Al wanted: %s mm Al added gives %.3f mm Al\n",
                m["wantedHvl1MmAl"].get<double>(), s["al"].get<std::string>().c_str(),
                m["hvl1MmAl"].get<double>());
  }
  const auto& q = out["beamQuality"];
  auto number = [](const nlohmann::json& value) {
    return value.is_number() ? value.get<double>() : std::nan("");
  };
  std::printf("Effective energy    %.2f keV\n", number(q["effectiveEnergyKeV"]));
  std::printf("HVL1, HVL2, h (Al)  %.3f mm, %.3f mm, %.3f\n", number(q["hvl1MmAl"]),
              number(q["hvl2MmAl"]), number(q["homogeneityAl"]));
  std::printf("HVL1, HVL2, h (Cu)  %.3f mm, %.3f mm, %.3f\n", number(q["hvl1MmCu"]),
              number(q["hvl2MmCu"]), number(q["homogeneityCu"]));
  // A figure with its uncertainty; "too few photons" below the count they are shown from, or
  // while the histories' spread leaves the uncertainty undefined; "undefined" from that count on
  // for a figure that has no value (a region off the plane).
  auto figure = [&](const nlohmann::json& holder, const std::string& key, std::uint64_t histories,
                    double scale = 1.0) -> std::string {
    auto field = [&](const std::string& name) {
      return holder.contains(name) ? number(holder[name]) : std::nan("");
    };
    const double value = field(key) * scale;
    const std::string text = withUncertainty(value, field(key + "Uncertainty") * scale, histories);
    if (!text.empty()) return text;
    if (histories >= kFewestPhotonsForFigures && std::isnan(value)) return "undefined";
    return "too few photons";
  };
  const std::uint64_t incident = c["incident"].get<std::uint64_t>();
  if (out.contains("receptor")) {
    const auto& r = out["receptor"];
    const std::uint64_t histories = r["histories"].get<std::uint64_t>();
    std::printf("Receptor            gap %.1f cm; scatter-to-primary at the centre %s\n",
                number(r["gapCm"]), figure(r, "scatterToPrimaryCentre", histories).c_str());
    std::printf("Bone contrast       %s primary, %s with scatter\n",
                figure(r, "boneContrastPrimary", histories).c_str(),
                figure(r, "boneContrastTotal", histories).c_str());
    std::printf("Lung contrast       %s primary, %s with scatter\n",
                figure(r, "lungContrastPrimary", histories).c_str(),
                figure(r, "lungContrastTotal", histories).c_str());
  }
  if (out.contains("dose")) {
    const auto& d = out["dose"];
    std::printf(
        "Energy balance      %.6g keV in = %.6g deposited + %.6g escaped + %.6g unfollowed\n",
        number(d["incidentKeV"]), number(d["depositedKeV"]), number(d["escapedKeV"]),
        number(d["unfollowedKeV"]));
    constexpr double kNanoGyPerMillion = 1e15;  // Gy per photon shown as nGy per 10^6 photons
    std::printf("Mean phantom dose   %s nGy per 10^6 photons (bone %s, lung %s)\n",
                figure(d, "meanDoseGyPerPhoton", incident, kNanoGyPerMillion).c_str(),
                figure(d, "boneDoseGyPerPhoton", incident, kNanoGyPerMillion).c_str(),
                figure(d, "lungDoseGyPerPhoton", incident, kNanoGyPerMillion).c_str());
    std::printf("Entrance to exit    %s on the central axis\n",
                figure(d, "entranceToExit", incident).c_str());
    if (d.contains("figureOfMeritPerGy")) {
      std::printf("Bone CNR            %s; CNR^2 per gray %s\n",
                  figure(d, "boneCnr", incident).c_str(),
                  figure(d, "figureOfMeritPerGy", incident).c_str());
    }
  }
  std::printf("\nIncident photons              %llu\n", c["incident"].get<unsigned long long>());
  std::printf("Photoelectric absorptions     %llu\n", c["photoelectric"].get<unsigned long long>());
  std::printf("Coherent scatterings          %llu\n", c["coherent"].get<unsigned long long>());
  std::printf("Incoherent scatterings        %llu\n", c["incoherent"].get<unsigned long long>());
  std::printf("Transmitted primary photons   %llu\n",
              c["transmittedPrimary"].get<unsigned long long>());
  std::printf("\n  keV   photons  spectrum\n");
  const auto& histogram = out["histogram"];
  const auto& spectrum = out["spectrum"];
  for (int i = 0; i < kEnergyBins; ++i) {
    const auto count = histogram[i].get<unsigned long long>();
    const double share = spectrum[i].get<double>();
    if (count == 0 && share == 0.0) continue;
    std::printf("%5.1f %9llu  %.6e\n", 0.5 * (i + 1), count, share);
  }
}

nlohmann::json regionJson(const PixelRegion& r) {
  const double cm = ImageReceptor::kPixelCm;
  return {{"xFromCm", r.firstColumn * cm},
          {"xToCm", (r.lastColumn + 1) * cm},
          {"yFromCm", r.firstRow * cm},
          {"yToCm", (r.lastRow + 1) * cm}};
}

nlohmann::json receptorJson(const ImageReceptor& receptor) {
  const ReceptorSummary s = summarise(receptor);
  return {{"gapCm", receptor.gapCm()},
          {"phantomDepthCm", receptor.phantomDepthCm()},
          {"pixelCm", ImageReceptor::kPixelCm},
          {"columns", ImageReceptor::kColumns},
          {"rows", ImageReceptor::kRows},
          {"histories", receptor.histories},
          {"scatterToPrimaryCentre", s.scatterToPrimaryCentre},
          {"scatterToPrimaryCentreUncertainty", s.scatterToPrimaryCentreUncertainty},
          {"boneContrastPrimary", s.boneContrastPrimary},
          {"boneContrastPrimaryUncertainty", s.boneContrastPrimaryUncertainty},
          {"boneContrastTotal", s.boneContrastTotal},
          {"boneContrastTotalUncertainty", s.boneContrastTotalUncertainty},
          {"lungContrastPrimary", s.lungContrastPrimary},
          {"lungContrastPrimaryUncertainty", s.lungContrastPrimaryUncertainty},
          {"lungContrastTotal", s.lungContrastTotal},
          {"lungContrastTotalUncertainty", s.lungContrastTotalUncertainty},
          {"regions",
           {{"centre", regionJson(s.centre)},
            {"bone", regionJson(s.bone)},
            {"lung", regionJson(s.lung)},
            {"boneWaterLeft", regionJson(s.boneWaterLeft)},
            {"boneWaterRight", regionJson(s.boneWaterRight)},
            {"lungWater", regionJson(s.lungWater)}}},
          {"primaryCount", receptor.primaryCount},
          {"scatterCount", receptor.scatterCount},
          {"primaryEnergyKeV", receptor.primaryEnergyKeV},
          {"scatterEnergyKeV", receptor.scatterEnergyKeV},
          {"primarySquaresKeV2", receptor.primarySquaresKeV2},
          {"scatterSquaresKeV2", receptor.scatterSquaresKeV2}};
}

// The histories' squares per region of the dose summary, which a merge adds as it adds the cells.
nlohmann::json historySquaresJson(const DoseTally& dose) {
  const std::vector<double>& q = dose.regionSquaresKeV2;
  return {
      {"phantomKeV2", q[DoseTally::kPhantomRegion]},
      {"boneKeV2", q[DoseTally::kBoneRegion]},
      {"lungKeV2", q[DoseTally::kLungRegion]},
      {"centralAxisKeV2", std::vector<double>(q.begin() + DoseTally::kFirstAxisRegion, q.end())},
      {"entranceTimesExitKeV2", dose.entranceTimesExitKeV2}};
}

nlohmann::json doseJson(const DoseTally& dose, const DoseSummary& s) {
  return {{"cells", {dose.cellsX, dose.cellsY, dose.cellsZ}},
          {"incidentKeV", dose.incidentKeV},
          {"escapedKeV", dose.escapedKeV},
          {"depositedKeV", dose.depositedKeV},
          {"unfollowedKeV", dose.unfollowedKeV},
          {"meanDoseGyPerPhoton", s.meanGyPerPhoton},
          {"meanDoseGyPerPhotonUncertainty", s.meanGyPerPhotonUncertainty},
          {"boneDoseGyPerPhoton", s.boneGyPerPhoton},
          {"boneDoseGyPerPhotonUncertainty", s.boneGyPerPhotonUncertainty},
          {"lungDoseGyPerPhoton", s.lungGyPerPhoton},
          {"lungDoseGyPerPhotonUncertainty", s.lungGyPerPhotonUncertainty},
          {"entranceToExit", s.entranceToExit},
          {"entranceToExitUncertainty", s.entranceToExitUncertainty},
          {"centralAxis",
           {{"depthCm", s.axisDepthCm},
            {"doseGyPerPhoton", s.axisGyPerPhoton},
            {"doseGyPerPhotonUncertainty", s.axisGyPerPhotonUncertainty}}},
          {"energyKeV", dose.energyKeV},
          {"historySquares", historySquaresJson(dose)}};
}

// The image per dose beside the dose's figures.
void addImagePerDose(nlohmann::json& dose, const ImagePerDose& merit) {
  dose["boneCnr"] = merit.boneCnr;
  dose["boneCnrUncertainty"] = merit.boneCnrUncertainty;
  dose["figureOfMeritPerGy"] = merit.figureOfMeritPerGy;
  dose["figureOfMeritPerGyUncertainty"] = merit.figureOfMeritPerGyUncertainty;
}

std::string writeDepthDose(const DoseSummary& s, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return path + ": cannot write (" + std::strerror(errno) + ")";
  std::fprintf(file, "depthCm,doseGyPerPhoton\n");
  for (std::size_t k = 0; k < s.axisDepthCm.size(); ++k)
    std::fprintf(file, "%.17g,%.17g\n", s.axisDepthCm[k], s.axisGyPerPhoton[k]);
  const bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written) return path + ": cannot write";
  return {};
}

constexpr double kDecadesShown = 1000.0;

// The three energy images, brightest where most energy landed.
std::string writeReceptorImages(const ImageReceptor& receptor, const std::string& prefix) {
  const std::vector<double> total = receptor.totalEnergyKeV();
  const struct {
    const char* name;
    const std::vector<double>* image;
  } images[] = {{"primary", &receptor.primaryEnergyKeV},
                {"scatter", &receptor.scatterEnergyKeV},
                {"total", &total}};
  for (const auto& image : images) {
    // Logarithmic, as film blackens: equal ratios of energy are equal steps of grey, over the
    // three decades below the brightest pixel; so the faint bone shadow shows beside the bright
    // lung.
    const double largest = *std::max_element(image.image->begin(), image.image->end());
    const double faintest = largest / kDecadesShown;
    std::vector<std::uint16_t> levels(image.image->size(), 0);
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const double e = (*image.image)[i];
      if (!(e > faintest)) continue;
      const double share = std::log(e / faintest) / std::log(largest / faintest);
      levels[i] = static_cast<std::uint16_t>(std::lround(std::clamp(share, 0.0, 1.0) * 65535.0));
    }
    char scale[200];
    std::snprintf(scale, sizeof scale,
                  "logarithmic: level = 65535 ln(E / %.6g keV) / ln(1000), E the energy per 0.5 x "
                  "0.5 cm pixel; 0 for %.6g keV or less, 65535 for %.6g keV (the largest)",
                  faintest, faintest, largest);
    char gap[64];
    std::snprintf(gap, sizeof gap, "%g cm", receptor.gapCm());
    const std::string problem = writeGreyPng16(
        prefix + "-" + image.name + ".png", levels, ImageReceptor::kColumns, ImageReceptor::kRows,
        {{"Title", std::string("Qolva receptor, ") + image.name + " energy"},
         {"Software", "qolva-batch"},
         {"Scale", scale},
         {"Air gap", gap},
         {"Orientation", "x to the right, y downwards, 0 to 40 cm"}});
    if (!problem.empty()) return problem;
  }
  return {};
}

// Reads the command line; the status to end with when it asked for help or the version, or was
// wrong (CLI11 has then said so).
std::optional<int> parseOrExit(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kUsageError;
  }
  return std::nullopt;
}

void emit(const nlohmann::json& out, const std::string& format) {
  if (format == "json") {
    // Options and paths are bytes, not always UTF-8 (a file may be called mat\xe9.dat); a byte
    // that is not UTF-8 is written as U+FFFD rather than refused after the whole run.
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    printText(out);
  }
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
  receptor.primarySquaresKeV2 = r.at("primarySquaresKeV2").get<std::vector<double>>();
  receptor.scatterSquaresKeV2 = r.at("scatterSquaresKeV2").get<std::vector<double>>();
  receptor.histories = r.at("histories").get<std::uint64_t>();
  for (std::size_t size :
       {receptor.primaryCount.size(), receptor.scatterCount.size(),
        receptor.primaryEnergyKeV.size(), receptor.scatterEnergyKeV.size(),
        receptor.primarySquaresKeV2.size(), receptor.scatterSquaresKeV2.size()}) {
    if (size != ImageReceptor::kPixels) return std::nullopt;
  }
  return receptor;
}

// A run's dose tally read back from its JSON; none when its cells are not the grid's.
std::optional<DoseTally> doseFromJson(const nlohmann::json& d, const PhysicsTables& tables) {
  DoseTally dose(tables);
  const std::size_t cells = dose.energyKeV.size();
  dose.energyKeV = d.at("energyKeV").get<std::vector<double>>();
  if (dose.energyKeV.size() != cells) return std::nullopt;
  dose.incidentKeV = d.at("incidentKeV").get<double>();
  dose.escapedKeV = d.at("escapedKeV").get<double>();
  dose.depositedKeV = d.at("depositedKeV").get<double>();
  dose.unfollowedKeV = d.at("unfollowedKeV").get<double>();
  const nlohmann::json& squares = d.at("historySquares");
  const auto axis = squares.at("centralAxisKeV2").get<std::vector<double>>();
  if (axis.size() != static_cast<std::size_t>(dose.cellsZ)) return std::nullopt;
  std::vector<double>& q = dose.regionSquaresKeV2;
  q[DoseTally::kPhantomRegion] = squares.at("phantomKeV2").get<double>();
  q[DoseTally::kBoneRegion] = squares.at("boneKeV2").get<double>();
  q[DoseTally::kLungRegion] = squares.at("lungKeV2").get<double>();
  std::copy(axis.begin(), axis.end(), q.begin() + DoseTally::kFirstAxisRegion);
  dose.entranceTimesExitKeV2 = squares.at("entranceTimesExitKeV2").get<double>();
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
int mergeRuns(const std::vector<std::string>& files, const std::vector<nlohmann::json>& runs,
              const std::string& dataPath, const std::string& format, std::size_t& reading) {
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
      return kUsageError;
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
        return kUsageError;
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
        return kDataError;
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
      return kDataError;
    }
    DoseTally dose(*data.tables);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      reading = i;
      const std::optional<DoseTally> part = doseFromJson(runs[i].at("dose"), *data.tables);
      if (!part) {
        std::cerr << "qolva-batch merge: the dose grids differ from the data file's\n";
        return kDataError;
      }
      dose.add(*part);
    }
    const DoseSummary summary = summariseDose(dose, *data.tables, incident);
    out["dose"] = doseJson(dose, summary);
    if (receptor) addImagePerDose(out["dose"], imagePerDose(*receptor, summary, incident));
  }
  out["settings"]["photons"] = std::to_string(incident);
  out["settings"]["runs"] = 1;
  out["settings"]["clock"] = "merged";
  out["settings"].erase("threads");
  out["settings"].erase("stream");
  out["merged"] = parts;
  emit(out, format);
  return 0;
}

// qolva-batch merge A.json B.json ...: the runs of a study split over processes or machines,
// added as if they had been one.
int runMerge(int argc, char** argv) {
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
  if (const std::optional<int> status = parseOrExit(app, argc, argv)) return *status;
  std::vector<nlohmann::json> runs;
  for (const std::string& file : files) {
    std::ifstream in(file);
    nlohmann::json run = nlohmann::json::parse(in, nullptr, false);
    if (run.is_discarded() || !run.contains("counters") || !run.contains("settings")) {
      std::cerr << "qolva-batch merge: " << file << ": not the JSON output of a qolva-batch run\n";
      return kDataError;
    }
    runs.push_back(std::move(run));
  }
  std::size_t reading = 0;
  try {
    return mergeRuns(files, runs, dataPath, format, reading);
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "qolva-batch merge: " << files[reading]
              << ": not the JSON output of a qolva-batch run (" << e.what() << ")\n";
    return kDataError;
  }
}

int runBatch(int argc, char** argv) {
  CLI::App app{
      "Follows X-ray photons through the water phantom, without windows, and prints the "
      "counts, the histogram of incident energies and the tube spectrum."};
  app.set_version_flag("--version", std::string("qolva-batch ") + QOLVA_VERSION);
  std::string dataPath;
  SpectrumSettings settings;
  std::string photons = "100";
  int runs = 1;
  std::string clock;
  std::string format = "json";
  app.add_option("--data", dataPath,
                 "data file (default: material.dat here, then the shipped one)");
  app.add_option("--kv", settings.voltage, "tube voltage in kV, read like the settings box")
      ->capture_default_str();
  app.add_option("--inherent", settings.inherent, "inherent filtration, mm Al")
      ->capture_default_str();
  CLI::Option* al = app.add_option("--al", settings.aluminium, "added aluminium filter, mm")
                        ->capture_default_str();
  std::optional<double> matchHvl;
  app.add_option("--match-hvl", matchHvl,
                 "find the added aluminium (0 to 50 mm) that gives this HVL1 in mm Al at --kv and "
                 "--inherent, and run with it in place of --al")
      ->excludes(al);
  app.add_option("--cu", settings.copper, "added copper filter, mm")->capture_default_str();
  app.add_option("--photons", photons, "photons per run, read like the box")->capture_default_str();
  app.add_option("--runs", runs, "runs in a row, accumulating like pressing Start again")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--clock", clock,
                 "MM:SS that fixes the generator's warm-up (default: local time)");
  bool receptorOn = false;
  double gapCm = 0.0;
  std::string receptorPng;
  app.add_flag("--receptor", receptorOn,
               "tally the image receptor below the phantom and add it to the output");
  app.add_option("--gap", gapCm,
                 "air gap between the phantom and the receptor, cm (with --receptor)")
      ->check(CLI::Range(0.0, ImageReceptor::kLargestGapCm))
      ->capture_default_str();
  app.add_option("--receptor-png", receptorPng,
                 "write PREFIX-primary.png, PREFIX-scatter.png and PREFIX-total.png, 16-bit "
                 "greyscale energy images (with --receptor)");
  bool doseOn = false;
  std::string doseCsv;
  app.add_flag("--dose", doseOn,
               "tally the energy imparted to every cell and add the dose to the output");
  app.add_option("--dose-csv", doseCsv,
                 "write the dose on the beam's central axis against depth as CSV (with --dose)");
  int threads = usableCores();
  std::uint64_t stream = 0;
  app.add_option("--threads", threads,
                 "threads to follow the photons on (default: every core this process may use); "
                 "1 gives the windows' own single stream")
      ->check(CLI::Range(1, 4096));
  app.add_option("--stream", stream,
                 "0: the program's own stream; S >= 1: a family of streams independent of every "
                 "other S, for runs on several processes or machines that are merged afterwards")
      ->capture_default_str();
  app.add_option("--format", format, "output format")
      ->check(CLI::IsMember({"json", "text"}))
      ->capture_default_str();
  if (const std::optional<int> status = parseOrExit(app, argc, argv)) return *status;

  ClockTime warmUp = localClockTime();
  if (!clock.empty()) {
    const std::optional<ClockTime> fixed = parseClock(clock);
    if (!fixed) {
      std::cerr
          << "qolva-batch: --clock expects MM:SS with minutes and seconds from 00 to 59, not \""
          << clock << "\"\n";
      return kUsageError;
    }
    warmUp = *fixed;
  }

  DataFileResult data = dataPath.empty() ? readInstalledDataFile() : readDataFile(dataPath);
  if (!data.ok()) {
    std::cerr << "qolva-batch: " << data.error << "\n";
    return kDataError;
  }

  Simulation simulation(std::move(data.tables), warmUp);
  std::optional<HvlMatch> matched;
  if (matchHvl) {
    matched = matchAddedAluminium(simulation.tables->filters, settings, *matchHvl);
    if (!matched->ok) {
      std::cerr << "qolva-batch: --match-hvl: " << matched->error << "\n";
      return kSpectrumRefused;
    }
    settings.aluminium = millimetreText(matched->addedAluminiumMm);
  }
  const SpectrumOutcome spectrum =
      computeSpectrum(simulation.tables->filters, settings, simulation.spectrum);
  if (!spectrum.ok) {
    std::cerr << "qolva-batch: " << spectrum.error << "\n";
    return kSpectrumRefused;
  }

  if (receptorOn || !receptorPng.empty() || app.count("--gap") > 0) {
    simulation.receptor =
        std::make_unique<ImageReceptor>(simulation.tables->grid.phantomDepth, gapCm);
  }

  if (doseOn || !doseCsv.empty()) simulation.dose = std::make_unique<DoseTally>(*simulation.tables);

  const std::uint64_t perRun = historyCount(readTypedNumber(photons));
  std::atomic<std::uint64_t> progress{0};
  {
    ProgressView view(perRun * static_cast<std::uint64_t>(runs), isatty(STDERR_FILENO) == 1,
                      progress);
    runParallel(simulation, photons, runs, ParallelPlan{threads, stream, warmUp}, view, progress);
  }

  nlohmann::json out;
  out["settings"] = {{"kv", settings.voltage},
                     {"inherent", settings.inherent},
                     {"al", settings.aluminium},
                     {"cu", settings.copper},
                     {"photons", photons},
                     {"runs", runs},
                     {"clock", clock.empty() ? "local " + clockText(warmUp) : clockText(warmUp)},
                     {"data", data.path},
                     {"meanEnergyKeV", meanEnergyKeV(simulation.spectrum)}};
  // Absent for the windows' own single stream, whose output stays as it has always been.
  if (threads != 1) out["settings"]["threads"] = threads;
  if (stream != 0) out["settings"]["stream"] = stream;
  const BeamQuality q = beamQuality(simulation.spectrum, simulation.tables->filters);
  out["beamQuality"] = {{"meanEnergyKeV", q.meanEnergyKeV},
                        {"effectiveEnergyKeV", q.effectiveEnergyKeV},
                        {"hvl1MmAl", q.aluminium.firstMm},
                        {"hvl2MmAl", q.aluminium.secondMm},
                        {"homogeneityAl", q.aluminium.homogeneity},
                        {"hvl1MmCu", q.copper.firstMm},
                        {"hvl2MmCu", q.copper.secondMm},
                        {"homogeneityCu", q.copper.homogeneity}};
  const RunCounters& c = simulation.counters;
  if (simulation.receptor) out["receptor"] = receptorJson(*simulation.receptor);
  std::optional<DoseSummary> doseSummary;
  if (simulation.dose) {
    doseSummary = summariseDose(*simulation.dose, *simulation.tables, c.incident);
    out["dose"] = doseJson(*simulation.dose, *doseSummary);
    if (simulation.receptor) {
      addImagePerDose(out["dose"], imagePerDose(*simulation.receptor, *doseSummary, c.incident));
    }
  }
  if (matched) {
    out["matchedHvl"] = {{"wantedHvl1MmAl", *matchHvl},
                         {"addedAluminiumMm", matched->addedAluminiumMm},
                         {"hvl1MmAl", matched->hvl1Mm}};
  }
  out["counters"] = {{"incident", c.incident},
                     {"photoelectric", c.photoelectric},
                     {"coherent", c.coherent},
                     {"incoherent", c.incoherent},
                     {"transmittedPrimary", c.transmittedPrimary}};
  out["histogram"] = std::vector<std::uint64_t>(simulation.energyHistogram.begin() + 1,
                                                simulation.energyHistogram.end());
  out["spectrum"] =
      std::vector<double>(simulation.spectrum.table.begin() + 1, simulation.spectrum.table.end());
  int status = 0;
  if (!doseCsv.empty()) {
    const std::string problem = writeDepthDose(*doseSummary, doseCsv);
    if (!problem.empty()) {
      std::cerr << "qolva-batch: " << problem << "\n";
      status = kOutputError;
    }
  }
  if (!receptorPng.empty()) {
    const std::string problem = writeReceptorImages(*simulation.receptor, receptorPng);
    if (!problem.empty()) {
      std::cerr << "qolva-batch: " << problem << "\n";
      status = kOutputError;
    }
  }
  emit(out, format);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing may end the program with an abort, least of all after a long run.
  try {
    if (argc > 1 && std::string(argv[1]) == "merge") return runMerge(argc - 1, argv + 1);
    return runBatch(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "qolva-batch: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qolva-batch: an unexpected error ended the run\n";
  }
  return kInternalError;
}
