// qolva-batch's command line: the options, their help and every check made before a run.
#include "batch/batch_options.h"
#include "batch/detector_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>

#include "batch/exit_status.h"
#include "batch/result_output.h"
#include "common/typed_number.h"
#include "receptor/image_receptor.h"
#include "transport/parallel_run.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

// MM:SS, two digits each, as the clock shows it.
std::optional<ClockTime> parseClock(const std::string& text) {
  // Indexes text without a bounds check, so it may only be called once the length is known to be
  // 5.
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // The length test has to stay first: || stops there for a shorter text, and the digit calls
  // after it would otherwise read past its end. "7:45" has four characters and is refused without
  // a look at its digits.
  if (text.size() != 5 || !digit(0) || !digit(1) || text[2] != ':' || !digit(3) || !digit(4))
    return std::nullopt;
  // Subtracting '0' turns a digit character into its value, so "07:45" gives 0 * 10 + 7 = 7
  // minutes and 4 * 10 + 5 = 45 seconds.
  const int minutes = (text[0] - '0') * 10 + (text[1] - '0');
  const int seconds = (text[3] - '0') * 10 + (text[4] - '0');
  // Two digits can spell up to 99, so the upper bound needs its own test; a negative value cannot
  // occur because a sign is not a digit.
  if (minutes > 59 || seconds > 59) return std::nullopt;
  return ClockTime{minutes, seconds};
}

// Reads the command line; the status to end with when it asked for help or the version, or was
// wrong (CLI11 has then said so).
std::optional<int> parseOrExit(CLI::App& app, int argc, char** argv) {
  // CLI11 reports a request for help or the version by throwing as well, so the catch serves both
  // a normal early end and a real mistake.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    // CLI11 has a different nonzero code for each kind of error; they are folded into the
    // program's one usage status, while 0 after help or version is kept.
    return status == 0 ? 0 : kUsageError;
  }
  // An empty optional means that parsing succeeded and the caller goes on with its checks.
  return std::nullopt;
}

// The returned optional is always filled, so a check can print its message and leave
// readBatchOptions in a single return statement.
std::optional<int> usageError(const std::string& message) {
  std::cerr << "qolva-batch: " << message << "\n";
  return kUsageError;
}

// Names only the first empty option in the order of the list, even when several are empty.
std::optional<int> refuseEmpty(const CLI::App& app, std::initializer_list<const char*> names) {
  if (const char* name = emptyOption(app, names))
    return usageError(std::string(name) + " needs a value, not an empty text");
  return std::nullopt;
}

// A setting read like its box, told on standard error when the box's reading drops part of it.
void warnIfNotWhollyNumber(const char* option, const std::string& text) {
  // The run still goes ahead with the value that was read: a partly numeric setting earns a
  // warning here, not a usage error.
  const TypedReading reading = readTypedText(text);
  if (reading.whole) return;
  std::cerr << "qolva-batch: warning: " << option << " '" << text << "' is read as "
            << numberText(reading.value) << ", as the settings box reads it\n";
}

// A whole number of digits only, that fits 64 bits.
std::optional<std::uint64_t> parseWhole(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // Demanding a digit in front turns away an empty text, a sign and a leading blank before the
  // conversion starts.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Two ways to fail: the number overflows, as 18446744073709551616 does by one, or the conversion
  // stops early, as at the x of "12x", which leaves stop short of end.
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// A field "FX" (square) or "FXxFY", each side in cm from 2 to 34; nothing when it is not one.
std::optional<std::pair<double, double>> parseField(const std::string& text) {
  // Only the first x divides the text. "10x12" gives by = 2 and the sides "10" and "12"; in
  // "10x12x3" the second part is "12x3", which parseReal refuses.
  const std::size_t by = text.find_first_of("xX");
  // Without an x, by is npos and substr returns the whole text, so this line serves the square
  // form too.
  const std::optional<double> x = parseReal(text.substr(0, by));
  // A square field reuses the first side. "10x" leaves an empty second part, which parseReal
  // refuses, so a missing side is not taken for a square.
  const std::optional<double> y = by == std::string::npos ? x : parseReal(text.substr(by + 1));
  // The empty optionals are ruled out before the range checks dereference them.
  if (!x || !y || !geometry::fieldSideInRange(*x) || !geometry::fieldSideInRange(*y))
    return std::nullopt;
  return std::pair{*x, *y};
}

}  // namespace

