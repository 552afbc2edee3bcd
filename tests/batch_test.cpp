// qolva-batch run as a user runs it: a subprocess, its output and its exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "subprocess.h"

namespace {

using qolva::test::Outcome;

Outcome batch(const std::string& arguments) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A run that never ends fails with the status of timeout, 124, instead of stopping the tests.
  return qolva::test::runIn(dir, std::string("timeout 120 '") + QOLVA_BATCH + "' " + arguments);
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

TEST(Batch, SettingsAreReadLikeTheSettingsBoxes) {
  const Outcome o = batch("--clock 00:00 --kv 200 --photons 2.5 --cu 0.5");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto json = nlohmann::json::parse(o.out);
  EXPECT_EQ(json["settings"]["kv"], "150");
  EXPECT_EQ(json["counters"]["incident"], 2);
  EXPECT_GT(json["spectrum"][299].get<double>(), 0.0);  // 150 keV is reached

  const Outcome low = batch("--clock 00:00 --kv abc --photons none");
  ASSERT_EQ(low.status, 0) << low.err;
  const auto lowJson = nlohmann::json::parse(low.out);
  EXPECT_EQ(lowJson["settings"]["kv"], "30.0");
  EXPECT_EQ(lowJson["counters"]["incident"], 0);
  EXPECT_EQ(lowJson["spectrum"][60].get<double>(), 0.0);  // nothing above 30 keV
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
      {"--cu -1e999", 4, "the filtration is thinner than nothing: copper −inf mm"},
      // Once these ran for ever, redrawing energies below 5 keV.
      {"--inherent 0 --al=-0.1 --photons 1", 4,
       "the filtration is thinner than nothing: net aluminium −0.1 mm (100 kV, 0 mm Al inherent"},
      {"--al=-2.9 --photons 1", 4, "net aluminium −0.4 mm"},
      {"--cu=-0.01 --photons 1", 4, "copper −0.01 mm"},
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
  EXPECT_NE(text.out.find("HVL1, HVL2, h (Al)  3."), std::string::npos) << text.out;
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

// The 16 bytes of a PNG that follow its signature: IHDR's length and name, width and height.
TEST(Batch, ReceptorImagesAreSixteenBitGreyPngs) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-png-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string prefix = (dir / "run").string();
  const Outcome o = batch("--clock 00:00 --photons 2000 --receptor-png '" + prefix + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* name : {"primary", "scatter", "total"}) {
    const std::string png = qolva::test::slurp(prefix + "-" + name + ".png");
    ASSERT_GT(png.size(), 33u) << name;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x50\0\0\0\x50", 8));  // 80 x 80
    EXPECT_EQ(png[24], 16);                                                // bits
    EXPECT_EQ(png[25], 0);                                                 // grey
    EXPECT_NE(png.find("logarithmic: level = 65535"), std::string::npos) << name;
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
  const std::string depth = qolva::test::slurp(csv);
  EXPECT_EQ(depth.rfind("depthCm,doseGyPerPhoton\n0.5,", 0), 0u) << depth;
  EXPECT_EQ(std::count(depth.begin(), depth.end(), '\n'), 21);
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
  EXPECT_NE(text.out.find("Mean phantom dose   0.24"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" ± "), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("too few photons"), std::string::npos) << text.out;
  const Outcome few =
      batch("--clock 00:00 --photons 9999 --receptor --dose --threads 2 --format text");
  ASSERT_EQ(few.status, 0) << few.err;
  EXPECT_NE(few.out.find("Bone contrast       too few photons primary, too few photons with"),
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
// before it was made faster are reproduced to the last digit.
TEST(Batch, FixedClockRunsMatchTheirReferences) {
  const struct {
    const char* file;
    const char* options;
  } cases[] = {
      {"defaults", "--clock 00:00 --photons 20000"},
      {"hard-beam", "--clock 00:00 --kv 150 --cu 0.5 --photons 20000"},
      {"soft-runs", "--clock 12:34 --kv 40 --al 0 --photons 5000 --runs 3"},
      {"copper", "--clock 59:59 --kv 80 --cu 0.2 --photons 10000"},
  };
  for (const auto& c : cases) {
    const Outcome o = batch(std::string("--threads 1 ") + c.options + sourceData());
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string reference =
        qolva::test::slurp(std::string(QOLVA_REFERENCE_DIR) + "/" + c.file + ".json");
    ASSERT_FALSE(reference.empty()) << c.file;
    EXPECT_EQ(withoutDataPath(o.out).dump(2), nlohmann::json::parse(reference).dump(2)) << c.file;
  }
}

// Threads each follow their own stream; the result depends on the clock, the settings and the
// number of threads only. Four threads and one follow different photons, so their counts differ,
// but agree within what the statistics of 100 000 photons allow: a Bernoulli share p (a history
// ends at most once in a photoelectric absorption or a transmitted primary) has sigma
// sqrt(p (1 - p) / N); a count per photon n, at most geometric, has sigma sqrt(m (1 + m) / N) for
// mean m. The difference of two independent estimates is held to 5 sigma times sqrt 2.
TEST(Batch, ThreadsGiveTheSameStatisticsAndAreRepeatable) {
  const std::string options = "--clock 07:07 --photons 100000" + sourceData();
  const Outcome one = batch("--threads 1 " + options);
  const Outcome four = batch("--threads 4 " + options);
  const Outcome again = batch("--threads 4 " + options);
  ASSERT_EQ(four.status, 0) << four.err;
  EXPECT_EQ(four.out, again.out);
  const auto a = nlohmann::json::parse(one.out);
  const auto b = nlohmann::json::parse(four.out);
  EXPECT_EQ(b["settings"]["threads"], 4);
  EXPECT_FALSE(a["settings"].contains("threads"));
  EXPECT_EQ(b["counters"]["incident"], 100000);
  EXPECT_NE(a["counters"], b["counters"]);
  const double n = 100000.0;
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

TEST(Batch, MergeAddsStreamsAndRefusesMismatches) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-batch-merge-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto save = [&](const std::string& name, const std::string& options) {
    const Outcome o = batch(options + sourceData());
    EXPECT_EQ(o.status, 0) << o.err;
    std::ofstream(dir / name) << o.out;
    return nlohmann::json::parse(o.out);
  };
  const auto s1 = save("s1.json", "--clock 00:00 --photons 4000 --stream 1 --threads 2 --receptor");
  const auto s2 = save("s2.json", "--clock 00:00 --photons 6000 --stream 2 --threads 3 --receptor");
  save("other.json", "--clock 00:00 --photons 1000 --stream 3 --kv 80 --receptor");
  save("plain.json", "--clock 00:00 --photons 1000 --stream 4");
  auto merge = [&](const std::string& files) { return batch("merge " + files + sourceData()); };
  const Outcome merged =
      merge("'" + (dir / "s1.json").string() + "' '" + (dir / "s2.json").string() + "'");
  ASSERT_EQ(merged.status, 0) << merged.err;
  const auto m = nlohmann::json::parse(merged.out);
  for (const char* key :
       {"incident", "photoelectric", "coherent", "incoherent", "transmittedPrimary"}) {
    EXPECT_EQ(m["counters"][key],
              s1["counters"][key].get<std::uint64_t>() + s2["counters"][key].get<std::uint64_t>())
        << key;
  }
  EXPECT_EQ(m["histogram"][99],
            s1["histogram"][99].get<std::uint64_t>() + s2["histogram"][99].get<std::uint64_t>());
  EXPECT_EQ(m["receptor"]["scatterCount"][40 * 80 + 40],
            s1["receptor"]["scatterCount"][40 * 80 + 40].get<std::uint64_t>() +
                s2["receptor"]["scatterCount"][40 * 80 + 40].get<std::uint64_t>());
  EXPECT_EQ(m["merged"].size(), 2u);
  EXPECT_NE(s1["counters"], s2["counters"]);  // two streams, two sets of photons

  // Files that parse as JSON but lack what a run writes: refused as data, naming the file.
  std::ofstream(dir / "no-settings.json") << R"({"counters": {"incident": 1}, "settings": {}})";
  std::ofstream(dir / "short.json") << [&] {
    nlohmann::json cut = s2;
    cut["histogram"].erase(cut["histogram"].size() - 1);
    cut["receptor"].erase("scatterCount");
    return cut.dump();
  }();
  const struct {
    std::string files;
    std::string message;
    int status = 2;
  } refused[] = {
      {"s1.json other.json", "their settings differ (kv"},
      {"s1.json plain.json", "only some of them have the receptor tally"},
      {"s1.json s1.json", "repeats the photons of"},
      {"no-settings.json", "no-settings.json: not the JSON output of a qolva-batch run", 3},
      {"s1.json short.json", "short.json: not the JSON output of a qolva-batch run", 3},
  };
  for (const auto& r : refused) {
    std::string files;
    for (std::size_t start = 0; start < r.files.size();) {
      const std::size_t space = r.files.find(' ', start);
      files += " '" + (dir / r.files.substr(start, space - start)).string() + "'";
      start = space == std::string::npos ? r.files.size() : space + 1;
    }
    const Outcome o = merge(files);
    EXPECT_EQ(o.status, r.status) << r.files << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
  }
  std::filesystem::remove_all(dir);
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
    EXPECT_LT(m[tally][sigma].get<double>(), parts[0][tally][sigma].get<double>()) << key;
    EXPECT_LT(m[tally][sigma].get<double>(), parts[1][tally][sigma].get<double>()) << key;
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
