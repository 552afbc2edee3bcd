#include "batch/run_json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "batch/detector_json.h"
#include "batch/json_fields.h"
#include "batch/run_parts.h"

#include "common/typed_number.h"
#include "lessons/run_figures.h"
#include "physics/constants.h"
#include "receptor/grid_figures.h"

namespace qolva {
namespace {

// The figures of the table that `section` holds and the run of `snapshot` kept the tallies of,
// each under its key, a measured one with its uncertainty beside it.
void addFigures(nlohmann::json& into, FigureSection section, const RunSnapshot& snapshot) {
  for (const FigureEntry& figure : figureTable()) {
    if (figure.section != section || !figure.availableIn(snapshot)) continue;
    const Measured m = figure.compute(snapshot);
    const std::string key(figure.key());
    into[key] = m.value;
    if (figure.spread == FigureSpread::Measured) into[key + kUncertaintySuffix] = m.sigma;
  }
}

nlohmann::json regionJson(const PixelRegion& r) {
  const double cm = ImageReceptor::kPixelCm;
  return {{"xFromCm", r.firstColumn * cm},
          {"xToCm", (r.lastColumn + 1) * cm},
          {"yFromCm", r.firstRow * cm},
          {"yToCm", (r.lastRow + 1) * cm}};
}

// The histories' squares per region of the dose summary, which a merge adds as it adds the cells.
nlohmann::json historySquaresJson(const DoseTally& dose) {
  const std::vector<double>& q = dose.regionSquaresKeV2;
  return {
      {"phantomKeV2", q[DoseTally::kPhantomRegion]},
      {"boneKeV2", q[DoseTally::kBoneRegion]},
      {"lungKeV2", q[DoseTally::kLungRegion]},
      {"centralAxisKeV2", std::vector<double>(q.begin() + DoseTally::kFirstAxisRegion, q.end())},
      {"entranceTimesExitKeV2", dose.entranceTimesExitKeV2}};
}

// A grid as the result records it; a parallel grid's focus is the word "parallel". The covers
// are there only when the grid has them, so that a grid without them is written as it was before
// covers could be had, and a merge compares runs of either kind as the same grid.
nlohmann::json gridJson(const GridDesign& g) {
  nlohmann::json json = {{"ratio", g.ratio},
                         {"linesPerCm", g.linesPerCm},
                         {"stripUm", g.stripUm},
                         {"interspace", g.interspace == GridInterspace::Fibre ? "fibre" : "al"},
                         {"decentreCm", g.decentreCm},
                         {"upsideDown", g.upsideDown}};
  json["focusCm"] = g.parallel ? nlohmann::json("parallel") : nlohmann::json(g.focusCm);
  if (g.cover != GridCover::None) {
    json["cover"] = gridCoverName(g.cover);
    json["coverMm"] = g.coverMm;
  }
  return json;
}

void addGrid(nlohmann::json& json, const ImageReceptor& receptor) {
  json["grid"] = gridJson(*receptor.grid());
  json["primaryEnergyGridKeV"] = receptor.primaryEnergyGridKeV;
  json["scatterEnergyGridKeV"] = receptor.scatterEnergyGridKeV;
  json["primaryCrossKeV2"] = receptor.primaryCrossKeV2;
  json["scatterCrossKeV2"] = receptor.scatterCrossKeV2;
  json["primaryGridSquaresKeV2"] = receptor.primaryGridSquaresKeV2;
  json["scatterGridSquaresKeV2"] = receptor.scatterGridSquaresKeV2;
  json["airKermaGridSum"] = receptor.airKermaGridSum;
  json["countGridSum"] = receptor.countGridSum;
  RunSnapshot figures;
  figures.receptor = summarise(receptor);
  figures.grid = gridFigures(receptor);
  addFigures(json["gridFigures"], FigureSection::Grid, figures);
}

GridDesign readGridJson(const nlohmann::json& g) {
  const std::string path = "receptor.grid";
  GridDesign grid;
  grid.ratio = amountOf(member(g, path, "ratio"), path + ".ratio");
  grid.linesPerCm = amountOf(member(g, path, "linesPerCm"), path + ".linesPerCm");
  grid.stripUm = amountOf(member(g, path, "stripUm"), path + ".stripUm");
  const nlohmann::json& interspace = member(g, path, "interspace");
  const std::string& material = textOf(interspace, path + ".interspace");
  if (material != "al" && material != "fibre")
    refuse(path + ".interspace", interspace, "neither al nor fibre");
  grid.interspace = material == "fibre" ? GridInterspace::Fibre : GridInterspace::Aluminium;
  const nlohmann::json& decentre = member(g, path, "decentreCm");
  if (!decentre.is_number() || !std::isfinite(decentre.get<double>()))
    refuse(path + ".decentreCm", decentre, "not a finite number of cm");
  grid.decentreCm = decentre.get<double>();
  const nlohmann::json& upsideDown = member(g, path, "upsideDown");
  if (!upsideDown.is_boolean()) refuse(path + ".upsideDown", upsideDown, "neither true nor false");
  grid.upsideDown = upsideDown.get<bool>();
  const nlohmann::json& focus = member(g, path, "focusCm");
  grid.parallel = focus == "parallel";
  if (!grid.parallel) grid.focusCm = amountOf(focus, path + ".focusCm");
  // A grid without covers has neither key; one with them has both.
  if (g.contains("cover") || g.contains("coverMm")) {
    const nlohmann::json& cover = member(g, path, "cover");
    const std::optional<GridCover> material = gridCoverNamed(textOf(cover, path + ".cover"));
    if (!material || *material == GridCover::None)
      refuse(path + ".cover", cover, "neither fibre nor aluminium");
    grid.cover = *material;
    grid.coverMm = amountOf(member(g, path, "coverMm"), path + ".coverMm");
  }
  const std::string problem = gridDesignError(grid);
  if (!problem.empty()) refuse(path, g, "not a grid a run can have: " + problem);
  return grid;
}

}  // namespace

nlohmann::json receptorJson(const ImageReceptor& receptor) {
  const ReceptorSummary s = summarise(receptor);
  nlohmann::json json = {{"gapCm", receptor.gapCm()},
                         {"phantomDepthCm", receptor.phantomDepthCm()},
                         {"pixelCm", ImageReceptor::kPixelCm},
                         {"columns", ImageReceptor::kColumns},
                         {"rows", ImageReceptor::kRows},
                         {"histories", receptor.histories},
                         {"regions",
                          {{"centre", regionJson(s.centre)},
                           {"water", regionJson(s.water)},
                           {"bone", regionJson(s.bone)},
                           {"lung", regionJson(s.lung)},
                           {"boneWaterLeft", regionJson(s.boneWaterLeft)},
                           {"boneWaterRight", regionJson(s.boneWaterRight)},
                           {"lungWater", regionJson(s.lungWater)}}},
                         {"primaryCount", receptor.primaryCount},
                         {"scatterCount", receptor.scatterCount},
                         {"primaryEnergyKeV", receptor.primaryEnergyKeV},
                         {"scatterEnergyKeV", receptor.scatterEnergyKeV},
                         {"primarySquaresKeV2", receptor.primarySquaresKeV2},
                         {"scatterSquaresKeV2", receptor.scatterSquaresKeV2},
                         {"airKermaSum", receptor.airKermaSum},
                         {"airKermaSquares", receptor.airKermaSquares}};
  RunSnapshot figures;
  figures.receptor = s;
  addFigures(json, FigureSection::Receptor, figures);
  if (receptor.grid()) addGrid(json, receptor);
  addReceptorDetector(json, receptor);
  return json;
}

nlohmann::json doseJson(const DoseTally& dose, const DoseSummary& s) {
  nlohmann::json json = {{"cells", {dose.cellsX, dose.cellsY, dose.cellsZ}},
                         {"incidentKeV", dose.incidentKeV},
                         {"escapedKeV", dose.escapedKeV},
                         {"depositedKeV", dose.depositedKeV},
                         {"unfollowedKeV", dose.unfollowedKeV},
                         {"centralAxis",
                          {{"depthCm", s.axisDepthCm},
                           {"doseGyPerPhoton", s.axisGyPerPhoton},
                           {"doseGyPerPhotonUncertainty", s.axisGyPerPhotonUncertainty}}},
                         {"energyKeV", dose.energyKeV},
                         {"historySquares", historySquaresJson(dose)}};
  RunSnapshot figures;
  figures.dose = s;
  addFigures(json, FigureSection::Dose, figures);
  return json;
}

nlohmann::json exposureJson(const ExposureSettings& s, const ExposureFigures& f) {
  nlohmann::json json = {{"mAs", s.mAs},
                         {"outputRefUGyPerMAs", s.outputRefUGyPerMAs},
                         {"outputExponent", s.outputExponent},
                         {"eiTarget", s.eiTarget},
                         {"detectorPitchMm", s.detectorPitchMm},
                         {"cnrTarget", s.cnrTarget}};
  RunSnapshot figures;
  figures.exposure = f;
  addFigures(json, FigureSection::Exposure, figures);
  // Not a summary figure but a curve: the dose of each depth cell on the axis.
  if (f.hasDose) json["centralAxisDoseMGy"] = f.centralAxisDoseMGy;
  addExposureDetector(json, f);
  return json;
}

nlohmann::json backscatterJson(const BackscatterTally& t) {
  return {{"squareHalfSideCm", {t.halfSideXCm(), t.halfSideYCm()}},
          {"histories", t.histories},
          {"incidentKermaSum", t.incidentKermaSum},
          {"backscatterKermaSum", t.backscatterKermaSum},
          {"incidentKermaSquares", t.incidentSquares},
          {"backscatterKermaSquares", t.backscatterSquares},
          {"incidentTimesBackscatter", t.incidentTimesBackscatter}};
}

void addImagePerDose(nlohmann::json& dose, const ImagePerDose& merit) {
  RunSnapshot figures;
  figures.imagePerDose = merit;
  addFigures(dose, FigureSection::Dose, figures);
}

void addFormatKeys(nlohmann::json& out) {
  out["software"] = "Qolva " QOLVA_VERSION;
  out["formatVersion"] = kRunFormatVersion;
  // Element i of the histogram and of the spectrum is bin i + 1: photons drawn at exactly
  // (i + 1) x 0.5 keV, which the windows draw as the band from i x 0.5 to (i + 1) x 0.5 keV.
  out["histogramBinKeV"] = kBinWidthKeV;
  out["histogramFirstKeV"] = kBinWidthKeV;
}

nlohmann::json countersJson(const RunCounters& counters) {
  nlohmann::json json = nlohmann::json::object();
  for (const CounterField& field : kCounterFields)
    json[field.key] = counters.*field.member;
  return json;
}

RunOutput runJson(const BatchOptions& o, const Simulation& simulation, const RunFacts& facts) {
  RunOutput result;
  nlohmann::json& out = result.json;
  addFormatKeys(out);
  const SpectrumSettings& s = o.settings;
  out["settings"] = {
      {"kv", s.voltage},
      {"kvUsed", facts.used.voltageKV},
      {"inherent", s.inherent},
      {"inherentUsed", facts.used.inherentMmAl},
      {"al", s.aluminium},
      {"alUsed", facts.used.aluminiumMm},
      {"cu", s.copper},
      {"cuUsed", facts.used.copperMm},
      {"photons", o.photons},
      {"photonsUsed", o.perRun},
      {"runs", o.runs},
      {"fieldCm", {o.experiment.fieldXCm, o.experiment.fieldYCm}},
      {"fsdCm", o.experiment.fsdCm},
      {"clock", o.clock.empty() ? "local " + clockText(o.warmUp) : clockText(o.warmUp)},
      {"data", facts.dataPath},
      {"dataSha256", facts.dataSha256},
      {"meanEnergyKeV", meanEnergyKeV(simulation.spectrum)}};
  if (o.stream != 0) out["settings"]["stream"] = o.stream;
  out["settings"]["engine"] = engineName(o.engine);
  RunSnapshot beam;
  beam.quality = beamQuality(simulation.spectrum, simulation.tables->filters);
  result.hvl1MmAl = beam.quality.aluminium.firstMm;
  addFigures(out["beamQuality"], FigureSection::BeamQuality, beam);
  const RunCounters& c = simulation.counters;
  // A run stopped by a signal holds the photons it finished, every count and tally of them; it
  // says so, so that merge takes it only when told to.
  if (c.incident < facts.photonsAsked) {
    out["interrupted"] = true;
    out["photonsDone"] = c.incident;
  }
  const ImageReceptor* receptor = simulation.observer<ImageReceptor>();
  const DoseTally* dose = simulation.observer<DoseTally>();
  if (receptor) out[receptor->name()] = receptorJson(*receptor);
  if (dose) {
    result.doseSummary = summariseDose(*dose, *simulation.tables, c.incident);
    nlohmann::json& doseOut = out[dose->name()];
    doseOut = doseJson(*dose, *result.doseSummary);
    if (receptor)
      addImagePerDose(doseOut, imagePerDose(*receptor, *result.doseSummary, c.incident));
  }
  if (facts.exposure) {
    const BackscatterTally& backscatter = *simulation.observer<BackscatterTally>();
    // The detector's calibration in RQA5, with the very response its receptor tallied with.
    std::optional<DetectorCalibration> calibration;
    if (receptor) {
      const Rqa5Beam rqa5 = rqa5Beam(simulation.tables->filters);
      calibration = receptor->keepsDetectorImages()
                        ? calibrateDetector(*receptor->detectorResponse(), rqa5)
                        : calibrateDetector(DetectorResponse(receptor->detector()), rqa5);
    }
    const ExposureFigures figures =
        exposureFigures(o.exposure, *facts.exposure, backscatter,
                        result.doseSummary ? &*result.doseSummary : nullptr, receptor,
                        calibration ? &*calibration : nullptr);
    out["exposure"] = exposureJson(o.exposure, figures);
    result.exposureFigures = figures;
    out[backscatter.name()] = backscatterJson(backscatter);
  }
  if (facts.matched) {
    out["matchedHvl"] = {{"wantedHvl1MmAl", *o.matchHvl},
                         {"addedAluminiumMm", facts.matched->addedAluminiumMm},
                         {"hvl1MmAl", facts.matched->hvl1Mm}};
  }
  out["counters"] = countersJson(c);
  out["parts"] = nlohmann::json::array(
      {runPart(o.warmUp, o.stream, o.singleStream, facts.followed, c.incident, o.engine)});
  out["histogram"] = std::vector<std::uint64_t>(simulation.energyHistogram.begin() + 1,
                                                simulation.energyHistogram.end());
  out["spectrum"] =
      std::vector<double>(simulation.spectrum.table.begin() + 1, simulation.spectrum.table.end());
  return result;
}

ImageReceptor readReceptorJson(const nlohmann::json& r, double fsdCm) {
  const double depth = amountOf(member(r, "receptor", "phantomDepthCm"), "receptor.phantomDepthCm");
  const double gap = amountOf(member(r, "receptor", "gapCm"), "receptor.gapCm");
  if (gap > ImageReceptor::kLargestGapCm) refuse("receptor.gapCm", r["gapCm"], "beyond 100 cm");
  ImageReceptor receptor(depth, gap);
  receptor.setFocusSurfaceDistance(fsdCm);
  // Before the images: a grid starts new ones.
  if (r.contains("grid")) receptor.setGrid(readGridJson(r["grid"]));
  readReceptorDetectorDesign(r, receptor);
  receptor.primaryCount = countsOf(r, "receptor", "primaryCount", ImageReceptor::kPixels);
  receptor.scatterCount = countsOf(r, "receptor", "scatterCount", ImageReceptor::kPixels);
  receptor.primaryEnergyKeV = amountsOf(r, "receptor", "primaryEnergyKeV", ImageReceptor::kPixels);
  receptor.scatterEnergyKeV = amountsOf(r, "receptor", "scatterEnergyKeV", ImageReceptor::kPixels);
  receptor.primarySquaresKeV2 =
      amountsOf(r, "receptor", "primarySquaresKeV2", ImageReceptor::kPixels);
  receptor.scatterSquaresKeV2 =
      amountsOf(r, "receptor", "scatterSquaresKeV2", ImageReceptor::kPixels);
  if (receptor.grid()) {
    const struct {
      const char* key;
      std::vector<double>& image;
    } images[] = {{"primaryEnergyGridKeV", receptor.primaryEnergyGridKeV},
                  {"scatterEnergyGridKeV", receptor.scatterEnergyGridKeV},
                  {"primaryCrossKeV2", receptor.primaryCrossKeV2},
                  {"scatterCrossKeV2", receptor.scatterCrossKeV2},
                  {"primaryGridSquaresKeV2", receptor.primaryGridSquaresKeV2},
                  {"scatterGridSquaresKeV2", receptor.scatterGridSquaresKeV2},
                  {"airKermaGridSum", receptor.airKermaGridSum},
                  {"countGridSum", receptor.countGridSum}};
    for (const auto& i : images)
      i.image = amountsOf(r, "receptor", i.key, ImageReceptor::kPixels);
  }
  receptor.histories = countOf(member(r, "receptor", "histories"), "receptor.histories");
  // A run written before the receptor summed the air kerma left it out: it stays 0.
  if (r.contains("airKermaSum")) {
    receptor.airKermaSum = amountsOf(r, "receptor", "airKermaSum", ImageReceptor::kPixels);
    receptor.airKermaSquares = amountsOf(r, "receptor", "airKermaSquares", ImageReceptor::kPixels);
  }
  readReceptorDetectorImages(r, receptor);
  return receptor;
}

DoseRecord readDoseJson(const nlohmann::json& d) {
  DoseRecord dose;
  const std::vector<std::uint64_t> cells = countsOf(d, "dose", "cells", 3);
  std::uint64_t product = 1;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // No grid has more than a few dozen cells along an axis.
    if (cells[axis] == 0 || cells[axis] > 4096)
      refuse(indexed("dose.cells", axis), d["cells"][axis], "not a grid's cell count");
    dose.cells[axis] = cells[axis];
    product *= cells[axis];
  }
  dose.energyKeV = amountsOf(d, "dose", "energyKeV", product);
  dose.incidentKeV = amountOf(member(d, "dose", "incidentKeV"), "dose.incidentKeV");
  dose.escapedKeV = amountOf(member(d, "dose", "escapedKeV"), "dose.escapedKeV");
  dose.depositedKeV = amountOf(member(d, "dose", "depositedKeV"), "dose.depositedKeV");
  dose.unfollowedKeV = amountOf(member(d, "dose", "unfollowedKeV"), "dose.unfollowedKeV");
  const nlohmann::json& squares = member(d, "dose", "historySquares");
  const std::string path = "dose.historySquares";
  dose.regionSquaresKeV2 = {amountOf(member(squares, path, "phantomKeV2"), path + ".phantomKeV2"),
                            amountOf(member(squares, path, "boneKeV2"), path + ".boneKeV2"),
                            amountOf(member(squares, path, "lungKeV2"), path + ".lungKeV2")};
  for (const double axis : amountsOf(squares, path, "centralAxisKeV2", cells[2]))
    dose.regionSquaresKeV2.push_back(axis);
  dose.entranceTimesExitKeV2 =
      amountOf(member(squares, path, "entranceTimesExitKeV2"), path + ".entranceTimesExitKeV2");
  return dose;
}

