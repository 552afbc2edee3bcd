// qolva-batch run as a user runs it: a subprocess, its output and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/run_json.h"
#include "common/csv_number.h"
#include "csv_tables.h"
#include "exposure/detector_mean_image.h"
#include "lessons/run_figures.h"
#include "receptor/radiograph_scale.h"
#include "subprocess.h"

namespace {

using qolva::test::Outcome;

// Every JSON a test here gets from qolva-batch, of a run or of a merge, whatever its options and
// its exit status, is kept and checked at the end of the test program against
// qolva-batch.schema.json by an independent validator (python3-jsonschema): each output is what
// the schema describes, and holds no key it does not name. A test program runs one test, so the
// failure is that test's; the outputs are left in the folder named for a look.
class SchemaCheck : public ::testing::Environment {
 public:
  void keep(const std::string& output, const std::string& command) {
    if (output.empty() || output.front() != '{') return;
    const nlohmann::json parsed = nlohmann::json::parse(output, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("counters")) return;
    std::filesystem::create_directories(folder());
    const auto file = folder() / (std::to_string(kept_.size()) + ".json");
    std::ofstream(file) << output;
    kept_.emplace_back(file.string(), command);
  }

  void TearDown() override {
    if (kept_.empty()) return;
    std::string line =
        std::string("python3 '") + QOLVA_SCHEMA_CHECK + "' '" + QOLVA_BATCH_SCHEMA + "'";
    for (const auto& [file, command] : kept_)
      line += " '" + file + "'";
    const Outcome o = qolva::test::runIn(folder(), line);
    if (o.status == 0) {
      std::filesystem::remove_all(folder());
      return;
    }
    std::string which;
    for (const auto& [file, command] : kept_) {
      if (o.out.find(file + ":") != std::string::npos) which += "\n  " + file + ": " + command;
    }
    ADD_FAILURE() << "outputs of qolva-batch that qolva-batch.schema.json does not describe (kept "
                  << "in " << folder().string() << "):\n"
                  << o.out << o.err << "written by:" << which;
  }

 private:
  static std::filesystem::path folder() {
    return std::filesystem::temp_directory_path() /
           ("qolva-batch-schema-" + std::to_string(::getpid()));
  }
  std::vector<std::pair<std::string, std::string>> kept_;
};

SchemaCheck& schemaCheck() {
  static SchemaCheck* const check = [] {
    auto* environment = new SchemaCheck;  // gtest owns it
    ::testing::AddGlobalTestEnvironment(environment);
    return environment;
  }();
  return *check;
}
[[maybe_unused]] const SchemaCheck& kSchemaCheckRegistered = schemaCheck();

Outcome batch(const std::string& arguments) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A run that never ends fails with the status of timeout, 124, instead of stopping the tests.
  // Ten minutes: the longest runs here (10^7 photons) take a minute under the sanitizers on a
  // loaded machine, and a few on two cores.
  Outcome o =
      qolva::test::runIn(dir, std::string("timeout 600 '") + QOLVA_BATCH + "' " + arguments);
  schemaCheck().keep(o.out, arguments);
  return o;
}

TEST(Batch, AFixedClockRunIsTheSameOnEveryInvocation) {
  const Outcome a = batch("--clock 12:34 --photons 3000 --runs 2");
  const Outcome b = batch("--clock 12:34 --photons 3000 --runs 2");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  const auto json = nlohmann::json::parse(a.out);
  EXPECT_EQ(json["counters"]["incident"], 6000);
  EXPECT_EQ(json["histogram"].size(), 300u);
  EXPECT_EQ(json["spectrum"].size(), 300u);
  std::uint64_t sum = 0;
  for (const auto& count : json["histogram"])
    sum += count.get<std::uint64_t>();
  EXPECT_EQ(sum, 6000u);
  EXPECT_EQ(json["settings"]["kv"], "100");
  EXPECT_EQ(json["settings"]["inherent"], "2.5");
  EXPECT_EQ(json["settings"]["clock"], "12:34");
  EXPECT_GT(json["counters"]["transmittedPrimary"], 0);

  const Outcome c = batch("--clock 12:35 --photons 3000 --runs 2");
  EXPECT_NE(nlohmann::json::parse(c.out)["histogram"], json["histogram"]);
}

// The JSON says which program wrote it, in which format, and on which energy axis its histogram
// and spectrum lie: at 40 kV the spectrum ends in the element of 40 keV.
TEST(Batch, TheJsonNamesItsSoftwareItsFormatAndItsEnergyAxis) {
  const Outcome o = batch("--clock 00:00 --photons 20000 --kv 40");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto json = nlohmann::json::parse(o.out);
  EXPECT_EQ(json["software"], std::string("Qolva ") + QOLVA_VERSION_TEXT);
  EXPECT_EQ(json["formatVersion"], 2);
  const double first = json["histogramFirstKeV"];
  const double bin = json["histogramBinKeV"];
  const auto at = [&](std::size_t i) { return first + bin * static_cast<double>(i); };
  std::size_t lastSpectrum = 0, lastHistogram = 0;
  for (std::size_t i = 0; i < json["spectrum"].size(); ++i) {
    if (json["spectrum"][i].get<double>() > 0.0) lastSpectrum = i;
    if (json["histogram"][i].get<std::uint64_t>() > 0) lastHistogram = i;
  }
  EXPECT_EQ(at(lastSpectrum), 40.0);
  EXPECT_LE(at(lastHistogram), 40.0);
  EXPECT_GT(at(lastHistogram), 35.0);  // 20000 photons reach the spectrum's last few keV
}

// The schema check refuses every kind of output the schema does not describe: a key added at the
// top, in a tally, in a part's list of runs, a key gone, another format version.
TEST(BatchSchema, TheCheckRefusesWhatTheSchemaDoesNotDescribe) {
  // A detector layer behind the grid: the output with the most keys.
  const Outcome o =
      batch("--clock 00:00 --photons 300 --receptor --dose --exposure --grid 10 --detector csi");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto good = nlohmann::json::parse(o.out);
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qolva-batch-schema-faults-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto check = [&](const std::string& files) {
    return qolva::test::runIn(dir, std::string("python3 '") + QOLVA_SCHEMA_CHECK + "' '" +
                                       QOLVA_BATCH_SCHEMA + "' " + files);
  };
  std::ofstream(dir / "good.json") << good.dump();
  const Outcome passed = check("good.json");
  EXPECT_EQ(passed.status, 0) << passed.out << passed.err;
  const struct {
    const char* fault;
    std::function<void(nlohmann::json&)> change;
    const char* said;
  } cases[] = {
      {"a new top-level key", [](nlohmann::json& j) { j["engine"] = "other"; }, "/engine: a key"},
      {"a new receptor key", [](nlohmann::json& j) { j["receptor"]["noise"] = 1.0; },
       "/receptor/noise: a key"},
      {"a new exposure key", [](nlohmann::json& j) { j["exposure"]["kvp"] = 1.0; },
       "/exposure/kvp: a key"},
      {"a new key in a part's runs", [](nlohmann::json& j) { j["parts"][0]["runs"][0]["x"] = 1; },
       "/parts/0/runs/0/x: a key"},
      {"a new grid figure", [](nlohmann::json& j) { j["receptor"]["gridFigures"]["k2"] = 1.0; },
       "/receptor/gridFigures/k2: a key"},
      {"no software", [](nlohmann::json& j) { j.erase("software"); }, "'software' is a required"},
      {"another format", [](nlohmann::json& j) { j["formatVersion"] = 1; },
       "/formatVersion: 2 was"},
      {"a version without its number", [](nlohmann::json& j) { j["software"] = "Qolva"; },
       "/software:"},
      {"a histogram bin short", [](nlohmann::json& j) { j["histogram"].erase(299); },
       "/histogram:"},
      {"a grid without its images",
       [](nlohmann::json& j) { j["receptor"].erase("primaryEnergyGridKeV"); },
       "/receptor: 'primaryEnergyGridKeV' is a dependency"},
      {"an exposure without its backscatter", [](nlohmann::json& j) { j.erase("backscatter"); },
       "'backscatter' is a dependency"},
      {"a detector without one of its images",
       [](nlohmann::json& j) { j["receptor"].erase("detectorQuanta"); },
       "/receptor: 'detectorQuanta' is a dependency"},
      {"a detector behind the grid without one of its grid images",
       [](nlohmann::json& j) {
         for (const char* key :
              {"detectorSignalGridKeV", "detectorSignalGridSquaresKeV2", "detectorSignalCrossKeV2",
               "detectorQuantaGrid", "detectorQuantaGridSquares"})
           j["receptor"].erase(key);
       },
       "/receptor: 'detectorSignalGridKeV' is a required"},
      {"a layer without its cover",
       [](nlohmann::json& j) { j["receptor"]["detector"].erase("coverMm"); },
       "/receptor/detector:"},
      {"a layer of another kind's material",
       [](nlohmann::json& j) { j["exposure"]["detector"]["material"] = "a-Se"; },
       "/exposure/detector:"},
      {"an ideal detector with a layer",
       [](nlohmann::json& j) {
         j["exposure"]["detector"] = {{"kind", "kerma"}, {"material", "air kerma"}, {"coverMm", 1}};
       },
       "/exposure/detector:"},
      {"a new calibration key", [](nlohmann::json& j) { j["exposure"]["rqa5"]["kvp"] = 70; },
       "/exposure/rqa5/kvp: a key"},
      {"a layer's exposure without its detected quanta",
       [](nlohmann::json& j) { j["exposure"].erase("detectedQuantaPerElement"); },
       "'detectedQuantaPerElement' is a required"},
  };
  // One file each, checked in one call; each must be refused for its own fault.
  std::string files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    nlohmann::json broken = good;
    cases[i].change(broken);
    const std::string name = "broken" + std::to_string(i) + ".json";
    std::ofstream(dir / name) << broken.dump();
    files += " " + name;
  }
  const Outcome refused = check(files);
  EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "broken" + std::to_string(i) + ".json: ";
    bool said = false;
    for (std::size_t at = refused.out.find(name); at != std::string::npos;
         at = refused.out.find(name, at + 1)) {
      const std::string line = refused.out.substr(at, refused.out.find('\n', at) - at);
      said = said || line.find(cases[i].said) != std::string::npos;
    }
    EXPECT_TRUE(said) << cases[i].fault << " (" << name << ")\n" << refused.out;
  }
  std::filesystem::remove_all(dir);
}

TEST(Batch, SettingsAreReadLikeTheSettingsBoxes) {
  const Outcome o = batch("--clock 00:00 --kv 200 --photons 2.5 --cu 0.5");
  ASSERT_EQ(o.status, 0) << o.err;
  auto json = nlohmann::json::parse(o.out);
  // The text as given, and beside it the value the run used.
  EXPECT_EQ(json["settings"]["kv"], "200");
  EXPECT_EQ(json["settings"]["kvUsed"], 150.0);
  EXPECT_EQ(json["settings"]["photonsUsed"], 2);
  EXPECT_EQ(json["settings"]["cuUsed"], 0.5);
  EXPECT_EQ(json["counters"]["incident"], 2);
  EXPECT_GT(json["spectrum"][299].get<double>(), 0.0);  // 150 keV is reached
  EXPECT_NE(o.err.find("--kv '200' is outside 30 to 150 kV: the run uses 150 kV"),
            std::string::npos)
      << o.err;

  const Outcome low = batch("--clock 00:00 --kv abc --photons none");
  ASSERT_EQ(low.status, 0) << low.err;
  auto lowJson = nlohmann::json::parse(low.out);
  EXPECT_EQ(lowJson["settings"]["kv"], "abc");
  EXPECT_EQ(lowJson["settings"]["kvUsed"], 30.0);
  EXPECT_EQ(lowJson["counters"]["incident"], 0);
  EXPECT_EQ(lowJson["spectrum"][60].get<double>(), 0.0);  // nothing above 30 keV
  EXPECT_NE(low.err.find("the run uses 30 kV"), std::string::npos) << low.err;
}

// The boxes' reading stays (the windows and the checks rely on it), but a value read only in
// part is told, with the value used, and the JSON holds that value beside the text.
TEST(Batch, ASettingReadOnlyInPartIsToldAndItsValueWritten) {
  const struct {
    std::string option;
    std::string text;
    const char* used;
    std::string warning;  // empty: none
  } cases[] = {
      {"photons", "1,000,000", "photonsUsed",
       "--photons '1,000,000' is read as 1, as the settings "
       "box reads it"},
      {"photons", " 1 2 ", "photonsUsed", ""},  // blanks are ignored wherever they stand
      {"photons", "&H10", "photonsUsed", ""},
      {"photons", "1e3", "photonsUsed", ""},
      {"inherent", "2,5", "inherentUsed", "--inherent '2,5' is read as 2, as the settings box"},
      {"al", "1mm", "alUsed", "--al '1mm' is read as 1, as the settings box"},
      {"cu", ".1.2", "cuUsed", "--cu '.1.2' is read as 0.1, as the settings box"},
      {"kv", "80kV", "kvUsed", "--kv '80kV' is read as 80, as the settings box"},
      {"kv", "-", "kvUsed", "--kv '-' is read as 0, as the settings box"},
      // An empty box reads as 0, as the window's does; told, since a script's unset variable
      // gives it.
      {"photons", "", "photonsUsed", "--photons '' is read as 0, as the settings box"},
  };
  for (const auto& c : cases) {
    const std::string photons = c.option == "photons" ? "" : "--photons 3 ";
    const Outcome o = batch("--clock 00:00 " + photons + "--" + c.option + " '" + c.text + "'");
    ASSERT_EQ(o.status, 0) << c.text << o.err;
    auto settings = nlohmann::json::parse(o.out)["settings"];
    EXPECT_EQ(settings[c.option], c.text);
    if (c.warning.empty()) {
      EXPECT_EQ(o.err.find("is read as"), std::string::npos) << c.text << o.err;
    } else {
      EXPECT_NE(o.err.find("qolva-batch: warning: " + c.warning), std::string::npos)
          << c.text << o.err;
    }
    EXPECT_TRUE(settings[c.used].is_number()) << c.used;
  }
  const auto photons = [](const std::string& text) {
    return nlohmann::json::parse(
        batch("--clock 00:00 --photons '" + text + "'").out)["settings"]["photonsUsed"];
  };
  EXPECT_EQ(photons(" 1 2 "), 12);
  EXPECT_EQ(photons("&H10"), 16);
  EXPECT_EQ(photons("1e3"), 1000);
}

// A clamped voltage reads the same way at either end, in the JSON and in the text report.
TEST(Batch, AClampedVoltageIsReportedAlikeAtBothEnds) {
  const Outcome low = batch("--clock 00:00 --photons 1 --kv 10 --format text");
  const Outcome high = batch("--clock 00:00 --photons 1 --kv 200 --format text");
  EXPECT_NE(low.out.find("Tube voltage        30 kV (given as 10)\n"), std::string::npos)
      << low.out;
  EXPECT_NE(high.out.find("Tube voltage        150 kV (given as 200)\n"), std::string::npos)
      << high.out;
  const Outcome plain = batch("--clock 00:00 --photons 1 --kv 80 --format text");
  EXPECT_NE(plain.out.find("Tube voltage        80 kV\n"), std::string::npos) << plain.out;
}

TEST(Batch, TextOutputIsForAPerson) {
  const Outcome o = batch("--clock 00:00 --photons 100 --format text");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("Tube voltage        100 kV"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Incident photons              100"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Transmitted primary photons"), std::string::npos);
}

TEST(Batch, ErrorsSayWhatWasWrongAndExitWithTheirStatus) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto broken = dir / ("qolva-broken-" + std::to_string(::getpid()) + ".dat");
  std::ofstream(broken) << "40 0\n";
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"--no-such-option", 2, "no-such-option"},
      {"--format xml", 2, "--format"},
      {"--runs -1", 2, "--runs"},
      {"--clock 61:00", 2, "--clock expects MM:SS"},
      {"--clock noon", 2, "--clock expects MM:SS"},
      {"--data /nonexistent/material.dat", 3,
       "/nonexistent/material.dat: cannot open the data file"},
      {"--data '" + broken.string() + "'", 3,
       "line 1 (water head): expected the water row count, a whole number from 2 to 37, but found "
       "40"},
      {"--al 1e6", 4,
       "the filtration absorbs the whole spectrum (100 kV, 2.5 mm Al inherent, 1e6 mm Al"},
      {"--cu -1e999", 4, "the copper filter has a negative thickness, −inf mm"},
      // Once these ran for ever, redrawing energies below 5 keV.
      {"--inherent 0 --al=-0.1 --photons 1", 4,
       "the aluminium filters add up to a negative thickness, net −0.1 mm (100 kV, 0 mm Al "
       "inherent"},
      {"--al=-2.9 --photons 1", 4, "negative thickness, net −0.4 mm"},
      {"--cu=-0.01 --photons 1", 4, "negative thickness, −0.01 mm (100 kV"},
  };
  for (const auto& c : cases) {
    const bool clockGiven = c.arguments.find("--clock") != std::string::npos;
    const Outcome o = batch((clockGiven ? "" : "--clock 00:00 ") + c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << "\n" << o.err;
    EXPECT_EQ(o.out, "") << c.arguments;
  }
  std::filesystem::remove(broken);
}

TEST(Batch, TheDataFileInTheCurrentDirectoryComesFirst) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "material.dat") << "not a data file\n";
  const Outcome o = batch("--clock 00:00");
  EXPECT_EQ(o.status, 3);
  EXPECT_NE(o.err.find("material.dat, line 1 (water head)"), std::string::npos) << o.err;
  std::filesystem::remove(dir / "material.dat");
  EXPECT_EQ(batch("--clock 00:00").status, 0);
}

// A data file that is not a regular file is refused at once with status 3: /dev/zero once filled
// the memory, and a FIFO blocked the start for ever (the timeout is only a guard against that).
TEST(Batch, ADataFileThatIsNotARegularFileIsRefusedAtOnce) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-fifo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "material.dat").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {{"/dev/zero", "qolva-batch: /dev/zero: not a regular file (a character device)\n"},
               {fifo, "qolva-batch: " + fifo + ": not a regular file (a FIFO)\n"}};
  for (const auto& c : cases) {
    const Outcome o = qolva::test::runIn(
        dir, std::string("timeout 60 '") + QOLVA_BATCH + "' --clock 00:00 --data '" + c.path + "'");
    EXPECT_EQ(o.status, 3) << c.path << "\n" << o.err;
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
  }
  // Found in the current directory rather than named, it is refused alike.
  const Outcome o =
      qolva::test::runIn(dir, std::string("timeout 60 '") + QOLVA_BATCH + "' --clock 00:00");
  EXPECT_EQ(o.status, 3) << o.err;
  EXPECT_EQ(o.err, "qolva-batch: material.dat: not a regular file (a FIFO)\n");
  std::filesystem::remove_all(dir);
}

TEST(Batch, BeamQualityIsPrintedAlsoWithoutPhotons) {
  const Outcome o = batch("--photons 0 --clock 00:00");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto q = nlohmann::json::parse(o.out)["beamQuality"];
  for (const char* key : {"meanEnergyKeV", "effectiveEnergyKeV", "hvl1MmAl", "hvl2MmAl",
                          "homogeneityAl", "hvl1MmCu", "hvl2MmCu", "homogeneityCu"}) {
    ASSERT_TRUE(q[key].is_number()) << key;
    EXPECT_GT(q[key].get<double>(), 0.0) << key;
  }
  EXPECT_GT(q["hvl2MmAl"], q["hvl1MmAl"]);
  const Outcome text = batch("--photons 0 --clock 00:00 --format text");
  EXPECT_NE(text.out.find("\n  First half-value layer (Al)           3."), std::string::npos)
      << text.out;
}

TEST(Batch, MatchHvlFindsTheAddedAluminiumAndRunsWithIt) {
  const Outcome o = batch("--photons 10 --clock 00:00 --kv 100 --inherent 2.5 --match-hvl 3.97");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto json = nlohmann::json::parse(o.out);
  const std::string al = json["settings"]["al"];
  EXPECT_NEAR(json["beamQuality"]["hvl1MmAl"].get<double>(), 3.97, 0.005);
  EXPECT_EQ(json["matchedHvl"]["hvl1MmAl"], json["beamQuality"]["hvl1MmAl"]);
  EXPECT_EQ(json["counters"]["incident"], 10);
  // The same run with that thickness given by hand is the same run.
  const Outcome byHand = batch("--photons 10 --clock 00:00 --kv 100 --inherent 2.5 --al " + al);
  auto plain = nlohmann::json::parse(byHand.out);
  EXPECT_EQ(plain["counters"], json["counters"]);
  EXPECT_EQ(plain["beamQuality"], json["beamQuality"]);

  const Outcome both = batch("--clock 00:00 --al 1 --match-hvl 3.97");
  EXPECT_EQ(both.status, 2) << both.err;
  const Outcome unreachable = batch("--clock 00:00 --kv 60 --match-hvl 30");
  EXPECT_EQ(unreachable.status, 4);
  EXPECT_NE(unreachable.err.find("no added aluminium from 0 to 50 mm gives an HVL1 of 30.000"),
            std::string::npos)
      << unreachable.err;
  // A beam refused even without added aluminium is named as typed, its voltage as the box shows
  // it after clamping and its aluminium as the 0 mm tried.
  const Outcome negative = batch("--clock 00:00 --kv 10 --inherent -1.0 --cu 0.10 --match-hvl 3");
  EXPECT_EQ(negative.status, 4);
  EXPECT_EQ(negative.err,
            "qolva-batch: --match-hvl: without added aluminium the aluminium filters add up to a "
            "negative thickness, net −1 mm (30.0 kV, -1.0 mm Al inherent, 0 mm Al and 0.10 mm Cu "
            "added)\n");
}

TEST(Batch, TheReceptorAddsItsImagesAndChangesNothingElse) {
  const Outcome plain = batch("--clock 00:00 --photons 3000");
  const Outcome watched = batch("--clock 00:00 --photons 3000 --receptor --gap 10");
  ASSERT_EQ(watched.status, 0) << watched.err;
  auto a = nlohmann::json::parse(plain.out);
  auto b = nlohmann::json::parse(watched.out);
  EXPECT_EQ(a["counters"], b["counters"]);
  EXPECT_EQ(a["histogram"], b["histogram"]);
  const auto& r = b["receptor"];
  EXPECT_EQ(r["gapCm"], 10.0);
  EXPECT_EQ(r["columns"], 80);
  EXPECT_EQ(r["rows"], 80);
  for (const char* image : {"primaryCount", "scatterCount", "primaryEnergyKeV", "scatterEnergyKeV"})
    EXPECT_EQ(r[image].size(), 6400u) << image;
  EXPECT_TRUE(r.contains("scatterToPrimaryCentre"));  // null while the centre holds no primary
  EXPECT_FALSE(a.contains("receptor"));
  EXPECT_EQ(batch("--clock 00:00 --receptor --gap 101").status, 2);
}

// The grid is a weight on what the receptor tallies: a run with it is the run without it, with the
// grid's images, its design (focused on the focal spot unless told otherwise) and its figures.
TEST(Batch, TheGridAddsItsImagesAndFiguresAndChangesNothingElse) {
  const Outcome plain = batch("--clock 00:00 --photons 200000 --receptor --gap 5");
  const Outcome gridded = batch("--clock 00:00 --photons 200000 --gap 5 --grid 12");
  const Outcome turned =
      batch("--clock 00:00 --photons 200000 --gap 5 --grid 12 --grid-upside-down");
  const Outcome custom = batch(
      "--clock 00:00 --photons 20000 --gap 5 --grid 8 --grid-lines 60 --grid-strip-um 20 "
      "--grid-focus 150 --grid-decentre -1.5 --grid-upside-down --grid-interspace fibre");
  const Outcome parallel =
      batch("--clock 00:00 --photons 20000 --fsd 90 --grid 6 --grid-focus parallel");
  for (const Outcome* o : {&plain, &gridded, &turned, &custom, &parallel})
    ASSERT_EQ(o->status, 0) << o->err;
  const auto a = nlohmann::json::parse(plain.out);
  const auto b = nlohmann::json::parse(gridded.out);
  const auto t = nlohmann::json::parse(turned.out);
  const auto c = nlohmann::json::parse(custom.out);
  const auto d = nlohmann::json::parse(parallel.out);
  EXPECT_EQ(a["counters"], b["counters"]);
  EXPECT_EQ(a["histogram"], b["histogram"]);
  EXPECT_EQ(a["receptor"]["primaryEnergyKeV"], t["receptor"]["primaryEnergyKeV"]);
  EXPECT_FALSE(a["receptor"].contains("grid"));
  EXPECT_EQ(b["receptor"]["grid"], nlohmann::json::parse(R"({"ratio": 12, "linesPerCm": 40,
      "stripUm": 36, "interspace": "al", "focusCm": 105, "decentreCm": 0, "upsideDown": false})"));
  EXPECT_EQ(c["receptor"]["grid"], nlohmann::json::parse(R"({"ratio": 8, "linesPerCm": 60,
      "stripUm": 20, "interspace": "fibre", "focusCm": 150, "decentreCm": -1.5,
      "upsideDown": true})"));
  EXPECT_EQ(d["receptor"]["grid"]["focusCm"], "parallel");
  for (const char* image : {"primaryEnergyGridKeV", "scatterEnergyGridKeV", "primaryCrossKeV2",
                            "scatterCrossKeV2", "primaryGridSquaresKeV2", "scatterGridSquaresKeV2"})
    EXPECT_EQ(b["receptor"][image].size(), 6400u) << image;
  const auto& f = b["receptor"]["gridFigures"];
  for (const char* key :
       {"primaryTransmission", "scatterTransmission", "totalTransmission", "buckyFactor",
        "contrastImprovement", "selectivity", "qFactor", "scatterToPrimaryCentreGrid"}) {
    ASSERT_TRUE(f[key].is_number()) << key;
    EXPECT_GT(f[std::string(key) + "Uncertainty"].get<double>(), 0.0) << key << " " << f.dump();
  }
  EXPECT_NEAR(f["buckyFactor"].get<double>(), 1.0 / f["totalTransmission"].get<double>(), 1e-12);
  EXPECT_LT(f["scatterTransmission"].get<double>(), f["primaryTransmission"].get<double>());
  // The focused grid passes more of the focal spot's primaries than the same grid turned over.
  EXPECT_GT(f["primaryTransmission"].get<double>(),
            t["receptor"]["gridFigures"]["primaryTransmission"].get<double>());
}

