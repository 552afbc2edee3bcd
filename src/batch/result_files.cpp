// What a run writes besides its result's JSON: the depth dose as CSV, the receptor's images as
// PNG, and the result itself in the format asked for.
#include "batch/result_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>

#include "batch/exit_status.h"
#include "batch/grey_png.h"
#include "batch/result_output.h"
#include "batch/text_report.h"
#include "common/csv_number.h"
#include "common/csv_table.h"
#include "dose/dose_csv.h"
#include "exposure/console_dicom.h"
#include "receptor/radiograph_scale.h"
#include "transport/export_stamp.h"

namespace qolva {

std::string depthDoseStamp(const BatchOptions& o, std::uint64_t photons) {
  ExportStamp stamp;
  stamp.settings = o.settings;
  stamp.photons = photons;
  stamp.clock = o.warmUp;
  std::string text;
  for (const auto& [key, value] : stampFields(stamp))
    text += csvNote(key, value);
  // A file of the batch, read alone, states the field and distance the windows leave out at
  // their defaults, and which of the batch's streams its photons are.
  text += csvNote("fieldXCm", csvNumber(o.experiment.fieldXCm));
  text += csvNote("fieldYCm", csvNumber(o.experiment.fieldYCm));
  text += csvNote("fsdCm", csvNumber(o.experiment.fsdCm));
  if (o.singleStream) text += csvNote("singleStream", "yes");
  if (o.stream != 0) text += csvNote("stream", std::to_string(o.stream));
  if (o.runs != 1) text += csvNote("runs", std::to_string(o.runs));
  return text;
}

std::string writeDepthDoseCsv(const DoseSummary& s, const std::string& stamp,
                              const std::string& path) {
  return writeWholeFile(path, stamp + depthDoseCsv(s));
}

namespace {

std::string yesNo(bool b) {
  return b ? "yes" : "no";
}

// A scale as the Scale chunk states it.
std::string scaleText(const RadiographScale& window, const char* whose) {
  char text[512];
  std::snprintf(text, sizeof text,
                "logarithmic, much energy dark as a radiograph is read: level = 65535 (1 - ln(E / "
                "%.6g keV) / ln(%.6g keV / %.6g keV)), E the energy per 0.5 x 0.5 cm pixel, white "
                "(65535) unexposed and at or below the faint end, black (0) at the largest; %s",
                window.faintestKeV, window.largestKeV, window.faintestKeV, whose);
  return text;
}

std::vector<std::uint16_t> greyLevels(const std::vector<double>& energyKeV,
                                      const RadiographScale& window) {
  std::vector<std::uint16_t> levels(energyKeV.size(), 0);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double blackening = window.exposure(energyKeV[i]);
    levels[i] = static_cast<std::uint16_t>(std::lround((1.0 - blackening) * 65535.0));
  }
  return levels;
}

}  // namespace

PngStamp receptorPngStamp(const BatchOptions& o, const ImageReceptor& receptor) {
  ExportStamp stamp;
  stamp.settings = o.settings;
  stamp.photons = receptor.histories;
  stamp.clock = o.warmUp;
  stamp.gapCm = receptor.gapCm();
  stamp.experiment = o.experiment;
  PngStamp fields = stampFields(stamp);
  const auto has = [&fields](const char* key) {
    return std::any_of(fields.begin(), fields.end(),
                       [key](const auto& f) { return f.first == key; });
  };
  // The windows leave out the field and distance of every earlier export; a picture of the
  // batch, read alone, states them.
  if (!has("fieldXCm")) {
    fields.emplace_back("fieldXCm", csvNumber(o.experiment.fieldXCm));
    fields.emplace_back("fieldYCm", csvNumber(o.experiment.fieldYCm));
    fields.emplace_back("fsdCm", csvNumber(o.experiment.fsdCm));
  }
  if (const std::optional<GridDesign>& g = receptor.grid()) {
    fields.emplace_back("gridRatio", csvNumber(g->ratio));
    fields.emplace_back("gridLinesPerCm", csvNumber(g->linesPerCm));
    fields.emplace_back("gridStripUm", csvNumber(g->stripUm));
    fields.emplace_back("gridInterspace", g->interspace == GridInterspace::Fibre ? "fibre" : "al");
    fields.emplace_back("gridFocusCm", g->parallel ? "parallel" : csvNumber(g->focusCm));
    if (!g->parallel) {
      fields.emplace_back("gridDecentreCm", csvNumber(g->decentreCm));
      fields.emplace_back("gridUpsideDown", yesNo(g->upsideDown));
    }
    if (g->cover != GridCover::None) {
      fields.emplace_back("gridCover", gridCoverName(g->cover));
      fields.emplace_back("gridCoverMm", csvNumber(g->coverMm));
    }
  } else {
    fields.emplace_back("gridRatio", "none");
  }
  if (o.wantsExposure()) fields.emplace_back("mAs", csvNumber(o.exposure.mAs));
  if (o.stream != 0) fields.emplace_back("stream", std::to_string(o.stream));
  if (o.runs != 1) fields.emplace_back("runs", std::to_string(o.runs));
  return fields;
}

