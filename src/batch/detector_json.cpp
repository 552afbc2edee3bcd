#include "batch/detector_json.h"

#include <cmath>

#include "batch/json_fields.h"

namespace qolva {
namespace {

struct ImageField {
  const char* key;
  std::vector<double> ImageReceptor::*image;
  bool grid;
};
constexpr ImageField kImageFields[] = {
    {"detectorSignalKeV", &ImageReceptor::detectorSignalKeV, false},
    {"detectorSignalSquaresKeV2", &ImageReceptor::detectorSignalSquaresKeV2, false},
    {"detectorQuanta", &ImageReceptor::detectorQuanta, false},
    {"detectorQuantaSquares", &ImageReceptor::detectorQuantaSquares, false},
    {"detectorSignalGridKeV", &ImageReceptor::detectorSignalGridKeV, true},
    {"detectorSignalGridSquaresKeV2", &ImageReceptor::detectorSignalGridSquaresKeV2, true},
    {"detectorSignalCrossKeV2", &ImageReceptor::detectorSignalCrossKeV2, true},
    {"detectorQuantaGrid", &ImageReceptor::detectorQuantaGrid, true},
    {"detectorQuantaGridSquares", &ImageReceptor::detectorQuantaGridSquares, true},
};

// The scattered photons' share of the detector's signal and quanta, which the receptor keeps for
// every detector (the air-kerma one included): the console's image takes its scatter from them.
// A run written before the receptor kept them has none, and its console shows the primary alone.
constexpr ImageField kScatterFields[] = {
    {"scatterDetectorSignalKeV", &ImageReceptor::scatterDetectorSignalKeV, false},
    {"scatterDetectorQuanta", &ImageReceptor::scatterDetectorQuanta, false},
    {"scatterDetectorSignalSquaresKeV2", &ImageReceptor::scatterDetectorSignalSquaresKeV2, false},
    {"scatterDetectorQuantaSquares", &ImageReceptor::scatterDetectorQuantaSquares, false},
    {"scatterDetectorSignalGridKeV", &ImageReceptor::scatterDetectorSignalGridKeV, true},
    {"scatterDetectorQuantaGrid", &ImageReceptor::scatterDetectorQuantaGrid, true},
    {"scatterDetectorSignalGridSquaresKeV2", &ImageReceptor::scatterDetectorSignalGridSquaresKeV2,
     true},
    {"scatterDetectorQuantaGridSquares", &ImageReceptor::scatterDetectorQuantaGridSquares, true},
};

constexpr const char* kCoverMaterial =
    "carbon-fibre composite: 70 % carbon fibre (C), 30 % epoxy resin (C21H24O4) by mass, "
    "1.55 g/cm3";

}  // namespace

nlohmann::json detectorJson(const DetectorDesign& d) {
  nlohmann::json json = {{"kind", detectorName(d.kind)}, {"material", detectorMaterial(d.kind)}};
  if (d.isLayer()) {
    json["layerMgPerCm2"] = d.layerMgPerCm2;
    json["coverMm"] = d.coverMm;
    json["coverMaterial"] = kCoverMaterial;
  }
  return json;
}

DetectorDesign readDetectorJson(const nlohmann::json& j, const std::string& path) {
  const nlohmann::json& kind = member(j, path, "kind");
  const std::optional<DetectorKind> named = detectorNamed(textOf(kind, joined(path, "kind")));
  if (!named) refuse(joined(path, "kind"), kind, "not kerma, energy, csi, gos or ase");
  DetectorDesign d = detectorOfKind(*named);
  if (d.isLayer()) {
    d.layerMgPerCm2 = amountOf(member(j, path, "layerMgPerCm2"), joined(path, "layerMgPerCm2"));
    d.coverMm = amountOf(member(j, path, "coverMm"), joined(path, "coverMm"));
  }
  if (const std::string problem = detectorDesignError(d); !problem.empty())
    refuse(path, j, "not a detector a run can have: " + problem);
  return d;
}

void addReceptorDetector(nlohmann::json& receptor, const ImageReceptor& tally) {
  for (const ImageField& field : kScatterFields) {
    if (!field.grid || tally.grid()) receptor[field.key] = tally.*field.image;
  }
  if (!tally.keepsDetectorImages()) return;
  receptor["detector"] = detectorJson(tally.detector());
  for (const ImageField& field : kImageFields) {
    if (!field.grid || tally.grid()) receptor[field.key] = tally.*field.image;
  }
}

void readReceptorDetectorDesign(const nlohmann::json& r, ImageReceptor& tally) {
  tally.setDetector(r.contains("detector") ? readDetectorJson(r["detector"], "receptor.detector")
                                           : DetectorDesign{});
}

bool holdsScatterShares(const nlohmann::json& receptor) {
  return receptor.contains(kScatterFields[0].key);
}

void readReceptorDetectorImages(const nlohmann::json& r, ImageReceptor& tally) {
  if (holdsScatterShares(r)) {
    for (const ImageField& field : kScatterFields) {
      if (!field.grid || tally.grid())
        tally.*field.image = amountsOf(r, "receptor", field.key, ImageReceptor::kPixels);
    }
  }
  if (!tally.keepsDetectorImages()) return;
  for (const ImageField& field : kImageFields) {
    if (!field.grid || tally.grid())
      tally.*field.image = amountsOf(r, "receptor", field.key, ImageReceptor::kPixels);
  }
}

std::vector<std::pair<const char*, const std::vector<double>*>> detectorImageFields(
    const ImageReceptor& tally) {
  std::vector<std::pair<const char*, const std::vector<double>*>> fields;
  for (const ImageField& field : kImageFields)
    fields.emplace_back(field.key, &(tally.*field.image));
  for (const ImageField& field : kScatterFields)
    fields.emplace_back(field.key, &(tally.*field.image));
  return fields;
}

void addExposureDetector(nlohmann::json& e, const ExposureFigures& f) {
  if (!f.hasDetector) return;
  const DetectorCalibration& c = f.calibration;
  if (f.hasCalibration) {
    e["detector"] = detectorJson(c.detector);
    e["rqa5"] = {{"voltageKV", kRqa5VoltageKV},
                 {"addedMmAl", kRqa5AddedMmAl},
                 {"wantedHvl1MmAl", kRqa5Hvl1MmAl},
                 {"inherentMmAl", c.beam.inherentMmAl},
                 {"hvl1MmAl", c.beam.hvl1MmAl},
                 {"signalPerKermaGPerCm2", c.signalPerKerma},
                 {"quantaPerKermaGPerKeVCm2", c.quantaPerKerma},
                 {"signalKeVPerCm2PerUGy", c.signalKeVPerCm2PerUGy},
                 {"quantaPerCm2PerUGy", c.quantaPerCm2PerUGy}};
  }
  e["exposureIndexAirKerma"] = f.exposureIndexAirKerma;
  e["exposureIndexAirKermaUncertainty"] = f.exposureIndexAirKermaUncertainty;
  if (f.hasDetectorSignal) e["detectedQuantaPerElement"] = f.detectedQuantaPerElement;
  if (f.hasGrid) {
    e["exposureIndexAirKermaGrid"] = f.exposureIndexAirKermaGrid;
    if (f.hasDetectorSignal) {
      e["exposureIndexGridUncertainty"] = f.exposureIndexGridUncertainty;
      e["aecGridFactorUncertainty"] = f.aecGridFactorUncertainty;
      e["detectedQuantaPerElementGrid"] = f.detectedQuantaPerElementGrid;
    }
  }
}

std::optional<DetectorCalibration> readExposureCalibration(const nlohmann::json& e) {
  if (!e.contains("detector") && !e.contains("rqa5")) return std::nullopt;
  DetectorCalibration c;
  c.detector = readDetectorJson(member(e, "exposure", "detector"), "exposure.detector");
  const nlohmann::json& r = member(e, "exposure", "rqa5");
  const std::string path = "exposure.rqa5";
  auto amount = [&](const char* key) { return amountOf(member(r, path, key), joined(path, key)); };
  c.beam.ok = true;
  c.beam.inherentMmAl = amount("inherentMmAl");
  c.beam.hvl1MmAl = amount("hvl1MmAl");
  c.signalPerKerma = amount("signalPerKermaGPerCm2");
  c.quantaPerKerma = amount("quantaPerKermaGPerKeVCm2");
  c.signalKeVPerCm2PerUGy = amount("signalKeVPerCm2PerUGy");
  c.quantaPerCm2PerUGy = amount("quantaPerCm2PerUGy");
  if (!(c.signalPerKerma > 0.0))
    refuse(joined(path, "signalPerKermaGPerCm2"), r["signalPerKermaGPerCm2"], "not above 0");
  return c;
}

}  // namespace qolva