// A PNG as libpng reads it back: its size and depth, its grey levels, its text chunks and its
// pixel size.
struct ReadPng {
  std::string error;  // empty when read
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = -1;
  std::vector<std::uint16_t> levels;
  std::map<std::string, std::string> text;
  png_uint_32 xPerUnit = 0, yPerUnit = 0;
  int unit = -1;
};

ReadPng readPng(const std::string& path) {
  ReadPng read;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    read.error = path + ": cannot open";
    return read;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    read.error = path + ": not a PNG libpng reads";
    return read;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  read.width = png_get_image_width(png, info);
  read.height = png_get_image_height(png, info);
  read.bitDepth = png_get_bit_depth(png, info);
  read.colourType = png_get_color_type(png, info);
  png_bytepp rows = png_get_rows(png, info);
  if (read.bitDepth == 16 && read.colourType == PNG_COLOR_TYPE_GRAY) {
    for (png_uint_32 r = 0; r < read.height; ++r) {
      for (png_uint_32 c = 0; c < read.width; ++c)
        read.levels.push_back(static_cast<std::uint16_t>(rows[r][2 * c] << 8 | rows[r][2 * c + 1]));
    }
  }
  png_textp chunks = nullptr;
  const int count = png_get_text(png, info, &chunks, nullptr);
  for (int i = 0; i < count; ++i)
    read.text[chunks[i].key] = std::string(chunks[i].text, chunks[i].text_length);
  png_get_pHYs(png, info, &read.xPerUnit, &read.yPerUnit, &read.unit);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return read;
}

std::vector<double> imageOf(const nlohmann::json& run, const char* key) {
  return run["receptor"][key].get<std::vector<double>>();
}

std::vector<double> sumOfImages(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> sum(a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    sum[i] = a[i] + b[i];
  return sum;
}

// The receptor's PNGs, read back with libpng: 80 x 80 16-bit grey, 5 mm pixels, the windows'
// stamp and the rest of what repeats the run in text chunks, and grey levels as a radiograph is
// read, on the windows' scale: every pixel the level the analysis window's scale gives its energy,
// white where none landed, black where most did, darker wherever more landed. With a grid, its
// three images too, its total on the scale it shares with the total without it.
TEST(Batch, ReceptorImagesAreStampedRadiographsOnTheWindowsScale) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-png-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string prefix = (dir / "run").string();
  const struct {
    std::string options;
    std::map<std::string, std::string> stamp;  // "" : not there
    bool grid;
  } cases[] = {
      {"--clock 00:00 --photons 2000",
       {{"voltageKV", "100"},
        {"gapCm", "0"},
        {"fieldXCm", "25"},
        {"fieldYCm", "25"},
        {"fsdCm", "80"},
        {"photons", "2000"},
        {"clock", "00:00"},
        {"gridRatio", "none"},
        {"mAs", ""},
        {"stream", ""},
        {"runs", ""}},
       false},
      {"--clock 01:02 --photons 5000 --runs 2 --kv 80 --al 2 --grid 10 --grid-cover fibre "
       "--grid-cover-mm 0.5 --mas 12.5 --stream 2 --field 20x30 --fsd 100 --gap 5",
       {{"voltageKV", "80"},
        {"aluminiumMm", "2"},
        {"gapCm", "5"},
        {"fieldXCm", "20"},
        {"fieldYCm", "30"},
        {"fsdCm", "100"},
        {"photons", "10000"},
        {"clock", "01:02"},
        {"gridRatio", "10"},
        {"gridLinesPerCm", "40"},
        {"gridFocusCm", "125"},
        {"gridCover", "fibre"},
        {"gridCoverMm", "0.5"},
        {"mAs", "12.5"},
        {"stream", "2"},
        {"runs", "2"}},
       true},
  };
  for (const auto& c : cases) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      std::filesystem::remove(entry.path());
    const Outcome o = batch(c.options + " --receptor-png '" + prefix + "'");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto run = nlohmann::json::parse(o.out);
    const std::vector<double> primary = imageOf(run, "primaryEnergyKeV");
    const std::vector<double> scatter = imageOf(run, "scatterEnergyKeV");
    const std::vector<double> total = sumOfImages(primary, scatter);
    struct Expected {
      std::string name;
      std::vector<double> energyKeV;
      qolva::RadiographScale scale;
    };
    std::vector<Expected> images = {{"primary", primary, qolva::radiographScale(primary)},
                                    {"scatter", scatter, qolva::radiographScale(scatter)},
                                    {"total", total, qolva::radiographScale(total)}};
    if (c.grid) {
      const std::vector<double> p = imageOf(run, "primaryEnergyGridKeV");
      const std::vector<double> s = imageOf(run, "scatterEnergyGridKeV");
      const std::vector<double> t = sumOfImages(p, s);
      images.push_back({"primary-grid", p, qolva::radiographScale(p)});
      images.push_back({"scatter-grid", s, qolva::radiographScale(s)});
      images.push_back(
          {"total-grid", t,
           qolva::sharedScale(qolva::radiographScale(total), qolva::radiographScale(t))});
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              static_cast<std::ptrdiff_t>(images.size()))
        << c.options;
    for (const Expected& image : images) {
      const std::string where = c.options + ": " + image.name;
      const ReadPng png = readPng(prefix + "-" + image.name + ".png");
      ASSERT_EQ(png.error, "") << where;
      EXPECT_EQ(png.width, 80u) << where;
      EXPECT_EQ(png.height, 80u) << where;
      EXPECT_EQ(png.bitDepth, 16) << where;
      EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY) << where;
      // 0.5 cm pixels: 200 to the metre.
      EXPECT_EQ(png.unit, PNG_RESOLUTION_METER) << where;
      EXPECT_EQ(png.xPerUnit, 200u) << where;
      EXPECT_EQ(png.yPerUnit, 200u) << where;
      const auto text = [&](const std::string& key) {
        const auto found = png.text.find(key);
        return found == png.text.end() ? std::string() : found->second;
      };
      EXPECT_EQ(text("software"), std::string("Qolva ") + QOLVA_VERSION_TEXT) << where;
      for (const auto& [key, value] : c.stamp)
        EXPECT_EQ(text(key), value) << where << " " << key;
      EXPECT_NE(text("Scale").find("much energy dark"), std::string::npos) << where;
      EXPECT_EQ(std::stod(text("scaleFaintKeV")), image.scale.faintestKeV) << where;
      EXPECT_EQ(std::stod(text("scaleLargestKeV")), image.scale.largestKeV) << where;
      ASSERT_EQ(png.levels.size(), 6400u) << where;
      std::size_t wrong = 0, darker = 0, lighter = 0, unexposedGrey = 0;
      for (std::size_t i = 0; i < 6400; ++i) {
        const double e = image.energyKeV[i];
        const auto level =
            static_cast<std::uint16_t>(std::lround(65535.0 * (1.0 - image.scale.exposure(e))));
        if (png.levels[i] != level) ++wrong;
        if (e == 0.0 && png.levels[i] != 65535) ++unexposedGrey;
      }
      EXPECT_EQ(wrong, 0u) << where << ": pixels not at the windows' level";
      EXPECT_EQ(unexposedGrey, 0u) << where << ": pixels without energy that are not white";
      // Sorted by energy, the levels never rise, and fall from white to black.
      std::vector<std::size_t> order(6400);
      for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return image.energyKeV[a] < image.energyKeV[b];
      });
      for (std::size_t k = 1; k < order.size(); ++k) {
        if (image.energyKeV[order[k]] == image.energyKeV[order[k - 1]]) continue;
        if (png.levels[order[k]] > png.levels[order[k - 1]]) ++lighter;
        if (png.levels[order[k]] < png.levels[order[k - 1]]) ++darker;
      }
      EXPECT_EQ(lighter, 0u) << where << ": pixels lighter than one with less energy";
      EXPECT_GT(darker, 20u) << where;
      // Black where most energy landed; behind the grid, on the scale shared with the image
      // without it, less black: the grid takes energy away.
      if (image.name == "total-grid") {
        EXPECT_GT(png.levels[order.back()], 0) << where;
      } else {
        EXPECT_EQ(png.levels[order.back()], 0) << where;
      }
    }
  }
  const Outcome unwritable =
      batch("--clock 00:00 --photons 10 --receptor-png /nonexistent/folder/run");
  EXPECT_EQ(unwritable.status, 5);
  EXPECT_NE(unwritable.err.find("/nonexistent/folder/run-primary.png: cannot write"),
            std::string::npos)
      << unwritable.err;
  EXPECT_TRUE(nlohmann::json::parse(unwritable.out).contains("receptor"));  // the run is kept
  std::filesystem::remove_all(dir);
}

TEST(Batch, DosePrintsTheTallyAndItsBalance) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-dose-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string csv = (dir / "depth.csv").string();
  const Outcome plain = batch("--clock 00:00 --photons 5000");
  const Outcome o =
      batch("--clock 00:00 --photons 5000 --dose --receptor --dose-csv '" + csv + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto json = nlohmann::json::parse(o.out);
  EXPECT_EQ(json["counters"], nlohmann::json::parse(plain.out)["counters"]);
  const auto& d = json["dose"];
  EXPECT_EQ(d["cells"], nlohmann::json::array({36, 36, 20}));
  EXPECT_EQ(d["energyKeV"].size(), 36u * 36u * 20u);
  const double in = d["incidentKeV"];
  EXPECT_NEAR(d["depositedKeV"].get<double>() + d["escapedKeV"].get<double>() +
                  d["unfollowedKeV"].get<double>(),
              in, 1e-9 * in);
  EXPECT_GT(d["meanDoseGyPerPhoton"].get<double>(), 0.0);
  EXPECT_TRUE(d.contains("figureOfMeritPerGy"));
  // The depth dose after the stamp, each depth with the dose and uncertainty of the JSON's axis.
  const std::string depth = qolva::test::slurp(csv);
  EXPECT_EQ(depth.rfind("# software,Qolva " QOLVA_VERSION_TEXT "\n# voltageKV,100\n", 0), 0u)
      << depth;
  EXPECT_NE(depth.find("\n# photons,5000\n# clock,00:00\n# fieldXCm,25\n"), std::string::npos)
      << depth;
  const std::size_t table = depth.find("depthCm,doseGyPerPhoton,doseGyPerPhotonUncertainty\n");
  ASSERT_NE(table, std::string::npos) << depth;
  std::istringstream rows(depth.substr(table));
  std::string line;
  std::getline(rows, line);
  const auto& axis = d["centralAxis"];
  std::size_t k = 0;
  for (; std::getline(rows, line); ++k) {
    ASSERT_LT(k, axis["depthCm"].size());
    const auto number = [](double v) { return qolva::csvNumber(v); };
    EXPECT_EQ(line, number(axis["depthCm"][k]) + "," + number(axis["doseGyPerPhoton"][k]) + "," +
                        number(axis["doseGyPerPhotonUncertainty"][k]));
  }
  EXPECT_EQ(k, 20u);
  const Outcome typed = qolva::test::checkCsvTables(dir.string(), {{"depth-dose", "depth.csv"}});
  EXPECT_EQ(typed.status, 0) << typed.out << typed.err;
  std::filesystem::remove_all(dir);
}

// A run as JSON, the data file's path set aside (it names where the tests run).
nlohmann::json withoutDataPath(const std::string& text) {
  auto json = nlohmann::json::parse(text);
  json["settings"]["data"] = "material.dat";
  return json;
}

std::string sourceData() {
  return std::string(" --data '") + QOLVA_SOURCE_DATA + "'";
}

// Each summary figure has its uncertainty beside it; the text report shows both, rounded to the
// uncertainty, or says there were too few photons.
TEST(Batch, SummaryFiguresComeWithTheirUncertainty) {
  const Outcome o = batch("--clock 00:00 --photons 20000 --receptor --dose --threads 2");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto json = nlohmann::json::parse(o.out);
  const auto& r = json["receptor"];
  const auto& d = json["dose"];
  EXPECT_EQ(r["histories"], 20000);
  for (const char* key : {"scatterToPrimaryCentre", "boneContrastPrimary", "boneContrastTotal",
                          "lungContrastPrimary", "lungContrastTotal"})
    EXPECT_GT(r[std::string(key) + "Uncertainty"].get<double>(), 0.0) << key;
  for (const char* key : {"meanDoseGyPerPhoton", "boneDoseGyPerPhoton", "lungDoseGyPerPhoton",
                          "entranceToExit", "boneCnr", "figureOfMeritPerGy"}) {
    const double value = d[key];
    const double sigma = d[std::string(key) + "Uncertainty"];
    EXPECT_GT(sigma, 0.0) << key;
    EXPECT_LT(sigma, std::fabs(value) * (std::string(key) == "figureOfMeritPerGy" ? 3.0 : 1.0))
        << key;
  }
  EXPECT_EQ(d["centralAxis"]["doseGyPerPhotonUncertainty"].size(), 20u);
  for (const char* image : {"primarySquaresKeV2", "scatterSquaresKeV2"})
    EXPECT_EQ(r[image].size(), 6400u) << image;
  EXPECT_EQ(d["historySquares"]["centralAxisKeV2"].size(), 20u);

  const Outcome text =
      batch("--clock 00:00 --photons 20000 --receptor --dose --threads 2 --format text");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\n  Dose per photon, phantom              (2.4"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(" ± "), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("too few photons"), std::string::npos) << text.out;
  const Outcome few =
      batch("--clock 00:00 --photons 9999 --receptor --dose --threads 2 --format text");
  ASSERT_EQ(few.status, 0) << few.err;
  EXPECT_NE(few.out.find("\n  Bone contrast (primary)               too few photons\n"
                         "  Bone contrast (total)                 too few photons\n"),
            std::string::npos)
      << few.out;
  EXPECT_EQ(few.out.find(" ± "), std::string::npos) << few.out;
}

// Independent streams give figures that scatter as their stated uncertainties say: for K runs,
// the sum of (x - mean)^2 / sigma^2 follows a chi-squared law of K - 1 = 7 degrees of freedom,
// which lies between 0.6 and 24.3 with probability 99.8 %. The runs are fixed, so the test always
// gives the same answer; a uncertainty too small by half or too large by twice fails it.
TEST(Batch, FiguresScatterAsTheirUncertaintiesSay) {
  std::vector<nlohmann::json> runs;
  for (int stream = 1; stream <= 8; ++stream) {
    const Outcome o =
        batch("--clock 00:00 --photons 200000 --receptor --dose --threads 4 --stream " +
              std::to_string(stream) + sourceData());
    ASSERT_EQ(o.status, 0) << o.err;
    runs.push_back(nlohmann::json::parse(o.out));
  }
  const struct {
    const char* tally;
    const char* key;
  } figures[] = {{"receptor", "scatterToPrimaryCentre"},
                 {"receptor", "boneContrastTotal"},
                 {"receptor", "lungContrastTotal"},
                 {"receptor", "boneContrastPrimary"},
                 {"dose", "meanDoseGyPerPhoton"},
                 {"dose", "boneDoseGyPerPhoton"},
                 {"dose", "entranceToExit"},
                 {"dose", "boneCnr"}};
  for (const auto& f : figures) {
    double mean = 0.0;
    for (const auto& run : runs)
      mean += run[f.tally][f.key].get<double>() / static_cast<double>(runs.size());
    double chiSquared = 0.0;
    for (const auto& run : runs) {
      const double x = run[f.tally][f.key];
      const double sigma = run[f.tally][std::string(f.key) + "Uncertainty"];
      chiSquared += (x - mean) * (x - mean) / (sigma * sigma);
    }
    EXPECT_GT(chiSquared, 0.6) << f.key;
    EXPECT_LT(chiSquared, 24.3) << f.key;
  }
}

// CNR² and the dose both grow in proportion to the photons, so their ratio is the beam's: runs
// of N and 4N photons, on independent streams, agree within three combined standard deviations.
TEST(Batch, TheImagePerDoseIsThatOfTheBeamAtAnyCount) {
  auto merit = [](const char* photons, const char* stream) {
    const Outcome o = batch(std::string("--clock 00:00 --receptor --dose --threads 4 --photons ") +
                            photons + " --stream " + stream + sourceData());
    EXPECT_EQ(o.status, 0) << o.err;
    const auto d = nlohmann::json::parse(o.out)["dose"];
    return std::pair{d["figureOfMeritPerGy"].get<double>(),
                     d["figureOfMeritPerGyUncertainty"].get<double>()};
  };
  const auto [few, fewSigma] = merit("200000", "1");
  const auto [many, manySigma] = merit("800000", "2");
  EXPECT_LT(std::fabs(few - many), 3.0 * std::hypot(fewSigma, manySigma))
      << few << " ± " << fewSigma << " against " << many << " ± " << manySigma;
  EXPECT_LT(manySigma, fewSigma);
}

// A faster engine must follow the very same photons: fixed-clock runs printed by the program
// before it was made faster are reproduced to the last digit; so are the receptor's images and
// the dose in every cell, with the figures made of them.
//
// Each reference is the JSON of `qolva-batch --threads 1 --data material.dat OPTIONS` run in
// data/, as tests/write_reference.cmake writes it (see tests/data/reference/README.md). The
// runs with tallies hold at most 65 536 photons on one thread, the program's own stream from its
// warm-up, however the batch may come to divide larger runs. A reference is never written again
// to make this test pass: only a change meant to follow other photons, or to tally them
// otherwise, replaces one, and says so.
// Collimation is the first way to less scatter: the smaller the field, the less of the phantom
// scatters into the centre of the image. The two runs are independent, so the difference of their
// ratios has the spread of both together; at this count it stands far beyond it.
TEST(Batch, ASmallerFieldGivesLessScatterAtTheCentre) {
  double ratio[2], sigma[2];
  const char* fields[] = {"25x25", "10"};
  for (int i = 0; i < 2; ++i) {
    const Outcome o = batch(std::string("--clock 00:00 --threads 4 --photons 6000000 --receptor ") +
                            "--field " + fields[i] + sourceData());
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json r = nlohmann::json::parse(o.out)["receptor"];
    ratio[i] = r["scatterToPrimaryCentre"];
    sigma[i] = r["scatterToPrimaryCentreUncertainty"];
    ASSERT_GT(sigma[i], 0.0) << fields[i];
  }
  EXPECT_GT(ratio[0] - ratio[1], 5.0 * std::hypot(sigma[0], sigma[1]))
      << ratio[0] << " +- " << sigma[0] << " against " << ratio[1] << " +- " << sigma[1];
}

TEST(Batch, FixedClockRunsMatchTheirReferences) {
  const struct {
    const char* file;
    const char* options;
  } cases[] = {
      {"defaults", "--clock 00:00 --photons 20000"},
      {"hard-beam", "--clock 00:00 --kv 150 --cu 0.5 --photons 20000"},
      {"soft-runs", "--clock 12:34 --kv 40 --al 0 --photons 5000 --runs 3"},
      {"copper", "--clock 59:59 --kv 80 --cu 0.2 --photons 10000"},
      {"tallies", "--clock 00:00 --photons 20000 --receptor --dose"},
      {"tallies-gap", "--clock 03:21 --kv 70 --al 2 --photons 30000 --receptor --gap 15 --dose"},
      // At 150 kV the spectrum reaches the histogram's end: bin 299 (149.5 keV) fills. Bin 300
      // fills only behind thick copper: at 0.5 mm its share of the spectrum is below the
      // 1.1 / 16384.1 that lies beyond the generator's largest draw, 16383 / 16384.1; 5 mm
      // hardens the beam until it holds a few in 10^4 photons.
      {"tallies-hard-beam", "--clock 00:00 --kv 150 --cu 0.5 --photons 65536 --receptor --dose"},
      {"copper-hard-beam", "--clock 00:00 --kv 150 --cu 5 --photons 65536"},
      // Two runs of two blocks on a stream of their own: block b of run r follows the stream of
      // (clock, stream, r, b), b counted from 0 in each run.
      {"stream-runs", "--clock 00:00 --photons 66536 --runs 2 --stream 1"},
  };
  // Every run of stream 0 here is of one block or less (65 536 photons), so on any thread count
  // it follows the program's own stream, as the windows did when the references were made.
  for (const auto& c : cases) {
    const Outcome o = batch(std::string("--threads 3 ") + c.options + sourceData());
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string reference =
        qolva::test::slurp(std::string(QOLVA_REFERENCE_DIR) + "/" + c.file + ".json");
    ASSERT_FALSE(reference.empty()) << c.file;
    const nlohmann::json run = withoutDataPath(o.out);
    // What merge reads besides the run itself: the data file's digest (checked against
    // sha256sum elsewhere) and the photons the run holds.
    EXPECT_EQ(run["settings"]["dataSha256"].get<std::string>().size(), 64u) << c.file;
    const std::uint64_t runs = run["settings"]["runs"];
    const std::uint64_t each = run["settings"]["photonsUsed"];
    const std::uint64_t blocks = (each + 65535) / 65536;
    // A block of fewer histories than its size is listed as short; a whole one is not.
    const nlohmann::json shortBlocks =
        each % 65536 != 0 ? nlohmann::json{{blocks - 1, each % 65536}} : nlohmann::json::array();
    EXPECT_EQ(run["parts"], nlohmann::json::array({{{"clock", run["settings"]["clock"]},
                                                    {"stream", run["settings"].value("stream", 0)},
                                                    {"blockSize", 65536},
                                                    {"runs",
                                                     {{{"from", 1},
                                                       {"to", runs},
                                                       {"blocks", blocks},
                                                       {"photonsEach", each},
                                                       {"shortBlocks", shortBlocks}}}},
                                                    {"photons", run["counters"]["incident"]}}}))
        << c.file;
    // Every field the reference holds, to the last digit; fields added to the output since
    // (the values used, the thread count, the digest) are not the photons and are left out.
    const auto output = run.flatten();
    const auto expected = nlohmann::json::parse(reference).flatten();
    for (const auto& [key, value] : expected.items()) {
      ASSERT_TRUE(output.contains(key)) << c.file << " " << key;
      EXPECT_EQ(output[key], value) << c.file << " " << key;
    }
    EXPECT_GE(output.size(), expected.size());
    // One mean energy, written twice: the same double in both places.
    EXPECT_EQ(run["settings"]["meanEnergyKeV"], run["beamQuality"]["meanEnergyKeV"]) << c.file;
    if (std::string(c.options).find("--receptor") != std::string::npos) {
      // The reference holds what it stands for: every pixel and cell, and a last bin that filled.
      const auto whole = nlohmann::json::parse(reference);
      EXPECT_EQ(whole["receptor"]["scatterSquaresKeV2"].size(), 6400u) << c.file;
      EXPECT_EQ(whole["dose"]["energyKeV"].size(), 36u * 36u * 20u) << c.file;
    }
  }
  auto histogram = [](const char* file) {
    return nlohmann::json::parse(
        qolva::test::slurp(std::string(QOLVA_REFERENCE_DIR) + "/" + file + ".json"))["histogram"];
  };
  EXPECT_GT(histogram("tallies-hard-beam")[298].get<std::uint64_t>(), 0u);
  EXPECT_GT(histogram("copper-hard-beam")[299].get<std::uint64_t>(), 0u);
}

// The exposure's tally and figures only watch: each fixed-clock run of the references, with them,
// is to the last digit the run without them, and adds only the exposure and its backscatter.
TEST(Batch, TheExposureChangesNoPhotonOfAFixedClockRun) {
  for (const char* options :
       {"--clock 00:00 --photons 20000", "--clock 00:00 --photons 20000 --receptor --dose",
        "--clock 03:21 --kv 70 --al 2 --photons 30000 --receptor --gap 15 --dose",
        "--clock 00:00 --kv 150 --cu 0.5 --photons 65536 --receptor --dose"}) {
    const Outcome plain = batch(std::string("--threads 2 ") + options + sourceData());
    const Outcome exposed =
        batch(std::string("--threads 3 ") + options + " --mas 10 --output-ref 45" + sourceData());
    ASSERT_EQ(exposed.status, 0) << exposed.err;
    nlohmann::json run = nlohmann::json::parse(exposed.out);
    EXPECT_EQ(run["backscatter"]["histories"], run["counters"]["incident"]) << options;
    run.erase("exposure");
    run.erase("backscatter");
    EXPECT_EQ(run, nlohmann::json::parse(plain.out)) << options;
  }
}

// The chain from the mAs to the entrance: Ki = Y · mAs · (100 / FSD)², each dose of the exposure
// the dose per photon times the photons of the exposure; twice the mAs doubles every figure of
// the exposure and leaves the backscatter factor, which the photons give, alone. A run of more
// than one block on any thread count tallies the backscatter of every history.
TEST(Batch, TheExposureFollowsTheMAsAndTheCalibration) {
  const std::string options = "--clock 00:00 --photons 70000 --dose --receptor" + sourceData();
  const auto exposureOf = [&](const std::string& more) {
    const Outcome o = batch(options + " " + more);
    EXPECT_EQ(o.status, 0) << more << "\n" << o.err;
    return nlohmann::json::parse(o.out);
  };
  const nlohmann::json ten = exposureOf("--exposure --threads 1");
  const nlohmann::json twenty = exposureOf("--mas 20 --threads 4");
  const nlohmann::json& a = ten["exposure"];
  const nlohmann::json& b = twenty["exposure"];
  EXPECT_EQ(ten["backscatter"], twenty["backscatter"]);
  EXPECT_EQ(ten["backscatter"]["histories"], 70000);
  EXPECT_EQ(a["mAs"], 10.0);
  EXPECT_EQ(b["mAs"], 20.0);
  const double y = a["tubeOutputUGyPerMAs"];
  EXPECT_DOUBLE_EQ(a["incidentAirKermaUGy"].get<double>(), y * 10.0 * 1.25 * 1.25);
  EXPECT_EQ(b["tubeOutputUGyPerMAs"], y);
  EXPECT_EQ(b["backscatterFactor"], a["backscatterFactor"]);
  EXPECT_EQ(b["backscatterFactorUncertainty"], a["backscatterFactorUncertainty"]);
  for (const char* doubled : {"incidentAirKermaUGy", "fluencePerCm2", "photonsInExposure",
                              "kapUGyCm2", "esakUGy", "meanDoseMGy", "boneDoseMGy", "lungDoseMGy"})
    EXPECT_DOUBLE_EQ(b[doubled].get<double>(), 2.0 * a[doubled].get<double>()) << doubled;
  EXPECT_DOUBLE_EQ(a["esakUGy"].get<double>(),
                   a["incidentAirKermaUGy"].get<double>() * a["backscatterFactor"].get<double>());
  const double n = a["photonsInExposure"];
  EXPECT_DOUBLE_EQ(a["meanDoseMGy"].get<double>(),
                   ten["dose"]["meanDoseGyPerPhoton"].get<double>() * n * 1e3);
  EXPECT_DOUBLE_EQ(a["kapGyCm2"].get<double>(), a["kapUGyCm2"].get<double>() * 1e-6);
  ASSERT_EQ(a["centralAxisDoseMGy"].size(), 20u);
  for (std::size_t k : {0u, 19u}) {
    EXPECT_DOUBLE_EQ(a["centralAxisDoseMGy"][k].get<double>(),
                     ten["dose"]["centralAxis"]["doseGyPerPhoton"][k].get<double>() * n * 1e3);
  }
  EXPECT_EQ(a["entranceDoseMGy"], a["centralAxisDoseMGy"][0]);
  // The detector: EI = 100 Kd; the AEC finds the one mAs that gives the target whatever was set;
  // the photons per element grow as the mAs, the CNR as its square root.
  for (const nlohmann::json* e : {&a, &b}) {
    const double kd = (*e)["detectorAirKermaUGy"];
    EXPECT_EQ((*e)["exposureIndex"], 100.0 * kd);
    EXPECT_DOUBLE_EQ((*e)["deviationIndex"].get<double>(), 10.0 * std::log10(100.0 * kd / 250.0));
    EXPECT_DOUBLE_EQ((*e)["aecMAs"].get<double>(), (*e)["mAs"].get<double>() * 2.5 / kd);
  }
  EXPECT_DOUBLE_EQ(b["aecMAs"].get<double>(), a["aecMAs"].get<double>());
  EXPECT_DOUBLE_EQ(b["esakAtAecUGy"].get<double>(), a["esakAtAecUGy"].get<double>());
  EXPECT_DOUBLE_EQ(b["meanDoseAtAecMGy"].get<double>(), a["meanDoseAtAecMGy"].get<double>());
  EXPECT_DOUBLE_EQ(b["mAsForCnrTarget"].get<double>(), a["mAsForCnrTarget"].get<double>());
  for (const char* doubled : {"detectorAirKermaUGy", "photonsPerDetectorElement"})
    EXPECT_DOUBLE_EQ(b[doubled].get<double>(), 2.0 * a[doubled].get<double>()) << doubled;
  EXPECT_DOUBLE_EQ(b["cnrAtExposure"].get<double>(),
                   std::sqrt(2.0) * a["cnrAtExposure"].get<double>());
  EXPECT_GT(a["cnrAtExposure"].get<double>(), 1.0);
  // 100 kV, 3.5 mm Al in all, a 25 x 25 cm field at 80 cm over water 20 cm deep: the published
  // backscatter factors of water lie near 1.4.
  EXPECT_GT(a["backscatterFactor"].get<double>(), 1.25);
  EXPECT_LT(a["backscatterFactor"].get<double>(), 1.6);
  EXPECT_GT(a["backscatterFactorUncertainty"].get<double>(), 0.0);
  EXPECT_LT(a["backscatterFactorUncertainty"].get<double>(), 0.1);

  // At the reference beam the output is the calibration; the distance enters as its square.
  const Outcome reference = batch(
      "--clock 00:00 --photons 2000 --kv 80 --al 0 --fsd 100 "
      "--output-ref 37.5 --output-exponent 2.7" +
      sourceData());
  ASSERT_EQ(reference.status, 0) << reference.err;
  const nlohmann::json r = nlohmann::json::parse(reference.out)["exposure"];
  EXPECT_EQ(r["filtrationFactor"], 1.0);
  EXPECT_EQ(r["tubeOutputUGyPerMAs"], 37.5);
  EXPECT_EQ(r["incidentAirKermaUGy"], 375.0);
  EXPECT_EQ(r["outputExponent"], 2.7);
  // Too few photons for the detector's figures: said so, as for the others.
  const Outcome none =
      batch("--photons 0 --receptor --dose --exposure --format text" + sourceData());
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.out.find("\n  Detector air kerma Kd                 too few photons\n"),
            std::string::npos)
      << none.out;
  EXPECT_EQ(none.out.find("nan"), std::string::npos) << none.out;
  const Outcome text = batch(
      "--clock 00:00 --photons 2000 --kv 80 --al 0 --fsd 100 "
      "--output-ref 37.5 --output-exponent 2.7 --format text" +
      sourceData());
  EXPECT_NE(text.out.find("Exposure            10 mAs (calibration 37.5 uGy/mAs at 80 kV, exponent "
                          "2.7); EIT 250, detector element 0.15 mm, target CNR 5\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\n  Tube output Y at 1 m                  37.5 uGy/mAs\n"
                          "  Incident air kerma Ki                 375 uGy\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\n  Kerma-area product KAP                0.2344 Gy cm2\n"),
            std::string::npos)
      << text.out;
  // Without the exposure asked for, none is written.
  const nlohmann::json plain =
      nlohmann::json::parse(batch("--clock 00:00 --photons 10" + sourceData()).out);
  EXPECT_FALSE(plain.contains("exposure"));
  EXPECT_FALSE(plain.contains("backscatter"));
}