DoseTally doseTallyOf(const DoseRecord& record, const PhysicsTables& tables) {
  DoseTally dose(tables);
  const std::array<std::uint64_t, 3> grid = {static_cast<std::uint64_t>(dose.cellsX),
                                             static_cast<std::uint64_t>(dose.cellsY),
                                             static_cast<std::uint64_t>(dose.cellsZ)};
  if (record.cells != grid) throw BadField("dose.cells is not the grid of the data file");
  dose.energyKeV = record.energyKeV;
  dose.incidentKeV = record.incidentKeV;
  dose.escapedKeV = record.escapedKeV;
  dose.depositedKeV = record.depositedKeV;
  dose.unfollowedKeV = record.unfollowedKeV;
  dose.regionSquaresKeV2 = record.regionSquaresKeV2;
  dose.entranceTimesExitKeV2 = record.entranceTimesExitKeV2;
  return dose;
}

RunCounters readCountersJson(const nlohmann::json& counters) {
  if (!counters.is_object()) refuse("counters", counters, "not an object");
  for (const auto& [key, value] : counters.items()) {
    const auto known = [&](const CounterField& field) { return key == field.key; };
    if (std::none_of(std::begin(kCounterFields), std::end(kCounterFields), known))
      throw BadField("counters." + key + " is not a counter of a run");
  }
  RunCounters read;
  for (const CounterField& field : kCounterFields) {
    read.*field.member =
        countOf(member(counters, "counters", field.key), std::string("counters.") + field.key);
  }
  return read;
}

}  // namespace qolva

