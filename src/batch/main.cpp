// qolva-batch: the simulation without windows, for scripted runs, exercises and checks.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "batch/data_digest.h"
#include "batch/exit_status.h"
#include "batch/grey_png.h"
#include "batch/merge.h"
#include "batch/parallel_run.h"
#include "batch/result_output.h"
#include "batch/run_json.h"
#include "batch/stop_signals.h"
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

// Shows nothing, but reports the progress of all threads on a terminal once a run has taken more
// than a second.
class ProgressView final : public BatchThreadView {
 public:
  ProgressView(std::uint64_t total, bool enabled, std::atomic<std::uint64_t>& progress)
      : BatchThreadView(progress), total_(total), enabled_(enabled) {}
  ~ProgressView() override {
    if (shown_) std::fprintf(stderr, "\n");
  }

 private:
  void batchAdded(std::uint64_t done) override {
    if (!enabled_) return;
    const double elapsed = secondsSince(start_);
    if (elapsed < 1.0 || done > total_ || elapsed < lastShown_ + 0.25) return;
    lastShown_ = elapsed;
    const double left = elapsed * static_cast<double>(total_ - done) / static_cast<double>(done);
    std::fprintf(stderr, "\r%llu of %llu photons, about %.0f s left   ",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 left);
    shown_ = true;
  }

  using Clock = std::chrono::steady_clock;
  static double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  }
  std::uint64_t total_;
  bool enabled_;
  bool shown_ = false;
  double lastShown_ = 0.0;  // seconds into the run of the last progress line
  Clock::time_point start_ = Clock::now();
};

// MM:SS, two digits each, as the clock shows it.
std::optional<ClockTime> parseClock(const std::string& text) {
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() != 5 || !digit(0) || !digit(1) || text[2] != ':' || !digit(3) || !digit(4))
    return std::nullopt;
  const int minutes = (text[0] - '0') * 10 + (text[1] - '0');
  const int seconds = (text[3] - '0') * 10 + (text[4] - '0');
  if (minutes > 59 || seconds > 59) return std::nullopt;
  return ClockTime{minutes, seconds};
}

std::string clockText(ClockTime c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", c.minutes, c.seconds);
  return buffer;
}

// A setting as the report shows it: the value used with its unit, and after it the text given
// when that reads otherwise ("150 kV (given as 200)").
std::string settingText(const nlohmann::json& settings, const std::string& key, const char* unit) {
  const std::string text = settings.at(key).get<std::string>();
  const auto used = settings.find(key + "Used");
  if (used == settings.end() || !used->is_number()) return text + " " + unit;
  char number[32];
  std::snprintf(number, sizeof number, "%g", used->get<double>());
  return std::string(number) + " " + unit + (text == number ? "" : " (given as " + text + ")");
}

void printText(const nlohmann::json& out) {
  const auto& s = out["settings"];
  const auto& c = out["counters"];
  std::printf("Tube voltage        %s\n", settingText(s, "kv", "kV").c_str());
  std::printf("Inherent filtration %s\n", settingText(s, "inherent", "mm Al").c_str());
  std::printf("Added filters       %s, %s\n", settingText(s, "al", "mm Al").c_str(),
              settingText(s, "cu", "mm Cu").c_str());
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

std::string writeDepthDose(const DoseSummary& s, const std::string& path) {
  std::string csv = "depthCm,doseGyPerPhoton\n";
  for (std::size_t k = 0; k < s.axisDepthCm.size(); ++k) {
    char row[64];
    std::snprintf(row, sizeof row, "%.17g,%.17g\n", s.axisDepthCm[k], s.axisGyPerPhoton[k]);
    csv += row;
  }
  return writeWholeFile(path, csv);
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

std::optional<int> usageError(const std::string& message) {
  std::cerr << "qolva-batch: " << message << "\n";
  return kUsageError;
}

// An option given an empty text is refused rather than taken as not given: `--stream
// "$SLURM_ARRAY_TASK_ID"` with the variable unset must not quietly run stream 0.
std::optional<int> refuseEmpty(const CLI::App& app, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    for (const std::string& value : app.get_option(name)->results()) {
      if (value.empty()) return usageError(std::string(name) + " needs a value, not an empty text");
    }
  }
  return std::nullopt;
}

// The shortest text that reads back as `value`.
std::string numberText(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc{}) return "?";
  return std::string(text, end);
}