// The README's worked example of the exposure, run as it stands: every line of the exposure that
// it shows is the run's own.
TEST(Batch, TheReadmesExposureExampleIsWhatTheRunPrints) {
  const std::string readme = qolva::test::slurp(QOLVA_README);
  const std::string command =
      "--clock 00:00 --photons 1e7 --mas 10 --dose --receptor --threads 4 --format text";
  ASSERT_NE(readme.find("build/qolva-batch " + command + "\n"), std::string::npos);
  const Outcome o = batch(command + sourceData());
  ASSERT_EQ(o.status, 0) << o.err;
  // The exposure's heading and every figure line under it, to the line that ends the report's
  // figures.
  int shown = 0;
  bool inExposure = false;
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Exposure ", 0) == 0) inExposure = true;
    if (!inExposure) continue;
    if (line.empty()) break;
    ++shown;
    EXPECT_NE(readme.find("\n" + line + "\n"), std::string::npos) << line;
  }
  // The heading, the beam's 8 figures, BSF and ESAK, 4 doses and 11 of the detector.
  EXPECT_EQ(shown, 26) << o.out;
}

// The README's limits of the spectrum model, as the runs give them: HVL1 at 80 kV with 2.5 mm Al,
// the aluminium that brings it to 2.9 mm, and what 0.5 mm Al more takes of the output there.
TEST(Batch, TheReadmesLimitsOfTheSpectrumModelAreTheRunsOwn) {
  const std::string readme = qolva::test::slurp(QOLVA_README);
  auto run = [](const std::string& filter) {
    const Outcome o =
        batch("--clock 00:00 --photons 10 --kv 80 --exposure " + filter + sourceData());
    EXPECT_EQ(o.status, 0) << o.err;
    return nlohmann::json::parse(o.out);
  };
  const nlohmann::json bare = run("--al 0");
  const nlohmann::json more = run("--al 0.5");
  const nlohmann::json matched = run("--match-hvl 2.9");
  char text[3][64];
  std::snprintf(text[0], sizeof text[0], "gives HVL1 %.2f mm here",
                bare["beamQuality"]["hvl1MmAl"].get<double>());
  std::snprintf(text[1], sizeof text[1], "reaches 2.9 mm with %.2f mm Al more",
                matched["settings"]["alUsed"].get<double>());
  const double f = more["exposure"]["filtrationFactor"].get<double>();
  std::snprintf(text[2], sizeof text[2], "takes %.1f %% of", 100.0 * (1.0 - f));
  for (const char* fragment : text)
    EXPECT_NE(readme.find(fragment), std::string::npos) << fragment;
  std::snprintf(text[0], sizeof text[0], "F = %.3f", f);
  EXPECT_NE(readme.find(text[0]), std::string::npos) << text[0];
  EXPECT_EQ(bare["exposure"]["filtrationFactor"], 1.0);
}

TEST(Batch, RefusesExposureSettingsOutsideTheirRanges) {
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"--mas 0.05", "--mas expects a number of mAs from 0.1 to 1000, not \"0.05\""},
      {"--mas 1000.5", "--mas expects a number of mAs from 0.1 to 1000"},
      {"--mas 10mAs", "--mas expects a number of mAs from 0.1 to 1000, not \"10mAs\""},
      {"--mas nan", "--mas expects"},
      {"--mas ''", "--mas needs a value, not an empty text"},
      {"--output-ref 0", "--output-ref expects a tube output in uGy per mAs from 0.1 to 10000"},
      {"--output-ref 1e-320", "--output-ref expects a tube output in uGy per mAs from 0.1"},
      {"--output-ref -5", "--output-ref expects"},
      {"--output-exponent 5.5", "--output-exponent expects a power from 0 to 5"},
      {"--output-exponent inf", "--output-exponent expects"},
      {"--ei-target 0.5", "--ei-target expects an exposure index from 1 to 100000"},
  };
  for (const auto& c : cases) {
    const Outcome o = batch(std::string("--photons 10 ") + c.options + sourceData());
    EXPECT_EQ(o.status, 2) << c.options;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.options << "\n" << o.err;
    EXPECT_EQ(o.out, "") << c.options;
  }
  // The ends of the ranges are taken.
  for (const char* options : {"--mas 0.1", "--mas 1000", "--output-exponent 0", "--ei-target 1"}) {
    const Outcome o = batch(std::string("--photons 10 ") + options + sourceData());
    EXPECT_EQ(o.status, 0) << options << "\n" << o.err;
  }
}

std::string withoutParts(const std::string& json) {
  nlohmann::json j = nlohmann::json::parse(json);
  j.erase("parts");
  return j.dump();
}

// The photons come in blocks of 65 536, each with a stream of its own, block 0 of stream 0 the
// program's own; threads take blocks, and the blocks' tallies are added in their order. So the
// output is the same, to the byte, on any number of threads, with several runs, the tallies and
// a stream of its own; and a run of up to one block is the windows' single stream.
TEST(Batch, ThreadsNeverChangeTheResult) {
  for (const std::string options :
       {"--clock 07:07 --photons 140000 --runs 2 --receptor --dose",
        "--clock 07:07 --photons 70000 --runs 3 --stream 5 --receptor --dose",
        "--clock 07:07 --photons 65537"}) {
    const Outcome one = batch("--threads 1 " + options + sourceData());
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* threads : {"--threads 3 ", "--threads 8 ", ""}) {
      const Outcome more = batch(threads + options + sourceData());
      EXPECT_EQ(more.out, one.out) << threads << options;
    }
  }
  // The README's example, as it stands.
  const Outcome readme = batch("--clock 00:00 --photons 3000000 --threads 1" + sourceData());
  ASSERT_EQ(readme.status, 0) << readme.err;
  EXPECT_EQ(batch("--clock 00:00 --photons 3000000 --threads 4" + sourceData()).out, readme.out);
  EXPECT_EQ(batch("--clock 00:00 --photons 3000000" + sourceData()).out, readme.out);
  // Up to a block a run, the windows' photons: the very same output as the single stream,
  // tallies included, but for the record of what the run holds.
  for (const std::string options : {"--clock 12:34 --photons 65536 --runs 2 --receptor --dose",
                                    "--clock 00:00 --photons 1000 --runs 3"}) {
    const Outcome blocks = batch("--threads 4 " + options + sourceData());
    const Outcome single = batch("--single-stream " + options + sourceData());
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(withoutParts(blocks.out), withoutParts(single.out)) << options;
    EXPECT_EQ(
        nlohmann::json::parse(single.out)["parts"][0],
        (nlohmann::json{{"clock", options.substr(8, 5)},
                        {"stream", 0},
                        {"singleStream", true},
                        {"runs", nlohmann::json::parse(single.out)["settings"]["runs"]},
                        {"photons", nlohmann::json::parse(single.out)["counters"]["incident"]}}));
  }
  // A photon more and block 1 has a stream of its own.
  EXPECT_NE(
      withoutParts(batch("--photons 65537 --clock 07:07" + sourceData()).out),
      withoutParts(batch("--photons 65537 --clock 07:07 --single-stream" + sourceData()).out));
  // The single stream is one stream on one thread.
  for (const char* refused : {"--single-stream --stream 2", "--single-stream --threads 2"}) {
    const Outcome o = batch(std::string(refused) + " --photons 10");
    EXPECT_EQ(o.status, 2) << refused;
    EXPECT_NE(o.err.find("--single-stream"), std::string::npos) << o.err;
  }
}

// Blocks on streams of their own and the program's single stream follow different photons of the
// same physics: their counts agree within what the statistics of 200 000 photons allow. A
// Bernoulli share p (a history ends at most once in a photoelectric absorption or a transmitted
// primary) has sigma sqrt(p (1 - p) / N); a count per photon n, at most geometric, has sigma
// sqrt(m (1 + m) / N) for mean m. The difference of two independent estimates is held to 5 sigma
// times sqrt 2.
TEST(Batch, BlocksAndTheSingleStreamGiveTheSameStatistics) {
  const std::string options = "--clock 07:07 --photons 200000 --stream 3" + sourceData();
  const Outcome single = batch("--clock 07:07 --photons 200000 --single-stream" + sourceData());
  const Outcome blocks = batch(options);
  ASSERT_EQ(blocks.status, 0) << blocks.err;
  auto a = nlohmann::json::parse(single.out);
  const auto b = nlohmann::json::parse(blocks.out);
  EXPECT_EQ(b["counters"]["incident"], 200000);
  EXPECT_NE(a["counters"], b["counters"]);
  const double n = 200000.0;
  auto share = [&](const nlohmann::json& j, const char* key) {
    return j["counters"][key].get<double>() / n;
  };
  for (const char* bernoulli : {"photoelectric", "transmittedPrimary"}) {
    const double p = share(a, bernoulli);
    EXPECT_NEAR(share(b, bernoulli), p, 5.0 * std::sqrt(2.0 * p * (1.0 - p) / n)) << bernoulli;
  }
  for (const char* count : {"coherent", "incoherent"}) {
    const double m = share(a, count);
    EXPECT_NEAR(share(b, count), m, 5.0 * std::sqrt(2.0 * m * (1.0 + m) / n)) << count;
  }
}

