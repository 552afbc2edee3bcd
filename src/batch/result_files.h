#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "dose/dose_tally.h"
#include "receptor/image_receptor.h"

namespace qolva {

// The dose on the beam's central axis against depth, as CSV; empty, or why it failed.
std::string writeDepthDoseCsv(const DoseSummary& summary, const std::string& path);

// PREFIX-primary.png, PREFIX-scatter.png and PREFIX-total.png: the three energy images, 16-bit
// grey, brightest where most energy landed; empty, or why one failed.
std::string writeReceptorImages(const ImageReceptor& receptor, const std::string& prefix);

// Writes the result as JSON or as the text report, to standard output or, with a path, to that
// file once whole; the status to end with (said on standard error when it failed).
int emitResult(const nlohmann::json& out, const std::string& format, const std::string& outputPath);

}  // namespace qolva