// A number written out in full, as a thickness is: no words (nan, inf), nothing after it.
std::optional<double> parseReal(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over to let
  // "+2.5" read as 2.5.
  const char* start = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const auto [stop, error] = std::from_chars(start, end, value);
  // std::from_chars accepts the words nan and inf without an error, hence the separate test for a
  // finite value.
  if (error != std::errc{} || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Writes the form that parseClock reads: 7 minutes and 5 seconds become "07:05". The zero padding
// matters, since parseClock insists on two digits each.
std::string clockText(ClockTime c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", c.minutes, c.seconds);
  return buffer;
}

std::string numberText(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc{}) return "?";
  const std::string shortest(text, end);
  // The shortest text may be an exponent where digits read better: 100000, not 1e+05.
  if (shortest.find('e') == std::string::npos) return shortest;
  const auto [fixedEnd, fixedError] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (fixedError == std::errc{} && fixedEnd - text <= 20) return std::string(text, fixedEnd);
  return shortest;
}

// Compares the files themselves and not their spelling, so a relative path or a link to the same
// file counts as equal. With the error code overload nothing is thrown; a comparison that fails,
// for instance because neither file exists, gives false.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

std::optional<int> readBatchOptions(int argc, char** argv, BatchOptions& o) {
  std::string& dataPath = o.dataPath;
  SpectrumSettings& settings = o.settings;
  std::string& photons = o.photons;
  int& runs = o.runs;
  std::string& clock = o.clock;
  std::string& format = o.format;
  std::string matchHvlText;
  bool& receptorOn = o.receptorOn;
  double& gapCm = o.gapCm;
  std::string& receptorPng = o.receptorPng;
  bool& doseOn = o.doseOn;
  std::string& doseCsv = o.doseCsv;
  int& threads = o.threads;
  threads = usableCores();
  std::string streamText = "0";
  bool& singleStream = o.singleStream;
  std::string& outputPath = o.outputPath;
  std::uint64_t& stream = o.stream;
  std::optional<double>& matchHvl = o.matchHvl;
  ClockTime& warmUp = o.warmUp;
  std::uint64_t& perRun = o.perRun;
  CLI::App app{
      "Follows X-ray photons through the water phantom, without windows, and prints the "
      "counts, the histogram of incident energies and the tube spectrum."};
  app.set_version_flag("-v,--version", std::string("qolva-batch ") + QOLVA_VERSION);
  app.footer(
      "Subcommand:\n"
      "  merge FILE...               add the JSON results of runs of the same settings made with "
      "different --stream (see qolva-batch merge --help)");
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
  std::string& field = o.field;
  std::string fsdText = "80";
  app.add_option("--field", field,
                 "field size on the entrance surface, FX or FXxFY cm, each side from 2 to 34")
      ->type_name("FX[xFY]")
      ->capture_default_str();
  app.add_option("--fsd", fsdText,
                 "focus-surface distance (FSD), cm from 40 to 200: the focal spot stands this far "
                 "above the entrance surface on the beam axis")
      ->type_name("CM")
      ->capture_default_str();
  app.add_flag("--receptor", receptorOn,
               "tally the image receptor below the phantom and add it to the output");
  app.add_option("--gap", gapCm,
                 "air gap between the phantom and the receptor, cm (with --receptor)")
      ->check(CLI::Range(0.0, ImageReceptor::kLargestGapCm))
      ->capture_default_str();
  app.add_option("--receptor-png", receptorPng,
                 "write PREFIX-primary.png, PREFIX-scatter.png and PREFIX-total.png, 16-bit "
                 "greyscale energy images (with --receptor)");
  app.add_option("--dicom", o.dicomPath,
                 "write the radiograph the console shows (the detector's image at --pitch with "
                 "the exposure's quantum noise, log transfer and exposure recognition) as a DICOM "
                 "digital X-ray image with the exposure's figures; implies --receptor and "
                 "--exposure")
      ->type_name("FILE");
  std::string gridRatio, gridLines = "40", gridStrip = "36", gridFocus, gridDecentre = "0",
                         gridInterspace = "al";
  bool gridUpsideDown = false;
  app.add_option("--grid", gridRatio,
                 "lay an anti-scatter grid of this ratio (4 to 16) on the receptor (implies "
                 "--receptor); its weights give grid images and figures beside the plain ones")
      ->type_name("RATIO");
  app.add_option("--grid-lines", gridLines, "the grid's strip density, lines per cm (20 to 80)")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--grid-strip-um", gridStrip, "the grid's lead strip thickness, µm (10 to 100)")
      ->type_name("UM")
      ->capture_default_str();
  app.add_option("--grid-focus", gridFocus,
                 "the grid's focus distance in cm, or parallel (default: focused on the focal "
                 "spot, at the focus-receptor distance FSD + phantom depth + gap)")
      ->type_name("CM|parallel");
  app.add_option("--grid-decentre", gridDecentre,
                 "the focal line of the grid lies this many cm beside the beam axis, along x")
      ->type_name("CM")
      ->capture_default_str();
  app.add_flag("--grid-upside-down", gridUpsideDown, "a focused grid turned over");
  app.add_option("--grid-interspace", gridInterspace,
                 "the material between the strips: al (aluminium) or fibre (a low-Z fibre)")
      ->check(CLI::IsMember({"al", "fibre"}))
      ->capture_default_str();
  std::string gridCover = "none", gridCoverMm;
  app.add_option("--grid-cover", gridCover,
                 "the covers over both faces of the grid, each crossed at the photon's angle: "
                 "none, fibre (a carbon-fibre composite, 1.55 g/cm³) or aluminium (2.699 g/cm³); "
                 "they only attenuate, their scatter is not followed")
      ->check(CLI::IsMember({"none", "fibre", "aluminium"}))
      ->capture_default_str();
  app.add_option("--grid-cover-mm", gridCoverMm,
                 "the thickness of each of the two covers, mm (fibre 0 to 5, aluminium 0 to 2)")
      ->type_name("MM");
  DetectorOptionTexts detectorTexts;
  addDetectorOptions(app, detectorTexts);
  app.add_flag("--dose", doseOn,
               "tally the energy imparted to every cell and add the dose to the output");
  app.add_option("--dose-csv", doseCsv,
                 "write the dose on the beam's central axis against depth as CSV (with --dose)");
  app.add_flag("--exposure", o.exposureOn,
               "add the exposure in real units: the tube output, the incident and entrance "
               "surface air kerma with the backscatter factor from the photons, the photons and "
               "the kerma-area product of the exposure, and with --dose the doses in mGy");
  // Each exposure setting: its option, its text, its help and how a message says what it
  // expects; where it goes, its range and its default come from the settings' one table.
  std::string exposureTexts[std::size(kExposureSettingRanges)];
  const struct {
    const char* option;
    const char* typeName;
    const char* help;     // before its range
    const char* expects;  // in a refusal, before its range
    bool needsReceptor;
  } exposureOptions[] = {
      {"--mas", "MAS", "tube current-time product of the exposure, mAs", "a number of mAs", false},
      {"--output-ref", "UGY_PER_MAS",
       "the tube's output at 80 kV with 2.5 mm Al, 1 m from the focal spot, free in air, uGy per "
       "mAs",
       "a tube output in uGy per mAs", false},
      {"--output-exponent", "N", "the power of the voltage the tube's output grows with,",
       "a power", false},
      {"--ei-target", "EI", "target exposure index of the detector,", "an exposure index", false},
      {"--detector-pitch", "MM", "side of one detector element for the quantum noise, mm",
       "a detector element's side in mm", true},
      {"--cnr-target", "CNR", "the bone shadow's contrast-to-noise ratio to find the mAs for,",
       "a contrast-to-noise ratio", true},
  };
  static_assert(std::size(exposureOptions) == std::size(kExposureSettingRanges));
  const auto rangeText = [](const ExposureSettingRange& range) {
    return "from " + numberText(range.least) + " to " + numberText(range.most);
  };
  for (std::size_t i = 0; i < std::size(exposureOptions); ++i) {
    const ExposureSettingRange& range = kExposureSettingRanges[i];
    app.add_option(
           exposureOptions[i].option, exposureTexts[i],
           std::string(exposureOptions[i].help) + " " + rangeText(range) + " (default " +
               numberText(ExposureSettings{}.*range.value) + "; implies --exposure" +
               (exposureOptions[i].needsReceptor ? ", and its figures need --receptor" : "") + ")")
        ->type_name(exposureOptions[i].typeName);
  }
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
  std::string engineText = "exact";
  app.add_option("--engine", engineText,
                 "exact: the program's own generator draw for draw, as the windows follow the "
                 "photons (every fixed-clock run repeats to the last digit); study: the same "
                 "physics on a fast generator with delta tracking, about two and a half times as "
                 "fast, equal to "
                 "the exact engine within the statistics, never bit for bit")
      ->check(CLI::IsMember({"exact", "study"}))
      ->capture_default_str();
  app.add_option("--format", format, "output format")
      ->check(CLI::IsMember({"json", "text"}))
      ->capture_default_str();
  addOutputOption(app, outputPath);
  if (const std::optional<int> status = parseOrExit(app, argc, argv)) return *status;
  if (const std::optional<int> status =
          refuseEmpty(app, {"--data",         "--match-hvl",      "--clock",
                            "--receptor-png", "--dose-csv",       "--stream",
                            "--output",       "--field",          "--fsd",
                            "--grid",         "--grid-lines",     "--grid-strip-um",
                            "--grid-focus",   "--grid-decentre",  "--grid-cover-mm",
                            "--mas",          "--output-ref",     "--output-exponent",
                            "--ei-target",    "--detector-pitch", "--cnr-target",
                            "--dicom"})) {
    return *status;
  }
  if (gridRatio.empty()) {
    for (const char* name :
         {"--grid-lines", "--grid-strip-um", "--grid-focus", "--grid-decentre",
          "--grid-upside-down", "--grid-interspace", "--grid-cover", "--grid-cover-mm"}) {
      if (app.count(name) > 0)
        return usageError(std::string(name) + " describes the grid: add --grid RATIO");
    }
  } else {
    GridDesign grid;
    const struct {
      const char* option;
      const std::string& text;
      double& value;
    } numbers[] = {{"--grid", gridRatio, grid.ratio},
                   {"--grid-lines", gridLines, grid.linesPerCm},
                   {"--grid-strip-um", gridStrip, grid.stripUm},
                   {"--grid-decentre", gridDecentre, grid.decentreCm}};
    for (const auto& n : numbers) {
      const std::optional<double> v = parseReal(n.text);
      if (!v)
        return usageError(std::string(n.option) + " expects a number, not \"" + n.text + "\"");
      n.value = *v;
    }
    grid.interspace = gridInterspace == "fibre" ? GridInterspace::Fibre : GridInterspace::Aluminium;
    grid.upsideDown = gridUpsideDown;
    grid.parallel = gridFocus == "parallel";
    o.gridFocusGiven = !gridFocus.empty() && !grid.parallel;
    if (o.gridFocusGiven) {
      const std::optional<double> f = parseReal(gridFocus);
      if (!f) {
        return usageError("--grid-focus expects a distance in cm or parallel, not \"" + gridFocus +
                          "\"");
      }
      grid.focusCm = *f;
    }
    if (grid.parallel && (gridUpsideDown || app.count("--grid-decentre") > 0)) {
      return usageError(
          "a parallel grid has no focal line: --grid-upside-down and --grid-decentre apply to a "
          "focused grid only");
    }
    grid.cover = gridCoverNamed(gridCover).value_or(GridCover::None);
    if (grid.cover == GridCover::None && !gridCoverMm.empty())
      return usageError(
          "--grid-cover-mm is the thickness of a cover: add --grid-cover fibre or "
          "aluminium");
    if (grid.cover != GridCover::None) {
      if (gridCoverMm.empty()) {
        return usageError("--grid-cover " + gridCover +
                          " needs --grid-cover-mm, the thickness of each cover in mm");
      }
      const std::optional<double> mm = parseReal(gridCoverMm);
      if (!mm) return usageError("--grid-cover-mm expects a number, not \"" + gridCoverMm + "\"");
      grid.coverMm = *mm;
    }
    const std::string problem = gridDesignError(grid);
    if (!problem.empty()) return usageError("--grid: " + problem);
    o.grid = grid;
  }

  const std::optional<std::uint64_t> parsedStream = parseWhole(streamText);
  if (!parsedStream) {
    return usageError("--stream expects a whole number from 0 to 18446744073709551615, not \"" +
                      streamText + "\"");
  }
  stream = *parsedStream;
  if (singleStream && stream != 0) {
    return usageError(
        "--single-stream follows the program's own stream, which is stream 0; "
        "it cannot be combined with --stream " +
        streamText);
  }
  o.engine = *engineFromName(engineText);
  if (singleStream && o.engine == Engine::Study) {
    return usageError(
        "--single-stream follows the program's own stream, which only the exact engine draws; "
        "it cannot be combined with --engine study");
  }
  if (singleStream && app.count("--threads") > 0 && threads != 1) {
    return usageError(
        "--single-stream follows one stream on one thread; it cannot be combined "
        "with --threads " +
        std::to_string(threads));
  }
  if (singleStream) threads = 1;
  if (!matchHvlText.empty()) {
    matchHvl = parseReal(matchHvlText);
    if (!matchHvl) {
      return usageError("--match-hvl expects a half-value layer in mm Al, not \"" + matchHvlText +
                        "\"");
    }
  }
  const std::optional<std::pair<double, double>> sides = parseField(field);
  if (!sides) {
    return usageError("--field expects FX or FXxFY, each a number of cm from 2 to 34, not \"" +
                      field + "\"");
  }
  o.experiment.fieldXCm = sides->first;
  o.experiment.fieldYCm = sides->second;
  const std::optional<double> fsd = parseReal(fsdText);
  if (!fsd || !geometry::fsdInRange(*fsd)) {
    return usageError("--fsd expects a number of cm from 40 to 200, not \"" + fsdText + "\"");
  }
  o.experiment.fsdCm = *fsd;
  const DetectorOptions detector = readDetectorOptions(app, detectorTexts);
  if (!detector.error.empty()) return usageError(detector.error);
  o.detector = detector.design;
  o.detectorGiven = detector.given;
  for (std::size_t i = 0; i < std::size(exposureOptions); ++i) {
    const char* option = exposureOptions[i].option;
    std::string text = exposureTexts[i];
    const ExposureSettingRange& range = kExposureSettingRanges[i];
    if (range.value == &ExposureSettings::detectorPitchMm && detector.pitchText) {
      option = "--pitch";
      text = *detector.pitchText;
    } else if (app.count(option) == 0) {
      continue;
    }
    o.exposureOn = true;
    const std::optional<double> value = parseReal(text);
    if (!value || !range.holds(*value)) {
      return usageError(std::string(option) + " expects " + exposureOptions[i].expects + " " +
                        rangeText(range) + ", not \"" + text + "\"");
    }
    o.exposure.*range.value = *value;
  }
  // NaN passes any range check made of comparisons.
  if (!(gapCm >= 0.0 && gapCm <= ImageReceptor::kLargestGapCm)) {
    return usageError("--gap expects a number of cm from 0 to 100");
  }
  if (!receptorPng.empty()) {
    std::error_code error;
    if (receptorPng.back() == '/' || std::filesystem::is_directory(receptorPng, error)) {
      return usageError(
          "--receptor-png expects the start of a file name, such as out/run for "
          "out/run-primary.png, not the folder \"" +
          receptorPng + "\"");
    }
  }
  if (!o.dicomPath.empty()) {
    std::error_code error;
    if (o.dicomPath.back() == '/' || std::filesystem::is_directory(o.dicomPath, error))
      return usageError("--dicom expects a file name, not the folder \"" + o.dicomPath + "\"");
  }
  warmUp = localClockTime();
  if (!clock.empty()) {
    const std::optional<ClockTime> fixed = parseClock(clock);
    if (!fixed) {
      return usageError("--clock expects MM:SS with minutes and seconds from 00 to 59, not \"" +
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
  const double photonsRead = readTypedNumber(photons);
  perRun = historyCount(photonsRead);
  // As the box reads it, a count below 1 runs no photon; told, since a script that computed it
  // (--photons $((N - M))) cannot have meant that. "0" asks for the beam quality alone.
  if (perRun == 0 && photonsRead != 0.0) {
    std::cerr << "qolva-batch: warning: --photons '" << photons << "' is below 1: the run follows "
              << "no photon, as the settings box does\n";
  }
  constexpr std::uint64_t kMostPhotons = std::numeric_limits<std::uint64_t>::max();
  if (runs > 0 && perRun > kMostPhotons / static_cast<std::uint64_t>(runs)) {
    return usageError("--photons " + photons + " with --runs " + std::to_string(runs) +
                      " are more photons than the counters hold (18446744073709551615)");
  }

  o.gapGiven = app.count("--gap") > 0;
  return std::nullopt;
}

// Works on a copy, so the stored grid is unchanged and the call can be repeated for another depth.
// A focused grid without a given focus is aimed at the focal spot: FSD 80, depth 20 and gap 5 cm
// give 80 + 20 + 5 = 105 cm. A parallel grid, a given focus and an absent grid are returned as
// they are.
std::optional<GridDesign> BatchOptions::gridFor(double phantomDepthCm) const {
  std::optional<GridDesign> g = grid;
  if (g && !g->parallel && !gridFocusGiven) g->focusCm = experiment.fsdCm + phantomDepthCm + gapCm;
  return g;
}

// Looks at the values typed on the command line, so it must be called after the parse; an option
// that was not given has none and is passed over. Each name must be registered with app, because
// get_option throws on an unknown one. The result is one of the pointers passed in, or null when
// no value is empty.
const char* emptyOption(const CLI::App& app, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    for (const std::string& value : app.get_option(name)->results()) {
      if (value.empty()) return name;
    }
  }
  return nullptr;
}

}  // namespace qolva