// A folder of runs to merge, as a user keeps them.
class RunFolder {
 public:
  explicit RunFolder(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() /
             ("qolva-batch-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~RunFolder() { std::filesystem::remove_all(dir_); }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs qolva-batch with `options` (on the source data unless they name a file) and keeps its
  // JSON as `name`.
  nlohmann::json run(const std::string& name, const std::string& options) {
    const bool dataGiven = options.find("--data") != std::string::npos;
    const Outcome o = batch(options + (dataGiven ? "" : sourceData()));
    EXPECT_EQ(o.status, 0) << options << "\n" << o.err;
    std::ofstream(path(name)) << o.out;
    return nlohmann::json::parse(o.out);
  }
  void save(const std::string& name, const nlohmann::json& json) const {
    std::ofstream(path(name)) << json.dump(1);
  }
  // qolva-batch merge of the files named, separated by spaces, then `options`.
  Outcome merge(const std::string& names, const std::string& options = sourceData()) const {
    std::string files;
    for (std::size_t start = 0; start < names.size();) {
      const std::size_t space = names.find(' ', start);
      files += " '" + path(names.substr(start, space - start)) + "'";
      start = space == std::string::npos ? names.size() : space + 1;
    }
    return batch("merge" + files + " " + options);
  }
  // The same, its output kept as `name` when it succeeded.
  nlohmann::json mergeInto(const std::string& name, const std::string& names,
                           const std::string& options = sourceData()) const {
    const Outcome o = merge(names, options);
    EXPECT_EQ(o.status, 0) << names << "\n" << o.err;
    if (o.status != 0) return nullptr;
    std::ofstream(path(name)) << o.out;
    return nlohmann::json::parse(o.out);
  }

 private:
  std::filesystem::path dir_;
};

// Published backscatter factors of a water phantom for a 25 x 25 cm field: H. Benmakhlouf,
// A. Fransson, P. Andreo, Phys. Med. Biol. 58 (2013) 247, Table 2, as PySkinDose tabulates it
// (table_data/KS_table_concatenated.csv): at each voltage, with 2.5, 3.1, 4.1 and 5.1 mm Al, the
// beam's HVL1 (mm Al) and the factor.
struct PublishedBackscatter {
  int kV;
  double hvl[4];
  double bsf[4];
};
constexpr PublishedBackscatter kPublishedWaterBsf25[] = {
    {60, {2.11, 2.37, 2.76, 3.09}, {1.307, 1.331, 1.363, 1.389}},
    {80, {2.77, 3.12, 3.63, 4.08}, {1.374, 1.399, 1.433, 1.459}},
    {100, {3.52, 3.95, 4.57, 5.09}, {1.422, 1.446, 1.476, 1.500}},
    {120, {4.31, 4.79, 5.47, 6.04}, {1.453, 1.474, 1.500, 1.520}},
};

// The published factor at `kV`, linear in HVL1 between the filtrations around `hvl`; NaN outside
// them.
double publishedWaterBsf25(int kV, double hvl) {
  for (const PublishedBackscatter& row : kPublishedWaterBsf25) {
    if (row.kV != kV) continue;
    for (int i = 0; i + 1 < 4; ++i) {
      if (hvl < row.hvl[i] || hvl > row.hvl[i + 1]) continue;
      const double t = (hvl - row.hvl[i]) / (row.hvl[i + 1] - row.hvl[i]);
      return row.bsf[i] + t * (row.bsf[i + 1] - row.bsf[i]);
    }
  }
  return std::nan("");
}

// The README's check of the backscatter factor against the published one for water, run as it
// stands, in a folder with the source data as data/material.dat and qolva-batch as
// build/qolva-batch: the water map made with the line that data/README.md gives, then a run at
// each voltage. Its table holds each run's own HVL1 and BSF, the published factor at that HVL1
// and the difference, and no run lies 1 % or more from the published factor.
TEST(Batch, TheReadmesBackscatterCheckIsWhatTheRunsPrint) {
  const std::string readme = qolva::test::slurp(QOLVA_README);
  const std::string mapLine = "sed -E '/^[1-4]{36}/ y/34/22/' data/material.dat > water.dat\n";
  EXPECT_NE(qolva::test::slurp(std::filesystem::path(QOLVA_SOURCE_DATA).parent_path() / "README.md")
                .find("\n" + mapLine),
            std::string::npos);
  const std::size_t start = readme.find("```\n" + mapLine);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("```\n", start + 4);
  ASSERT_NE(end, std::string::npos);
  const std::string script = readme.substr(start + 4, end - start - 4);

  RunFolder folder("readme-bsf");
  std::filesystem::create_directories(folder.path("data"));
  std::filesystem::create_directories(folder.path("build"));
  std::filesystem::copy_file(QOLVA_SOURCE_DATA, folder.path("data/material.dat"));
  std::filesystem::create_symlink(QOLVA_BATCH, folder.path("build/qolva-batch"));
  std::ofstream(folder.path("check.sh")) << script;
  const Outcome o = qolva::test::runIn(folder.path(""), "sh check.sh");
  ASSERT_EQ(o.status, 0) << script << "\n" << o.err;
  // The map is the shipped one with water in place of the lung and the bone, line for line.
  std::istringstream shippedLines(qolva::test::slurp(QOLVA_SOURCE_DATA));
  std::istringstream waterLines(qolva::test::slurp(folder.path("water.dat")));
  const std::regex mapRow("[1-4]{36}.*");
  int mapRows = 0;
  int madeWater = 0;
  for (std::string shipped, made; std::getline(shippedLines, shipped);) {
    ASSERT_TRUE(std::getline(waterLines, made));
    if (!std::regex_match(shipped, mapRow)) {
      EXPECT_EQ(made, shipped);
      continue;
    }
    ++mapRows;
    madeWater += made != shipped;
    EXPECT_EQ(made, std::string(36, '2') + shipped.substr(36)) << shipped;
  }
  EXPECT_EQ(mapRows, 720);
  EXPECT_EQ(madeWater, 504);

  std::istringstream lines(o.out);
  int kV = 0;
  double hvl = 0.0;
  double largest = 0.0;
  int rows = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Tube voltage ", 0) == 0) kV = std::stoi(line.substr(20));
    if (line.rfind("  First half-value layer (Al) ", 0) == 0) hvl = std::stod(line.substr(40));
    if (line.rfind("  Backscatter factor BSF ", 0) != 0) continue;
    const std::string bsf = line.substr(40);
    const double published = publishedWaterBsf25(kV, hvl);
    ASSERT_FALSE(std::isnan(published)) << kV << " kV, HVL1 " << hvl;
    const double difference = 100.0 * (std::stod(bsf) / published - 1.0);
    largest = std::max(largest, std::fabs(difference));
    char row[160];
    std::snprintf(row, sizeof row, "| %d kV | %.2f mm | %s | %.3f | %+.1f %% |", kV, hvl,
                  bsf.c_str(), published, difference);
    EXPECT_NE(readme.find(row), std::string::npos) << row;
    EXPECT_LT(std::fabs(difference), 1.0) << row;
    ++rows;
  }
  EXPECT_EQ(rows, 4) << o.out;
  char within[48];
  std::snprintf(within, sizeof within, "within %.1f %%", largest);
  EXPECT_NE(readme.find(within), std::string::npos) << within;
}

// A run's record of its blocks made to hold `photons` photons in one run, as a run of that many
// writes it, for runs whose counts a test has made by hand.
void holdPhotons(nlohmann::json& run, std::uint64_t photons) {
  constexpr std::uint64_t kBlock = 65536;
  nlohmann::json& part = run["parts"][0];
  const std::uint64_t blocks = photons / kBlock + (photons % kBlock != 0 ? 1 : 0);
  nlohmann::json shortBlocks = nlohmann::json::array();
  if (photons % kBlock != 0) shortBlocks.push_back({blocks - 1, photons % kBlock});
  part["runs"] = {{{"from", 1},
                   {"to", 1},
                   {"blocks", blocks},
                   {"photonsEach", photons},
                   {"shortBlocks", shortBlocks}}};
  part["photons"] = photons;
}

constexpr const char* kCounterNames[] = {"incident", "photoelectric", "coherent", "incoherent",
                                         "transmittedPrimary"};

std::uint64_t sumOf(const std::vector<nlohmann::json>& runs, const char* counter) {
  std::uint64_t sum = 0;
  for (const nlohmann::json& run : runs)
    sum += run["counters"][counter].get<std::uint64_t>();
  return sum;
}

TEST(BatchMerge, RefusesRunsOfOtherSettingsOrTallies) {
  RunFolder folder("merge-settings");
  folder.run("s1.json", "--clock 00:00 --photons 4000 --stream 1 --threads 2 --receptor");
  folder.run("s2.json", "--clock 00:00 --photons 6000 --stream 2 --threads 3 --receptor");
  folder.run("other.json", "--clock 00:00 --photons 1000 --stream 3 --kv 80 --receptor");
  folder.run("plain.json", "--clock 00:00 --photons 1000 --stream 4");
  folder.run("gap.json", "--clock 00:00 --photons 1000 --stream 5 --receptor --gap 10");
  folder.run("dose.json", "--clock 00:00 --photons 1000 --stream 6 --receptor --dose");
  folder.run("field.json", "--clock 00:00 --photons 1000 --stream 7 --receptor --field 25x20");
  folder.run("fsd.json", "--clock 00:00 --photons 1000 --stream 8 --receptor --fsd 100");
  folder.run("grid.json", "--clock 00:00 --photons 1000 --stream 9 --grid 10");
  folder.run("grid8.json", "--clock 00:00 --photons 1000 --stream 10 --grid 8");
  folder.run("exposed.json", "--clock 00:00 --photons 1000 --stream 21 --receptor --exposure");
  folder.run("mas.json", "--clock 00:00 --photons 1000 --stream 22 --receptor --mas 12.5");
  folder.run("ref.json", "--clock 00:00 --photons 1000 --stream 23 --receptor --output-ref 60");
  folder.run("eit.json", "--clock 00:00 --photons 1000 --stream 24 --receptor --ei-target 400");
  folder.run("exponent.json",
             "--clock 00:00 --photons 1000 --stream 26 --receptor --output-exponent 2.5");
  folder.run("pitch.json",
             "--clock 00:00 --photons 1000 --stream 27 --receptor --detector-pitch 0.2");
  folder.run("cnr.json", "--clock 00:00 --photons 1000 --stream 28 --receptor --cnr-target 7");
  nlohmann::json older = folder.run(
      "no-air-kerma.json", "--clock 00:00 --photons 1000 --stream 25 --receptor --threads 1");
  older["receptor"].erase("airKermaSum");
  folder.save("no-air-kerma.json", older);
  nlohmann::json unshared =
      folder.run("no-scatter-shares.json", "--clock 00:00 --photons 1000 --stream 29 --receptor");
  for (const char* key : {"scatterDetectorSignalKeV", "scatterDetectorQuanta",
                          "scatterDetectorSignalSquaresKeV2", "scatterDetectorQuantaSquares"})
    ASSERT_EQ(unshared["receptor"].erase(key), 1u) << key;
  folder.save("no-scatter-shares.json", unshared);
  std::ofstream(folder.path("no-settings.json"))
      << R"({"counters": {"incident": 1}, "settings": {}})";
  std::ofstream(folder.path("not-json.json")) << "{\"counters\": ";
  ASSERT_EQ(::mkfifo(folder.path("fifo.json").c_str(), 0600), 0);
  const struct {
    std::string files;
    std::string message;
    int status = 2;
  } refused[] = {
      {"s1.json other.json",
       "cannot be added to " + folder.path("s1.json") + ": their settings differ (kv"},
      {"s1.json plain.json", "only some of them have the receptor tally"},
      {"s1.json dose.json", "only some of them have the dose tally"},
      {"s1.json gap.json", "their receptors stand at different gaps"},
      {"s1.json field.json", "their fields differ (settings.fieldCm 25x25 against 25x20 cm)"},
      {"s1.json fsd.json",
       "their focus-surface distances differ (settings.fsdCm 80 against 100 cm)"},
      {"s1.json grid.json", "their grids differ (receptor.grid null against {"},
      {"grid.json grid8.json", "their grids differ (receptor.grid {\"decentreCm\":0.0,"},
      {"s1.json exposed.json", "only some of them have the exposure"},
      {"exposed.json mas.json", "their exposures differ (exposure.mAs 10 against 12.5)"},
      {"exposed.json ref.json",
       "their exposures differ (exposure.outputRefUGyPerMAs 50 against 60)"},
      {"exposed.json eit.json", "their exposures differ (exposure.eiTarget 250 against 400)"},
      {"exposed.json exponent.json",
       "their exposures differ (exposure.outputExponent 2 against 2.5)"},
      {"exposed.json pitch.json",
       "their exposures differ (exposure.detectorPitchMm 0.15 against 0.2)"},
      {"exposed.json cnr.json", "their exposures differ (exposure.cnrTarget 5 against 7)"},
      {"s1.json no-air-kerma.json", "only some of them sum the receptor's air kerma"},
      {"s1.json no-scatter-shares.json",
       "only some of them hold the scatter's share of the detector's signal"},
      {"no-scatter-shares.json s1.json",
       "only some of them hold the scatter's share of the detector's signal"},
      {"no-settings.json", folder.path("no-settings.json") + ": settings.kv is missing", 3},
      {"s1.json not-json.json",
       folder.path("not-json.json") + ": not the JSON output of a qolva-batch run", 3},
      // Once it waited for ever for a writer.
      {"s1.json fifo.json", folder.path("fifo.json") + ": not a regular file (a FIFO)", 3},
  };
  for (const auto& r : refused) {
    const Outcome o = folder.merge(r.files);
    EXPECT_EQ(o.status, r.status) << r.files << "\n" << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << r.files << "\n" << o.err;
    EXPECT_EQ(o.out, "") << r.files;
  }
}

// A run written before the field and the focus distance could be set lacks them: it had the
// 25 x 25 cm field at 80 cm, and merges with the runs of those, and with no others.
TEST(BatchMerge, ARunWithoutFieldOrDistanceHadTheFixedOnes) {
  RunFolder folder("merge-legacy-field");
  nlohmann::json old = folder.run("old.json", "--clock 00:00 --photons 2000 --stream 1 --receptor");
  EXPECT_EQ(old["settings"]["fieldCm"], nlohmann::json::array({25, 25}));
  EXPECT_EQ(old["settings"]["fsdCm"], 80);
  old["settings"].erase("fieldCm");
  old["settings"].erase("fsdCm");
  folder.save("old.json", old);
  folder.run("now.json", "--clock 00:00 --photons 3000 --stream 2 --receptor --field 25 --fsd 80");
  folder.run("small.json", "--clock 00:00 --photons 1000 --stream 3 --receptor --field 10x25");
  folder.run("far.json", "--clock 00:00 --photons 1000 --stream 4 --receptor --fsd 120");
  nlohmann::json far120 =
      folder.run("far120.json", "--clock 00:00 --photons 1000 --stream 5 --receptor --fsd 120");
  for (const std::string files : {"old.json now.json", "now.json old.json"}) {
    const Outcome o = folder.merge(files);
    ASSERT_EQ(o.status, 0) << files << "\n" << o.err;
    const nlohmann::json m = nlohmann::json::parse(o.out);
    EXPECT_EQ(m["settings"]["fieldCm"], nlohmann::json::array({25, 25})) << files;
    EXPECT_EQ(m["settings"]["fsdCm"], 80) << files;
    EXPECT_EQ(m["counters"]["incident"], 5000) << files;
  }
  EXPECT_EQ(folder.merge("old.json small.json").status, 2);
  EXPECT_EQ(folder.merge("old.json far.json").status, 2);
  // The merged summary's regions are projected from the runs' own focal spot.
  const Outcome o = folder.merge("far.json far120.json");
  ASSERT_EQ(o.status, 0) << o.err;
  const nlohmann::json m = nlohmann::json::parse(o.out);
  EXPECT_EQ(m["settings"]["fsdCm"], 120);
  EXPECT_EQ(m["receptor"]["regions"], far120["receptor"]["regions"]);
  EXPECT_NE(m["receptor"]["regions"], old["receptor"]["regions"]);
  // Out of range, the field is refused as what no run writes.
  nlohmann::json wrong = old;
  wrong["settings"]["fieldCm"] = {25, 40};
  folder.save("wrong.json", wrong);
  const Outcome refused = folder.merge("wrong.json");
  EXPECT_EQ(refused.status, 3) << refused.err;
  EXPECT_NE(refused.err.find("settings.fieldCm[1]"), std::string::npos) << refused.err;
}

// Runs written before the receptor summed the air kerma merge among themselves, and their merge
// neither invents the sum nor the detector's figures that come from it.
TEST(BatchMerge, RunsWithoutTheReceptorsAirKermaMergeWithoutIt) {
  RunFolder folder("merge-legacy-air-kerma");
  for (const char* name : {"a.json", "b.json"}) {
    const std::string stream = name[0] == 'a' ? "1" : "2";
    nlohmann::json run =
        folder.run(name, "--clock 00:00 --photons 1500 --receptor --exposure --stream " + stream);
    EXPECT_TRUE(run["exposure"].contains("exposureIndex"));
    run["receptor"].erase("airKermaSum");
    run["receptor"].erase("airKermaSquares");
    for (const char* detector :
         {"detectorAirKermaUGy", "detectorAirKermaUGyUncertainty", "exposureIndexUncertainty",
          "aecMAsUncertainty", "exposureIndex", "deviationIndex", "aecMAs", "esakAtAecUGy",
          "photonsPerDetectorElement", "snrPerDetectorElement", "cnrAtExposure", "mAsForCnrTarget"})
      run["exposure"].erase(detector);
    folder.save(name, run);
  }
  const nlohmann::json m = folder.mergeInto("m.json", "a.json b.json");
  ASSERT_FALSE(m.is_null());
  EXPECT_FALSE(m["receptor"].contains("airKermaSum"));
  EXPECT_FALSE(m["exposure"].contains("exposureIndex"));
  EXPECT_TRUE(m["exposure"].contains("backscatterFactor"));
  EXPECT_EQ(m["counters"]["incident"], 3000);
}

// Runs written before the JSON named its program, format and energy axis merge as before, and the
// merge writes its own; a run of a later format, whose keys may mean other things, is refused.
TEST(BatchMerge, ReadsRunsWrittenBeforeTheFormatHadAVersionAndNoneOfALaterOne) {
  RunFolder folder("merge-format-version");
  std::uint64_t histogramSum = 0;
  for (const char* name : {"a.json", "b.json"}) {
    const std::string stream = name[0] == 'a' ? "1" : "2";
    nlohmann::json run =
        folder.run(name, "--clock 00:00 --photons 700 --receptor --stream " + stream);
    for (const char* added : {"software", "formatVersion", "histogramBinKeV", "histogramFirstKeV"})
      EXPECT_EQ(run.erase(added), 1u) << added;
    histogramSum += run["histogram"][100].get<std::uint64_t>();
    folder.save(name, run);
  }
  const nlohmann::json m = folder.mergeInto("m.json", "a.json b.json");
  ASSERT_FALSE(m.is_null());
  EXPECT_EQ(m["software"], std::string("Qolva ") + QOLVA_VERSION_TEXT);
  EXPECT_EQ(m["formatVersion"], 2);
  EXPECT_EQ(m["histogramBinKeV"], 0.5);
  EXPECT_EQ(m["histogramFirstKeV"], 0.5);
  EXPECT_EQ(m["histogram"][100], histogramSum);
  EXPECT_EQ(m["counters"]["incident"], 1400);

  nlohmann::json later = nlohmann::json::parse(qolva::test::slurp(folder.path("a.json")));
  later["formatVersion"] = 3;
  later["software"] = "Qolva 9.0.0";
  folder.save("later.json", later);
  const Outcome refused = folder.merge("later.json b.json");
  EXPECT_EQ(refused.status, 3) << refused.err;
  EXPECT_NE(
      refused.err.find("later.json: formatVersion is 3, newer than the 2 this qolva-batch "
                       "reads: merge it with the qolva-batch that wrote it (\"Qolva 9.0.0\")"),
      std::string::npos)
      << refused.err;
  later["formatVersion"] = "1";
  folder.save("later.json", later);
  const Outcome text = folder.merge("later.json b.json");
  EXPECT_EQ(text.status, 3) << text.err;
  EXPECT_NE(text.err.find("formatVersion is \"1\", not a count"), std::string::npos) << text.err;
}

// A run stored in format version 1 named the uncertainties of the grid's figures and of the
// backscatter factor `…Sigma` and had no CNR² per dose. Merged with a run of today's format it
// adds as the two runs of today's format add (merge recomputes every figure from the tallies),
// and the merge is of today's format, every uncertainty named `…Uncertainty`.
TEST(BatchMerge, ARunOfTheFormerFormatMergesWithOneOfTodays) {
  RunFolder folder("merge-former-format");
  const std::string options =
      "--clock 00:00 --photons 300 --receptor --grid 10 --dose --exposure --stream ";
  const nlohmann::json today = folder.run("today.json", options + "2");
  nlohmann::json former = folder.run("former-as-today.json", options + "1");
  const nlohmann::json expected =
      folder.mergeInto("expected.json", "former-as-today.json today.json");
  ASSERT_FALSE(expected.is_null());

  former["formatVersion"] = 1;
  auto toSigma = [](nlohmann::json& holder, const std::string& key) {
    ASSERT_TRUE(holder.contains(key + "Uncertainty")) << key;
    holder[key + "Sigma"] = holder[key + "Uncertainty"];
    holder.erase(key + "Uncertainty");
  };
  for (const char* key :
       {"primaryTransmission", "scatterTransmission", "totalTransmission", "buckyFactor",
        "contrastImprovement", "selectivity", "qFactor", "scatterToPrimaryCentreGrid",
        "boneContrastTotalGrid", "lungContrastTotalGrid"})
    toSigma(former["receptor"]["gridFigures"], key);
  toSigma(former["exposure"], "backscatterFactor");
  EXPECT_EQ(former["exposure"].erase("cnrSquaredPerDose"), 1u);
  EXPECT_EQ(former["exposure"].erase("cnrSquaredPerDoseUncertainty"), 1u);
  folder.save("former.json", former);

  for (const char* order : {"former.json today.json", "today.json former.json"}) {
    SCOPED_TRACE(order);
    const nlohmann::json m = folder.mergeInto("m.json", order);
    ASSERT_FALSE(m.is_null());
    EXPECT_EQ(m["formatVersion"], 2);
    EXPECT_EQ(m["counters"]["incident"], 600);
    EXPECT_EQ(m["receptor"]["gridFigures"], expected["receptor"]["gridFigures"]);
    for (const char* key : {"backscatterFactor", "backscatterFactorUncertainty", "esakUGy",
                            "cnrSquaredPerDose", "cnrSquaredPerDoseUncertainty"})
      EXPECT_EQ(m["exposure"][key], expected["exposure"][key]) << key;
    EXPECT_EQ(m["exposure"].contains("backscatterFactorSigma"), false);
    const std::string text = m.dump();
    EXPECT_EQ(text.find("Sigma\""), std::string::npos) << text.substr(0, 2000);
  }
}

// A grid's covers are written with the grid, read back by merge, kept in what it writes, and
// compared: runs whose covers differ in material or thickness, or that have them and have not,
// are not added. A grid without covers is written as before there were covers.
TEST(BatchMerge, AGridsCoversAreWrittenReadBackAndCompared) {
  RunFolder folder("merge-grid-cover");
  const std::string grid = "--clock 00:00 --photons 1500 --grid 10 --stream ";
  const nlohmann::json a =
      folder.run("a.json", grid + "1 --grid-cover aluminium --grid-cover-mm 0.5");
  folder.run("b.json", grid + "2 --grid-cover aluminium --grid-cover-mm 0.5");
  folder.run("thicker.json", grid + "3 --grid-cover aluminium --grid-cover-mm 0.75");
  folder.run("fibre.json", grid + "4 --grid-cover fibre --grid-cover-mm 0.5");
  const nlohmann::json bare = folder.run("bare.json", grid + "5");
  EXPECT_EQ(a["receptor"]["grid"], nlohmann::json::parse(R"({"ratio": 10, "linesPerCm": 40,
      "stripUm": 36, "interspace": "al", "focusCm": 100, "decentreCm": 0, "upsideDown": false,
      "cover": "aluminium", "coverMm": 0.5})"));
  EXPECT_FALSE(bare["receptor"]["grid"].contains("cover"));
  EXPECT_FALSE(bare["receptor"]["grid"].contains("coverMm"));

  const nlohmann::json m = folder.mergeInto("m.json", "a.json b.json");
  ASSERT_FALSE(m.is_null());
  EXPECT_EQ(m["receptor"]["grid"], a["receptor"]["grid"]);
  EXPECT_EQ(m["counters"]["incident"], 3000);
  // And the merge's own file merges again, its covers read back once more.
  folder.run("c.json", grid + "6 --grid-cover aluminium --grid-cover-mm 0.5");
  const nlohmann::json again = folder.mergeInto("again.json", "m.json c.json");
  ASSERT_FALSE(again.is_null());
  EXPECT_EQ(again["receptor"]["grid"], a["receptor"]["grid"]);

  for (const char* other : {"thicker.json", "fibre.json", "bare.json"}) {
    for (const std::string& files :
         {std::string("a.json ") + other, other + std::string(" a.json")}) {
      const Outcome o = folder.merge(files);
      EXPECT_EQ(o.status, 2) << files << "\n" << o.err;
      EXPECT_NE(o.err.find("their grids differ (receptor.grid {"), std::string::npos)
          << files << "\n"
          << o.err;
      EXPECT_EQ(o.out, "") << files;
    }
  }

  using Json = nlohmann::json;
  const struct {
    std::function<void(Json&)> edit;
    std::string message;
  } refused[] = {
      {[](Json& g) { g["cover"] = "none"; },
       "receptor.grid.cover is \"none\", neither fibre nor aluminium"},
      {[](Json& g) { g["cover"] = "lead"; },
       "receptor.grid.cover is \"lead\", neither fibre nor aluminium"},
      {[](Json& g) { g.erase("cover"); }, "receptor.grid.cover is missing"},
      {[](Json& g) { g.erase("coverMm"); }, "receptor.grid.coverMm is missing"},
      {[](Json& g) { g["coverMm"] = -0.5; }, "receptor.grid.coverMm is -0.5"},
      {[](Json& g) { g["coverMm"] = 2.5; },
       "not a grid a run can have: aluminium cover thickness 2.5 mm is outside 0 to 2"},
  };
  for (const auto& r : refused) {
    Json bad = a;
    r.edit(bad["receptor"]["grid"]);
    folder.save("bad.json", bad);
    const Outcome o = folder.merge("bad.json b.json");
    EXPECT_EQ(o.status, 3) << r.message << "\n" << o.err;
    EXPECT_NE(o.err.find(folder.path("bad.json") + ": receptor.grid"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // A grid without covers, with only the thickness beside it, is refused the same way.
  Json thicknessOnly = bare;
  thicknessOnly["receptor"]["grid"]["coverMm"] = 0.0;
  folder.save("bad.json", thicknessOnly);
  const Outcome o = folder.merge("bad.json bare.json");
  EXPECT_EQ(o.status, 3) << o.err;
  EXPECT_NE(o.err.find(folder.path("bad.json") + ": receptor.grid.cover is missing"),
            std::string::npos)
      << o.err;
}

// The detector on the receptor's plane only watches: with every detector a fixed-clock run keeps
// every counter, bin, cell and image it has without one, and the energy detector's signal is the
// receptor's energy image and its quanta the photons landed, pixel by pixel.
TEST(BatchDetector, EveryDetectorLeavesAFixedClockRunAsItWas) {
  for (const std::string options :
       {"--clock 00:00 --photons 20000 --receptor --dose --exposure",
        "--clock 03:21 --kv 70 --al 2 --photons 30000 --grid 10 --gap 15 --exposure"}) {
    const Outcome plain = batch("--threads 2 " + options + sourceData());
    ASSERT_EQ(plain.status, 0) << plain.err;
    const nlohmann::json before = nlohmann::json::parse(plain.out);
    for (const char* detector : {"kerma", "energy", "csi", "gos", "ase"}) {
      const Outcome o = batch("--threads 3 " + options + " --detector " + detector + sourceData());
      ASSERT_EQ(o.status, 0) << o.err;
      const nlohmann::json after = nlohmann::json::parse(o.out);
      for (const char* part : {"counters", "histogram", "spectrum", "backscatter", "dose"})
        EXPECT_EQ(after.value(part, nlohmann::json()), before.value(part, nlohmann::json()))
            << options << " --detector " << detector << ": " << part;
      // The scatter's share of the detector's images is the detector's own, as its other images.
      for (const auto& [key, value] : before["receptor"].items()) {
        if (key.rfind("scatterDetector", 0) == 0) continue;
        EXPECT_EQ(after["receptor"][key], value) << detector << ": receptor." << key;
      }
      const auto& shares = after["receptor"];
      for (std::size_t i = 0; i < 6400; ++i) {
        // The air kerma and the energy detectors count every scattered photon as one quantum.
        if (std::string(detector) == "kerma" || std::string(detector) == "energy") {
          ASSERT_EQ(shares["scatterDetectorQuanta"][i].get<double>(),
                    shares["scatterCount"][i].get<double>())
              << detector << " " << i;
          ASSERT_EQ(shares["scatterDetectorQuantaSquares"][i].get<double>(),
                    shares["scatterCount"][i].get<double>())
              << detector << " " << i;
        }
        // And the energy detector takes each one's whole energy as its signal.
        if (std::string(detector) == "energy") {
          const double energy = shares["scatterEnergyKeV"][i].get<double>();
          ASSERT_NEAR(shares["scatterDetectorSignalKeV"][i].get<double>(), energy, 1e-12 * energy)
              << i;
          const double squares = shares["scatterSquaresKeV2"][i].get<double>();
          ASSERT_NEAR(shares["scatterDetectorSignalSquaresKeV2"][i].get<double>(), squares,
                      1e-12 * squares)
              << i;
        }
      }
      EXPECT_EQ(after["exposure"]["exposureIndexAirKerma"], before["exposure"]["exposureIndex"])
          << detector;
      EXPECT_EQ(after["exposure"]["esakUGy"], before["exposure"]["esakUGy"]) << detector;
      const bool layer = std::string(detector) != "kerma" && std::string(detector) != "energy";
      EXPECT_EQ(after["receptor"].contains("detectorSignalKeV"), std::string(detector) != "kerma");
      if (std::string(detector) == "kerma") {
        EXPECT_EQ(after, before);
      } else {
        EXPECT_NE(after["exposure"]["exposureIndex"], before["exposure"]["exposureIndex"]);
        EXPECT_EQ(after["receptor"]["detector"]["kind"], detector);
        EXPECT_EQ(after["receptor"]["detector"].contains("coverMm"), layer);
      }
      if (std::string(detector) == "energy") {
        const auto& r = after["receptor"];
        for (std::size_t i = 0; i < 6400; ++i) {
          // The same energies, added in the order they landed rather than image by image.
          const double energy =
              r["primaryEnergyKeV"][i].get<double>() + r["scatterEnergyKeV"][i].get<double>();
          ASSERT_NEAR(r["detectorSignalKeV"][i].get<double>(), energy, 1e-12 * energy) << i;
          ASSERT_EQ(r["detectorQuanta"][i].get<double>(),
                    r["primaryCount"][i].get<double>() + r["scatterCount"][i].get<double>())
              << i;
        }
      }
    }
  }
}

TEST(BatchDetector, ItsOptionsAreCheckedAndNamedInTheRefusal) {
  const struct {
    const char* options;
    const char* message;
  } refused[] = {
      {"--detector-mg 200",
       "--detector-mg describes a detector layer: add --detector csi, gos or ase"},
      {"--detector energy --cover-mm 1", "--cover-mm describes a detector layer"},
      {"--detector csi --detector-mg 5", "--detector csi: layer of 5 mg/cm² is outside 10 to 1000"},
      {"--detector gos --cover-mm 6", "--detector gos: cover of 6 mm is outside 0 to 5"},
      {"--detector ase --cover-mm thick", "--cover-mm expects a number, not \"thick\""},
      {"--detector ase --detector-mg ''", "--detector-mg needs a value, not an empty text"},
      {"--pitch 0.2 --detector-pitch 0.2", "--pitch is another name for --detector-pitch"},
      {"--pitch 9", "--pitch expects a detector element's side in mm from 0.01 to 5, not \"9\""},
      {"--detector cesium", "--detector"},
  };
  for (const auto& r : refused) {
    const Outcome o = batch(std::string("--photons 10 ") + r.options + sourceData());
    EXPECT_EQ(o.status, 2) << r.options << "\n" << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << r.options << "\n" << o.err;
  }
  // --pitch sets the element's side, and asks for the exposure as --detector-pitch does; a
  // custom layer and cover are written as given.
  const Outcome o = batch(
      "--clock 00:00 --photons 100 --pitch 0.2 --detector gos --detector-mg "
      "400 --cover-mm 0" +
      sourceData());
  ASSERT_EQ(o.status, 0) << o.err;
  const nlohmann::json run = nlohmann::json::parse(o.out);
  EXPECT_EQ(run["exposure"]["detectorPitchMm"], 0.2);
  EXPECT_EQ(run["exposure"]["detector"]["layerMgPerCm2"], 400.0);
  EXPECT_EQ(run["exposure"]["detector"]["coverMm"], 0.0);
  EXPECT_EQ(run["receptor"]["detector"], run["exposure"]["detector"]);
  EXPECT_NEAR(run["exposure"]["rqa5"]["hvl1MmAl"].get<double>(), 7.1, 0.01);
  // The text report says which detector its EI is of, and the air kerma's EI beside it.
  const Outcome text = batch(
      "--clock 00:00 --photons 100000 --exposure --detector csi --format text" + sourceData());
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Detector layer      CsI, 216 mg/cm2 behind 1 mm of carbon fibre; EI of "
                          "the air kerma "),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("calibrated in RQA5 (7.97 mm Al inherent, HVL1 7.100 mm)"),
            std::string::npos);
}

// Merge adds the detector's images of its runs element by element, keeps the calibration they
// share, and refuses runs of different detectors.
TEST(BatchDetector, MergeAddsTheDetectorsImagesAndRefusesOtherDetectors) {
  RunFolder folder("merge-detector");
  const std::string options =
      "--clock 00:00 --photons 3000 --grid 10 --exposure --detector csi --stream ";
  const nlohmann::json a = folder.run("a.json", options + "1");
  const nlohmann::json b = folder.run("b.json", options + "2");
  folder.run("gos.json",
             "--clock 00:00 --photons 3000 --grid 10 --exposure --detector gos --stream 3");
  folder.run("thin.json", options + "4 --detector-mg 100");
  folder.run("kerma.json", "--clock 00:00 --photons 3000 --grid 10 --exposure --stream 5");
  const nlohmann::json m = folder.mergeInto("m.json", "a.json b.json");
  ASSERT_FALSE(m.is_null());
  for (const char* key :
       {"detectorSignalKeV", "detectorSignalSquaresKeV2", "detectorQuanta", "detectorQuantaSquares",
        "detectorSignalGridKeV", "detectorSignalGridSquaresKeV2", "detectorSignalCrossKeV2",
        "detectorQuantaGrid", "detectorQuantaGridSquares", "scatterDetectorSignalKeV",
        "scatterDetectorQuanta", "scatterDetectorSignalGridKeV", "scatterDetectorQuantaGrid",
        "scatterDetectorSignalSquaresKeV2", "scatterDetectorQuantaSquares",
        "scatterDetectorSignalGridSquaresKeV2", "scatterDetectorQuantaGridSquares"}) {
    ASSERT_EQ(m["receptor"][key].size(), 6400u) << key;
    double total = 0.0;
    for (std::size_t i = 0; i < 6400; ++i) {
      const double sum = a["receptor"][key][i].get<double>() + b["receptor"][key][i].get<double>();
      ASSERT_EQ(m["receptor"][key][i].get<double>(), sum) << key << "[" << i << "]";
      total += sum;
    }
    EXPECT_GT(total, 0.0) << key;
  }
  EXPECT_EQ(m["exposure"]["rqa5"], a["exposure"]["rqa5"]);
  EXPECT_EQ(m["exposure"]["detector"], a["exposure"]["detector"]);
  // The merged EI lies between its runs' (it is their mean, weighted by their photons alike).
  const double ea = a["exposure"]["exposureIndex"];
  const double eb = b["exposure"]["exposureIndex"];
  EXPECT_NEAR(m["exposure"]["exposureIndex"].get<double>(), 0.5 * (ea + eb), 1e-9 * ea);
  for (const char* other : {"gos.json", "thin.json", "kerma.json"}) {
    const Outcome o = folder.merge(std::string("a.json ") + other);
    EXPECT_EQ(o.status, 2) << other << "\n" << o.err;
    EXPECT_NE(o.err.find("their detectors differ (receptor.detector"), std::string::npos)
        << other << "\n"
        << o.err;
  }
  // A detector's JSON that no run writes is refused by its field.
  nlohmann::json bad = a;
  bad["receptor"]["detector"]["kind"] = "film";
  folder.save("bad.json", bad);
  const Outcome o = folder.merge("bad.json b.json");
  EXPECT_EQ(o.status, 3) << o.err;
  EXPECT_NE(o.err.find("receptor.detector.kind is \"film\", not kerma, energy, csi, gos or ase"),
            std::string::npos)
      << o.err;
}

// The scatter's share of the detector's images, written and read back, gives the console the very
// scatter the run's own receptor gives it, through the grid and without; a receptor read from a
// run written before the shares were kept gives the primary alone, and says so.
TEST(BatchDetector, AReceptorReadBackGivesTheConsoleTheRunsScatter) {
  using namespace qolva;
  ImageReceptor run(20.0, 0.0);
  run.setGrid(GridDesign{});
  run.setDetector(detectorOfKind(DetectorKind::CsI));
  run.histories = 5000;
  for (std::size_t i = 0; i < ImageReceptor::kPixels; ++i) {
    // Every pixel and image differs, and none is a whole number, as a swapped image would show.
    const double k = static_cast<double>(i);
    run.scatterCount[i] = 10 + i % 17;
    run.scatterDetectorSignalKeV[i] = 1000.0 + 0.37 * k + 0.001 * (i % 11);
    run.scatterDetectorQuanta[i] = 30.0 + 0.013 * k + 0.0007 * (i % 5);
    run.scatterDetectorSignalGridKeV[i] = 210.0 + 0.071 * k + 0.003 * (i % 7);
    run.scatterDetectorQuantaGrid[i] = 6.5 + 0.0029 * k + 0.0001 * (i % 3);
    run.scatterDetectorSignalSquaresKeV2[i] = 4.0e4 + 0.91 * k;
    run.scatterDetectorQuantaSquares[i] = 2.5 + 0.0061 * k;
    run.scatterDetectorSignalGridSquaresKeV2[i] = 3.0e3 + 0.17 * k;
    run.scatterDetectorQuantaGridSquares[i] = 0.75 + 0.0013 * k;
  }
  const nlohmann::json written = nlohmann::json::parse(receptorJson(run).dump());
  const ImageReceptor back = readReceptorJson(written);
  EXPECT_EQ(back.scatterDetectorSignalKeV, run.scatterDetectorSignalKeV);
  EXPECT_EQ(back.scatterDetectorQuanta, run.scatterDetectorQuanta);
  EXPECT_EQ(back.scatterDetectorSignalGridKeV, run.scatterDetectorSignalGridKeV);
  EXPECT_EQ(back.scatterDetectorQuantaGrid, run.scatterDetectorQuantaGrid);
  EXPECT_EQ(back.scatterDetectorSignalSquaresKeV2, run.scatterDetectorSignalSquaresKeV2);
  EXPECT_EQ(back.scatterDetectorQuantaSquares, run.scatterDetectorQuantaSquares);
  EXPECT_EQ(back.scatterDetectorSignalGridSquaresKeV2, run.scatterDetectorSignalGridSquaresKeV2);
  EXPECT_EQ(back.scatterDetectorQuantaGridSquares, run.scatterDetectorQuantaGridSquares);
  auto consoleScatter = [](const ImageReceptor& receptor, bool throughGrid) {
    DetectorMeanImage image;
    image.lattice.pitchCm = 0.15;
    image.lattice.firstColumn = 20;
    image.lattice.firstRow = 31;
    image.lattice.columns = 120;
    image.lattice.rows = 90;
    addScatterAtPitch(receptor, throughGrid, image, 0.5);
    return image;
  };
  for (const bool throughGrid : {false, true}) {
    const DetectorMeanImage mine = consoleScatter(run, throughGrid);
    const DetectorMeanImage read = consoleScatter(back, throughGrid);
    EXPECT_EQ(read.warning, "") << throughGrid;
    EXPECT_EQ(read.scatterSignalKeV, mine.scatterSignalKeV) << throughGrid;
    EXPECT_EQ(read.scatterQuanta, mine.scatterQuanta) << throughGrid;
    EXPECT_GT(*std::max_element(read.scatterQuanta.begin(), read.scatterQuanta.end()), 0.0);
  }
  nlohmann::json older = written;
  for (const char* key :
       {"scatterDetectorSignalKeV", "scatterDetectorQuanta", "scatterDetectorSignalSquaresKeV2",
        "scatterDetectorQuantaSquares", "scatterDetectorSignalGridKeV", "scatterDetectorQuantaGrid",
        "scatterDetectorSignalGridSquaresKeV2", "scatterDetectorQuantaGridSquares"})
    ASSERT_EQ(older.erase(key), 1u) << key;
  const DetectorMeanImage primaryAlone = consoleScatter(readReceptorJson(older), true);
  EXPECT_NE(primaryAlone.warning.find("the image shows the primary alone"), std::string::npos);
}

// Runs written before the receptor kept the scatter's share of the detector's images merge, and
// their merge writes none rather than images of zeros that would read back as no scatter at all.
TEST(BatchDetector, RunsWrittenBeforeTheScatterSharesMergeWithoutThem) {
  RunFolder folder("merge-before-shares");
  const char* shares[] = {"scatterDetectorSignalKeV",
                          "scatterDetectorQuanta",
                          "scatterDetectorSignalSquaresKeV2",
                          "scatterDetectorQuantaSquares",
                          "scatterDetectorSignalGridKeV",
                          "scatterDetectorQuantaGrid",
                          "scatterDetectorSignalGridSquaresKeV2",
                          "scatterDetectorQuantaGridSquares"};
  for (const char* stream : {"1", "2"}) {
    nlohmann::json run = folder.run(
        std::string("new") + stream + ".json",
        "--clock 00:00 --photons 2000 --grid 10 --detector gos --stream " + std::string(stream));
    for (const char* key : shares)
      ASSERT_EQ(run["receptor"].erase(key), 1u) << key;
    folder.save(std::string("old") + stream + ".json", run);
  }
  const nlohmann::json m = folder.mergeInto("m.json", "old1.json old2.json");
  ASSERT_FALSE(m.is_null());
  for (const char* key : shares)
    EXPECT_FALSE(m["receptor"].contains(key)) << key;
  EXPECT_EQ(m["receptor"]["detectorQuanta"].size(), 6400u);
  const nlohmann::json fresh = folder.mergeInto("fresh.json", "new1.json new2.json");
  ASSERT_FALSE(fresh.is_null());
  for (const char* key : shares)
    EXPECT_EQ(fresh["receptor"][key].size(), 6400u) << key;
}

// Runs written before the detectors hold the air kerma's EI and no calibration: their merge
// writes none either (an empty one would refuse the merge's own output), and merges again.
TEST(BatchDetector, RunsWrittenBeforeTheDetectorsMergeAndTheirMergeMergesAgain) {
  RunFolder folder("merge-before-detectors");
  for (const char* stream : {"1", "2", "3"}) {
    nlohmann::json run = folder.run(
        std::string("new") + stream + ".json",
        "--clock 00:00 --photons 2000 --exposure --receptor --stream " + std::string(stream));
    for (const char* key :
         {"detector", "rqa5", "exposureIndexAirKerma", "exposureIndexAirKermaUncertainty"})
      ASSERT_EQ(run["exposure"].erase(key), 1u) << key;
    folder.save(std::string("old") + stream + ".json", run);
  }
  const nlohmann::json m = folder.mergeInto("m.json", "old1.json old2.json");
  ASSERT_FALSE(m.is_null());
  EXPECT_FALSE(m["exposure"].contains("rqa5"));
  EXPECT_FALSE(m["exposure"].contains("detector"));
  EXPECT_EQ(m["exposure"]["exposureIndexAirKerma"], m["exposure"]["exposureIndex"]);
  const nlohmann::json again = folder.mergeInto("again.json", "m.json old3.json");
  ASSERT_FALSE(again.is_null());
  EXPECT_EQ(again["counters"]["incident"], 6000);
  // The runs as they are written keep their calibration through the merge.
  const nlohmann::json fresh = folder.mergeInto("fresh.json", "new1.json new2.json");
  ASSERT_FALSE(fresh.is_null());
  EXPECT_EQ(fresh["exposure"]["rqa5"]["signalPerKermaGPerCm2"], 1.0);
  EXPECT_EQ(fresh["exposure"]["detector"]["kind"], "kerma");
}

// Two runs whose every count, bin, pixel and cell differs, from each other and within the run,
// so that a dropped last element, a swapped pair or an element taken from the wrong run fails.
TEST(BatchMerge, AddsEveryCountBinPixelAndCellOfItsRuns) {
  RunFolder folder("merge-sums");
  std::vector<nlohmann::json> runs = {
      folder.run("a.json",
                 "--clock 00:00 --photons 300 --stream 1 --threads 2 --grid 10 --dose --exposure"),
      folder.run("b.json",
                 "--clock 00:00 --photons 200 --stream 2 --threads 3 --grid 10 --dose --exposure")};
  // With the scatter's share of the detector's images, plain and behind the grid.
  const char* gridImages[] = {"primaryEnergyGridKeV",
                              "scatterEnergyGridKeV",
                              "primaryCrossKeV2",
                              "scatterCrossKeV2",
                              "primaryGridSquaresKeV2",
                              "scatterGridSquaresKeV2",
                              "airKermaGridSum",
                              "countGridSum",
                              "scatterDetectorSignalKeV",
                              "scatterDetectorQuanta",
                              "scatterDetectorSignalGridKeV",
                              "scatterDetectorQuantaGrid",
                              "scatterDetectorSignalSquaresKeV2",
                              "scatterDetectorQuantaSquares",
                              "scatterDetectorSignalGridSquaresKeV2",
                              "scatterDetectorQuantaGridSquares"};
  const std::uint64_t bases[] = {1000, 200000};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    nlohmann::json& run = runs[r];
    const std::uint64_t base = bases[r];
    std::uint64_t next = base;
    for (const char* counter : kCounterNames)
      run["counters"][counter] = next++;
    holdPhotons(run, run["counters"]["incident"]);
    // Every tally watched every history of the run.
    run["receptor"]["histories"] = run["counters"]["incident"];
    for (std::uint64_t k = 0; k < 300; ++k)
      run["histogram"][k] = base + 3 * k + 1;
    for (std::uint64_t p = 0; p < 6400; ++p) {
      run["receptor"]["primaryCount"][p] = base + 5 * p;
      run["receptor"]["scatterCount"][p] = base + 5 * p + 2;
      run["receptor"]["primaryEnergyKeV"][p] = static_cast<double>(base) + 0.25 * p;
      run["receptor"]["scatterEnergyKeV"][p] = static_cast<double>(base) + 0.75 * p;
      for (std::size_t k = 0; k < std::size(gridImages); ++k)
        run["receptor"][gridImages[k]][p] =
            static_cast<double>(base) + 0.125 * (k + 2) * p + k + 0.5;
      run["receptor"]["airKermaSum"][p] = static_cast<double>(base) + 0.125 * p;
      run["receptor"]["airKermaSquares"][p] = static_cast<double>(base) + 0.375 * p + 0.25;
    }
    auto& energy = run["dose"]["energyKeV"];
    for (std::size_t c = 0; c < energy.size(); ++c)
      energy[c] = static_cast<double>(base) + 0.5 * static_cast<double>(c);
    run["dose"]["incidentKeV"] = base + 0.125;
    run["dose"]["escapedKeV"] = base + 0.25;
    run["dose"]["depositedKeV"] = base + 0.375;
    run["dose"]["unfollowedKeV"] = base + 0.5;
    auto& backscatter = run["backscatter"];
    backscatter["histories"] = run["counters"]["incident"];
    backscatter["incidentKermaSum"] = base + 0.0625;
    backscatter["backscatterKermaSum"] = 0.25 * base + 0.125;
    backscatter["incidentKermaSquares"] = base + 0.1875;
    backscatter["backscatterKermaSquares"] = base + 0.3125;
    backscatter["incidentTimesBackscatter"] = base + 0.4375;
  }
  folder.save("a.json", runs[0]);
  folder.save("b.json", runs[1]);
  const nlohmann::json m = folder.mergeInto("m.json", "a.json b.json");
  ASSERT_FALSE(m.is_null());
  for (const char* counter : kCounterNames)
    EXPECT_EQ(m["counters"][counter].get<std::uint64_t>(), sumOf(runs, counter)) << counter;
  auto sums = [&](const std::string& object, const char* key) {
    const auto& a = object.empty() ? runs[0][key] : runs[0][object][key];
    const auto& b = object.empty() ? runs[1][key] : runs[1][object][key];
    nlohmann::json sum = nlohmann::json::array();
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].is_number_unsigned())
        sum.push_back(a[i].get<std::uint64_t>() + b[i].get<std::uint64_t>());
      else
        sum.push_back(a[i].get<double>() + b[i].get<double>());
    }
    return sum;
  };
  EXPECT_EQ(m["histogram"].size(), 300u);
  EXPECT_EQ(m["histogram"][0], 201002);
  EXPECT_EQ(m["histogram"][299], 201002 + 2 * 3 * 299);
  EXPECT_EQ(m["histogram"], sums("", "histogram"));
  for (const char* image : {"primaryCount", "scatterCount", "primaryEnergyKeV", "scatterEnergyKeV",
                            "airKermaSum", "airKermaSquares"})
    EXPECT_EQ(m["receptor"][image], sums("receptor", image)) << image;
  for (const char* image : gridImages)
    EXPECT_EQ(m["receptor"][image], sums("receptor", image)) << image;
  EXPECT_EQ(m["receptor"]["grid"], runs[0]["receptor"]["grid"]);
  EXPECT_EQ(m["receptor"]["histories"], sumOf(runs, "incident"));
  EXPECT_TRUE(m["receptor"]["gridFigures"]["primaryTransmission"].is_number());
  EXPECT_EQ(m["dose"]["energyKeV"], sums("dose", "energyKeV"));
  EXPECT_EQ(m["dose"]["incidentKeV"], 201000.25);
  EXPECT_EQ(m["dose"]["escapedKeV"], 201000.5);
  EXPECT_EQ(m["dose"]["depositedKeV"], 201000.75);
  EXPECT_EQ(m["dose"]["unfollowedKeV"], 201001.0);
  const nlohmann::json& back = m["backscatter"];
  EXPECT_EQ(back["histories"], sumOf(runs, "incident"));
  EXPECT_EQ(back["incidentKermaSum"], 201000.125);
  EXPECT_EQ(back["backscatterKermaSum"], 50250.25);
  EXPECT_EQ(back["incidentKermaSquares"], 201000.375);
  EXPECT_EQ(back["backscatterKermaSquares"], 201000.625);
  EXPECT_EQ(back["incidentTimesBackscatter"], 201000.875);
  // The merge's figures are those of the added sums, its beam the runs' one beam.
  const nlohmann::json& e = m["exposure"];
  EXPECT_EQ(e["backscatterFactor"], 1.0 + 50250.25 / 201000.125);
  EXPECT_EQ(e["esakUGy"], runs[0]["exposure"]["incidentAirKermaUGy"].get<double>() *
                              (1.0 + 50250.25 / 201000.125));
  EXPECT_EQ(e["photonsInExposure"], runs[0]["exposure"]["photonsInExposure"]);
  EXPECT_DOUBLE_EQ(e["meanDoseMGy"].get<double>(), m["dose"]["meanDoseGyPerPhoton"].get<double>() *
                                                       e["photonsInExposure"].get<double>() * 1e3);
  EXPECT_EQ(m["settings"]["photons"], std::to_string(sumOf(runs, "incident")));
  EXPECT_EQ(m["settings"]["clock"], "merged");
  EXPECT_EQ(m["settings"]["dataSha256"], runs[0]["settings"]["dataSha256"]);
  EXPECT_FALSE(m.contains("interrupted"));
  EXPECT_EQ(m["parts"], nlohmann::json::parse(R"([
      {"clock": "00:00", "stream": 1, "blockSize": 65536, "photons": 1000,
       "runs": [{"from": 1, "to": 1, "blocks": 1, "photonsEach": 1000,
                 "shortBlocks": [[0, 1000]]}], "file": ")" +
                                              folder.path("a.json") + R"("},
      {"clock": "00:00", "stream": 2, "blockSize": 65536, "photons": 200000,
       "runs": [{"from": 1, "to": 1, "blocks": 4, "photonsEach": 200000,
                 "shortBlocks": [[3, 3392]]}], "file": ")" +
                                              folder.path("b.json") + R"("}])"));
}