// Whether the settings boxes' reading takes the whole of `text` (blanks aside): a sign, digits
// with one decimal point and an exponent, or &H and &O whole numbers. Anything else is read only
// up to where the number stops, "1,000,000" as 1.
bool isWhollyNumber(std::string_view typed) {
  std::string s;
  for (char c : typed) {
    if (c != ' ' && c != '\t' && c != '\n') s.push_back(c);
  }
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  auto digits = [&](auto accepted) {
    const std::size_t start = i;
    while (i < s.size() && accepted(s[i]))
      ++i;
    return i > start;
  };
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const bool hex = s[1] == 'H' || s[1] == 'h';
    i = 2;
    const bool any = digits([&](char c) {
      return hex ? isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')
                 : c >= '0' && c <= '7';
    });
    return any && i == s.size();
  }
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool any = digits(isDigit);
  if (i < s.size() && s[i] == '.') {
    ++i;
    any = digits(isDigit) || any;
  }
  if (!any) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits(isDigit)) return false;
  }
  return i == s.size();
}

// A setting read like its box, told on standard error when the box's reading drops part of it.
void warnIfNotWhollyNumber(const char* option, const std::string& text) {
  if (isWhollyNumber(text)) return;
  std::cerr << "qolva-batch: warning: " << option << " '" << text << "' is read as "
            << numberText(readTypedNumber(text)) << ", as the settings box reads it\n";
}

