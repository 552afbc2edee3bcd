#include "batch/detector_options.h"

#include <CLI/CLI.hpp>

#include "batch/batch_options.h"

namespace qolva {

void addDetectorOptions(CLI::App& app, DetectorOptionTexts& t) {
  app.add_option("--detector", t.kind,
                 "the detector on the receptor's plane (implies --receptor): kerma (a thin air "
                 "detector, today's Kd), energy (every photon's whole energy), csi (CsI:Tl, "
                 "216 mg/cm²), gos (Gd2O2S:Tb, 133 mg/cm²) or ase (a-Se, 214 mg/cm²); with "
                 "--exposure its EI, DI and AEC are the detector's, calibrated in RQA5")
      ->check(CLI::IsMember({"kerma", "energy", "csi", "gos", "ase"}))
      ->capture_default_str();
  app.add_option("--detector-mg", t.layerMg,
                 "the detector layer's areal density, mg/cm² (10 to 1000; csi, gos or ase)")
      ->type_name("MG_PER_CM2");
  app.add_option("--cover-mm", t.coverMm,
                 "the detector's carbon-fibre front cover (70 % carbon fibre, 30 % epoxy by "
                 "mass, 1.55 g/cm³), mm (0 for none to 5; default 1; csi, gos or ase)")
      ->type_name("MM");
  app.add_option("--pitch", t.pitchMm, "the same as --detector-pitch")->type_name("MM");
}

DetectorOptions readDetectorOptions(const CLI::App& app, const DetectorOptionTexts& t) {
  DetectorOptions o;
  o.given = app.count("--detector") > 0;
  const DetectorKind kind = detectorNamed(t.kind).value_or(DetectorKind::AirKerma);
  o.design = detectorOfKind(kind);
  if (app.count("--pitch") > 0) {
    if (app.count("--detector-pitch") > 0) {
      o.error = "--pitch is another name for --detector-pitch: give one of them";
      return o;
    }
    o.pitchText = t.pitchMm;
  }
  for (const auto& [option, text, value] : {std::tuple<const char*, const std::string&, double&>{
                                                "--detector-mg", t.layerMg, o.design.layerMgPerCm2},
                                            {"--cover-mm", t.coverMm, o.design.coverMm}}) {
    if (app.count(option) == 0) continue;
    if (text.empty()) {
      o.error = std::string(option) + " needs a value, not an empty text";
      return o;
    }
    if (!o.design.isLayer()) {
      o.error = std::string(option) + " describes a detector layer: add --detector csi, gos or ase";
      return o;
    }
    const std::optional<double> number = parseReal(text);
    if (!number) {
      o.error = std::string(option) + " expects a number, not \"" + text + "\"";
      return o;
    }
    value = *number;
  }
  if (const std::string problem = detectorDesignError(o.design); !problem.empty())
    o.error = "--detector " + t.kind + ": " + problem;
  return o;
}

}  // namespace qolva