// Two real runs at 150 kV with both tallies, behind 5 mm of copper so that the spectrum fills
// the histogram to its last bin: the merge holds, element by element, the sum of every array of
// the two (every bin, pixel and cell, and their squares), and its figures are those of all the
// photons: a dose per photon is the photon-weighted mean of the runs', and the receptor's
// figures are those of the added images. A real run leaves the last pixel and the last cell
// empty (the corner beyond the field, the corner beyond the box), so those are given values by
// hand, each its own, and a merge that loses one fails.
TEST(BatchMerge, AddsWholeTalliesAt150kV) {
  RunFolder folder("merge-150");
  const std::string options = "--clock 00:00 --kv 150 --cu 5 --threads 1 --receptor --dose";
  std::vector<nlohmann::json> runs = {
      folder.run("a.json", options + " --photons 65536 --stream 1"),
      folder.run("b.json", options + " --photons 40000 --stream 2")};
  for (const nlohmann::json& run : runs) {
    EXPECT_GT(run["histogram"][298].get<std::uint64_t>(), 0u);  // 149.5 keV
    EXPECT_GT(run["histogram"][299].get<std::uint64_t>(), 0u);  // 150 keV
  }
  const struct {
    const char* path;
    std::size_t size;
  } arrays[] = {
      {"/histogram", 300},
      {"/receptor/primaryCount", 6400},
      {"/receptor/scatterCount", 6400},
      {"/receptor/primaryEnergyKeV", 6400},
      {"/receptor/scatterEnergyKeV", 6400},
      {"/receptor/primarySquaresKeV2", 6400},
      {"/receptor/scatterSquaresKeV2", 6400},
      {"/dose/energyKeV", 36 * 36 * 20},
      {"/dose/historySquares/centralAxisKeV2", 20},
  };
  const char* scalars[] = {"/receptor/histories",
                           "/dose/incidentKeV",
                           "/dose/escapedKeV",
                           "/dose/depositedKeV",
                           "/dose/unfollowedKeV",
                           "/dose/historySquares/phantomKeV2",
                           "/dose/historySquares/boneKeV2",
                           "/dose/historySquares/lungKeV2",
                           "/dose/historySquares/entranceTimesExitKeV2"};
  std::uint64_t byHand = 3;
  for (nlohmann::json& run : runs) {
    for (const auto& a : arrays) {
      nlohmann::json& last = run[nlohmann::json::json_pointer(a.path)].back();
      if (last.get<double>() == 0.0) last = byHand++;
    }
    // Likewise the sums that few histories reach: energy left both at the entrance and the exit
    // of the axis, and photons that ended where they entered.
    for (const char* scalar : scalars) {
      nlohmann::json& value = run[nlohmann::json::json_pointer(scalar)];
      if (value.get<double>() == 0.0) value = 0.5 * static_cast<double>(byHand++);
    }
  }
  folder.save("a.json", runs[0]);
  folder.save("b.json", runs[1]);
  const nlohmann::json m = folder.mergeInto("m.json", "a.json b.json");
  ASSERT_FALSE(m.is_null());
  for (const auto& a : arrays) {
    const nlohmann::json::json_pointer at(a.path);
    const nlohmann::json& sum = m[at];
    const nlohmann::json& x = runs[0][at];
    const nlohmann::json& y = runs[1][at];
    ASSERT_EQ(sum.size(), a.size) << a.path;
    ASSERT_EQ(x.size(), a.size) << a.path;
    ASSERT_EQ(y.size(), a.size) << a.path;
    for (std::size_t i = 0; i < a.size; ++i) {
      if (x[i].is_number_unsigned() && y[i].is_number_unsigned()) {
        ASSERT_EQ(sum[i].get<std::uint64_t>(),
                  x[i].get<std::uint64_t>() + y[i].get<std::uint64_t>())
            << a.path << "[" << i << "]";
      } else {
        ASSERT_EQ(sum[i].get<double>(), x[i].get<double>() + y[i].get<double>())
            << a.path << "[" << i << "]";
      }
    }
  }
  for (const char* counter : kCounterNames)
    EXPECT_EQ(m["counters"][counter].get<std::uint64_t>(), sumOf(runs, counter)) << counter;
  for (const char* scalar : scalars) {
    const nlohmann::json::json_pointer at(scalar);
    EXPECT_EQ(m[at].get<double>(), runs[0][at].get<double>() + runs[1][at].get<double>()) << scalar;
  }

  // The doses per photon of all the photons.
  const double na = runs[0]["counters"]["incident"].get<double>();
  const double nb = runs[1]["counters"]["incident"].get<double>();
  auto weighted = [&](const nlohmann::json::json_pointer& at) {
    return (runs[0][at].get<double>() * na + runs[1][at].get<double>() * nb) / (na + nb);
  };
  for (const char* key : {"meanDoseGyPerPhoton", "boneDoseGyPerPhoton", "lungDoseGyPerPhoton"}) {
    const nlohmann::json::json_pointer at("/dose/" + std::string(key));
    EXPECT_NEAR(m[at].get<double>(), weighted(at), 1e-12 * weighted(at)) << key;
  }
  for (int k = 0; k < 20; ++k) {
    const nlohmann::json::json_pointer at("/dose/centralAxis/doseGyPerPhoton/" + std::to_string(k));
    EXPECT_NEAR(m[at].get<double>(), weighted(at), 1e-12 * weighted(at)) << "depth cell " << k;
  }
  const nlohmann::json::json_pointer entrance("/dose/centralAxis/doseGyPerPhoton/0");
  const nlohmann::json::json_pointer exit("/dose/centralAxis/doseGyPerPhoton/19");
  EXPECT_NEAR(m["dose"]["entranceToExit"].get<double>(), weighted(entrance) / weighted(exit),
              1e-12 * m["dose"]["entranceToExit"].get<double>());
  // The receptor's figures, of the added images: the scatter to primary ratio over the centre's
  // 4 x 4 pixels (x, y 19 to 21 cm), and the figure of merit of the run's CNR and dose.
  double scatter = 0.0, primary = 0.0;
  for (int row = 38; row <= 41; ++row) {
    for (int column = 38; column <= 41; ++column) {
      scatter += m["receptor"]["scatterEnergyKeV"][row * 80 + column].get<double>();
      primary += m["receptor"]["primaryEnergyKeV"][row * 80 + column].get<double>();
    }
  }
  EXPECT_NEAR(m["receptor"]["scatterToPrimaryCentre"].get<double>(), scatter / primary,
              1e-12 * scatter / primary);
  const double cnr = m["dose"]["boneCnr"].get<double>();
  const double figure = cnr * cnr / (m["dose"]["meanDoseGyPerPhoton"].get<double>() * (na + nb));
  EXPECT_NEAR(m["dose"]["figureOfMeritPerGy"].get<double>(), figure, 1e-12 * figure);
}

// The text report shows the figures of the run's JSON, each in its place, rounded to its
// uncertainty: a figure printed as "v ± u" lies within half of v's last place of the JSON's
// value, as does its uncertainty. The bone and the lung, and the primary and the total image,
// differ by many uncertainties here, so a swapped pair fails.
// The field and the distance as given, in the settings and in the text report; a square field
// from one side.
TEST(Batch, TheFieldAndTheDistanceAreReportedAsGiven) {
  const struct {
    const char* options;
    nlohmann::json field;
    double fsd;
    const char* line;
  } cases[] = {
      {"", {25, 25}, 80, "Field               25 x 25 cm, focus-surface distance 80 cm"},
      {"--field 10x15.5 --fsd 120",
       {10, 15.5},
       120,
       "Field               10 x 15.5 cm, focus-surface distance 120 cm"},
      {"--field 2X34 --fsd 40",
       {2, 34},
       40,
       "Field               2 x 34 cm, focus-surface distance 40 cm"},
      {"--field 12 --fsd 200",
       {12, 12},
       200,
       "Field               12 x 12 cm, focus-surface distance 200 cm"},
  };
  for (const auto& c : cases) {
    const std::string options =
        std::string("--clock 00:00 --photons 10 ") + c.options + sourceData();
    const Outcome json = batch(options);
    const Outcome text = batch(options + " --format text");
    ASSERT_EQ(json.status, 0) << c.options << "\n" << json.err;
    ASSERT_EQ(text.status, 0) << c.options << "\n" << text.err;
    const nlohmann::json settings = nlohmann::json::parse(json.out)["settings"];
    EXPECT_EQ(settings["fieldCm"], c.field) << c.options;
    EXPECT_EQ(settings["fsdCm"], c.fsd) << c.options;
    EXPECT_NE(text.out.find(c.line), std::string::npos) << c.options << "\n" << text.out;
  }
}

