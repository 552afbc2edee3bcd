// What photons a run holds: its record in the JSON's parts, written by a run, read back and
// checked by merge, and the rule by which two parts repeat each other's photons.
#include "batch/run_parts.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "batch/json_fields.h"
#include "transport/parallel_run.h"

namespace qolva {
namespace {

// "MM:SS" as a run writes its clock, or none.
std::optional<std::string> clockOf(const std::string& text) {
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
    return std::nullopt;
  if (text[0] > '5' || text[3] > '5') return std::nullopt;  // minutes and seconds below 60
  return text;
}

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
    if (part.engine != Engine::Exact)
      refuse(field + ".engine", entry["engine"], "not exact, the single stream's engine");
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
    // The study engine has no program's own stream: its block 0 is keyed like every other.
    if (part.stream == 0 && part.engine == Engine::Exact) {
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

}  // namespace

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
  // The engines' generators are of different kinds, keyed apart: no photon of one is the other's.
  if (a.engine != b.engine) return {};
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
      if (entry.contains("engine")) {
        const std::optional<Engine> engine =
            entry["engine"].is_string() ? engineFromName(entry["engine"].get<std::string>())
                                        : std::nullopt;
        if (!engine) refuse(field + ".engine", entry["engine"], "not exact or study");
        part.engine = *engine;
      }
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

nlohmann::json runPart(ClockTime clock, std::uint64_t stream, bool singleStream,
                       const BlocksFollowed& followed, std::uint64_t photons, Engine engine) {
  char mmss[8];
  std::snprintf(mmss, sizeof mmss, "%02d:%02d", clock.minutes, clock.seconds);
  nlohmann::json part = {{"clock", mmss}, {"stream", stream}};
  if (engine == Engine::Study) part["engine"] = engineName(engine);
  if (singleStream) {
    part["singleStream"] = true;
    part["runs"] = followed.runsDone;
    part["photons"] = photons;
    return part;
  }
  part["blockSize"] = kBlockHistories;
  nlohmann::json runs = nlohmann::json::array();
  for (const RunBlocks& run : followed.runs) {
    nlohmann::json shortBlocks = nlohmann::json::array();
    for (const auto& [block, histories] : run.shortBlocks)
      shortBlocks.push_back({block, histories});
    // Runs of the same blocks go into one entry.
    if (!runs.empty()) {
      nlohmann::json& last = runs.back();
      if (last["to"].get<std::uint64_t>() + 1 == run.run && last["blocks"] == run.blocks &&
          last["photonsEach"] == run.photons && last["shortBlocks"] == shortBlocks) {
        last["to"] = run.run;
        continue;
      }
    }
    runs.push_back({{"from", run.run},
                    {"to", run.run},
                    {"blocks", run.blocks},
                    {"photonsEach", run.photons},
                    {"shortBlocks", shortBlocks}});
  }
  part["runs"] = runs;
  part["photons"] = photons;
  return part;
}

}  // namespace qolva
