#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "random/lagged_fibonacci.h"
#include "transport/parallel_run.h"

namespace qolva {

// The photons a run holds, as merge checks that runs hold different ones:
//   {"clock": "MM:SS", "stream": S, "blockSize": 65536, "photons": N,
//    "runs": [{"from": r1, "to": r2, "blocks": n, "photonsEach": p, "shortBlocks": [[b, h]...]}]}
// Each entry of runs stands for runs r1 to r2, each holding blocks 0 to n - 1 of its run, every
// block kBlockHistories histories except the short ones listed with the histories they hold (a
// run's last, and those a stop cut off). Block b of run r of stream S follows the stream keyed
// by (clock, S, r, b); block 0 of stream 0 the program's own. A run of --single-stream holds
// the program's own stream alone: {"clock", "stream": 0, "singleStream": true, "runs": R,
// "photons": N}. A run writes one part; a merge the union of its inputs' parts.
// A part of the study engine says so ("engine": "study"): its blocks follow generators of
// another kind, which share no photons with the exact engine's of the same keys.
nlohmann::json runPart(ClockTime clock, std::uint64_t stream, bool singleStream,
                       const BlocksFollowed& followed, std::uint64_t photons,
                       Engine engine = Engine::Exact);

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
  Engine engine = Engine::Exact;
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

// Why two parts may hold the same photons, or empty.
std::string overlap(const Part& a, const Part& b);

// The parts a run's JSON records (or, for a run or a merge written before parts were recorded,
// its settings or its list of merged runs say), each checked: its blocks add up to its photons,
// the parts' photons to `incident`, a run holds the one part its settings name, and no two parts
// repeat each other's photons. BadField otherwise.
std::vector<Part> partsOf(const nlohmann::json& run, const nlohmann::json& settings,
                          const std::string& file, std::uint64_t incident, bool interrupted);

}  // namespace qolva