TEST(Batch, TheTextReportShowsEachFigureOfItsJson) {
  using qolva::FigureEntry, qolva::FigureSection, qolva::FigureSpread, qolva::figureTable;
  const std::string options =
      "--clock 00:00 --photons 65536 --threads 1 --grid 10 --dose --exposure" + sourceData();
  const Outcome json = batch(options);
  const Outcome text = batch(options + " --format text");
  ASSERT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(text.status, 0) << text.err;
  const nlohmann::json run = nlohmann::json::parse(json.out);
  const std::regex figure(R"((-?[0-9]+(?:\.[0-9]+)?) ± ([0-9]+(?:\.[0-9]+)?))");
  // Every figure of the table, walked row by row: in the JSON where its section holds it, with
  // its uncertainty beside it under the one suffix where it is measured; and in the report on a
  // line of its English label, its value to the last place shown (with its uncertainty), and its
  // unit.
  int walked = 0;
  for (const FigureEntry& f : figureTable()) {
    SCOPED_TRACE(std::string(f.name));
    const std::string key(f.key());
    const char* section = f.section == FigureSection::BeamQuality ? "/beamQuality"
                          : f.section == FigureSection::Receptor  ? "/receptor"
                          : f.section == FigureSection::Grid      ? "/receptor/gridFigures"
                          : f.section == FigureSection::Dose      ? "/dose"
                                                                  : "/exposure";
    const nlohmann::json::json_pointer at(std::string(section) + "/" + key);
    ASSERT_TRUE(run.contains(at));
    ASSERT_TRUE(run[at].is_number()) << run[at];
    const nlohmann::json::json_pointer spread(at.to_string() + "Uncertainty");
    EXPECT_EQ(run.contains(spread), f.spread == FigureSpread::Measured);
    EXPECT_FALSE(run.contains(nlohmann::json::json_pointer(at.to_string() + "Sigma")));

    // The label padded to 38 characters (not bytes: "Σ" is two), so that "Bone CNR" is not
    // found in "Bone CNR of the image".
    std::string label = "\n  " + std::string(f.label.english);
    std::size_t characters = 0;
    for (const unsigned char c : std::string(f.label.english))
      characters += (c & 0xC0) != 0x80 ? 1 : 0;
    label.append(38 - characters, ' ');
    std::size_t start = text.out.find(label);
    // A label given twice (the KAP in two units) is on two lines, in the table's order.
    if (f.name == "kapGyCm2") start = text.out.find(label, start + 1);
    ASSERT_NE(start, std::string::npos) << label << "\n" << text.out;
    const std::string line = text.out.substr(start + 1, text.out.find('\n', start + 1) - start - 1);
    std::string shown = line.substr(label.size() - 1);
    const std::string unit = f.asciiUnit();
    if (!unit.empty()) {
      ASSERT_TRUE(shown.ends_with(" " + unit)) << line;
      shown.resize(shown.size() - unit.size() - 1);
    }
    const double value = run[at].get<double>();
    std::smatch m;
    if (f.spread == FigureSpread::Measured && std::regex_match(shown, m, figure)) {
      // Both are rounded to the last place of the uncertainty, tens in "1360 ± 30".
      const std::string sigma = m[2];
      double place = 1.0;
      if (sigma.find('.') != std::string::npos) {
        place = std::pow(10.0, -static_cast<double>(sigma.size() - sigma.find('.') - 1));
      } else {
        for (std::size_t i = sigma.size(); i > 1 && sigma[i - 1] == '0'; --i)
          place *= 10.0;
      }
      const double slack = 0.5 * place * (1 + 1e-9);
      EXPECT_LE(std::fabs(std::stod(m[1]) - value), slack) << line << " " << value;
      EXPECT_LE(std::fabs(std::stod(sigma) - run[spread].get<double>()), slack) << line;
    } else if (f.spread == FigureSpread::Measured) {
      // Larger and smaller figures come with a power of ten, "(2.460 ± 0.013)·10⁻¹⁶".
      const std::regex power(R"(\((-?[0-9.]+) ± ([0-9.]+)\)·10((?:⁻)?(?:[⁰¹²³⁴⁵⁶⁷⁸⁹])+))");
      ASSERT_TRUE(std::regex_match(shown, m, power)) << line;
      const std::string digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
      std::string exponent = m[3];
      const bool negative = exponent.starts_with("⁻");
      if (negative) exponent.erase(0, std::string("⁻").size());
      int power10 = 0;
      while (!exponent.empty()) {
        int d = 0;
        while (!exponent.starts_with(digits[d]))
          ++d;
        power10 = 10 * power10 + d;
        exponent.erase(0, digits[d].size());
      }
      const double scale = std::pow(10.0, negative ? -power10 : power10);
      const std::string sigma = m[2];
      const std::size_t point = sigma.find('.');
      const double place =
          scale * (point == std::string::npos
                       ? 1.0
                       : std::pow(10.0, -static_cast<double>(sigma.size() - point - 1)));
      EXPECT_LE(std::fabs(std::stod(m[1]) * scale - value), 0.5 * place * (1 + 1e-9)) << line;
      EXPECT_LE(std::fabs(std::stod(sigma) * scale - run[spread].get<double>()),
                0.5 * place * (1 + 1e-9))
          << line;
    } else {
      EXPECT_NEAR(std::stod(shown), value, 0.5e-3 * std::fabs(value) + 0.5) << line;
    }
    ++walked;
  }
  EXPECT_EQ(walked, static_cast<int>(figureTable().size()));
}

// Each case edits one field of a real run into something no run writes. The bad file is named
// whether it comes first or second, and the good one is not.
TEST(BatchMerge, RefusesWhatNoRunWritesNamingTheFileAndTheField) {
  RunFolder folder("merge-bad");
  const nlohmann::json good = folder.run(
      "good.json", "--clock 00:00 --photons 200 --stream 1 --receptor --dose --exposure");
  using Json = nlohmann::json;
  const Json other = folder.run(
      "other.json", "--clock 00:00 --photons 200 --stream 2 --receptor --dose --exposure");
  const struct {
    std::function<void(Json&)> edit;
    std::string message;
  } cases[] = {
      {[](Json& j) { j["counters"]["incident"] = -3; }, "counters.incident is -3, not a count"},
      {[](Json& j) { j["counters"]["photoelectric"] = 1.5; },
       "counters.photoelectric is 1.5, not a count"},
      {[](Json& j) { j["counters"]["coherent"] = 1e30; },
       "counters.coherent is 1e+30, not a count"},
      {[](Json& j) { j["counters"]["incoherent"] = Json::parse("18446744073709551616"); },
       "counters.incoherent is 1.8446744073709552e+19, not a count"},
      {[](Json& j) { j["counters"]["transmittedPrimary"] = "7"; },
       "counters.transmittedPrimary is \"7\", not a count"},
      {[](Json& j) { j["counters"].erase("incoherent"); }, "counters.incoherent is missing"},
      {[](Json& j) { j["counters"]["escaped"] = 1; }, "counters.escaped is not a counter of a run"},
      {[](Json& j) { j["histogram"].erase(299); },
       "histogram holds 299 numbers, not the 300 a run writes"},
      {[](Json& j) { j["histogram"].push_back(0); },
       "histogram holds 301 numbers, not the 300 a run writes"},
      {[](Json& j) { j["histogram"][0] = -1; }, "histogram[0] is -1, not a count"},
      {[](Json& j) { j["histogram"][299] = 0.5; }, "histogram[299] is 0.5, not a count"},
      {[](Json& j) { j["spectrum"].erase(0); }, "spectrum holds 299 numbers"},
      {[](Json& j) { j["spectrum"][299] = -1.0; }, "spectrum[299] is -1.0, not a finite number"},
      {[](Json& j) { j["receptor"]["primaryCount"].erase(6399); },
       "receptor.primaryCount holds 6399 numbers, not the 6400 a run writes"},
      {[](Json& j) { j["receptor"]["scatterCount"][6399] = -2; },
       "receptor.scatterCount[6399] is -2, not a count"},
      {[](Json& j) { j["receptor"]["scatterEnergyKeV"][0] = nullptr; },
       "receptor.scatterEnergyKeV[0] is null, not a finite number from 0 up"},
      {[](Json& j) { j["receptor"]["primaryEnergyKeV"][6399] = -1.0; },
       "receptor.primaryEnergyKeV[6399] is -1.0"},
      {[](Json& j) { j["receptor"]["gapCm"] = 150.0; }, "receptor.gapCm is 150.0, beyond 100 cm"},
      // Longer than any list a run writes (dose.energyKeV has a cell of the grid each): refused
      // as it is read, before it takes the memory of a list that long.
      {[](Json& j) { j["histogram"] = std::vector<int>(65537, 0); },
       "not the JSON output of a qolva-batch run (it holds a list of more than 65536 elements)"},
      {[](Json& j) { j["receptor"]["primaryCount"] = std::vector<int>(65537, 0); },
       "not the JSON output of a qolva-batch run (it holds a list of more than 65536 elements)"},
      {[](Json& j) { j["histogram"] = std::vector<int>(65536, 0); },
       "histogram holds 65536 numbers, not the 300 a run writes"},
      // Each tally counts the histories of its run; the figures are per history.
      {[](Json& j) { j["receptor"]["histories"] = 20200; },
       "receptor.histories is 20200, but counters.incident is 200"},
      {[](Json& j) { j["receptor"]["histories"] = 0; },
       "receptor.histories is 0, but counters.incident is 200"},
      {[](Json& j) { j["backscatter"]["histories"] = 199; },
       "backscatter.histories is 199, but counters.incident is 200"},
      {[](Json& j) { j["dose"]["energyKeV"].push_back(0.0); },
       "dose.energyKeV holds 25921 numbers, not the 25920 a run writes"},
      {[](Json& j) { j["dose"]["cells"][2] = 19; },
       "dose.energyKeV holds 25920 numbers, not the 24624 a run writes"},
      {[](Json& j) { j["dose"]["incidentKeV"] = "1"; }, "dose.incidentKeV is \"1\", not a finite"},
      {[](Json& j) { j["dose"]["escapedKeV"] = -0.5; }, "dose.escapedKeV is -0.5, not a finite"},
      {[](Json& j) { j["settings"].erase("dataSha256"); },
       "settings.dataSha256 is missing: the run does not record which data file"},
      {[](Json& j) { j["settings"]["dataSha256"] = "abc"; },
       "settings.dataSha256 is \"abc\", not a SHA-256 in hex"},
      {[](Json& j) { j["parts"][0]["stream"] = 9; },
       "parts does not name the one part of a run of settings.clock \"00:00\" and stream 1"},
      {[](Json& j) { j["parts"][0]["photons"] = 1; },
       "parts[0].runs hold 200 photons, but parts[0].photons is 1"},
      {[](Json& j) { holdPhotons(j, 65537); },
       "parts hold 65537 photons in all, but counters.incident is 200"},
      {[](Json& j) { j["parts"][0]["blockSize"] = 1000; },
       "parts[0].blockSize is 1000, not the 65536 histories of this qolva-batch's blocks"},
      {[](Json& j) {
         j["parts"][0]["runs"][0]["shortBlocks"][0] = {0, 65536};
       },
       "parts[0].runs[0].shortBlocks[0][1] is 65536, not fewer than a block's"},
      {[](Json& j) {
         j["parts"][0]["runs"][0]["shortBlocks"][0] = {1, 200};
       },
       "parts[0].runs[0].shortBlocks[0][0] is 1, not a block of the run"},
      {[](Json& j) { j["parts"][0]["runs"][0]["blocks"] = 2; },
       "parts[0].runs[0] holds 65736 photons in its blocks, but parts[0].runs[0].photonsEach is "
       "200"},
      {[](Json& j) { j["parts"][0]["runs"][0]["to"] = 0; }, "parts[0].runs[0].to is 0, before"},
      // Hand-made parts whose photons add up, but whose runs name one run twice or a run 0 that
      // no run has: runs 1-2 and 2-3 of 50 photons each, or runs 0-1 of 100.
      {[](Json& j) {
         const Json each = {{"blocks", 1}, {"photonsEach", 50}, {"shortBlocks", {{0, 50}}}};
         Json first = each, second = each;
         first["from"] = 1;
         first["to"] = 2;
         second["from"] = 2;
         second["to"] = 3;
         j["parts"][0]["runs"] = {first, second};
       },
       "parts[0].runs[1].from is 2, not after the runs listed before it"},
      {[](Json& j) {
         j["parts"][0]["runs"][0]["from"] = 0;
         j["parts"][0]["runs"][0]["photonsEach"] = 100;
         j["parts"][0]["runs"][0]["shortBlocks"][0][1] = 100;
       },
       "parts[0].runs[0].from is 0, not after the runs listed before it"},
      {[](Json& j) { j["parts"][0]["clock"] = "60:00"; },
       "parts[0].clock is \"60:00\", not a clock MM:SS"},
      {[](Json& j) { j["parts"] = Json::array(); }, "parts is [], not a list of parts"},
      {[](Json& j) {
         j["interrupted"] = true;
         j["photonsDone"] = 5;
       },
       "photonsDone is 5, but counters.incident is 200"},
      {[](Json& j) { j["interrupted"] = true; },
       "photonsDone is missing, which an interrupted run writes"},
      {[](Json& j) { j["interrupted"] = "yes"; }, "interrupted is \"yes\", not true or false"},
      {[](Json& j) {
         j["settings"]["clock"] = "merged";
         j.erase("parts");
       },
       "parts is missing, and so is merged: nothing says which photons this merge holds"},
  };
  for (const auto& c : cases) {
    Json bad = good;
    c.edit(bad);
    folder.save("bad.json", bad);
    for (const std::string files : {"bad.json other.json", "other.json bad.json"}) {
      const Outcome o = folder.merge(files);
      EXPECT_EQ(o.status, 3) << files << ": " << c.message << "\n" << o.err;
      EXPECT_NE(o.err.find(folder.path("bad.json") + ": " + c.message), std::string::npos)
          << files << "\n"
          << o.err;
      EXPECT_EQ(o.err.find(folder.path("other.json")), std::string::npos) << files << "\n" << o.err;
      EXPECT_EQ(o.out, "");
    }
  }

  // Counts that fit alone but not added: the file that takes the sum beyond is named.
  Json big = good;
  big["counters"]["incident"] = std::numeric_limits<std::uint64_t>::max();
  big["receptor"]["histories"] = big["counters"]["incident"];
  big["backscatter"]["histories"] = big["counters"]["incident"];
  holdPhotons(big, big["counters"]["incident"]);
  folder.save("big.json", big);
  const Outcome second = folder.merge("big.json other.json");
  EXPECT_EQ(second.status, 3) << second.err;
  EXPECT_NE(second.err.find(folder.path("other.json") +
                            ": counters.incident takes the sum beyond 18446744073709551615"),
            std::string::npos)
      << second.err;
  const Outcome first = folder.merge("other.json big.json");
  EXPECT_NE(first.err.find(folder.path("big.json") + ": counters.incident takes the sum beyond"),
            std::string::npos)
      << first.err;
  big = good;
  big["histogram"][299] = std::numeric_limits<std::uint64_t>::max();
  folder.save("big.json", big);
  Json one = other;
  one["histogram"][299] = 1;
  folder.save("other.json", one);
  const Outcome bin = folder.merge("big.json other.json");
  EXPECT_EQ(bin.status, 3) << bin.err;
  EXPECT_NE(bin.err.find(folder.path("other.json") + ": histogram[299] takes the sum beyond"),
            std::string::npos)
      << bin.err;
}

// A run takes each exposure setting only within its range: a file holding one beyond it, even two
// files holding the same one (which add without differing), is refused, naming the file and the
// field; at either end of a range the files merge. The ends are those of the options.
TEST(BatchMerge, RefusesExposureSettingsNoRunCanHaveBeenGiven) {
  RunFolder folder("merge-exposure-ranges");
  using Json = nlohmann::json;
  const Json a = folder.run("a.json", "--clock 00:00 --photons 300 --stream 1 --receptor --mas 20");
  const Json b = folder.run("b.json", "--clock 00:00 --photons 200 --stream 2 --receptor --mas 20");
  const struct {
    const char* key;
    double least, most;
    const char* range;
  } settings[] = {
      {"mAs", 0.1, 1000.0, "not 0.1 to 1000 mAs"},
      {"outputRefUGyPerMAs", 0.1, 10000.0, "not 0.1 to 10000 uGy/mAs"},
      {"outputExponent", 0.0, 5.0, "not 0 to 5"},
      {"eiTarget", 1.0, 100000.0, "not 1 to 100000"},
      {"detectorPitchMm", 0.01, 5.0, "not 0.01 to 5 mm"},
      {"cnrTarget", 0.1, 1000.0, "not 0.1 to 1000"},
  };
  const auto withSetting = [&](Json run, const char* key, double value) {
    run["exposure"][key] = value;
    return run;
  };
  for (const auto& s : settings) {
    for (const double bound : {s.least, s.most}) {
      folder.save("a.json", withSetting(a, s.key, bound));
      folder.save("b.json", withSetting(b, s.key, bound));
      const Outcome o = folder.merge("a.json b.json");
      EXPECT_EQ(o.status, 0) << s.key << " " << bound << "\n" << o.err;
    }
    const double beyond[] = {std::nextafter(s.least, -1.0), std::nextafter(s.most, 2.0 * s.most),
                             0.0, 1e308};
    for (const double value : beyond) {
      if (value == 0.0 && s.least == 0.0) continue;  // the end of the exponent's range
      const std::string said = folder.path("a.json") + ": exposure." + s.key + " is " +
                               Json(value).dump() + ", " + s.range;
      folder.save("a.json", withSetting(a, s.key, value));
      for (const bool both : {true, false}) {
        folder.save("b.json", both ? withSetting(b, s.key, value) : b);
        for (const std::string files : {"a.json b.json", "b.json a.json"}) {
          const Outcome o = folder.merge(files);
          EXPECT_EQ(o.status, 3) << files << " " << said << "\n" << o.err;
          if (both && files == "b.json a.json") {
            EXPECT_NE(o.err.find(folder.path("b.json") + ": exposure." + s.key), std::string::npos)
                << o.err;
          } else {
            EXPECT_NE(o.err.find(said), std::string::npos) << files << "\n" << o.err;
          }
          EXPECT_TRUE(o.out.empty()) << files;
        }
      }
    }
  }
}

// The backscatter is summed over a square that follows the field (at most half its side on each
// axis), so a run writes the square's two half sides, and merge adds only sums of its runs' own
// field's square: a file of a qolva-batch that summed 4 x 4 cm on every field, which wrote one half
// side of 2 cm, merges on a field of 8 cm and more and is refused on a smaller one.
TEST(BatchMerge, AddsTheBackscatterOfTheSquareItsFieldHas) {
  RunFolder folder("merge-square");
  const std::string options = " --clock 00:00 --photons 300 --mas 10";
  const nlohmann::json a = folder.run("a.json", "--field 5x30 --stream 1" + options);
  folder.run("b.json", "--field 5x30 --stream 2" + options);
  EXPECT_EQ(a["backscatter"]["squareHalfSideCm"], nlohmann::json::parse("[1.25, 2.0]"));
  const nlohmann::json m = folder.mergeInto("m.json", "a.json b.json");
  ASSERT_FALSE(m.is_null());
  EXPECT_EQ(m["backscatter"]["squareHalfSideCm"], a["backscatter"]["squareHalfSideCm"]);

  const nlohmann::json wide = folder.run("wide.json", "--stream 3" + options);
  EXPECT_EQ(wide["backscatter"]["squareHalfSideCm"], nlohmann::json::parse("[2.0, 2.0]"));
  nlohmann::json older = folder.run("older.json", "--stream 4" + options);
  older["backscatter"]["squareHalfSideCm"] = 2.0;
  folder.save("older.json", older);
  const nlohmann::json both = folder.mergeInto("both.json", "wide.json older.json");
  ASSERT_FALSE(both.is_null());
  EXPECT_EQ(both["backscatter"]["squareHalfSideCm"], nlohmann::json::parse("[2.0, 2.0]"));

  const struct {
    const char* square;
    const char* message;
  } refused[] = {
      {"2.0",
       "backscatter.squareHalfSideCm is 2.0, not the half sides [1.25, 2] cm of the square "
       "on the run's 5x30 cm field"},
      {"[2.0, 1.25]", "backscatter.squareHalfSideCm is [2.0,1.25], not the half sides [1.25, 2]"},
      {"[1.25]", "backscatter.squareHalfSideCm holds 1 numbers, not the 2 a run writes"},
  };
  for (const auto& c : refused) {
    nlohmann::json bad = a;
    bad["backscatter"]["squareHalfSideCm"] = nlohmann::json::parse(c.square);
    folder.save("bad.json", bad);
    const Outcome o = folder.merge("bad.json b.json");
    EXPECT_EQ(o.status, 3) << c.square << "\n" << o.err;
    EXPECT_NE(o.err.find(folder.path("bad.json") + ": " + c.message), std::string::npos)
        << c.square << "\n"
        << o.err;
  }
}

// Block b of run r of stream S follows the same photons whatever the thread count, and block 0
// of stream 0 is the program's own stream, which every clock only starts elsewhere: runs that
// share a block repeat each other's photons, and a merge holds the blocks of each of its parts.
TEST(BatchMerge, NeverAddsThePhotonsOfOneBlockTwice) {
  RunFolder folder("merge-twice");
  std::map<std::string, nlohmann::json> runs;
  for (const auto& [name, options] : std::map<std::string, std::string>{
           {"t2", "--stream 1 --threads 2"},
           {"t3", "--stream 1 --threads 3 --photons 70000"},
           {"t4", "--stream 1 --threads 3 --runs 2"},
           {"later", "--clock 00:01 --stream 1 --threads 2"},
           {"s2", "--stream 2 --threads 2"},
           {"s3", "--stream 3"},
           {"s4", "--stream 4 --threads 4 --runs 2"},
           {"z0", "--stream 0 --threads 1"},
           {"z1", "--clock 00:01 --stream 0 --threads 2"},
           {"single", "--clock 00:02 --single-stream"},
       }) {
    const bool clockGiven = options.find("--clock") != std::string::npos;
    const bool photonsGiven = options.find("--photons") != std::string::npos;
    runs[name] =
        folder.run(name + ".json", (clockGiven ? "" : "--clock 00:00 ") + options +
                                       (photonsGiven ? "" : " --photons 500") + " --receptor");
  }
  EXPECT_EQ(runs["s4"]["parts"][0]["runs"],
            nlohmann::json::parse(R"([{"from": 1, "to": 2, "blocks": 1, "photonsEach": 500,
                                      "shortBlocks": [[0, 500]]}])"));
  EXPECT_EQ(runs["t3"]["parts"][0]["runs"][0]["shortBlocks"], nlohmann::json::parse("[[1, 4464]]"));
  // Run 2 of stream 1 and the blocks after block 0, as hand-made records: disjoint from run 1's
  // block 0, which t2 holds.
  nlohmann::json run2 = runs["t2"];
  run2["parts"][0]["runs"][0]["from"] = 2;
  run2["parts"][0]["runs"][0]["to"] = 2;
  folder.save("run2.json", run2);

  const nlohmann::json m12 = folder.mergeInto("m12.json", "t2.json s2.json");
  const nlohmann::json m34 = folder.mergeInto("m34.json", "s3.json s4.json");
  ASSERT_FALSE(m12.is_null());
  ASSERT_FALSE(m34.is_null());
  EXPECT_EQ(folder.merge("t2.json run2.json").status, 0);
  EXPECT_EQ(folder.merge("t3.json run2.json").status, 0);

  // Merged outputs of disjoint parts merge again, with runs and with each other.
  const nlohmann::json all = folder.mergeInto("all.json", "m12.json m34.json z0.json later.json");
  ASSERT_FALSE(all.is_null());
  const std::vector<nlohmann::json> parts = {runs["t2"], runs["s2"], runs["s3"],
                                             runs["s4"], runs["z0"], runs["later"]};
  for (const char* counter : kCounterNames)
    EXPECT_EQ(all["counters"][counter].get<std::uint64_t>(), sumOf(parts, counter)) << counter;
  ASSERT_EQ(all["parts"].size(), 6u);
  const char* files[] = {"t2.json", "s2.json", "s3.json", "s4.json", "z0.json", "later.json"};
  for (std::size_t i = 0; i < 6; ++i) {
    nlohmann::json part = parts[i]["parts"][0];
    part["file"] = folder.path(files[i]);
    EXPECT_EQ(all["parts"][i], part) << i;
  }

  // Parts of runs written before runs were made of blocks: each thread of a stream followed its
  // own generator from its start, thread 0 of stream 0 the program's own.
  auto legacy = [&](const std::string& name, const std::string& from, int threads) {
    nlohmann::json old = runs[from];
    old.erase("parts");
    old["settings"]["threads"] = threads;
    folder.save(name, old);
  };
  legacy("old-t3.json", "s2", 3);
  legacy("old-t2.json", "s3", 2);
  legacy("old-z.json", "s4", 2);
  for (const char* name : {"old-t3.json", "old-t2.json", "old-z.json"}) {
    nlohmann::json old = nlohmann::json::parse(qolva::test::slurp(folder.path(name)));
    old["settings"]["stream"] = std::string(name) == "old-z.json" ? 0 : 1;
    folder.save(name, old);
  }
  // A merge written before merges recorded parts lists its runs under "merged".
  nlohmann::json oldMerge = m12;
  oldMerge.erase("parts");
  oldMerge["merged"] = nlohmann::json::array();
  for (const char* name : {"t2", "s2"}) {
    const auto& s = runs[name]["settings"];
    oldMerge["merged"].push_back({{"file", folder.path(std::string(name) + ".json")},
                                  {"clock", s["clock"]},
                                  {"stream", s["stream"]},
                                  {"threads", 2},
                                  {"photons", s["photons"]},
                                  {"runs", s["runs"]}});
  }
  folder.save("old-m12.json", oldMerge);
  oldMerge["merged"][1]["clock"] = "merged";
  folder.save("old-unknown.json", oldMerge);
  nlohmann::json twice = m12;
  twice["parts"][1] = twice["parts"][0];
  folder.save("twice.json", twice);
  // Threads and blocks follow generators of different seeds.
  EXPECT_EQ(folder.merge("old-t3.json t2.json").status, 0);
  EXPECT_EQ(folder.merge("old-m12.json s3.json").status, 0);

  const std::string own = "both hold stream 0's block 0, the program's own stream";
  const struct {
    std::string files;
    std::string message;
    int status = 2;
  } refused[] = {
      {"t2.json t3.json", folder.path("t3.json") + " repeats the photons of " +
                              folder.path("t2.json") +
                              ": both hold stream 1 at clock 00:00, block 0 of run 1 among them"},
      {"t3.json t2.json",
       folder.path("t2.json") + " repeats the photons of " + folder.path("t3.json")},
      {"t2.json t2.json", "both hold stream 1 at clock 00:00, block 0 of run 1 among them"},
      {"run2.json t4.json", "both hold stream 1 at clock 00:00, block 0 of run 2 among them"},
      {"z0.json z1.json",
       folder.path("z1.json") + " repeats the photons of " + folder.path("z0.json") + ": " + own},
      {"z0.json single.json", own},
      {"old-z.json z1.json", own},
      {"m12.json t2.json", folder.path("t2.json") + " repeats the photons of " +
                               folder.path("m12.json") + " (its part from " +
                               folder.path("t2.json") + ")"},
      {"s2.json m12.json", folder.path("m12.json") + " (its part from " + folder.path("s2.json") +
                               ") repeats the photons of " + folder.path("s2.json")},
      {"m12.json all.json", "repeats the photons of " + folder.path("m12.json")},
      {"m12.json m12.json", "repeats the photons of"},
      {"old-t2.json old-t3.json",
       folder.path("old-t3.json") + " repeats the photons of " + folder.path("old-t2.json") +
           ": both hold stream 1 at clock 00:00 (threads 2 and 3): thread k of a stream follows "
           "the same photons whatever the thread count, so the smaller run lies inside the "
           "larger"},
      {"old-m12.json old-t3.json", folder.path("old-t3.json") + " repeats the photons of " +
                                       folder.path("old-m12.json") + " (its part from " +
                                       folder.path("t2.json") + ")"},
      {"twice.json",
       folder.path("twice.json") + ": parts 0 and 1 repeat each other's photons: "
                                   "both hold stream 1 at clock 00:00, block 0 of run 1 among them",
       3},
      {"old-unknown.json s3.json",
       folder.path("old-unknown.json") + ": merged[1].clock is \"merged\", not a clock MM:SS, " +
           "so nothing says which photons that run holds",
       3},
  };
  for (const auto& r : refused) {
    const Outcome o = folder.merge(r.files);
    EXPECT_EQ(o.status, r.status) << r.files << "\n" << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << r.files << "\n" << o.err;
    EXPECT_EQ(o.out, "") << r.files;
  }
}

