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
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "batch/data_digest.h"
#include "batch/exit_status.h"
#include "batch/json_fields.h"
#include "batch/parallel_run.h"
#include "batch/result_output.h"
#include "batch/run_json.h"
#include "common/bounded_file.h"
#include "dose/image_per_dose.h"
#include "physics/constants.h"
#include "physics/data_file.h"
#include "physics/data_location.h"

namespace qolva {
namespace {

MergeOutcome ending(int status) {
  MergeOutcome outcome;
  outcome.status = status;
  return outcome;
}

// "MM:SS" as a run writes its clock, or none.
std::optional<std::string> clockOf(const std::string& text) {
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
    return std::nullopt;
  if (text[0] > '5' || text[3] > '5') return std::nullopt;  // minutes and seconds below 60
  return text;
}

// Blocks of runs of one clock and stream that follow streams of their own: runs fromRun to
// toRun, blocks firstBlock to endBlock - 1 of each.
struct BlockRange {
  std::uint64_t fromRun = 1, toRun = 1, firstBlock = 0, endBlock = 0;
};

// The photons a run holds (see runPart): the blocks of its runs, or for a run written before
// runs were made of blocks, every thread's stream from its start.
struct Part {
  nlohmann::json record;  // as read, written again by a merge
  std::string clock;      // MM:SS
  std::uint64_t stream = 0;
  std::optional<std::uint64_t> photons;  // unknown in a merge written before parts were recorded
  bool interrupted = false;
  std::string file;  // the file it was first read from; a merge records it
  // Whether it holds any of the program's own stream, which every clock only enters at another
  // point, so that any two parts holding some of it repeat each other's photons.
  bool ownStream = false;
  std::vector<BlockRange> blocks;              // the blocks with streams of their own
  std::optional<std::uint64_t> legacyThreads;  // a part of threads, not blocks

