// The text report of a run or a merge, read back from its JSON, for a person to read.
#include "batch/text_report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "common/uncertainty_text.h"
#include "dose/dose_tally.h"
#include "lessons/run_figures.h"
#include "spectrum/tube_spectrum.h"
#include "transport/run_counters.h"

namespace qolva {
namespace {

// A setting as the report shows it: the value used with its unit, and after it the text given
// when that reads otherwise ("150 kV (given as 200)").
std::string settingText(const nlohmann::json& settings, const std::string& key, const char* unit) {
  const std::string text = settings.at(key).get<std::string>();
  const auto used = settings.find(key + "Used");
  if (used == settings.end() || !used->is_number()) return text + " " + unit;
  char number[32];
  std::snprintf(number, sizeof number, "%g", used->get<double>());
  return std::string(number) + " " + unit + (text == number ? "" : " (given as " + text + ")");
}

void printText(const nlohmann::json& out) {
  const auto& s = out["settings"];
  const auto& c = out["counters"];
  std::printf("Tube voltage        %s\n", settingText(s, "kv", "kV").c_str());
  std::printf("Inherent filtration %s\n", settingText(s, "inherent", "mm Al").c_str());
  std::printf("Added filters       %s, %s\n", settingText(s, "al", "mm Al").c_str(),
              settingText(s, "cu", "mm Cu").c_str());
  std::printf("Mean energy         %.2f keV\n", s["meanEnergyKeV"].get<double>());
  std::printf("Photons per run     %s, %d run(s), warm-up clock %s\n",
              s["photons"].get<std::string>().c_str(), s["runs"].get<int>(),
              s["clock"].get<std::string>().c_str());
  // A merge of runs written before the field and the distance could be set has neither.
  if (s.contains("fieldCm") && s.contains("fsdCm")) {
    std::printf("Field               %g x %g cm, focus-surface distance %g cm\n",
                s["fieldCm"][0].get<double>(), s["fieldCm"][1].get<double>(),
                s["fsdCm"].get<double>());
  }
  if (out.contains("matchedHvl")) {
    const auto& m = out["matchedHvl"];
    std::printf("Matched HVL1        %.3f mm Al wanted: %s mm Al added gives %.3f mm Al\n",
                m["wantedHvl1MmAl"].get<double>(), s["al"].get<std::string>().c_str(),
                m["hvl1MmAl"].get<double>());
  }
  const auto& q = out["beamQuality"];
  auto number = [](const nlohmann::json& value) {
    return value.is_number() ? value.get<double>() : std::nan("");
  };
  std::printf("Effective energy    %.2f keV\n", number(q["effectiveEnergyKeV"]));
  std::printf("HVL1, HVL2, h (Al)  %.3f mm, %.3f mm, %.3f\n", number(q["hvl1MmAl"]),
              number(q["hvl2MmAl"]), number(q["homogeneityAl"]));
  std::printf("HVL1, HVL2, h (Cu)  %.3f mm, %.3f mm, %.3f\n", number(q["hvl1MmCu"]),
              number(q["hvl2MmCu"]), number(q["homogeneityCu"]));
  // A figure with its uncertainty; "too few photons" below the count they are shown from, or
  // while the histories' spread leaves the uncertainty undefined; "undefined" from that count on
  // for a figure that has no value (a region off the plane).
  auto figure = [&](const nlohmann::json& holder, const std::string& key, std::uint64_t histories,
                    double scale = 1.0) -> std::string {
    auto field = [&](const std::string& name) {
      return holder.contains(name) ? number(holder[name]) : std::nan("");
    };
    const double value = field(key) * scale;
    const std::string text =
        withUncertainty(value, field(key + kUncertaintySuffix) * scale, histories);
    if (!text.empty()) return text;
    if (histories >= kFewestPhotonsForFigures && std::isnan(value)) return "undefined";
    return "too few photons";
  };
  const std::uint64_t incident = c["incident"].get<std::uint64_t>();
  if (out.contains("receptor")) {
    const auto& r = out["receptor"];
    const std::uint64_t histories = r["histories"].get<std::uint64_t>();
    std::printf("Receptor            gap %.1f cm; scatter-to-primary at the centre %s\n",
                number(r["gapCm"]), figure(r, "scatterToPrimaryCentre", histories).c_str());
    std::printf("Bone contrast       %s primary, %s with scatter\n",
                figure(r, "boneContrastPrimary", histories).c_str(),
                figure(r, "boneContrastTotal", histories).c_str());
    std::printf("Lung contrast       %s primary, %s with scatter\n",
                figure(r, "lungContrastPrimary", histories).c_str(),
                figure(r, "lungContrastTotal", histories).c_str());
    if (r.contains("grid")) {
      const auto& g = r["grid"];
      const auto& f = r["gridFigures"];
      auto grid = [&](const char* key) { return figure(f, key, histories); };
      char focus[64] = "parallel";
      if (g["focusCm"].is_number())
        std::snprintf(focus, sizeof focus, "focused at %g cm", number(g["focusCm"]));
      std::printf("Grid                %g:1, %g lines/cm, %g um lead, %s interspace, %s%s",
                  number(g["ratio"]), number(g["linesPerCm"]), number(g["stripUm"]),
                  g["interspace"] == "fibre" ? "fibre" : "aluminium", focus,
                  g["upsideDown"].get<bool>() ? ", upside down" : "");
      if (number(g["decentreCm"]) != 0.0) std::printf(", decentred %g cm", number(g["decentreCm"]));
      if (g.contains("cover")) {
        std::printf(", %s covers %g mm", g["cover"] == "fibre" ? "carbon-fibre" : "aluminium",
                    number(g["coverMm"]));
      }
      std::printf("\n");
      std::printf("Grid transmission   primary %s, scatter %s, total %s\n",
                  grid("primaryTransmission").c_str(), grid("scatterTransmission").c_str(),
                  grid("totalTransmission").c_str());
      std::printf("Grid factors        Bucky %s, contrast improvement %s, selectivity %s, Q %s\n",
                  grid("buckyFactor").c_str(), grid("contrastImprovement").c_str(),
                  grid("selectivity").c_str(), grid("qFactor").c_str());
      std::printf("With the grid       scatter-to-primary %s, bone contrast %s, lung contrast %s\n",
                  grid("scatterToPrimaryCentreGrid").c_str(), grid("boneContrastTotalGrid").c_str(),
                  grid("lungContrastTotalGrid").c_str());
    }
  }
  if (out.contains("dose")) {
    const auto& d = out["dose"];
    std::printf(
        "Energy balance      %.6g keV in = %.6g deposited + %.6g escaped + %.6g unfollowed\n",
        number(d["incidentKeV"]), number(d["depositedKeV"]), number(d["escapedKeV"]),
        number(d["unfollowedKeV"]));
    constexpr double kNanoGyPerMillion = kShownPerGyPerPhoton;
    std::printf("Mean phantom dose   %s nGy per 10^6 photons (bone %s, lung %s)\n",
                figure(d, "meanDoseGyPerPhoton", incident, kNanoGyPerMillion).c_str(),
                figure(d, "boneDoseGyPerPhoton", incident, kNanoGyPerMillion).c_str(),
                figure(d, "lungDoseGyPerPhoton", incident, kNanoGyPerMillion).c_str());
    std::printf("Entrance to exit    %s on the central axis\n",
                figure(d, "entranceToExit", incident).c_str());
    if (d.contains("figureOfMeritPerGy")) {
      std::printf("Bone CNR            %s; CNR^2 per gray %s\n",
                  figure(d, "boneCnr", incident).c_str(),
                  figure(d, "figureOfMeritPerGy", incident).c_str());
    }
  }
  if (out.contains("exposure")) {
    const auto& e = out["exposure"];
    std::printf(
        "Exposure            %g mAs; tube output %.4g uGy/mAs at 1 m (calibration %g "
        "uGy/mAs at 80 kV, exponent %g)\n",
        number(e["mAs"]), number(e["tubeOutputUGyPerMAs"]), number(e["outputRefUGyPerMAs"]),
        number(e["outputExponent"]));
    std::printf("Incident air kerma  %.4g uGy at the surface, free in air; KAP %.4g Gy cm2\n",
                number(e["incidentAirKermaUGy"]), number(e["kapGyCm2"]));
    std::printf("Photons             %.4g per cm2, %.4g in the exposure\n",
                number(e["fluencePerCm2"]), number(e["photonsInExposure"]));
    std::printf("Backscatter factor  %s; ESAK %s uGy\n",
                figure(e, "backscatterFactor", incident).c_str(),
                figure(e, "esakUGy", incident).c_str());
    if (e.contains("meanDoseMGy")) {
      std::printf("Dose per exposure   %s mGy mean (bone %s, lung %s)\n",
                  figure(e, "meanDoseMGy", incident).c_str(),
                  figure(e, "boneDoseMGy", incident).c_str(),
                  figure(e, "lungDoseMGy", incident).c_str());
    }
    // The detector's figures are shown from the count of photons the others are shown from (the
    // noise figures come without an uncertainty). A run without the receptor has none to look up.
    const bool detectorShown =
        e.contains("exposureIndex") && incident >= kFewestPhotonsForFigures &&
        std::isfinite(number(e["exposureIndex"])) && std::isfinite(number(e["cnrAtExposure"]));
    if (e.contains("exposureIndex") && !detectorShown) {
      std::printf("Detector            too few photons\n");
    } else if (e.contains("exposureIndex")) {
      std::printf(
          "Detector            Kd %s uGy at the centre: EI %s, DI %+.1f against EIT %g; AEC %s "
          "mAs\n",
          figure(e, "detectorAirKermaUGy", incident).c_str(),
          figure(e, "exposureIndex", incident).c_str(), number(e["deviationIndex"]),
          number(e["eiTarget"]), figure(e, "aecMAs", incident).c_str());
      // A detector other than the air kerma: EI, DI and the AEC above are its own.
      if (e.contains("detector") && e["detector"].value("kind", "kerma") != "kerma") {
        const nlohmann::json& d = e["detector"];
        char layer[96] = "ideal";
        if (d.contains("layerMgPerCm2")) {
          std::snprintf(layer, sizeof layer, "%g mg/cm2 behind %g mm of carbon fibre",
                        number(d["layerMgPerCm2"]), number(d["coverMm"]));
        }
        std::printf(
            "Detector layer      %s, %s; EI of the air kerma %.0f; calibrated in RQA5 (%.2f mm "
            "Al inherent, HVL1 %.3f mm)\n",
            d.value("material", "").c_str(), layer, number(e["exposureIndexAirKerma"]),
            number(e["rqa5"]["inherentMmAl"]), number(e["rqa5"]["hvl1MmAl"]));
      }
      std::printf(
          "Quantum noise       %.4g photons per %g mm element beside the bone, SNR %.3g; "
          "bone CNR %.3g, %g at %.3g mAs\n",
          number(e["photonsPerDetectorElement"]), number(e["detectorPitchMm"]),
          number(e["snrPerDetectorElement"]), number(e["cnrAtExposure"]), number(e["cnrTarget"]),
          number(e["mAsForCnrTarget"]));
      if (e.contains("aecMAsGrid")) {
        std::printf(
            "Behind the grid     Kd %.4g uGy: EI %.0f, DI %+.1f; AEC %.3g mAs, %.3g times the "
            "mAs without it\n",
            number(e["detectorAirKermaGridUGy"]), number(e["exposureIndexGrid"]),
            number(e["deviationIndexGrid"]), number(e["aecMAsGrid"]), number(e["aecGridFactor"]));
        std::printf(
            "Noise behind grid   %.4g photons per element beside the bone; bone CNR %.3g, %g at "
            "%.3g mAs\n",
            number(e["photonsPerDetectorElementGrid"]), number(e["cnrAtExposureGrid"]),
            number(e["cnrTarget"]), number(e["mAsForCnrTargetGrid"]));
      }
    }
  }
  std::printf("\n");
  for (const CounterField& field : kCounterFields)
    std::printf("%-30s%llu\n", field.label, c[field.key].get<unsigned long long>());
  std::printf("\n  keV   photons  spectrum\n");
  const auto& histogram = out["histogram"];
  const auto& spectrum = out["spectrum"];
  for (int i = 0; i < kEnergyBins; ++i) {
    const auto count = histogram[i].get<unsigned long long>();
    const double share = spectrum[i].get<double>();
    if (count == 0 && share == 0.0) continue;
    std::printf("%5.1f %9llu  %.6e\n", 0.5 * (i + 1), count, share);
  }
}

}  // namespace

// The text report as printText prints it. printText prints to `stdout`, which glibc lets a
// program point elsewhere (it is a variable, documented as such): here at a memory stream, so that
// the report is written, checked, like the JSON.
std::string textReport(const nlohmann::json& out) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) throw std::runtime_error("no memory for the text report");
  std::FILE* const saved = stdout;
  stdout = memory;
  try {
    printText(out);
  } catch (...) {
    stdout = saved;
    std::fclose(memory);
    std::free(buffer);
    throw;
  }
  stdout = saved;
  std::fclose(memory);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace qolva