// A run records the SHA-256 of the data file it read. Runs of different data files followed
// different phantoms: not added. The dose, energy over each cell's mass, is worked out again from
// the runs' own data file, found by its digest, never from another.
TEST(BatchMerge, AddsOnlyRunsOfOneDataFileAndTakesTheDoseFromIt) {
  RunFolder folder("merge-data");
  // The bone rod (code 4) at 1.9 g/cm³ in place of 1.3.
  std::string text = qolva::test::slurp(QOLVA_SOURCE_DATA);
  const std::string grid = "\n36 1.00 0.25 1.30\n";
  ASSERT_NE(text.find(grid), std::string::npos);
  text.replace(text.find(grid), grid.size(), "\n36 1.00 0.25 1.90\n");
  std::ofstream(folder.path("bone.dat")) << text;
  const std::string bone = " --data '" + folder.path("bone.dat") + "'";

  const nlohmann::json plain =
      folder.run("plain.json", "--clock 00:00 --photons 2000 --stream 1 --dose");
  const nlohmann::json heavy =
      folder.run("heavy.json", "--clock 00:00 --photons 2000 --stream 2 --dose" + bone);
  folder.run("heavy2.json", "--clock 00:00 --photons 1000 --stream 3 --dose" + bone);

  const Outcome sums =
      qolva::test::runIn(folder.path(""), std::string("sha256sum '") + QOLVA_SOURCE_DATA + "' '" +
                                              folder.path("bone.dat") + "'");
  ASSERT_EQ(sums.status, 0);
  EXPECT_EQ(plain["settings"]["dataSha256"], sums.out.substr(0, 64));
  EXPECT_EQ(heavy["settings"]["dataSha256"], sums.out.substr(sums.out.find('\n') + 1, 64));
  // The spectra are the same: only the digest tells the phantoms apart.
  EXPECT_EQ(plain["spectrum"], heavy["spectrum"]);

  const Outcome mixed = folder.merge("plain.json heavy.json");
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find(folder.path("heavy.json") + " cannot be added to " +
                           folder.path("plain.json") + ": their data files differ"),
            std::string::npos)
      << mixed.err;

  // One run merged alone gives back its own dose: the file it names was found and used, not
  // merge's own (--data would be the source's, whose bone is lighter).
  const nlohmann::json alone = folder.mergeInto("alone.json", "heavy.json", "");
  ASSERT_FALSE(alone.is_null());
  for (const char* key : {"meanDoseGyPerPhoton", "boneDoseGyPerPhoton", "lungDoseGyPerPhoton",
                          "entranceToExit", "centralAxis", "energyKeV"})
    EXPECT_EQ(alone["dose"][key], heavy["dose"][key]) << key;
  EXPECT_EQ(folder.merge("heavy.json heavy2.json", "").status, 0);
  EXPECT_EQ(folder.merge("heavy.json heavy2.json", bone).status, 0);

  // Asked to take the dose from a file of other content, or with the runs' file gone: refused.
  const Outcome other = folder.merge("heavy.json heavy2.json", sourceData());
  EXPECT_EQ(other.status, 3);
  EXPECT_NE(other.err.find("the dose needs the data file the runs used (settings.dataSha256 " +
                           heavy["settings"]["dataSha256"].get<std::string>().substr(0, 12)),
            std::string::npos)
      << other.err;
  EXPECT_NE(other.err.find(std::string(QOLVA_SOURCE_DATA) + " has settings.dataSha256 " +
                           plain["settings"]["dataSha256"].get<std::string>().substr(0, 12)),
            std::string::npos)
      << other.err;
  std::filesystem::remove(folder.path("bone.dat"));
  const Outcome gone = folder.merge("heavy.json heavy2.json", "");
  EXPECT_EQ(gone.status, 3);
  EXPECT_NE(gone.err.find("give that file with --data"), std::string::npos) << gone.err;
}

// A run stopped by a signal writes the photons it completed, marked "interrupted". merge adds
// such runs only when told to, and its output then holds the photons done.
TEST(BatchMerge, AddsInterruptedRunsOnlyWhenAllowed) {
  RunFolder folder("merge-interrupted");
  nlohmann::json stopped =
      folder.run("stopped.json", "--clock 00:00 --photons 300 --stream 1 --receptor");
  stopped["interrupted"] = true;
  stopped["photonsDone"] = stopped["counters"]["incident"];
  folder.save("stopped.json", stopped);
  const nlohmann::json whole =
      folder.run("whole.json", "--clock 00:00 --photons 500 --stream 2 --receptor");
  folder.run("more.json", "--clock 00:00 --photons 100 --stream 3 --receptor");

  const Outcome refused = folder.merge("whole.json stopped.json");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(folder.path("stopped.json") +
                             " is an interrupted run (it holds the 300 photons done before it "
                             "was stopped); merge --allow-interrupted"),
            std::string::npos)
      << refused.err;

  const nlohmann::json m =
      folder.mergeInto("m.json", "whole.json stopped.json", "--allow-interrupted" + sourceData());
  ASSERT_FALSE(m.is_null());
  EXPECT_EQ(m["interrupted"], true);
  EXPECT_EQ(m["photonsDone"], 800);
  EXPECT_EQ(m["counters"]["incident"], 800);
  EXPECT_EQ(m["settings"]["photons"], "800");
  EXPECT_FALSE(m["parts"][0].contains("interrupted"));
  EXPECT_EQ(m["parts"][1]["interrupted"], true);
  EXPECT_EQ(m["parts"][1]["photons"], 300);

  // The merge holds an interrupted run's photons: merged again, it is refused in its turn.
  EXPECT_EQ(folder.merge("m.json more.json").status, 2);
  const nlohmann::json again =
      folder.mergeInto("again.json", "m.json more.json", "--allow-interrupted" + sourceData());
  ASSERT_FALSE(again.is_null());
  EXPECT_EQ(again["photonsDone"], 900);
  EXPECT_EQ(again["parts"][1]["interrupted"], true);
  const nlohmann::json complete = folder.mergeInto("complete.json", "whole.json more.json");
  EXPECT_FALSE(complete.contains("interrupted"));
  EXPECT_FALSE(complete.contains("photonsDone"));
}

// A merge adds the histories' squares with the tallies, so that the merged figures have the
// uncertainty of one run of all the photons: smaller than either part's.
TEST(Batch, MergeAddsTheSquaresTheUncertaintiesAreMadeOf) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qolva-batch-merge-squares-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<nlohmann::json> parts;
  std::string files;
  for (const char* stream : {"1", "2"}) {
    const Outcome o =
        batch(std::string("--clock 00:00 --photons 30000 --receptor --dose --stream ") + stream +
              sourceData());
    ASSERT_EQ(o.status, 0) << o.err;
    const auto file = dir / (std::string("s") + stream + ".json");
    std::ofstream(file) << o.out;
    files += " '" + file.string() + "'";
    parts.push_back(nlohmann::json::parse(o.out));
  }
  const Outcome merged = batch("merge" + files + sourceData());
  ASSERT_EQ(merged.status, 0) << merged.err;
  const auto m = nlohmann::json::parse(merged.out);
  EXPECT_EQ(m["receptor"]["histories"], 60000);
  auto sum = [&](auto get) { return get(parts[0]) + get(parts[1]); };
  for (const char* image : {"primarySquaresKeV2", "scatterSquaresKeV2"}) {
    for (int i : {0, 40 * 80 + 40, 6399}) {
      EXPECT_EQ(m["receptor"][image][i].get<double>(),
                sum([&](const nlohmann::json& j) { return j["receptor"][image][i].get<double>(); }))
          << image << " " << i;
    }
  }
  const auto& q = m["dose"]["historySquares"];
  for (const char* key : {"phantomKeV2", "boneKeV2", "lungKeV2", "entranceTimesExitKeV2"}) {
    EXPECT_EQ(q[key].get<double>(), sum([&](const nlohmann::json& j) {
                return j["dose"]["historySquares"][key].get<double>();
              }))
        << key;
  }
  EXPECT_EQ(q["centralAxisKeV2"][19].get<double>(), sum([](const nlohmann::json& j) {
              return j["dose"]["historySquares"]["centralAxisKeV2"][19].get<double>();
            }));
  for (const auto& [tally, key] :
       {std::pair{"receptor", "boneContrastTotal"}, std::pair{"dose", "meanDoseGyPerPhoton"},
        std::pair{"dose", "entranceToExit"}}) {
    const std::string sigma = std::string(key) + "Uncertainty";
    // The entrance-to-exit ratio divides by the few photons' deposits at the exit, so that its
    // estimated spread is itself noisy at these counts: below the larger part's, not both.
    const double larger =
        std::max(parts[0][tally][sigma].get<double>(), parts[1][tally][sigma].get<double>());
    const double smaller =
        std::min(parts[0][tally][sigma].get<double>(), parts[1][tally][sigma].get<double>());
    EXPECT_LT(m[tally][sigma].get<double>(),
              key == std::string("entranceToExit") ? larger : smaller)
        << key;
  }
  std::filesystem::remove_all(dir);
}

// Options and paths are bytes; those that are not UTF-8 reach the JSON with U+FFFD in place of
// the bad byte, and nothing aborts after the run.
TEST(Batch, TextsThatAreNotUtf8SurviveIntoTheJson) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-latin1-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto data = dir / "mat\xe9.dat";
  std::filesystem::copy_file(QOLVA_SOURCE_DATA, data,
                             std::filesystem::copy_options::overwrite_existing);
  const Outcome o =
      batch("--clock 00:00 --photons 10 --inherent \"$(printf '2.5\\377')\" --data '" +
            data.string() + "'");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(o.status, 0) << o.err;
  const auto json = nlohmann::json::parse(o.out);
  EXPECT_EQ(json["settings"]["inherent"], "2.5\xef\xbf\xbd");
  EXPECT_EQ(json["settings"]["data"], (dir / "mat\xef\xbf\xbd.dat").string());
  EXPECT_EQ(json["counters"]["incident"], 10);
}

}  // namespace

namespace {

std::filesystem::path freshFolder(const std::string& name) {
  const auto dir =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The shortest text that reads back as the double next to `x` towards `towards`: the first value
// beyond an end of a range, as a user could type it.
std::string nextNumber(double x, double towards) {
  const double next = std::nextafter(x, towards);
  for (int digits = 1;; ++digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, next);
    if (std::strtod(text, nullptr) == next) return text;
  }
}

// Every numeric option with a range, as the windows' boxes keep it: taken at either end, refused
// (status 2, naming the option or the field, nothing run) just beyond either, and at the extremes
// a script could pass. The voltage is clamped as the box clamps it, and told.
TEST(Batch, EveryNumericOptionIsTakenToTheEndsOfItsRangeAndNoFurther) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string option;  // with what it needs beside it
    double least, most;
    std::string refused;  // what the message says
  } ranges[] = {
      {"--fsd", 40, 200, "--fsd expects a number of cm from 40 to 200"},
      {"--gap", 0, 100, "--gap: Value"},
      {"--grid", 4, 16, "--grid: grid ratio "},
      {"--grid 10 --grid-lines", 20, 80, "--grid: strip density "},
      {"--grid 10 --grid-strip-um", 10, 100, "--grid: strip thickness "},
      {"--grid 10 --grid-focus", 10, 1000, "--grid: focus distance "},
      {"--grid 10 --grid-decentre", -30, 30, "--grid: decentring "},
      {"--mas", 0.1, 1000, "--mas expects a number of mAs from 0.1 to 1000"},
      {"--output-ref", 0.1, 10000,
       "--output-ref expects a tube output in uGy per mAs from 0.1 to 10000"},
      {"--output-exponent", 0, 5, "--output-exponent expects a power from 0 to 5"},
      {"--ei-target", 1, 100000, "--ei-target expects an exposure index from 1 to 100000"},
      {"--detector-pitch", 0.01, 5,
       "--detector-pitch expects a detector element's side in mm from 0.01 to 5"},
      {"--cnr-target", 0.1, 1000,
       "--cnr-target expects a contrast-to-noise ratio from 0.1 to 1000"},
      {"--threads", 1, 4096, "--threads: Value"},
  };
  const auto text = [](double x) {
    char t[40];
    std::snprintf(t, sizeof t, "%.17g", x);
    return std::string(t);
  };
  for (const auto& r : ranges) {
    const bool whole = r.option == "--threads";
    for (const double end : {r.least, r.most}) {
      const Outcome o =
          batch("--clock 00:00 --photons 1 " + r.option + " " + text(end) + sourceData());
      EXPECT_EQ(o.status, 0) << r.option << " " << end << "\n" << o.err;
      EXPECT_EQ(o.err, "") << r.option << " " << end;
    }
    std::vector<std::string> beyond = {whole ? text(r.least - 1) : nextNumber(r.least, -inf),
                                       whole ? text(r.most + 1) : nextNumber(r.most, inf)};
    if (!whole) beyond.insert(beyond.end(), {"1e-300", "1e308", "-1e308", "1e-320"});
    for (const std::string& value : beyond) {
      if (std::strtod(value.c_str(), nullptr) >= r.least &&
          std::strtod(value.c_str(), nullptr) <= r.most)
        continue;  // 1e-300 lies within a range from 0
      const Outcome o = batch("--clock 00:00 --photons 1 " + r.option + " " + value + sourceData());
      EXPECT_EQ(o.status, 2) << r.option << " " << value << "\n" << o.err;
      EXPECT_NE(o.err.find(r.refused), std::string::npos) << r.option << " " << value << "\n"
                                                          << o.err;
      EXPECT_EQ(o.out, "") << r.option << " " << value;
    }
  }
  // The field: each side from 2 to 34.
  for (const std::string field : {"2", "34", "2x34", "34x2"}) {
    const Outcome o = batch("--clock 00:00 --photons 1 --field " + field + sourceData());
    EXPECT_EQ(o.status, 0) << field << "\n" << o.err;
  }
  for (const std::string& field : {nextNumber(2, -inf), nextNumber(34, inf),
                                   "25x" + nextNumber(2, -inf), "25x" + nextNumber(34, inf)}) {
    const Outcome o = batch("--clock 00:00 --photons 1 --field " + field + sourceData());
    EXPECT_EQ(o.status, 2) << field;
    EXPECT_NE(
        o.err.find("--field expects FX or FXxFY, each a number of cm from 2 to 34, not \"" + field),
        std::string::npos)
        << o.err;
  }
  // Whole numbers: the runs and the stream.
  for (const char* ok : {"--runs 0", "--stream 0", "--stream 18446744073709551615"}) {
    const Outcome o = batch(std::string("--clock 00:00 --photons 1 ") + ok + sourceData());
    EXPECT_EQ(o.status, 0) << ok << "\n" << o.err;
  }
  for (const char* refused :
       {"--runs -1", "--runs 2147483648", "--stream -1", "--stream 18446744073709551616"}) {
    const Outcome o = batch(std::string("--clock 00:00 --photons 1 ") + refused + sourceData());
    EXPECT_EQ(o.status, 2) << refused << "\n" << o.err;
    EXPECT_NE(o.err.find(std::string(refused).substr(0, std::string(refused).find(' '))),
              std::string::npos)
        << o.err;
  }
  // A value just beyond an end is written with the digits that tell it from the end.
  const Outcome ratio = batch("--clock 00:00 --photons 1 --grid 16.0000001" + sourceData());
  EXPECT_NE(ratio.err.find("--grid: grid ratio 16.0000001 is outside 4 to 16"), std::string::npos)
      << ratio.err;
  // The voltage and the photons are read as their boxes read them: run, and told.
  for (const std::string& kv : {std::string("30"), std::string("150")}) {
    const Outcome o = batch("--clock 00:00 --photons 1 --kv " + kv + sourceData());
    EXPECT_EQ(o.err, "") << kv;
  }
  for (const auto& [kv, used] :
       {std::pair{nextNumber(30, -inf), "30"}, std::pair{nextNumber(150, inf), "150"}}) {
    const Outcome o = batch("--clock 00:00 --photons 1 --kv " + kv + sourceData());
    EXPECT_EQ(o.status, 0) << kv;
    EXPECT_NE(o.err.find("--kv '" + kv + "' is outside 30 to 150 kV: the run uses " + used + " kV"),
              std::string::npos)
        << o.err;
  }
  for (const std::string& photons : {std::string("0"), std::string("1")}) {
    const Outcome o = batch("--clock 00:00 --photons " + photons + sourceData());
    EXPECT_EQ(o.err, "") << photons;
  }
  for (const std::string& photons :
       {std::string("-5"), nextNumber(1, -inf), std::string("-1e308")}) {
    const Outcome o = batch("--clock 00:00 --photons " + photons + sourceData());
    EXPECT_EQ(o.status, 0) << photons;
    EXPECT_NE(o.err.find("qolva-batch: warning: --photons '" + photons +
                         "' is below 1: the run follows no photon, as the settings box does"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(nlohmann::json::parse(o.out)["counters"]["incident"], 0) << photons;
  }
}

// Each value that once meant "not given" or was bent into range without a word.
TEST(Batch, OptionsThatCannotBeMeantAreRefused) {
  const auto dir = freshFolder("qolva-batch-refused");
  std::filesystem::copy_file(QOLVA_SOURCE_DATA, dir / "material.dat");
  const std::string data = (dir / "material.dat").string();
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"--stream ''", "--stream needs a value, not an empty text"},
      {"--clock ''", "--clock needs a value, not an empty text"},
      {"--data ''", "--data needs a value, not an empty text"},
      {"--receptor-png ''", "--receptor-png needs a value, not an empty text"},
      {"--dose-csv ''", "--dose-csv needs a value, not an empty text"},
      {"--match-hvl ''", "--match-hvl needs a value, not an empty text"},
      {"--output ''", "--output needs a value, not an empty text"},
      {"--stream -1", "--stream expects a whole number from 0 to 18446744073709551615, not \"-1\""},
      {"--stream 1e30", "not \"1e30\""},
      {"--stream 18446744073709551616", "not \"18446744073709551616\""},
      {"--stream ' 1'", "not \" 1\""},
      {"--gap NaN", "--gap expects a number of cm from 0 to 100"},
      {"--field ''", "--field needs a value, not an empty text"},
      {"--fsd ''", "--fsd needs a value, not an empty text"},
      {"--field 1.9", "--field expects FX or FXxFY, each a number of cm from 2 to 34, not \"1.9\""},
      {"--field 10x34.5", "not \"10x34.5\""},
      {"--field 10x", "not \"10x\""},
      {"--field x10", "not \"x10\""},
      {"--field 10x10x10", "not \"10x10x10\""},
      {"--field '10 x 10'", "not \"10 x 10\""},
      {"--field 10*10", "not \"10*10\""},
      {"--field nanxnan", "not \"nanxnan\""},
      {"--fsd 39.99", "--fsd expects a number of cm from 40 to 200, not \"39.99\""},
      {"--fsd 200.01", "not \"200.01\""},
      {"--fsd 80cm", "not \"80cm\""},
      {"--fsd inf", "not \"inf\""},
      {"--clock 1:2", "--clock expects MM:SS with minutes and seconds from 00 to 59, not \"1:2\""},
      {"--clock +5:+6", "not \"+5:+6\""},
      {"--clock ' 1:02'", "not \" 1:02\""},
      {"--clock 01:02x", "not \"01:02x\""},
      {"--photons 1e19 --runs 2",
       "--photons 1e19 with --runs 2 are more photons than the counters hold"},
      {"--dose-csv '" + data + "'", data + " is the data file; the run would write over it"},
      {"--output '" + data + "'", data + " is the data file"},
      {"--receptor-png '" + dir.string() + "/'", "--receptor-png expects the start of a file name"},
      {"--receptor-png '" + dir.string() + "'", "not the folder"},
      {"--match-hvl 4mm", "--match-hvl expects a half-value layer in mm Al, not \"4mm\""},
      {"--match-hvl nan", "not \"nan\""},
      {"--grid ''", "--grid needs a value, not an empty text"},
      {"--grid 3.9", "--grid: grid ratio 3.9 is outside 4 to 16"},
      {"--grid 10:1", "--grid expects a number, not \"10:1\""},
      {"--grid 10 --grid-lines 81", "strip density 81 lines/cm is outside 20 to 80"},
      {"--grid 10 --grid-strip-um 9", "strip thickness 9 µm is outside 10 to 100"},
      {"--grid 10 --grid-focus 0", "focus distance 0 cm is outside 10 to 1000 cm"},
      {"--grid 10 --grid-focus far", "--grid-focus expects a distance in cm or parallel"},
      {"--grid 10 --grid-decentre inf", "--grid-decentre expects a number, not \"inf\""},
      {"--grid 10 --grid-focus parallel --grid-upside-down", "a parallel grid has no focal line"},
      {"--grid 10 --grid-focus parallel --grid-decentre 1", "a parallel grid has no focal line"},
      {"--grid 10 --grid-interspace lead", "--grid-interspace"},
      {"--grid 10 --grid-cover lead --grid-cover-mm 1", "--grid-cover: lead not in"},
      {"--grid 10 --grid-cover fibre", "--grid-cover fibre needs --grid-cover-mm"},
      {"--grid 10 --grid-cover-mm 1", "--grid-cover-mm is the thickness of a cover"},
      {"--grid 10 --grid-cover none --grid-cover-mm 0", "--grid-cover-mm is the thickness of"},
      {"--grid 10 --grid-cover fibre --grid-cover-mm ''", "--grid-cover-mm needs a value"},
      {"--grid 10 --grid-cover fibre --grid-cover-mm 1mm",
       "--grid-cover-mm expects a number, not \"1mm\""},
      {"--grid 10 --grid-cover fibre --grid-cover-mm 5.001",
       "--grid: carbon-fibre cover thickness 5.001 mm is outside 0 to 5"},
      {"--grid 10 --grid-cover aluminium --grid-cover-mm 2.001",
       "--grid: aluminium cover thickness 2.001 mm is outside 0 to 2"},
      {"--grid 10 --grid-cover aluminium --grid-cover-mm -0.001",
       "--grid: aluminium cover thickness -0.001 mm is outside 0 to 2"},
      {"--grid-cover fibre --grid-cover-mm 1", "--grid-cover describes the grid: add --grid"},
      {"--grid-lines 40", "--grid-lines describes the grid: add --grid RATIO"},
      {"--grid-upside-down", "--grid-upside-down describes the grid: add --grid RATIO"},
  };
  for (const auto& c : cases) {
    const bool clockGiven = c.arguments.find("--clock") != std::string::npos;
    const bool photonsGiven = c.arguments.find("--photons") != std::string::npos;
    const bool dataGiven = c.arguments.find("--data") != std::string::npos;
    const Outcome o =
        batch((clockGiven ? "" : "--clock 00:00 ") + c.arguments +
              (photonsGiven ? "" : " --photons 1") + (dataGiven ? "" : " --data '" + data + "'"));
    EXPECT_EQ(o.status, 2) << c.arguments << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << "\n" << o.err;
    EXPECT_EQ(o.out, "") << c.arguments;
  }
  // The data file is untouched, and nothing else was written.
  EXPECT_EQ(qolva::test::slurp(dir / "material.dat"), qolva::test::slurp(QOLVA_SOURCE_DATA));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"material.dat"});
  std::filesystem::remove_all(dir);
}