// A whole number of digits only, that fits 64 bits.
std::optional<std::uint64_t> parseWhole(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// A number written out in full, as a thickness is: no words (nan, inf), nothing after it.
std::optional<double> parseReal(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const char* start = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const auto [stop, error] = std::from_chars(start, end, value);
  if (error != std::errc{} || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Whether two paths name one file (both existing).
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// The text report as printText prints it. printText prints to `stdout`, which glibc lets a
// program point elsewhere (it is a variable, documented as such): here at a memory stream, so that
// the report is written, checked, like the JSON.
std::string textReport(const nlohmann::json& out) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) throw std::runtime_error("no memory for the text report");
  std::FILE* const saved = stdout;
  stdout = memory;
  try {
    printText(out);
  } catch (...) {
    stdout = saved;
    std::fclose(memory);
    std::free(buffer);
    throw;
  }
  stdout = saved;
  std::fclose(memory);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Writes the result to standard output or, with a path, to that file once whole; the status to
// end with.
int emit(const nlohmann::json& out, const std::string& format, const std::string& outputPath) {
  // Options and paths are bytes, not always UTF-8 (a file may be called mat\xe9.dat); a byte
  // that is not UTF-8 is written as U+FFFD rather than refused after the whole run.
  const std::string text =
      format == "json" ? out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"
                       : textReport(out);
  const std::string problem = writeResult(text, outputPath);
  if (problem.empty()) return 0;
  std::cerr << "qolva-batch: " << problem << "\n";
  return kOutputError;
}

int runBatch(int argc, char** argv) {
  CLI::App app{
      "Follows X-ray photons through the water phantom, without windows, and prints the "
      "counts, the histogram of incident energies and the tube spectrum."};
  app.set_version_flag("-v,--version", std::string("qolva-batch ") + QOLVA_VERSION);
  app.footer(
      "Subcommand:\n"
      "  merge FILE...               add the JSON results of runs of the same settings made with "
      "different --stream (see qolva-batch merge --help)");
  std::string dataPath;
  SpectrumSettings settings;
  std::string photons = "100";
  int runs = 1;
  std::string clock;
  std::string format = "json";
  app.add_option("--data", dataPath,
                 "data file (default: material.dat here, then the shipped one)");
  app.add_option("--kv", settings.voltage,
                 "tube voltage in kV, read like the settings box (below 30 runs at 30, above 150 "
                 "at 150)")
      ->capture_default_str();
  app.add_option("--inherent", settings.inherent, "inherent filtration, mm Al")
      ->capture_default_str();
  CLI::Option* al = app.add_option("--al", settings.aluminium, "added aluminium filter, mm")
                        ->capture_default_str();
  std::string matchHvlText;
  app.add_option("--match-hvl", matchHvlText,
                 "find the added aluminium (0 to 50 mm) that gives this HVL1 in mm Al at --kv, "
                 "--inherent and --cu, and run with it in place of --al")
      ->type_name("MM")
      ->excludes(al);
  app.add_option("--cu", settings.copper, "added copper filter, mm")->capture_default_str();
  app.add_option("--photons", photons, "photons per run, read like the box")->capture_default_str();
  app.add_option("--runs", runs, "runs in a row, accumulating like pressing Start again")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()))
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
  std::string streamText = "0";
  bool singleStream = false;
  app.add_option("--threads", threads,
                 "threads to follow the photons on (default: every core this process may use); "
                 "the result is the same on any number")
      ->check(CLI::Range(1, 4096));
  app.add_option("--stream", streamText,
                 "0: block 0 of each run on the program's own stream, the windows' photons; "
                 "S >= 1: every block on a stream independent of every other S, for runs on "
                 "several processes or machines that are merged afterwards")
      ->type_name("S")
      ->capture_default_str();
  app.add_flag("--single-stream", singleStream,
               "follow every photon on the program's own stream, on one thread, as the windows "
               "do for any count (with --stream 0)");
  app.add_option("--format", format, "output format")
      ->check(CLI::IsMember({"json", "text"}))
      ->capture_default_str();
  std::string outputPath;
  addOutputOption(app, outputPath);
  if (const std::optional<int> status = parseOrExit(app, argc, argv)) return *status;
  if (const std::optional<int> status =
          refuseEmpty(app, {"--data", "--match-hvl", "--clock", "--receptor-png", "--dose-csv",
                            "--stream", "--output"})) {
    return *status;
  }

  const std::optional<std::uint64_t> parsedStream = parseWhole(streamText);
  if (!parsedStream) {
    return *usageError("--stream expects a whole number from 0 to 18446744073709551615, not \"" +
                       streamText + "\"");
  }
  const std::uint64_t stream = *parsedStream;
  if (singleStream && stream != 0) {
    return *usageError(
        "--single-stream follows the program's own stream, which is stream 0; "
        "it cannot be combined with --stream " +
        streamText);
  }
  if (singleStream && app.count("--threads") > 0 && threads != 1) {
    return *usageError(
        "--single-stream follows one stream on one thread; it cannot be combined "
        "with --threads " +
        std::to_string(threads));
  }
  if (singleStream) threads = 1;
  std::optional<double> matchHvl;
  if (!matchHvlText.empty()) {
    matchHvl = parseReal(matchHvlText);
    if (!matchHvl) {
      return *usageError("--match-hvl expects a half-value layer in mm Al, not \"" + matchHvlText +
                         "\"");
    }
  }
  // NaN passes any range check made of comparisons.
  if (!(gapCm >= 0.0 && gapCm <= ImageReceptor::kLargestGapCm)) {
    return *usageError("--gap expects a number of cm from 0 to 100");
  }
  if (!receptorPng.empty()) {
    std::error_code error;
    if (receptorPng.back() == '/' || std::filesystem::is_directory(receptorPng, error)) {
      return *usageError(
          "--receptor-png expects the start of a file name, such as out/run for "
          "out/run-primary.png, not the folder \"" +
          receptorPng + "\"");
    }
  }
  ClockTime warmUp = localClockTime();
  if (!clock.empty()) {
    const std::optional<ClockTime> fixed = parseClock(clock);
    if (!fixed) {
      return *usageError("--clock expects MM:SS with minutes and seconds from 00 to 59, not \"" +
                         clock + "\"");
    }
    warmUp = *fixed;
  }
  for (const auto& [option, text] :
       {std::pair<const char*, const std::string&>{"--kv", settings.voltage},
        {"--inherent", settings.inherent},
        {"--al", settings.aluminium},
        {"--cu", settings.copper},
        {"--photons", photons}}) {
    if (option != std::string("--al") || !matchHvl) warnIfNotWhollyNumber(option, text);
  }
  const std::uint64_t perRun = historyCount(readTypedNumber(photons));
  constexpr std::uint64_t kMostPhotons = std::numeric_limits<std::uint64_t>::max();
  if (runs > 0 && perRun > kMostPhotons / static_cast<std::uint64_t>(runs)) {
    return *usageError("--photons " + photons + " with --runs " + std::to_string(runs) +
                       " are more photons than the counters hold (18446744073709551615)");
  }

  DataFileResult data = dataPath.empty() ? readInstalledDataFile() : readDataFile(dataPath);
  if (!data.ok()) {
    std::cerr << "qolva-batch: " << data.error << "\n";
    return kDataError;
  }
  // An output written over the data file would lose it.
  for (const std::string& written :
       {doseCsv, outputPath, receptorPng.empty() ? "" : receptorPng + "-primary.png",
        receptorPng.empty() ? "" : receptorPng + "-scatter.png",
        receptorPng.empty() ? "" : receptorPng + "-total.png"}) {
    if (!written.empty() && sameFile(written, data.path)) {
      return *usageError(written + " is the data file; the run would write over it");
    }
  }

  // Found out before a long run, not after it.
  if (!outputPath.empty()) {
    if (const std::string problem = checkWritableFolder(outputPath); !problem.empty()) {
      std::cerr << "qolva-batch: " << problem << "\n";
      return kOutputError;
    }
  }
  std::string digestError;
  const std::optional<std::string> dataSha256 = dataFileSha256(data.path, digestError);
  if (!dataSha256) {
    std::cerr << "qolva-batch: " << digestError << "\n";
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
  const std::string typedVoltage = settings.voltage;
  const SpectrumOutcome spectrum =
      computeSpectrum(simulation.tables->filters, settings, simulation.spectrum);
  if (!spectrum.ok) {
    std::cerr << "qolva-batch: " << englishMessage(spectrum.refusal) << "\n";
    return kSpectrumRefused;
  }
  // The box shows a clamped voltage as "150" or "30.0"; the report keeps what was typed and says
  // the voltage used as a number, the same way at either end.
  const double voltageUsed = readTypedNumber(settings.voltage);
  if (settings.voltage != typedVoltage) {
    std::cerr << "qolva-batch: warning: --kv '" << typedVoltage << "' is outside 30 to 150 kV: the "
              << "run uses " << numberText(voltageUsed) << " kV, as the settings box does\n";
  }
  settings.voltage = typedVoltage;

  if (receptorOn || !receptorPng.empty() || app.count("--gap") > 0) {
    simulation.receptor =
        std::make_unique<ImageReceptor>(simulation.tables->grid.phantomDepth, gapCm);
  }

  if (doseOn || !doseCsv.empty()) simulation.dose = std::make_unique<DoseTally>(*simulation.tables);

  const std::uint64_t total = perRun * static_cast<std::uint64_t>(runs);
  std::atomic<std::uint64_t> progress{0};
  stopOnSignals();
  BlocksFollowed followed;
  {
    ProgressView view(total, isatty(STDERR_FILENO) == 1, progress);
    ParallelPlan plan{threads, stream, warmUp, singleStream, &stopSignalled(), {}};
    plan.onThreadsRefused = [threads](const ThreadsStarted& started) {
      std::cerr << "qolva-batch: warning: only " << started.started << " of " << threads
                << " threads could be started (" << started.failure
                << "); they take the blocks among them, and the result is the same\n";
    };
    followed = runBlocks(simulation, perRun, runs, plan, view, progress);
  }

  nlohmann::json out;
  out["settings"] = {{"kv", settings.voltage},
                     {"kvUsed", voltageUsed},
                     {"inherent", settings.inherent},
                     {"inherentUsed", readTypedNumber(settings.inherent)},
                     {"al", settings.aluminium},
                     {"alUsed", readTypedNumber(settings.aluminium)},
                     {"cu", settings.copper},
                     {"cuUsed", readTypedNumber(settings.copper)},
                     {"photons", photons},
                     {"photonsUsed", perRun},
                     {"runs", runs},
                     {"clock", clock.empty() ? "local " + clockText(warmUp) : clockText(warmUp)},
                     {"data", data.path},
                     {"dataSha256", *dataSha256},
                     {"meanEnergyKeV", meanEnergyKeV(simulation.spectrum)}};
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
  // A run stopped by a signal holds the photons it finished, every count and tally of them; it
  // says so, so that merge takes it only when told to.
  if (c.incident < total) {
    out["interrupted"] = true;
    out["photonsDone"] = c.incident;
  }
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
  out["parts"] =
      nlohmann::json::array({runPart(warmUp, stream, singleStream, followed, c.incident)});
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
  if (emit(out, format, outputPath) != 0) status = kOutputError;
  if (status == 0 && caughtSignal() != 0) {
    if (out.contains("interrupted")) {
      std::cerr << "qolva-batch: stopped by signal " << caughtSignal() << " after " << c.incident
                << " of " << total << " photons; the result holds those\n";
    }
    status = 128 + caughtSignal();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  guardStandardStreams();
  // Nothing may end the program with an abort, least of all after a long run.
  try {
    if (argc > 1 && std::string(argv[1]) == "merge") {
      const MergeOutcome merged = runMerge(argc - 1, argv + 1);
      if (merged.merged.is_null()) return merged.status;
      const int written = emit(merged.merged, merged.format, merged.outputPath);
      return written != 0 ? written : merged.status;
    }
    return runBatch(argc, argv);
  } catch (const std::bad_alloc&) {
    // A limit on the address space (ulimit -v, a scheduler's memory limit) met mid-way.
    std::cerr << "qolva-batch: not enough memory for the run (is the address space limited, "
                 "ulimit -v? fewer --threads need less)\n";
  } catch (const std::exception& e) {
    std::cerr << "qolva-batch: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qolva-batch: an unexpected error ended the run\n";
  }
  return kInternalError;
}
