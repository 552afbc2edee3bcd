#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_options.h"
#include "batch/run_json.h"

#include "dose/dose_tally.h"
#include "receptor/image_receptor.h"

namespace qolva {

// What the depth dose's CSV says of the run in its "# key,value" lines: the windows' export stamp
// of `photons` (the program and its version, the beam's settings, the clock), and besides it the
// field and the focus distance always, and the stream and the runs where they are not 0 and 1.
std::string depthDoseStamp(const BatchOptions& options, std::uint64_t photons);

// The dose on the beam's central axis against depth with its uncertainty, as CSV after `stamp`;
// empty, or why it failed.
std::string writeDepthDoseCsv(const DoseSummary& summary, const std::string& stamp,
                              const std::string& path);

// What the receptor's PNGs say of the run, as text chunks: the windows' export stamp (the program
// and its version, the beam's settings, the air gap, the photons, the clock), and besides it the
// field and the focus distance always, the grid's design (or gridRatio "none"), the mAs with the
// exposure, and the stream and the runs where they are not 0 and 1, so that a picture alone tells
// how to run it again.
using PngStamp = std::vector<std::pair<std::string, std::string>>;
PngStamp receptorPngStamp(const BatchOptions& options, const ImageReceptor& receptor);

// The files --receptor-png PREFIX writes: PREFIX-primary.png, PREFIX-scatter.png and
// PREFIX-total.png, and with a grid PREFIX-primary-grid.png, PREFIX-scatter-grid.png and
// PREFIX-total-grid.png.
std::vector<std::string> receptorPngPaths(const std::string& prefix, bool withGrid);

// The energy images as 16-bit grey PNGs on the windows' scale, much energy dark as a radiograph
// is read, each with `stamp`, its scale and a pHYs chunk of the 5 mm pixel; why each that failed
// did, or nothing.
std::vector<std::string> writeReceptorImages(const ImageReceptor& receptor,
                                             const std::string& prefix, const PngStamp& stamp);

// The radiograph the console shows of the run (the default window and level, the first noise
// draw), written to options.dicomPath as a DICOM image that states the run's exposure figures, as
// a WholeFile: empty, or why it failed, the path named.
std::string writeConsoleDicom(const BatchOptions& options, const Simulation& simulation,
                              const RunFacts& facts, const RunOutput& output);

// Writes the result as JSON or as the text report, to standard output or, with a path, to that
// file once whole; the status to end with (said on standard error when it failed).
int emitResult(const nlohmann::json& out, const std::string& format, const std::string& outputPath);

}  // namespace qolva