TEST(Batch, AFailedWriteOfTheResultIsReportedWithStatusFive) {
  const auto dir = freshFolder("qolva-batch-output");
  const std::string run = "--clock 00:00 --photons 200";
  const struct {
    std::string command;
    std::string message;
  } cases[] = {
      {run + " >/dev/full",
       "the result could not be written to standard output (No space left on device)"},
      {run + " --format text >/dev/full", "(No space left on device)"},
      {run + " >&-", "the result could not be written to standard output (it is closed)"},
      {"merge '" + (dir / "a.json").string() + "' '" + (dir / "b.json").string() + "' >/dev/full",
       "(No space left on device)"},
      // Found before the run, not after it.
      {run + " --output '" + (dir / "missing/run.json").string() + "'",
       "missing/run.json: cannot write ("},
      {run + " --output '" + dir.string() + "'", "cannot write (it is a folder)"},
      {run + " --output /dev/null", "cannot write (it is not a regular file)"},
  };
  std::ofstream(dir / "a.json") << batch(run + " --stream 1" + sourceData()).out;
  std::ofstream(dir / "b.json") << batch(run + " --stream 2" + sourceData()).out;
  for (const auto& c : cases) {
    // A script of its own, since runIn's redirections would replace the case's.
    const std::string line = std::string("timeout 120 '") + QOLVA_BATCH + "' " + c.command;
    const std::string script = (dir / "case.sh").string();
    std::ofstream(script) << "exec " << line << " 2>'" << (dir / "case.err").string() << "'\n";
    const int raw = std::system(("sh '" + script + "' </dev/null >/dev/null 2>&1").c_str());
    const std::string err = qolva::test::slurp(dir / "case.err");
    ASSERT_TRUE(WIFEXITED(raw)) << c.command;
    EXPECT_EQ(WEXITSTATUS(raw), 5) << c.command << "\n" << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.command << "\n" << err;
  }
  std::filesystem::remove_all(dir);
}

// Runs a shell script in `dir`, its standard error kept in err.txt; the raw wait status.
int runScript(const std::filesystem::path& dir, const std::string& body, std::string& err) {
  std::ofstream(dir / "case.sh") << body << "\n";
  const int raw = std::system(
      ("cd '" + dir.string() + "' && sh ./case.sh </dev/null >/dev/null 2>err.txt").c_str());
  std::filesystem::remove(dir / "case.sh");
  err = qolva::test::slurp(dir / "err.txt");
  std::filesystem::remove(dir / "err.txt");
  return raw;
}

TEST(Batch, OutputFileIsTheResultAndAppearsOnlyWhenWhole) {
  const auto dir = freshFolder("qolva-batch-whole");
  const std::string run = "--clock 00:00 --photons 300 --receptor" + sourceData();
  const Outcome printed = batch(run);
  const Outcome written = batch(run + " --output '" + (dir / "run.json").string() + "'");
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(qolva::test::slurp(dir / "run.json"), printed.out);
  // A second stream, and merge writing its result the same way.
  batch("--clock 00:00 --photons 300 --receptor --stream 7 --output '" + (dir / "b.json").string() +
        "'" + sourceData());
  const Outcome merged =
      batch("merge '" + (dir / "run.json").string() + "' '" + (dir / "b.json").string() +
            "' --output '" + (dir / "all.json").string() + "'" + sourceData());
  ASSERT_EQ(merged.status, 0) << merged.err;
  auto all = nlohmann::json::parse(qolva::test::slurp(dir / "all.json"));
  EXPECT_EQ(all["counters"]["incident"], 600);
  EXPECT_EQ(all["settings"]["photons"], "600");
  EXPECT_EQ(all["settings"]["photonsUsed"], 600);
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"all.json", "b.json", "run.json"}));

  // With the file size limited to 4 KiB (as a full disk would cut it), what cannot be written
  // whole is not there at all: no empty or cut image, no cut result, no temporary file.
  const auto cut = freshFolder("qolva-batch-cut");
  std::string err;
  const int raw = runScript(cut,
                            "trap '' XFSZ; ulimit -f 8; exec '" + std::string(QOLVA_BATCH) +
                                "' --clock 00:00 --photons 20000 --receptor-png run --dose-csv "
                                "depth.csv --output run.json" +
                                sourceData(),
                            err);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 5) << err;
  EXPECT_NE(err.find("run.json: cannot write (File too large)"), std::string::npos) << err;
  const std::vector<std::string> left = filesIn(cut);
  EXPECT_EQ(std::count(left.begin(), left.end(), "run.json"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "depth.csv"), 1);  // 1188 bytes fit
  int failedImages = 0;
  for (const char* image : {"run-primary.png", "run-scatter.png", "run-total.png"}) {
    if (err.find(std::string(image) + ": cannot write") != std::string::npos) {
      ++failedImages;
      EXPECT_EQ(std::count(left.begin(), left.end(), image), 0) << image;
    } else {
      const std::string png = qolva::test::slurp(cut / image);
      ASSERT_GT(png.size(), 12u) << image;
      EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << image;  // whole, to its last chunk
    }
  }
  EXPECT_GT(failedImages, 0) << err;
  for (const std::string& name : left)
    EXPECT_NE(name[0], '.') << name;  // no temporary file left
  std::filesystem::remove_all(cut);
  std::filesystem::remove_all(dir);
}

// The result is renamed into place, which would put a file where a symbolic link was and leave
// the file it named as it was. A link is refused before the run (with --output) or when its file
// is written (the depth dose and the images), naming its target; the link and the file it names
// stay as they were, and nothing else is left behind.
TEST(Batch, AnOutputThatIsASymbolicLinkIsRefusedAndTheLinkKept) {
  const auto dir = freshFolder("qolva-batch-link");
  const std::string run = "--clock 00:00 --photons 200 --dose" + sourceData();
  std::ofstream(dir / "kept.json") << "kept\n";
  std::filesystem::create_symlink("kept.json", dir / "link.json");
  std::filesystem::create_symlink("nowhere.json", dir / "dangling.json");
  std::ofstream(dir / "a.json") << batch(run + " --stream 1").out;
  std::ofstream(dir / "b.json") << batch(run + " --stream 2").out;
  const struct {
    std::string command;
    std::string message;
    bool resultPrinted;
  } cases[] = {
      {run + " --output link.json",
       "link.json: cannot write (it is a symbolic link to kept.json; the result would replace the "
       "link, not write through it: name the file itself)",
       false},
      {run + " --output dangling.json",
       "dangling.json: cannot write (it is a symbolic link to nowhere.json;", false},
      {"merge a.json b.json --output link.json" + sourceData(),
       "link.json: cannot write (it is a symbolic link to kept.json;", false},
      // Found when the file is written, after the run: the result is still printed.
      {run + " --dose-csv link.json",
       "link.json: cannot write (it is a symbolic link to kept.json;", true},
  };
  for (const auto& c : cases) {
    const Outcome o = qolva::test::runIn(dir, std::string("'") + QOLVA_BATCH + "' " + c.command);
    EXPECT_EQ(o.status, 5) << c.command << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.command << "\n" << o.err;
    EXPECT_EQ(!o.out.empty(), c.resultPrinted) << c.command;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json")) << c.command;
    EXPECT_EQ(qolva::test::slurp(dir / "kept.json"), "kept\n") << c.command;
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.json")) << c.command;
    EXPECT_EQ(filesIn(dir),
              (std::vector<std::string>{"a.json", "b.json", "dangling.json", "err.txt", "kept.json",
                                        "link.json", "out.txt"}))
        << c.command;
  }
  std::filesystem::remove_all(dir);
}

// qolva-batch run in `dir` with `arguments` under a limit on the size of the files it writes, as
// `ulimit -f` sets it, SIGXFSZ at its default action (which ends a process at the limit); standard
// output to out.txt, standard error returned in `err`. The raw wait status.
int runWithFileSizeLimit(const std::filesystem::path& dir,
                         const std::vector<std::string>& arguments, rlim_t limitBytes,
                         std::string& err) {
  std::vector<std::string> words{QOLVA_BATCH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = (dir / "out.txt").string();
  const std::string errFile = (dir / "err.txt").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, STDOUT_FILENO) < 0 || ::dup2(e, STDERR_FILENO) < 0 ||
        ::chdir(dir.c_str()) != 0)
      ::_exit(120);
    const struct rlimit limit = {limitBytes, limitBytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
    ::signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(122);
  }
  int raw = -1;
  if (pid > 0) ::waitpid(pid, &raw, 0);
  err = qolva::test::slurp(dir / "err.txt");
  std::filesystem::remove(dir / "err.txt");
  return raw;
}

// Past a file size limit (ulimit -f 100, 100 KiB) a write fails: the program reports it and ends
// with status 5, and leaves neither the cut result nor its temporary file; the signal the system
// sends at the limit once ended it (status 153) without a word, its temporary file left behind.
TEST(Batch, AFileSizeLimitFailsTheWriteWithAMessage) {
  const auto dir = freshFolder("qolva-batch-file-size");
  const std::string data = QOLVA_SOURCE_DATA;
  const std::vector<std::string> run = {"--clock", "00:00", "--photons", "300",
                                        "--grid",  "10",    "--data",    data};
  // Two runs to merge, each some 1.4 MB of JSON.
  for (const char* stream : {"1", "2"}) {
    std::vector<std::string> options = run;
    options.insert(options.end(),
                   {"--stream", stream, "--output", std::string("s") + stream + ".json"});
    std::string err;
    const int raw = runWithFileSizeLimit(dir, options, RLIM_INFINITY, err);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << err;
  }
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--output", "run.json"}, "qolva-batch: run.json: cannot write (File too large)\n"},
      {{}, "qolva-batch: the result could not be written to standard output (File too large)\n"},
      {{"merge", "s1.json", "s2.json", "--output", "all.json"},
       "qolva-batch: all.json: cannot write (File too large)\n"},
      {{"merge", "s1.json", "s2.json"},
       "qolva-batch: the result could not be written to standard output (File too large)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    if (arguments.empty() || arguments[0] != "merge")
      arguments.insert(arguments.begin(), run.begin(), run.end());
    else
      arguments.insert(arguments.end(), {"--data", data});
    std::string err;
    const int raw = runWithFileSizeLimit(dir, arguments, 100 * 1024, err);
    const std::string what = c.arguments.empty() ? "a run to standard output" : c.arguments[0];
    ASSERT_TRUE(WIFEXITED(raw)) << what << ": ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 5) << what << "\n" << err;
    EXPECT_EQ(err, c.message) << what;
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"out.txt", "s1.json", "s2.json"})) << what;
  }
  std::filesystem::remove_all(dir);
}

// qolva-batch started with `arguments`, standard output and error to files; its process id.
pid_t startBatch(const std::vector<std::string>& arguments, const std::filesystem::path& out,
                 const std::filesystem::path& err) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The signals' default actions, whatever the test runner left them at.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> words{QOLVA_BATCH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, QOLVA_BATCH, &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

// Waits until the process runs `threads` threads: its histories have then begun (the signals
// are caught from just before), and a little longer so that photons have been followed.
void waitForThreads(pid_t pid, std::size_t threads) {
  const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  for (int i = 0; i < 3000; ++i) {
    std::error_code error;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(tasks, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
      ++n;
    if (n >= threads) break;
    ::usleep(10000);
  }
  ::usleep(300000);
}

// What a batch scheduler sends at its time limit, Ctrl-C and a closed terminal: the run stops
// after the histories in progress and prints the photons it finished, marked as such.
TEST(Batch, ASignalEndsTheRunWithTheResultOfThePhotonsDone) {
  const auto dir = freshFolder("qolva-batch-signal");
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    const pid_t pid = startBatch({"--clock", "00:00", "--photons", "5e7", "--runs", "2",
                                  "--threads", "2", "--dose", "--data", QOLVA_SOURCE_DATA},
                                 dir / "out.json", dir / "err.txt");
    ASSERT_GT(pid, 0);
    waitForThreads(pid, 2);
    ::kill(pid, c.signal);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    const std::string err = qolva::test::slurp(dir / "err.txt");
    ASSERT_TRUE(WIFEXITED(raw)) << c.signal << " " << err;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << err;
    const std::string written = qolva::test::slurp(dir / "out.json");
    schemaCheck().keep(written, "stopped by signal " + std::to_string(c.signal));
    auto json = nlohmann::json::parse(written);
    EXPECT_EQ(json["interrupted"], true);
    const std::uint64_t done = json["photonsDone"];
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, 100000000u);
    EXPECT_EQ(json["counters"]["incident"], done);
    // Every photon counted is in the histogram and in the dose, none half done.
    std::uint64_t sampled = 0;
    double energyKeV = 0.0;
    for (std::size_t i = 0; i < json["histogram"].size(); ++i) {
      const auto n = json["histogram"][i].get<std::uint64_t>();
      sampled += n;
      energyKeV += static_cast<double>(n) * 0.5 * static_cast<double>(i + 1);
    }
    EXPECT_EQ(sampled, done);
    EXPECT_EQ(json["dose"]["incidentKeV"].get<double>(), energyKeV);  // exact: halves of keV
    // The blocks it records hold those photons, the ones a stop cut off listed as short, so that
    // merge adds exactly them.
    const auto& part = json["parts"][0];
    std::uint64_t held = 0;
    for (const auto& run : part["runs"]) {
      held += (run["to"].get<std::uint64_t>() - run["from"].get<std::uint64_t>() + 1) *
              run["photonsEach"].get<std::uint64_t>();
    }
    EXPECT_EQ(held, done);
    EXPECT_EQ(part["photons"], done);
    const Outcome merged =
        batch("merge --allow-interrupted '" + (dir / "out.json").string() + "'" + sourceData());
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(nlohmann::json::parse(merged.out)["counters"], json["counters"]);
    EXPECT_NE(err.find("stopped by signal " + std::to_string(c.signal) + " after " +
                       std::to_string(done) + " of 100000000 photons"),
              std::string::npos)
        << err;
  }
  // A run that ends by itself is not marked.
  const auto whole = nlohmann::json::parse(batch("--clock 00:00 --photons 10").out);
  EXPECT_FALSE(whole.contains("interrupted"));
  EXPECT_FALSE(whole.contains("photonsDone"));
  std::filesystem::remove_all(dir);
}

TEST(Batch, ASecondSignalEndsTheProcessAtOnce) {
  const auto dir = freshFolder("qolva-batch-signal2");
  const pid_t pid = startBatch({"--clock", "00:00", "--photons", "1e8", "--threads", "2",
                                "--receptor", "--dose", "--data", QOLVA_SOURCE_DATA},
                               dir / "out.json", dir / "err.txt");
  ASSERT_GT(pid, 0);
  waitForThreads(pid, 2);
  // Back to back: the first asks for the result, the second cannot wait for it (two different
  // signals, since a second of the same kind may merge with the first while it is pending).
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGINT);
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(raw)) << qolva::test::slurp(dir / "err.txt");
  EXPECT_TRUE(WTERMSIG(raw) == SIGINT || WTERMSIG(raw) == SIGTERM) << WTERMSIG(raw);
  std::filesystem::remove_all(dir);
}

// Threads refused by the system (here an address space too small for all their stacks) leave
// their blocks to those that started: a warning, and the very result of all the threads. One
// malloc arena: glibc reserves 64 MB of address space for each further arena it opens when
// threads contend for one, which happens more often the busier the machine, and the limit would
// then be met by arenas rather than by stacks.
TEST(Batch, ThreadsThatCannotBeStartedLeaveTheirBlocksToTheOthers) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
  const std::string run =
      "--clock 03:03 --photons 1100000 --threads 17 --receptor --dose" + sourceData();
  const Outcome free = batch(run);
  ASSERT_EQ(free.status, 0) << free.err;
  const auto dir = freshFolder("qolva-batch-ulimit");
  std::string err;
  const int raw = runScript(dir,
                            "ulimit -v 131072 && MALLOC_ARENA_MAX=1 exec '" +
                                std::string(QOLVA_BATCH) + "' " + run + " >out.json",
                            err);
  ASSERT_TRUE(WIFEXITED(raw)) << err;
  EXPECT_EQ(WEXITSTATUS(raw), 0) << err;
  EXPECT_NE(err.find("threads could be started"), std::string::npos) << err;
  EXPECT_NE(err.find("they take the blocks among them, and the result is the same"),
            std::string::npos)
      << err;
  EXPECT_EQ(qolva::test::slurp(dir / "out.json"), free.out);
  // Too little even for the tallies of the threads: a message and status 70, never an abort.
  const int starved = runScript(dir,
                                "ulimit -v 32768 && MALLOC_ARENA_MAX=1 exec '" +
                                    std::string(QOLVA_BATCH) + "' " + run + " >out.json",
                                err);
  ASSERT_TRUE(WIFEXITED(starved)) << err;
  if (WEXITSTATUS(starved) != 0) {
    EXPECT_EQ(WEXITSTATUS(starved), 70) << err;
    EXPECT_NE(err.find("qolva-batch: not enough memory for the run"), std::string::npos) << err;
  }
  std::filesystem::remove_all(dir);
#endif
}

// Merge reads one run at a time; a run file that needs more memory than the address space leaves
// (here lists that the JSON reader makes 160 MB of, under limits of 30 to 200 MB) ends it as it
// ends a run: a message naming the file and status 70, never an abort (the JSON library allocates
// while it frees a document cut off half-way).
TEST(BatchMerge, RunningOutOfMemoryEndsWithAMessageAndStatus70) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
  const auto dir = freshFolder("qolva-batch-merge-memory");
  const Outcome small =
      batch("--clock 00:00 --photons 100 --stream 1 --grid 10 --dose --exposure" + sourceData());
  ASSERT_EQ(small.status, 0) << small.err;
  std::ofstream(dir / "small.json") << small.out;
  nlohmann::json heavy = nlohmann::json::parse(small.out);
  heavy["parts"][0]["stream"] = 2;
  {
    // Each list no longer than a run's longest, so that the reader reads them all.
    std::ofstream out(dir / "heavy.json");
    std::string text = heavy.dump();
    text.pop_back();
    out << text << ",\"padding\":[";
    std::string row = "[0";
    for (int k = 1; k < 20000; ++k)
      row += ",0";
    row += "]";
    for (int i = 0; i < 500; ++i)
      out << (i == 0 ? "" : ",") << row;
    out << "]}";
  }
  // Where the memory runs out, and what is left to free the cut document with, depends on the
  // limit: a range of them, which without memory kept back for that once aborted at every third.
  for (int limitKiB = 30000; limitKiB <= 200000; limitKiB += 4000) {
    std::string err;
    const int raw = runScript(dir,
                              "ulimit -v " + std::to_string(limitKiB) + " && exec '" +
                                  std::string(QOLVA_BATCH) + "' merge small.json heavy.json" +
                                  sourceData() + " >out.json",
                              err);
    ASSERT_TRUE(WIFEXITED(raw)) << limitKiB << " KiB: " << err;
    EXPECT_EQ(WEXITSTATUS(raw), 70) << limitKiB << " KiB: " << err;
    EXPECT_EQ(err,
              "qolva-batch merge: not enough memory to read and add heavy.json (is the address "
              "space limited, ulimit -v?)\n")
        << limitKiB << " KiB";
    EXPECT_EQ(qolva::test::slurp(dir / "out.json"), "") << limitKiB << " KiB";
  }
  std::filesystem::remove_all(dir);
#endif
}

// A wanted HVL1 too large to write with three decimals in fixed notation once printed the
// uninitialised rest of a 64-byte buffer into its message.
TEST(Batch, AnHvlOutOfRangeGetsAShortMessage) {
  const struct {
    const char* wanted;
    const char* shown;
  } cases[] = {{"1e61", "1e+61"}, {"1e300", "1e+300"}, {"-1e300", "-1e+300"}, {"1e15", "1e+15"}};
  for (const auto& c : cases) {
    const Outcome o = batch(std::string("--clock 00:00 --match-hvl=") + c.wanted);
    EXPECT_EQ(o.status, 4) << c.wanted << o.err;
    EXPECT_NE(o.err.find(std::string(" ") + c.shown + " mm Al"), std::string::npos)
        << c.wanted << "\n"
        << o.err;
    EXPECT_LT(o.err.size(), 200u) << o.err;
    for (const char ch : o.err)
      EXPECT_TRUE(ch == '\n' || (ch >= ' ' && ch < 127)) << c.wanted << ": byte " << int(ch);
  }
  // Ordinary values keep their three decimals.
  const Outcome far = batch("--clock 00:00 --kv 60 --match-hvl 30");
  EXPECT_NE(far.err.find("an HVL1 of 30.000 mm Al"), std::string::npos) << far.err;
}

TEST(Batch, HelpVersionAndTheRunsBoundReadAsAUserExpects) {
  const Outcome version = batch("-v");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("qolva-batch ") + QOLVA_VERSION_TEXT + "\n");
  const Outcome help = batch("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("  merge FILE..."), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--kv, --inherent and --cu"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--output FILE"), std::string::npos) << help.out;
  const Outcome runs = batch("--clock 00:00 --runs -1");
  EXPECT_EQ(runs.status, 2);
  EXPECT_NE(runs.err.find("--runs: Value -1 not in range 0 to 2147483647"), std::string::npos)
      << runs.err;
  EXPECT_LT(runs.err.size(), 120u) << runs.err;
}

// A lab machine has the manual page and not the README: every option of a run and of merge, and
// every exit status, must be in it.
TEST(Batch, TheManualPageNamesEveryOptionAndExitStatus) {
  std::string page = qolva::test::slurp(QOLVA_MANUAL_PAGE);
  ASSERT_FALSE(page.empty());
  // roff writes a minus as \-.
  for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at))
    page.erase(at, 1);
  for (const char* command : {"--help", "merge --help"}) {
    const Outcome help = batch(command);
    ASSERT_EQ(help.status, 0) << command;
    const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
    int named = 0;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[2];
      ++named;
      EXPECT_NE(page.find(name), std::string::npos) << command << ": " << name;
    }
    EXPECT_GT(named, 5) << help.out;
  }
  EXPECT_NE(page.find(".SH MERGE"), std::string::npos);
  for (const char* status :
       {"\n.B 0\n", "\n.B 2\n", "\n.B 3\n", "\n.B 4\n", "\n.B 5\n", "\n.B 70\n", "143"}) {
    EXPECT_NE(page.find(status), std::string::npos) << status;
  }
}

}  // namespace

namespace {

// The engine a run used is in its JSON; the study engine's photons are not the exact engine's,
// and the single stream is the exact engine's alone.
TEST(BatchEngine, ARunRecordsItsEngineAndTheSingleStreamIsTheExactOnes) {
  const Outcome exact = batch("--clock 00:00 --photons 3000 --threads 2" + sourceData());
  const Outcome study =
      batch("--clock 00:00 --photons 3000 --threads 2 --engine study" + sourceData());
  const Outcome studyAgain =
      batch("--clock 00:00 --photons 3000 --threads 1 --engine study" + sourceData());
  ASSERT_EQ(exact.status, 0) << exact.err;
  ASSERT_EQ(study.status, 0) << study.err;
  const auto e = nlohmann::json::parse(exact.out);
  const auto s = nlohmann::json::parse(study.out);
  EXPECT_EQ(e["settings"]["engine"], "exact");
  EXPECT_EQ(s["settings"]["engine"], "study");
  EXPECT_FALSE(e["parts"][0].contains("engine"));
  EXPECT_EQ(s["parts"][0]["engine"], "study");
  EXPECT_EQ(s["counters"]["incident"], 3000);
  EXPECT_NE(s["histogram"], e["histogram"]);
  // Whatever the threads, the same blocks.
  EXPECT_EQ(nlohmann::json::parse(studyAgain.out)["counters"], s["counters"]);
  EXPECT_EQ(nlohmann::json::parse(studyAgain.out)["histogram"], s["histogram"]);

  const Outcome refused = batch("--single-stream --engine study --photons 10" + sourceData());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--single-stream follows the program's own stream, which only the "
                             "exact engine draws; it cannot be combined with --engine study"),
            std::string::npos)
      << refused.err;
  const Outcome unknown = batch("--engine fast --photons 10" + sourceData());
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("--engine"), std::string::npos) << unknown.err;
}

// merge adds runs of one engine; runs of both only when told to, and the result says so. Parts
// of the two engines with the same keys hold different photons, so they are no overlap.
TEST(BatchEngine, MergeAddsRunsOfTwoEnginesOnlyWhenAllowed) {
  RunFolder folder("merge-engines");
  folder.run("exact.json", "--clock 00:00 --photons 700 --stream 1 --receptor");
  folder.run("study1.json", "--clock 00:00 --photons 500 --stream 1 --receptor --engine study");
  folder.run("study2.json", "--clock 00:00 --photons 300 --stream 2 --receptor --engine study");

  const nlohmann::json studies = folder.mergeInto("studies.json", "study1.json study2.json");
  ASSERT_FALSE(studies.is_null());
  EXPECT_EQ(studies["settings"]["engine"], "study");
  EXPECT_EQ(studies["counters"]["incident"], 800);

  const Outcome refused = folder.merge("exact.json study1.json");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(folder.path("study1.json") + " (engine study) cannot be added to " +
                             folder.path("exact.json") + " (engine exact)"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--allow-engines"), std::string::npos) << refused.err;
  // The same the other way round, and from a merge of one engine.
  const Outcome refusedToo = folder.merge("studies.json exact.json");
  EXPECT_EQ(refusedToo.status, 2);
  EXPECT_NE(refusedToo.err.find(folder.path("exact.json") + " (engine exact) cannot be added to " +
                                folder.path("studies.json") + " (engine study)"),
            std::string::npos)
      << refusedToo.err;

  const nlohmann::json both =
      folder.mergeInto("both.json", "exact.json study1.json", "--allow-engines" + sourceData());
  ASSERT_FALSE(both.is_null());
  EXPECT_EQ(both["settings"]["engine"], "exact+study");
  EXPECT_EQ(both["counters"]["incident"], 1200);
  EXPECT_EQ(both["receptor"]["histories"], 1200);
  // A mixed merge is added to further runs of either engine only when allowed again.
  EXPECT_EQ(folder.merge("both.json study2.json").status, 2);
  const nlohmann::json all =
      folder.mergeInto("all.json", "both.json study2.json", "--allow-engines" + sourceData());
  ASSERT_FALSE(all.is_null());
  EXPECT_EQ(all["counters"]["incident"], 1500);
  // But the same part twice is still refused.
  EXPECT_EQ(folder.merge("both.json study1.json", "--allow-engines" + sourceData()).status, 2);
}

}  // namespace