namespace qolva {

BackscatterTally readBackscatterJson(const nlohmann::json& b,
                                     const geometry::ExperimentSettings& experiment) {
  const std::string path = "backscatter";
  const std::string field = path + ".squareHalfSideCm";
  BackscatterTally t(experiment);
  // A qolva-batch whose square was 4 x 4 cm on every field wrote its one half side, 2 cm; on a
  // field of 8 cm and more that is the square of today's, on a smaller one it is not.
  const nlohmann::json& half = member(b, path, "squareHalfSideCm");
  std::vector<double> sides;
  if (half.is_array()) {
    sides = amountsOf(b, path, "squareHalfSideCm", 2);
  } else {
    sides.assign(2, amountOf(half, field));
  }
  if (sides[0] != t.halfSideXCm() || sides[1] != t.halfSideYCm()) {
    refuse(field, half,
           "not the half sides [" + numberText(t.halfSideXCm()) + ", " +
               numberText(t.halfSideYCm()) + "] cm of the square on the run's " +
               numberText(experiment.fieldXCm) + "x" + numberText(experiment.fieldYCm) +
               " cm field");
  }
  t.histories = countOf(member(b, path, "histories"), path + ".histories");
  auto amount = [&](const char* key) { return amountOf(member(b, path, key), joined(path, key)); };
  t.incidentKermaSum = amount("incidentKermaSum");
  t.backscatterKermaSum = amount("backscatterKermaSum");
  t.incidentSquares = amount("incidentKermaSquares");
  t.backscatterSquares = amount("backscatterKermaSquares");
  t.incidentTimesBackscatter = amount("incidentTimesBackscatter");
  return t;
}

ExposureRecord readExposureJson(const nlohmann::json& e) {
  const std::string path = "exposure";
  auto amount = [&](const char* key) { return amountOf(member(e, path, key), joined(path, key)); };
  ExposureRecord r;
  // What a run could not have been given: its options take each setting only in its range.
  for (const ExposureSettingRange& range : kExposureSettingRanges) {
    const nlohmann::json& value = member(e, path, range.key);
    if (!value.is_number() || !range.holds(value.get<double>())) {
      const std::string unit = *range.unit != '\0' ? std::string(" ") + range.unit : "";
      refuse(joined(path, range.key), value,
             "not " + numberText(range.least) + " to " + numberText(range.most) + unit);
    }
    r.settings.*range.value = value.get<double>();
  }
  r.beam.filtrationFactor = amount("filtrationFactor");
  r.beam.tubeOutputUGyPerMAs = amount("tubeOutputUGyPerMAs");
  r.beam.incidentAirKermaUGy = amount("incidentAirKermaUGy");
  r.beam.kermaPerFluenceKeVCm2PerG = amount("kermaPerFluenceKeVCm2PerG");
  r.beam.fluencePerCm2 = amount("fluencePerCm2");
  r.beam.photonsInExposure = amount("photonsInExposure");
  r.beam.kapUGyCm2 = amount("kapUGyCm2");
  return r;
}

}  // namespace qolva