std::vector<std::string> receptorPngPaths(const std::string& prefix, bool withGrid) {
  std::vector<std::string> paths;
  for (const char* name : {"primary", "scatter", "total"})
    paths.push_back(prefix + "-" + name + ".png");
  if (withGrid) {
    for (const char* name : {"primary", "scatter", "total"})
      paths.push_back(prefix + "-" + name + "-grid.png");
  }
  return paths;
}

std::vector<std::string> writeReceptorImages(const ImageReceptor& receptor,
                                             const std::string& prefix, const PngStamp& stamp) {
  const bool withGrid = receptor.grid().has_value();
  const std::vector<double> total = receptor.totalEnergyKeV();
  const std::vector<double> totalGrid = withGrid ? receptor.totalEnergyGridKeV() : total;
  const std::vector<std::string> paths = receptorPngPaths(prefix, withGrid);
  // The receptor pane's images, each on its own scale; behind the grid its images too, and its
  // total on the scale it shares with the total without it, as the scatter-control pane shows
  // the two.
  const RadiographScale totalScale = radiographScale(total);
  const RadiographScale pairScale = sharedScale(totalScale, radiographScale(totalGrid));
  const char* own = "this image's own scale, from the exposed pixel at the 2nd percentile";
  const struct {
    const char* title;
    const std::vector<double>* image;
    RadiographScale window;
    const char* whose;
  } images[] = {
      {"primary energy", &receptor.primaryEnergyKeV, radiographScale(receptor.primaryEnergyKeV),
       own},
      {"scatter energy", &receptor.scatterEnergyKeV, radiographScale(receptor.scatterEnergyKeV),
       own},
      {"total energy", &total, totalScale, own},
      {"primary energy behind the grid", &receptor.primaryEnergyGridKeV,
       radiographScale(receptor.primaryEnergyGridKeV), own},
      {"scatter energy behind the grid", &receptor.scatterEnergyGridKeV,
       radiographScale(receptor.scatterEnergyGridKeV), own},
      {"total energy behind the grid", &totalGrid, pairScale,
       "one scale with the total without the grid, from the fainter of their 2nd-percentile "
       "pixels to the larger of their largest"},
  };
  // 5 mm pixels: 200 to the metre.
  const auto perMetre = static_cast<unsigned>(std::lround(100.0 / ImageReceptor::kPixelCm));
  std::vector<std::string> problems;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const auto& image = images[k];
    PngStamp text = {{"Title", std::string("Qolva receptor, ") + image.title},
                     {"Software", "Qolva " QOLVA_VERSION " (qolva-batch)"}};
    text.insert(text.end(), stamp.begin(), stamp.end());
    text.emplace_back("Scale", scaleText(image.window, image.whose));
    text.emplace_back("scaleFaintKeV", csvNumber(image.window.faintestKeV));
    text.emplace_back("scaleLargestKeV", csvNumber(image.window.largestKeV));
    text.emplace_back("pixelCm", csvNumber(ImageReceptor::kPixelCm));
    text.emplace_back("Orientation", "x to the right, y downwards, 0 to 40 cm");
    const std::string problem =
        writeGreyPng16(paths[k], greyLevels(*image.image, image.window), ImageReceptor::kColumns,
                       ImageReceptor::kRows, text, perMetre);
    // The others are written all the same: one that failed takes none of them with it.
    if (!problem.empty()) problems.push_back(problem);
  }
  return problems;
}

std::string writeConsoleDicom(const BatchOptions& o, const Simulation& simulation,
                              const RunFacts& facts, const RunOutput& output) {
  const ImageReceptor* receptor = simulation.observer<ImageReceptor>();
  if (receptor == nullptr || !output.exposureFigures)
    return o.dicomPath + ": cannot write (the run has no receptor or no exposure)";
  ConsoleRun run;
  run.tables = simulation.tables.get();
  run.beam = facts.used;
  run.spectrum = &simulation.spectrum;
  run.experiment = o.experiment;
  run.receptor = receptor;
  run.exposure = o.exposure;
  run.calibration = &output.exposureFigures->calibration;
  run.freePath = o.engine == Engine::Study ? FreePathDraw::StudyEngine : FreePathDraw::ExactEngine;
  ConsoleRadiograph radiograph = radiographOfRun(run, WindowLevel{}, 0);
  if (!radiograph.error.empty())
    return o.dicomPath + ": cannot write (no radiograph: " + radiograph.error + ")";
  std::string error;
  const std::optional<std::string> bytes =
      dicomRadiographBytes(dicomOfConsole(run, std::move(radiograph), *output.exposureFigures,
                                          output.hvl1MmAl, "qolva-batch"),
                           error);
  if (!bytes) return o.dicomPath + ": cannot write (" + error + ")";
  return writeWholeFile(o.dicomPath, *bytes);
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
