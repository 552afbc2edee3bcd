// What a run writes besides its result's JSON: the depth dose as CSV, the receptor's images as
// PNG, and the result itself in the format asked for.
#include "batch/result_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

#include "batch/exit_status.h"
#include "batch/grey_png.h"
#include "batch/result_output.h"
#include "batch/text_report.h"
#include "receptor/radiograph_scale.h"

namespace qolva {

std::string writeDepthDoseCsv(const DoseSummary& s, const std::string& path) {
  std::string csv = "depthCm,doseGyPerPhoton\n";
  for (std::size_t k = 0; k < s.axisDepthCm.size(); ++k) {
    char row[64];
    std::snprintf(row, sizeof row, "%.17g,%.17g\n", s.axisDepthCm[k], s.axisGyPerPhoton[k]);
    csv += row;
  }
  return writeWholeFile(path, csv);
}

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
    // The pane's grey scale, brightest where most energy landed.
    const RadiographScale window = radiographScale(*image.image);
    std::vector<std::uint16_t> levels(image.image->size(), 0);
    for (std::size_t i = 0; i < levels.size(); ++i)
      levels[i] =
          static_cast<std::uint16_t>(std::lround(window.exposure((*image.image)[i]) * 65535.0));
    char scale[400];
    std::snprintf(scale, sizeof scale,
                  "logarithmic: level = 65535 ln(E / %.6g keV) / ln(%.6g keV / %.6g keV), E the "
                  "energy per 0.5 x 0.5 cm pixel, from the exposed pixel at the 2nd percentile "
                  "(0 at or below it) to the largest (65535)",
                  window.faintestKeV, window.largestKeV, window.faintestKeV);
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

// Writes the result to standard output or, with a path, to that file once whole; the status to
// end with.
int emitResult(const nlohmann::json& out, const std::string& format,
               const std::string& outputPath) {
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

}  // namespace qolva