  nlohmann::json json() const {
    nlohmann::json part = record;
    if (interrupted) part["interrupted"] = true;
    part["file"] = file;
    return part;
  }
};

// Why two parts may hold the same photons, or empty. Block b of run r of stream S follows the
// generator seeded from (clock, S, r, b), and thread k of a part of threads the one seeded from
// (clock, S, k), each from its start; block 0 of stream 0 and thread 0 of stream 0 follow the
// program's own stream. The seed is one SplitMix64 mix (one-to-one on 64 bits) after another, of
// the clock, then xor each further key: so it is one-to-one in the last key for the keys before
// it, and two other key lists meet only where two mixes happen to differ in just the few low bits
// the keys span (about 2^-50 for a pair); block seeds take one mix more than thread seeds. Tables
// filled from different seeds start at unrelated points of the recurrence's cycle of about 2^68
// draws.
std::string overlap(const Part& a, const Part& b) {
  if (a.ownStream && b.ownStream) {
    return "both hold stream 0's block 0, the program's own stream, which every clock only "
           "starts at another point of: they repeat each other's photons (give each process its "
           "own --stream S from 1 up)";
  }
  if (a.stream != b.stream || a.clock != b.clock) return {};
  const std::string both = "both hold stream " + std::to_string(a.stream) + " at clock " + a.clock;
  if (a.legacyThreads && b.legacyThreads) {
    if (a.stream == 0) return {};  // threads from 1 up; thread 0 is the program's own stream
    if (*a.legacyThreads == *b.legacyThreads)
      return both + ", each on " + std::to_string(*a.legacyThreads) + " threads";
    return both + " (threads " + std::to_string(*a.legacyThreads) + " and " +
           std::to_string(*b.legacyThreads) +
           "): thread k of a stream follows the same photons whatever the thread count, so the "
           "smaller run lies inside the larger";
  }
  for (const BlockRange& x : a.blocks) {
    for (const BlockRange& y : b.blocks) {
      const std::uint64_t run = std::max(x.fromRun, y.fromRun);
      const std::uint64_t block = std::max(x.firstBlock, y.firstBlock);
      if (run <= std::min(x.toRun, y.toRun) && block < std::min(x.endBlock, y.endBlock)) {
        return both + ", block " + std::to_string(block) + " of run " + std::to_string(run) +
               " among them";
      }
    }
  }
  return {};
}

// A run's JSON read back and checked: everything merge adds is what a run can have written.
struct Run {
  const nlohmann::json* json = nullptr;
  RunCounters counters;
  std::vector<std::uint64_t> histogram;
  bool interrupted = false;
  std::vector<Part> parts;
  std::string dataSha256;
  std::optional<ImageReceptor> receptor;
  std::optional<DoseRecord> dose;
};

// The sum of counts, refused beyond 2^64 - 1.
std::uint64_t sumOf(std::uint64_t a, std::uint64_t b, const std::string& field) {
  if (b > std::numeric_limits<std::uint64_t>::max() - a)
    throw BadField(field + " holds more than 18446744073709551615 photons");
  return a + b;
}

std::uint64_t productOf(std::uint64_t a, std::uint64_t b, const std::string& field) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    throw BadField(field + " holds more than 18446744073709551615 photons");
  return a * b;
}

// The blocks of a part of blocks (see runPart), checked to add up to its photons.
void readBlocks(const nlohmann::json& entry, const std::string& field, Part& part) {
  if (entry.contains("singleStream")) {
    if (entry["singleStream"] != true)
      refuse(field + ".singleStream", entry["singleStream"], "not true");
    if (part.stream != 0) refuse(field + ".stream", entry["stream"], "not 0, the single stream's");
    countOf(member(entry, field, "runs"), field + ".runs");
    part.ownStream = *part.photons > 0;
    return;
  }
  const std::uint64_t size = countOf(member(entry, field, "blockSize"), field + ".blockSize");
  if (size != kBlockHistories) {
    refuse(
        field + ".blockSize", entry["blockSize"],
        "not the " + std::to_string(kBlockHistories) + " histories of this qolva-batch's blocks");
  }
  const nlohmann::json& runs = member(entry, field, "runs");
  if (!runs.is_array()) refuse(field + ".runs", runs, "not a list of runs");
  std::uint64_t held = 0;
  std::uint64_t lastRun = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string at = indexed(field + ".runs", i);
    const nlohmann::json& r = runs[i];
    BlockRange range;
    range.fromRun = countOf(member(r, at, "from"), at + ".from");
    range.toRun = countOf(member(r, at, "to"), at + ".to");
    if (range.fromRun <= lastRun)
      refuse(at + ".from", r["from"], "not after the runs listed before it");
    if (range.toRun < range.fromRun) refuse(at + ".to", r["to"], "before its from");
    lastRun = range.toRun;
    range.endBlock = countOf(member(r, at, "blocks"), at + ".blocks");
    const std::uint64_t each = countOf(member(r, at, "photonsEach"), at + ".photonsEach");
    const nlohmann::json& shortBlocks = member(r, at, "shortBlocks");
    if (!shortBlocks.is_array()) refuse(at + ".shortBlocks", shortBlocks, "not a list");
    std::uint64_t photons =
        productOf(range.endBlock - std::min<std::uint64_t>(range.endBlock, shortBlocks.size()),
                  kBlockHistories, at);
    std::optional<std::uint64_t> previous;
    for (std::size_t k = 0; k < shortBlocks.size(); ++k) {
      const std::string b = indexed(at + ".shortBlocks", k);
      const nlohmann::json& pair = shortBlocks[k];
      if (!pair.is_array() || pair.size() != 2) refuse(b, pair, "not a [block, histories] pair");
      const std::uint64_t block = countOf(pair[0], b + "[0]");
      const std::uint64_t histories = countOf(pair[1], b + "[1]");
      if (block >= range.endBlock || (previous && block <= *previous))
        refuse(b + "[0]", pair[0], "not a block of the run after the short ones before it");
      if (histories >= kBlockHistories) refuse(b + "[1]", pair[1], "not fewer than a block's");
      previous = block;
      photons = sumOf(photons, histories, at);
    }
    if (photons != each) {
      throw BadField(at + " holds " + std::to_string(photons) + " photons in its blocks, but " +
                     at + ".photonsEach is " + std::to_string(each));
    }
    held = sumOf(held, productOf(range.toRun - range.fromRun + 1, each, at), field);
    if (range.endBlock == 0) continue;
    if (part.stream == 0) {
      part.ownStream = true;
      range.firstBlock = 1;
    }
    if (range.firstBlock < range.endBlock) part.blocks.push_back(range);
  }
  if (held != *part.photons) {
    throw BadField(field + ".runs hold " + std::to_string(held) + " photons, but " + field +
                   ".photons is " + std::to_string(*part.photons));
  }
}

