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

namespace {
constexpr double kDecadesShown = 1000.0;
}  // namespace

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
