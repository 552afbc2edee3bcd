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
  // The text as given is required: at throws when the key is missing, and get when it holds
  // something other than a string, which ends the whole report.
  const std::string text = settings.at(key).get<std::string>();
  // The value used sits under the same key with "Used" after it, as kvUsed beside kv. Without it,
  // or when it is no number, the text given stands alone.
  const auto used = settings.find(key + "Used");
  if (used == settings.end() || !used->is_number()) return text + " " + unit;
  char number[32];
  std::snprintf(number, sizeof number, "%g", used->get<double>());
  // The two are compared as text, not as numbers: a value of 70 given as "70" reads "70 kV", but
  // given as "70.0" it reads "70 kV (given as 70.0)".
  return std::string(number) + " " + unit + (text == number ? "" : " (given as " + text + ")");
}

// `text` padded with spaces to `width` characters, a character of UTF-8 counted once.
std::string padded(std::string text, std::size_t width) {
  std::size_t characters = 0;
  for (const unsigned char c : text)
    characters += (c & 0xC0) != 0x80 ? 1 : 0;
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

// A figure without an uncertainty in the table's format for it.
std::string formatted(double value, const FigureFormat& format) {
  char text[48];
  std::snprintf(text, sizeof text, format.fixed ? "%.*f" : "%.*g", format.digits, value);
  return text;
}

void printText(const nlohmann::json& out) {
  const auto& s = out["settings"];
  const auto& c = out["counters"];
  std::printf("Tube voltage        %s\n", settingText(s, "kv", "kV").c_str());
  std::printf("Inherent filtration %s\n", settingText(s, "inherent", "mm Al").c_str());
  std::printf("Added filters       %s, %s\n", settingText(s, "al", "mm Al").c_str(),
              settingText(s, "cu", "mm Cu").c_str());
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
  auto number = [](const nlohmann::json& value) {
    return value.is_number() ? value.get<double>() : std::nan("");
  };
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
  // The figures of the table that `holder`, a section of the JSON, holds: a line each, its label,
  // then the figure as `figure` gives a measured one, a plain one from the same count of photons,
  // an exact one (of the spectrum) always, in its format and unit.
  auto figures = [&](FigureSection section, const nlohmann::json& holder, std::uint64_t histories) {
    for (const FigureEntry& entry : figureTable()) {
      const std::string key(entry.key());
      if (entry.section != section || !holder.contains(key)) continue;
      const double value = number(holder[key]);
      std::string text;
      if (entry.spread == FigureSpread::Measured) {
        text = figure(holder, key, histories);
      } else if (entry.spread == FigureSpread::None && histories < kFewestPhotonsForFigures) {
        text = "too few photons";
      } else if (std::isnan(value)) {
        text = "undefined";
      } else {
        text = formatted(value, entry.format);
      }
      const std::string unit = entry.asciiUnit();
      const bool shown = text != "too few photons" && text != "undefined";
      if (shown && !unit.empty()) text += " " + unit;
      std::printf("  %s%s\n", padded(entry.label.english, 38).c_str(), text.c_str());
    }
  };
  const std::uint64_t incident = c["incident"].get<std::uint64_t>();
  std::printf("Beam quality\n");
  figures(FigureSection::BeamQuality, out["beamQuality"], incident);
  if (out.contains("receptor")) {
    const auto& r = out["receptor"];
    const std::uint64_t histories = r["histories"].get<std::uint64_t>();
    std::printf(
        "Receptor            gap %.1f cm; the water region x 16 to 18 cm, clear of both objects\n",
        number(r["gapCm"]));
    figures(FigureSection::Receptor, r, histories);
    if (r.contains("grid")) {
      const auto& g = r["grid"];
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
      figures(FigureSection::Grid, r["gridFigures"], histories);
    }
  }
  if (out.contains("dose")) {
    const auto& d = out["dose"];
    std::printf(
        "Energy balance      %.6g keV in = %.6g deposited + %.6g escaped + %.6g unfollowed\n",
        number(d["incidentKeV"]), number(d["depositedKeV"]), number(d["escapedKeV"]),
        number(d["unfollowedKeV"]));
    figures(FigureSection::Dose, d, incident);
  }
  if (out.contains("exposure")) {
    const auto& e = out["exposure"];
    std::printf(
        "Exposure            %g mAs (calibration %g uGy/mAs at 80 kV, exponent %g); EIT %g, "
        "detector element %g mm, target CNR %g\n",
        number(e["mAs"]), number(e["outputRefUGyPerMAs"]), number(e["outputExponent"]),
        number(e["eiTarget"]), number(e["detectorPitchMm"]), number(e["cnrTarget"]));
    // A detector other than the air kerma: EI, DI and the AEC below are its own.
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
    figures(FigureSection::Exposure, e, incident);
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
  // open_memstream allocates the buffer and updates both variables when the stream is flushed or
  // closed; the caller has to free it.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) throw std::runtime_error("no memory for the text report");
  // Until this is put back, whatever the process prints to stdout lands in the report, so nothing
  // else may print meanwhile.
  std::FILE* const saved = stdout;
  stdout = memory;
  try {
    printText(out);
  } catch (...) {
    // A field of the wrong type throws halfway through. stdout is restored before the stream is
    // closed, so that it never points at a closed one, and the exception goes on to the caller.
    stdout = saved;
    std::fclose(memory);
    std::free(buffer);
    throw;
  }
  stdout = saved;
  // Closing flushes the last of the text and settles buffer and size; read before this, they could
  // miss the end of the report.
  std::fclose(memory);
  // The string takes its own copy, so the buffer can be freed before returning.
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace qolva