// A part of threads, written before runs were made of blocks.
void readThreads(std::uint64_t threads, const std::string& field, const nlohmann::json& value,
                 Part& part) {
  if (threads == 0) refuse(field, value, "not a thread count");
  part.legacyThreads = threads;
  part.ownStream = part.stream == 0;
}

std::vector<Part> partsOf(const nlohmann::json& run, const nlohmann::json& settings,
                          const std::string& file, std::uint64_t incident, bool interrupted) {
  const std::string& clock = textOf(member(settings, "settings", "clock"), "settings.clock");
  const bool merged = clock == "merged";
  std::vector<Part> parts;
  if (run.contains("parts")) {
    const nlohmann::json& list = run["parts"];
    if (!list.is_array() || list.empty()) refuse("parts", list, "not a list of parts");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string field = indexed("parts", i);
      const nlohmann::json& entry = list[i];
      Part part;
      if (!entry.is_object()) refuse(field, entry, "not an object");
      part.record = entry;
      part.record.erase("file");
      part.record.erase("interrupted");
      const std::string& text = textOf(member(entry, field, "clock"), field + ".clock");
      const std::optional<std::string> mmss = clockOf(text);
      if (!mmss) refuse(field + ".clock", entry["clock"], "not a clock MM:SS");
      part.clock = *mmss;
      part.stream = countOf(member(entry, field, "stream"), field + ".stream");
      part.photons = countOf(member(entry, field, "photons"), field + ".photons");
      if (entry.contains("threads") && !entry.contains("blockSize")) {
        readThreads(countOf(entry["threads"], field + ".threads"), field + ".threads",
                    entry["threads"], part);
      } else {
        readBlocks(entry, field, part);
      }
      if (entry.contains("interrupted")) {
        if (!entry["interrupted"].is_boolean())
          refuse(field + ".interrupted", entry["interrupted"], "not true or false");
        part.interrupted = entry["interrupted"].get<bool>();
      }
      part.interrupted = part.interrupted || (!merged && interrupted);
      part.file = entry.contains("file") ? textOf(entry["file"], field + ".file") : file;
      parts.push_back(std::move(part));
    }
  } else if (merged) {
    // Merges written before merges recorded parts list the runs they added under "merged".
    if (!run.contains("merged")) {
      throw BadField(
          "parts is missing, and so is merged: nothing says which photons this merge holds");
    }
    const nlohmann::json& list = run["merged"];
    if (!list.is_array() || list.empty()) refuse("merged", list, "not a list of runs");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string field = indexed("merged", i);
      const nlohmann::json& entry = list[i];
      Part part;
      std::string text = textOf(member(entry, field, "clock"), field + ".clock");
      if (text.rfind("local ", 0) == 0) text.erase(0, 6);
      const std::optional<std::string> mmss = clockOf(text);
      if (!mmss) {
        refuse(field + ".clock", entry["clock"],
               "not a clock MM:SS, so nothing says which photons that run holds");
      }
      part.clock = *mmss;
      part.stream = entry.contains("stream") ? countOf(entry["stream"], field + ".stream") : 0;
      const std::uint64_t threads =
          entry.contains("threads") ? countOf(entry["threads"], field + ".threads") : 1;
      readThreads(threads, field + ".threads", entry.value("threads", nlohmann::json(1)), part);
      part.record = {{"clock", part.clock}, {"stream", part.stream}, {"threads", threads}};
      part.file = entry.contains("file") ? textOf(entry["file"], field + ".file") : file;
      parts.push_back(std::move(part));
    }
  } else {
    // A run written before runs recorded their parts: its settings say the same.
    Part part;
    std::string text = clock;
    if (text.rfind("local ", 0) == 0) text.erase(0, 6);
    const std::optional<std::string> mmss = clockOf(text);
    if (!mmss) refuse("settings.clock", settings["clock"], "not a clock MM:SS or local MM:SS");
    part.clock = *mmss;
    part.stream = settings.contains("stream") ? countOf(settings["stream"], "settings.stream") : 0;
    const std::uint64_t threads =
        settings.contains("threads") ? countOf(settings["threads"], "settings.threads") : 1;
    readThreads(threads, "settings.threads", settings.value("threads", nlohmann::json(1)), part);
    part.photons = incident;
    part.record = {{"clock", part.clock},
                   {"stream", part.stream},
                   {"threads", threads},
                   {"photons", incident}};
    part.interrupted = interrupted;
    part.file = file;
    parts.push_back(std::move(part));
  }

  if (!merged) {
    // A run holds one part, the one its settings name.
    std::string text = clock;
    if (text.rfind("local ", 0) == 0) text.erase(0, 6);
    const std::uint64_t stream =
        settings.contains("stream") ? countOf(settings["stream"], "settings.stream") : 0;
    if (parts.size() != 1 || parts[0].clock != text || parts[0].stream != stream) {
      throw BadField("parts does not name the one part of a run of settings.clock " +
                     quoted(settings["clock"]) + " and stream " + std::to_string(stream));
    }
  }
  std::uint64_t held = 0;
  bool known = true;
  for (const Part& part : parts) {
    if (!part.photons) {
      known = false;
    } else {
      held = sumOf(held, *part.photons, "parts");
    }
  }
  if (known && held != incident) {
    throw BadField("parts hold " + std::to_string(held) +
                   " photons in all, but counters.incident is " + std::to_string(incident));
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (const std::string why = overlap(parts[j], parts[i]); !why.empty()) {
        throw BadField("parts " + std::to_string(j) + " and " + std::to_string(i) +
                       " repeat each other's photons: " + why);
      }
    }
  }
  return parts;
}

Run readRun(const nlohmann::json& json, const std::string& file) {
  Run run;
  run.json = &json;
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

  if (json.contains("receptor")) run.receptor = readReceptorJson(json["receptor"]);
  if (json.contains("dose")) run.dose = readDoseJson(json["dose"]);
  return run;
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
  if (first.dose && first.dose->cells != other.dose->cells) return "their dose grids differ";
  return {};
}

// The tables of the data file the runs used, found by its digest: the file named with --data, or
// else the one the first run names, or else the one a run would read here. Dose is energy over
// each cell's mass, which only that file holds; another file would give another phantom's dose.
std::unique_ptr<PhysicsTables> runsDataFile(const std::string& sha256, const std::string& given,
                                            const nlohmann::json& settings, std::string& why) {
  std::vector<std::string> candidates;
  if (!given.empty()) {
    candidates.push_back(given);
  } else {
    if (settings.contains("data") && settings["data"].is_string())
      candidates.push_back(settings["data"].get<std::string>());
    for (const std::string& path : dataFileCandidates())
      candidates.push_back(path);
  }
  std::string tried;
  for (const std::string& path : candidates) {
    struct stat info {};
    if (given.empty() && ::stat(path.c_str(), &info) != 0) continue;
    std::string error;
    const std::optional<std::string> digest = dataFileSha256(path, error);
    if (!tried.empty()) tried += "; ";
    if (!digest) {
      tried += error;
      continue;
    }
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
  why = "the dose needs the data file the runs used (settings.dataSha256 " + sha256.substr(0, 12) +
        "...), for the mass of every cell; " +
        (tried.empty() ? std::string("no data file was found") : tried) +
        ": give that file with --data";
  return nullptr;
}

// Adds the runs read from `files`.
MergeOutcome mergeRuns(const std::vector<std::string>& files,
                       const std::vector<nlohmann::json>& jsons, const std::string& dataPath,
                       bool allowInterrupted) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < jsons.size(); ++i) {
    try {
      runs.push_back(readRun(jsons[i], files[i]));
    } catch (const BadField& e) {
      std::cerr << "qolva-batch merge: " << files[i] << ": " << e.what() << "\n";
      return ending(kDataError);
    } catch (const nlohmann::json::exception& e) {
      std::cerr << "qolva-batch merge: " << files[i]
                << ": not the JSON output of a qolva-batch run (" << e.what() << ")\n";
      return ending(kDataError);
    }
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].interrupted && !allowInterrupted) {
      std::cerr << "qolva-batch merge: " << files[i] << " is an interrupted run (it holds the "
                << runs[i].counters.incident
                << " photons done before it was stopped); merge --allow-interrupted adds the "
                   "photons such runs hold\n";
      return ending(kUsageError);
    }
    if (const std::string why = mismatch(runs.front(), runs[i]); !why.empty()) {
      std::cerr << "qolva-batch merge: " << files[i] << " cannot be added to " << files.front()
                << ": " << why << "\n";
      return ending(kUsageError);
    }
  }
  std::vector<std::pair<std::size_t, const Part*>> seen;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (const Part& mine : runs[i].parts) {
      for (const auto& [j, earlier] : seen) {
        const std::string why = overlap(*earlier, mine);
        if (why.empty()) continue;
        auto from = [](const Part& part, const std::string& file) {
          return part.file == file ? file : file + " (its part from " + part.file + ")";
        };
        std::cerr << "qolva-batch merge: " << from(mine, files[i]) << " repeats the photons of "
                  << from(*earlier, files[j]) << ": " << why << "\n";
        return ending(kUsageError);
      }
    }
    for (const Part& mine : runs[i].parts)
      seen.emplace_back(i, &mine);
  }

  // The sums, each checked against the largest count a run can write.
  RunCounters counters;
  std::vector<std::uint64_t> histogram(kEnergyBins, 0);
  auto fits = [](std::uint64_t sum, std::uint64_t more, const std::string& field) {
    if (more > std::numeric_limits<std::uint64_t>::max() - sum)
      throw BadField(field + " takes the sum beyond 18446744073709551615");
  };
  auto add = [&](std::uint64_t& sum, std::uint64_t more, const std::string& field) {
    fits(sum, more, field);
    sum += more;
  };
  auto finite = [](const std::vector<double>& sums, const std::string& field) {
    for (std::size_t k = 0; k < sums.size(); ++k) {
      if (!std::isfinite(sums[k]))
        throw BadField(indexed(field, k) + " takes the sum beyond every finite number");
    }
  };
  std::optional<ImageReceptor> receptor;
  bool interrupted = false;
  nlohmann::json parts = nlohmann::json::array();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    try {
      for (const auto& [key, field] : kCounterFields)
        fits(counters.*field, run.counters.*field, std::string("counters.") + key);
      addCounters(counters, run.counters);
      for (std::size_t k = 0; k < histogram.size(); ++k)
        add(histogram[k], run.histogram[k], indexed("histogram", k));
      if (run.receptor) {
        if (!receptor) {
          receptor.emplace(run.receptor->phantomDepthCm(), run.receptor->gapCm());
        }
        for (std::size_t p = 0; p < ImageReceptor::kPixels; ++p) {
          fits(receptor->primaryCount[p], run.receptor->primaryCount[p],
               indexed("receptor.primaryCount", p));
          fits(receptor->scatterCount[p], run.receptor->scatterCount[p],
               indexed("receptor.scatterCount", p));
        }
        fits(receptor->histories, run.receptor->histories, "receptor.histories");
        receptor->add(*run.receptor);
        finite(receptor->primaryEnergyKeV, "receptor.primaryEnergyKeV");
        finite(receptor->scatterEnergyKeV, "receptor.scatterEnergyKeV");
        finite(receptor->primarySquaresKeV2, "receptor.primarySquaresKeV2");
        finite(receptor->scatterSquaresKeV2, "receptor.scatterSquaresKeV2");
      }
    } catch (const BadField& e) {
      std::cerr << "qolva-batch merge: " << files[i] << ": " << e.what() << "\n";
      return ending(kDataError);
    }
    interrupted = interrupted || run.interrupted;
    for (const Part& part : run.parts)
      parts.push_back(part.json());
  }
  const std::uint64_t incident = counters.incident;

  nlohmann::json out = *runs.front().json;
  out["counters"] = countersJson(counters);
  out["histogram"] = histogram;
  if (receptor) out["receptor"] = receptorJson(*receptor);
  if (runs.front().dose) {
    std::string why;
    const std::unique_ptr<PhysicsTables> tables =
        runsDataFile(runs.front().dataSha256, dataPath, out["settings"], why);
    if (!tables) {
      std::cerr << "qolva-batch merge: " << why << "\n";
      return ending(kDataError);
    }
    DoseTally dose(*tables);
    const std::array<std::uint64_t, 3> grid = {static_cast<std::uint64_t>(dose.cellsX),
                                               static_cast<std::uint64_t>(dose.cellsY),
                                               static_cast<std::uint64_t>(dose.cellsZ)};
    if (runs.front().dose->cells != grid) {
      std::cerr << "qolva-batch merge: " << files.front()
                << ": dose.cells is not the grid of the data file of its settings.dataSha256\n";
      return ending(kDataError);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      try {
        dose.add(doseTallyOf(*runs[i].dose, *tables));
        finite(dose.energyKeV, "dose.energyKeV");
        finite(dose.regionSquaresKeV2, "dose.historySquares");
        const std::pair<const char*, double> balance[] = {
            {"dose.incidentKeV", dose.incidentKeV},
            {"dose.escapedKeV", dose.escapedKeV},
            {"dose.depositedKeV", dose.depositedKeV},
            {"dose.unfollowedKeV", dose.unfollowedKeV}};
        for (const auto& [field, sum] : balance) {
          if (!std::isfinite(sum))
            throw BadField(std::string(field) + " takes the sum beyond every finite number");
        }
      } catch (const BadField& e) {
        std::cerr << "qolva-batch merge: " << files[i] << ": " << e.what() << "\n";
        return ending(kDataError);
      }
    }
    const DoseSummary summary = summariseDose(dose, *tables, incident);
    out["dose"] = doseJson(dose, summary);
    if (receptor) addImagePerDose(out["dose"], imagePerDose(*receptor, summary, incident));
  }
  out["settings"]["photons"] = std::to_string(incident);
  out["settings"]["photonsUsed"] = incident;
  out["settings"]["runs"] = 1;
  out["settings"]["clock"] = "merged";
  out["settings"].erase("threads");
  out["settings"].erase("stream");
  out.erase("merged");
  out["parts"] = parts;
  if (interrupted) {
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
  for (const char* name : {"--data", "--output"}) {
    for (const std::string& value : app.get_option(name)->results()) {
      if (value.empty()) {
        std::cerr << "qolva-batch merge: " << name << " needs a value, not an empty text\n";
        return ending(kUsageError);
      }
    }
  }
  if (!outputPath.empty()) {
    if (const std::string problem = checkWritableFolder(outputPath); !problem.empty()) {
      std::cerr << "qolva-batch merge: " << problem << "\n";
      return ending(kOutputError);
    }
  }
  std::vector<nlohmann::json> runs;
  for (const std::string& file : files) {
    // A run's JSON is a few megabytes at most; a FIFO or a device would block or never end.
    const BoundedFile text = readBoundedFile(file, std::uint64_t{256} << 20, "run file");
    if (!text.ok) {
      std::cerr << "qolva-batch merge: " << text.error << "\n";
      return ending(kDataError);
    }
    nlohmann::json run = nlohmann::json::parse(text.content, nullptr, false);
    if (run.is_discarded() || !run.is_object() || !run.contains("counters") ||
        !run.contains("settings")) {
      std::cerr << "qolva-batch merge: " << file << ": not the JSON output of a qolva-batch run\n";
      return ending(kDataError);
    }
    runs.push_back(std::move(run));
  }
  try {
    MergeOutcome outcome = mergeRuns(files, runs, dataPath, allowInterrupted);
    outcome.format = format;
    outcome.outputPath = outputPath;
    return outcome;
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "qolva-batch merge: not the JSON output of a qolva-batch run (" << e.what()
              << ")\n";
    return ending(kDataError);
  }
}

}  // namespace qolva
