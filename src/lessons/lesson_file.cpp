#include "lesson_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/bounded_file.h"
#include "common/sha256.h"
#include "exposure/exposure_settings.h"
#include "lessons/json_lines.h"
#include "lessons/run_figures.h"
#include "physics/geometry.h"

namespace qolva {
namespace {

using nlohmann::json;

// A refusal on the way through the checks, thrown to the one place that turns it into an error.
struct Refusal {
  std::string field;
  std::string message;
};

// Never returns, so a checker can use the value right after its test without an else branch.
[[noreturn]] void refuse(const std::string& field, const std::string& message) {
  throw Refusal{field, message};
}

// Joins paths as LineScanner does; a top-level field gets no leading dot, e.g. "id" rather than
// ".id".
std::string child(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

std::string typeName(const json& v) {
  switch (v.type()) {
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "a list";
    case json::value_t::string:
      return "a text";
    case json::value_t::boolean:
      return "true or false";
    case json::value_t::null:
      return "null";
    // Signed, unsigned and floating numbers are separate types in the library but one and the same
    // to a lesson's author.
    default:
      return "a number";
  }
}

// Unknown keys are refused before missing ones, so a misspelt required key is reported under the
// name that was typed, with the list of names allowed. Once it returns, the required keys may be
// read with v["key"]; on a const json that is undefined for a key that is not there.
void expectObject(const json& v, const std::string& path,
                  std::initializer_list<const char*> allowed,
                  std::initializer_list<const char*> required) {
  if (!v.is_object()) refuse(path, "must be an object, not " + typeName(v));
  for (const auto& item : v.items()) {
    const std::string& key = item.key();
    if (std::find_if(allowed.begin(), allowed.end(), [&key](const char* a) { return key == a; }) ==
        allowed.end()) {
      std::string names;
      for (const char* a : allowed)
        names += std::string(names.empty() ? "" : ", ") + a;
      refuse(child(path, key), "is not a field of this object (it may hold " + names + ")");
    }
  }
  for (const char* r : required) {
    if (!v.contains(r)) refuse(child(path, r), "is missing");
  }
}

// A text of blanks alone counts as empty. The text is returned untrimmed.
std::string textOf(const json& v, const std::string& path, bool mayBeEmpty = false) {
  if (!v.is_string()) refuse(path, "must be a text, not " + typeName(v));
  std::string s = v.get<std::string>();
  if (!mayBeEmpty && s.find_first_not_of(" \t\r\n") == std::string::npos) {
    refuse(path, "is empty");
  }
  return s;
}

LessonText bothLanguages(const json& v, const std::string& path) {
  expectObject(v, path, {"ja", "en"}, {"ja", "en"});
  return {textOf(v["ja"], child(path, "ja")), textOf(v["en"], child(path, "en"))};
}

// Accepts JSON numbers only, so "80" in quotes is refused. What it returns is finite, which the
// range tests of its callers rely on: a NaN would slip through comparisons with < and >.
double numberOf(const json& v, const std::string& path) {
  if (!v.is_number()) refuse(path, "must be a number, not " + typeName(v));
  const double d = v.get<double>();
  if (!std::isfinite(d)) refuse(path, "must be a finite number");
  return d;
}

// Both ends of the range are allowed. The refusal quotes the value from the JSON.
double numberIn(const json& v, const std::string& path, double least, double most,
                const char* unit) {
  const double d = numberOf(v, path);
  if (d < least || d > most) {
    refuse(path, "must lie from " + fixedText(least, 1) + " to " + fixedText(most, 1) + " " + unit +
                     ", not " + v.dump());
  }
  return d;
}

// Reads through a double, so 1e6 and 1000000.0 are accepted as well as 1000000, and 2.5 is
// refused. Whole numbers up to 10^12 are held exactly by a double (they are below 2^53), so the
// cast loses nothing; the range test comes before it because casting a negative double to an
// unsigned type is undefined.
std::uint64_t countOf(const json& v, const std::string& path) {
  const double d = numberOf(v, path);
  if (d < 1 || d > 1e12 || d != std::floor(d)) {
    refuse(path, "must be a whole number of photons from 1 to 10^12, not " + v.dump());
  }
  return static_cast<std::uint64_t>(d);
}

// No key is required: an absent one leaves its optional empty. The values are checked in the order
// below, not in the order of the file, and the first one out of range is reported.
StepSettings settingsOf(const json& v, const std::string& path) {
  expectObject(v, path,
               {"voltageKV", "inherentMmAl", "aluminiumMm", "copperMm", "gapCm", "fieldCm", "fsdCm",
                "gridRatio", "mAs"},
               {});
  StepSettings s;
  // Null for an absent key, but a pointer to a JSON null for a key given as null; gridRatio
  // depends on that difference.
  const auto get = [&](const char* key) -> const json* {
    return v.contains(key) ? &v[key] : nullptr;
  };
  if (const json* x = get("voltageKV"))
    s.voltageKV = numberIn(*x, child(path, "voltageKV"), 30, 150, "kV");
  if (const json* x = get("inherentMmAl"))
    s.inherentMmAl = numberIn(*x, child(path, "inherentMmAl"), 0, 50, "mm");
  if (const json* x = get("aluminiumMm"))
    s.aluminiumMm = numberIn(*x, child(path, "aluminiumMm"), 0, 50, "mm");
  if (const json* x = get("copperMm"))
    s.copperMm = numberIn(*x, child(path, "copperMm"), 0, 10, "mm");
  if (const json* x = get("gapCm")) s.gapCm = numberIn(*x, child(path, "gapCm"), 0, 100, "cm");
  if (const json* x = get("fsdCm")) {
    s.fsdCm = numberIn(*x, child(path, "fsdCm"), geometry::ExperimentSettings::kShortestFsdCm,
                       geometry::ExperimentSettings::kLongestFsdCm, "cm");
  }
  if (const json* x = get("fieldCm")) {
    const std::string p = child(path, "fieldCm");
    constexpr double least = geometry::ExperimentSettings::kSmallestFieldCm;
    constexpr double most = geometry::ExperimentSettings::kLargestFieldCm;
    // One number sets both sides, a pair sets x and then y. The size is tested before the elements
    // are read, as indexing a const array past its end is undefined.
    if (x->is_array()) {
      if (x->size() != 2) refuse(p, "must be one side or a pair [x, y] of sides, cm");
      s.fieldXCm = numberIn((*x)[0], p + "[0]", least, most, "cm");
      s.fieldYCm = numberIn((*x)[1], p + "[1]", least, most, "cm");
    } else {
      s.fieldXCm = s.fieldYCm = numberIn(*x, p, least, most, "cm");
    }
  }
  if (const json* x = get("gridRatio")) {
    if (x->is_null()) {
      // An outer optional that holds an empty inner one: the step asks for no grid. Assigning
      // std::nullopt instead would empty the outer one, which means the step says nothing about
      // the grid.
      s.gridRatio = std::optional<double>{};
    } else {
      s.gridRatio = numberIn(*x, child(path, "gridRatio"), 1, 40, "");
    }
  }
  if (const json* x = get("mAs")) {
    s.mAs = numberIn(*x, child(path, "mAs"), ExposureSettings::kLeastMAs,
                     ExposureSettings::kMostMAs, "mAs");
  }
  return s;
}

// {"setting": NAME, "values": [...], "photons": N}: the photons are those of each point.
SeriesStep seriesOf(const json& v, const std::string& path, LessonStep& step,
                    const json* settings) {
  expectObject(v, path, {"setting", "values", "photons"}, {"setting", "values", "photons"});
  SeriesStep series;
  const std::string name = textOf(v["setting"], child(path, "setting"));
  const std::optional<SeriesSetting> setting = findSeriesSetting(name);
  if (!setting) {
    std::string names;
    for (const SeriesSettingInfo& info : seriesSettings())
      names += std::string(names.empty() ? "" : ", ") + std::string(info.name);
    refuse(child(path, "setting"),
           "\"" + name + "\" is not a setting a series steps through (" + names + ")");
  }
  // Checked against the step's settings next, since a setting cannot be both fixed for the step
  // and stepped through.
  series.setting = *setting;
  // The settings' keys are the series' own names for them.
  if (settings != nullptr && settings->contains(std::string(seriesSettingInfo(*setting).name))) {
    refuse(child(path, "setting"), "\"" + name +
                                       "\" is also in the step's settings: the series sets it at "
                                       "each point");
  }
  const json& values = v["values"];
  const std::string valuesPath = child(path, "values");
  // The type is tested first, because size() also answers for other types: 1 for a number, the
  // count of members for an object.
  if (!values.is_array() || values.size() < 2 || values.size() > kMostSeriesValues) {
    refuse(valuesPath, "must be a list of 2 to " + std::to_string(kMostSeriesValues) + " values");
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string at = valuesPath + "[" + std::to_string(i) + "]";
    const double value = numberOf(values[i], at);
    if (const std::string why = seriesValueError(*setting, value); !why.empty()) refuse(at, why);
    // Compared as doubles, so 80 and 80.0 are a repeat. Values must differ because a question
    // picks its point of the series by value.
    if (std::find(series.values.begin(), series.values.end(), value) != series.values.end())
      refuse(at, "repeats the value " + values[i].dump());
    series.values.push_back(value);
  }
  // The count goes into the step, not the series, so stepOf must not set photons again for a
  // series.
  step.photons = countOf(v["photons"], child(path, "photons"));
  return series;
}

// Each step says in exactly one way how its run is made: by a photon count, a fast study or a
// series.
LessonStep stepOf(const json& v, const std::string& path) {
  expectObject(v, path, {"text", "settings", "photons", "fastStudy", "series"}, {"text"});
  LessonStep step;
  step.text = bothLanguages(v["text"], child(path, "text"));
  if (v.contains("settings")) step.settings = settingsOf(v["settings"], child(path, "settings"));
  const bool photons = v.contains("photons");
  const bool fast = v.contains("fastStudy");
  const bool series = v.contains("series");
  // The sum is 0 when none is given and 2 or 3 when several are; either way the step is refused.
  if (int(photons) + int(fast) + int(series) != 1)
    refuse(path, "must ask for one of \"photons\", \"fastStudy\" and \"series\"");
  step.fastStudy = fast;
  if (series) {
    // seriesOf gets the settings as raw JSON because it looks the series' setting up among their
    // keys.
    step.series = seriesOf(v["series"], child(path, "series"), step,
                           v.contains("settings") ? &v["settings"] : nullptr);
  } else {
    // "fastStudy" holds a photon count too, under the same limits; the flag set above keeps which
    // of the two it was.
    step.photons = photons ? countOf(v["photons"], child(path, "photons"))
                           : countOf(v["fastStudy"], child(path, "fastStudy"));
  }
  return step;
}

// k of an acceptance band: how many standard uncertainties widen a margin.
double sigmasOf(const json& v, const std::string& path) {
  const double k = numberOf(v, path);
  if (k < 0) refuse(path, "must not be negative, not " + v.dump());
  // A band wider than five standard uncertainties would accept what the run can tell apart.
  if (k > 5) refuse(path, "must be at most 5, not " + v.dump());
  return k;
}

Tolerance toleranceOf(const json& v, const std::string& path, double lessonSigmas) {
  expectObject(v, path, {"absolute", "relative", "sigmas"}, {});
  Tolerance t;
  t.sigmas = lessonSigmas;
  const bool absolute = v.contains("absolute");
  const bool relative = v.contains("relative");
  if (absolute == relative)
    refuse(path, "must give either \"absolute\" or \"relative\", one of them");
  const auto margin = [&](const char* key) {
    const double d = numberOf(v[key], child(path, key));
    if (d < 0) refuse(child(path, key), "must not be negative, not " + v[key].dump());
    return d;
  };
  if (absolute) t.absolute = margin("absolute");
  if (relative) t.relative = margin("relative");
  if (v.contains("sigmas")) t.sigmas = sigmasOf(v["sigmas"], child(path, "sigmas"));
  return t;
}

// A run a question reads, {"step": N} with "at" for a point of a series step.
StepPoint pointOf(const json& v, const std::string& path, const std::vector<LessonStep>& steps) {
  expectObject(v, path, {"step", "at"}, {"step"});
  StepPoint p;
  const double d = numberOf(v["step"], child(path, "step"));
  if (d < 1 || d > static_cast<double>(steps.size()) || d != std::floor(d)) {
    refuse(child(path, "step"), "must be the number of a step, from 1 to " +
                                    std::to_string(steps.size()) + ", not " + v["step"].dump());
  }
  p.step = static_cast<int>(d);
  const std::optional<SeriesStep>& series = steps[static_cast<std::size_t>(p.step - 1)].series;
  if (series && !v.contains("at")) {
    refuse(child(path, "at"), "is missing: step " + std::to_string(p.step) +
                                  " is a series, and the question reads one of its points");
  }
  if (v.contains("at")) {
    if (!series) {
      refuse(child(path, "at"),
             "is for a run of a series, and step " + std::to_string(p.step) + " is not one");
    }
    p.at = numberOf(v["at"], child(path, "at"));
    if (std::find(series->values.begin(), series->values.end(), *p.at) == series->values.end())
      refuse(child(path, "at"), "must be one of the values of the series of step " +
                                    std::to_string(p.step) + ", not " + v["at"].dump());
  }
  return p;
}

// A figure of the grid's images cannot be read off a run the step asks to make without one.
void expectGridIfNeeded(const std::string& figure, const StepPoint& p,
                        const std::vector<LessonStep>& steps, const std::string& path) {
  if (!findFigure(figure)->needsGrid()) return;
  const LessonStep& step = steps[static_cast<std::size_t>(p.step - 1)];
  const bool noGrid = step.settings.gridRatio && !*step.settings.gridRatio;
  const bool pointWithout =
      step.series && step.series->setting == SeriesSetting::GridRatio && p.at && *p.at == 0.0;
  if (noGrid || pointWithout) {
    refuse(path, "\"" + figure + "\" is a figure of the grid, and step " + std::to_string(p.step) +
                     (noGrid ? " asks for no grid" : " has no grid at 0"));
  }
}

std::string figureOf(const json& v, const std::string& path) {
  const std::string figure = textOf(v, path);
  if (findFigure(figure) == nullptr) {
    refuse(path, "\"" + figure + "\" is not a figure this program computes");
  }
  return figure;
}

KeyedHints hintsOf(const json& v, const std::string& path) {
  expectObject(v, path, {"tooHigh", "tooLow", "powerOfTen", "reciprocal"}, {});
  KeyedHints h;
  const auto get = [&](const char* key, std::optional<LessonText>& to) {
    if (v.contains(key)) to = bothLanguages(v[key], child(path, key));
  };
  get("tooHigh", h.tooHigh);
  get("tooLow", h.tooLow);
  get("powerOfTen", h.powerOfTen);
  get("reciprocal", h.reciprocal);
  return h;
}

void choiceOf(const json& v, const std::string& path, LessonQuestion& q,
              const std::vector<LessonStep>& steps) {
  const std::string rulePath = child(path, "rule");
  const std::string rule = v.contains("rule") ? textOf(v["rule"], rulePath) : "fixed";
  if (rule == "fixed") {
    q.rule = ChoiceRule::Fixed;
  } else if (rule == "largest") {
    q.rule = ChoiceRule::Largest;
  } else if (rule == "smallest") {
    q.rule = ChoiceRule::Smallest;
  } else if (rule == "trend") {
    q.rule = ChoiceRule::Trend;
  } else {
    refuse(rulePath,
           "\"" + rule + "\" is not a rule of a choice (fixed, largest, smallest, trend)");
  }
  const bool computed = q.rule != ChoiceRule::Fixed;
  if (computed && !v.contains("figure"))
    refuse(child(path, "figure"), "is missing: the rule \"" + rule + "\" compares a figure");
  if (!computed && v.contains("figure"))
    refuse(child(path, "figure"),
           "is for a choice whose rule compares a figure, and this one's "
           "right options are fixed");
  if (v.contains("figure")) q.figure = figureOf(v["figure"], child(path, "figure"));
  const json& options = v["options"];
  const std::string optionsPath = child(path, "options");
  if (!options.is_array() || options.size() < 2 || options.size() > 5)
    refuse(optionsPath, "must be a list of 2 to 5 options");
  bool anyRight = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string at = optionsPath + "[" + std::to_string(i) + "]";
    const json& o = options[i];
    ChoiceOption option;
    switch (q.rule) {
      case ChoiceRule::Fixed:
        expectObject(o, at, {"text", "right"}, {"text"});
        if (o.contains("right")) {
          if (!o["right"].is_boolean()) refuse(child(at, "right"), "must be true or false");
          option.right = o["right"].get<bool>();
        }
        anyRight = anyRight || option.right;
        break;
      case ChoiceRule::Largest:
      case ChoiceRule::Smallest:
        expectObject(o, at, {"text", "step", "at"}, {"text", "step"});
        {
          json run = json::object();
          run["step"] = o["step"];
          if (o.contains("at")) run["at"] = o["at"];
          option.point = pointOf(run, at, steps);
        }
        expectGridIfNeeded(q.figure, option.point, steps, child(path, "figure"));
        break;
      case ChoiceRule::Trend: {
        expectObject(o, at, {"text", "when"}, {"text", "when"});
        const std::string when = textOf(o["when"], child(at, "when"));
        if (when == "rises") {
          option.when = Trend::Rises;
        } else if (when == "falls") {
          option.when = Trend::Falls;
        } else if (when == "same") {
          option.when = Trend::Same;
        } else {
          refuse(child(at, "when"), "\"" + when + "\" is not a trend (rises, falls, same)");
        }
        break;
      }
    }
    option.text = bothLanguages(o["text"], child(at, "text"));
    q.options.push_back(std::move(option));
  }
  if (q.rule == ChoiceRule::Fixed && !anyRight)
    refuse(optionsPath, "has no option marked \"right\": true");
}

LessonQuestion questionOf(const json& v, const std::string& path,
                          const std::vector<LessonStep>& lessonSteps, double lessonSigmas) {
  const std::size_t steps = lessonSteps.size();
  if (!v.is_object()) refuse(path, "must be an object, not " + typeName(v));
  LessonQuestion q;
  const std::string kindPath = child(path, "kind");
  const std::string kind = v.contains("kind") ? textOf(v["kind"], kindPath) : "number";
  if (kind == "number") {
    q.kind = QuestionKind::Number;
    expectObject(v, path,
                 {"id", "kind", "predict", "text", "figure", "step", "at", "tolerance", "unit",
                  "hint", "hints", "explanation"},
                 {"text", "figure", "tolerance", "hint"});
  } else if (kind == "ratio") {
    q.kind = QuestionKind::Ratio;
    expectObject(v, path,
                 {"id", "kind", "text", "figure", "from", "to", "combine", "tolerance", "unit",
                  "hint", "hints"},
                 {"text", "figure", "from", "to", "tolerance", "hint"});
  } else if (kind == "choice") {
    q.kind = QuestionKind::Choice;
    expectObject(v, path,
                 {"id", "kind", "predict", "text", "rule", "figure", "step", "at", "from", "to",
                  "options", "sigmas", "hint", "explanation"},
                 {"text", "options", "hint"});
  } else {
    refuse(kindPath, "\"" + kind + "\" is not a kind of question (number, ratio, choice)");
  }
  if (v.contains("id")) {
    q.id = textOf(v["id"], child(path, "id"));
    if (q.id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
      refuse(child(path, "id"), "must be made of a to z, 0 to 9 and '-', not \"" + q.id + "\"");
  }
  if (v.contains("predict")) {
    if (!v["predict"].is_boolean()) refuse(child(path, "predict"), "must be true or false");
    q.predict = v["predict"].get<bool>();
  }
  q.text = bothLanguages(v["text"], child(path, "text"));
  if (q.kind != QuestionKind::Choice) q.figure = figureOf(v["figure"], child(path, "figure"));

  const bool reads2 = q.kind == QuestionKind::Ratio;
  if (q.kind == QuestionKind::Choice) {
    choiceOf(v, path, q, lessonSteps);
  }
  const bool trend = q.kind == QuestionKind::Choice && q.rule == ChoiceRule::Trend;
  const bool onOptions = q.kind == QuestionKind::Choice &&
                         (q.rule == ChoiceRule::Largest || q.rule == ChoiceRule::Smallest);
  if (reads2 || trend) {
    for (const char* key : {"step", "at"})
      if (v.contains(key))
        refuse(child(path, key),
               "is for a question on one run; this one compares \"from\" and "
               "\"to\"");
    if (!v.contains("from")) refuse(child(path, "from"), "is missing");
    if (!v.contains("to")) refuse(child(path, "to"), "is missing");
    q.from = pointOf(v["from"], child(path, "from"), lessonSteps);
    q.to = pointOf(v["to"], child(path, "to"), lessonSteps);
    if (q.from == q.to) refuse(child(path, "to"), "is the same run as \"from\"");
    expectGridIfNeeded(q.figure, q.from, lessonSteps, child(path, "figure"));
    expectGridIfNeeded(q.figure, q.to, lessonSteps, child(path, "figure"));
    q.step = std::max(q.from.step, q.to.step);
  } else if (onOptions) {
    for (const char* key : {"step", "at", "from", "to"})
      if (v.contains(key))
        refuse(child(path, key), "is for another rule: each option names its own run");
    for (const ChoiceOption& o : q.options)
      q.step = std::max(q.step, o.point.step);
  } else {
    if (v.contains("from") || v.contains("to"))
      refuse(child(path, v.contains("from") ? "from" : "to"),
             "is for a ratio or a trend, which compare two runs");
    json run = json::object();
    if (v.contains("step")) {
      run["step"] = v["step"];
    } else if (steps > 1) {
      refuse(child(path, "step"), "is missing: the lesson has several steps");
    } else {
      run["step"] = 1;
    }
    if (v.contains("at")) run["at"] = v["at"];
    const StepPoint p = pointOf(run, path, lessonSteps);
    q.step = p.step;
    q.at = p.at;
    if (!q.figure.empty()) expectGridIfNeeded(q.figure, p, lessonSteps, child(path, "figure"));
  }
  if (v.contains("combine")) {
    const std::string combine = textOf(v["combine"], child(path, "combine"));
    if (combine == "ratio") {
      q.combine = Combine::Ratio;
    } else if (combine == "difference") {
      q.combine = Combine::Difference;
    } else {
      refuse(child(path, "combine"), "\"" + combine + "\" is neither \"ratio\" nor \"difference\"");
    }
  }
  if (q.kind == QuestionKind::Choice) {
    q.tolerance.sigmas =
        v.contains("sigmas") ? sigmasOf(v["sigmas"], child(path, "sigmas")) : lessonSigmas;
  } else {
    q.tolerance = toleranceOf(v["tolerance"], child(path, "tolerance"), lessonSigmas);
    // Without one of its own, the question speaks of its figure in the figure table's unit; a
    // ratio of the figure at two points has none.
    if (v.contains("unit")) {
      q.unit = textOf(v["unit"], child(path, "unit"), true);
    } else if (q.kind != QuestionKind::Ratio || q.combine == Combine::Difference) {
      q.unit = std::string(findFigure(q.figure)->unit);
    }
  }
  q.hint = bothLanguages(v["hint"], child(path, "hint"));
  if (v.contains("hints")) q.hints = hintsOf(v["hints"], child(path, "hints"));
  if (v.contains("explanation")) {
    if (!q.predict)
      refuse(child(path, "explanation"), "is for a prediction: give \"predict\": true");
    q.explanation = bothLanguages(v["explanation"], child(path, "explanation"));
  }
  return q;
}

Lesson lessonOf(const json& v) {
  expectObject(v, "",
               {"format", "id", "title", "goal", "needsSeries", "sigmas", "steps", "questions",
                "teacherNote"},
               {"format", "id", "title", "goal", "steps", "questions", "teacherNote"});
  if (!v["format"].is_number_integer() || v["format"].get<long long>() != kLessonFormat) {
    refuse("format", "is " + v["format"].dump() + "; this program reads lesson format " +
                         std::to_string(kLessonFormat));
  }
  Lesson lesson;
  lesson.id = textOf(v["id"], "id");
  if (lesson.id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) {
    refuse("id", "must be made of a to z, 0 to 9 and '-', not \"" + lesson.id + "\"");
  }
  lesson.title = bothLanguages(v["title"], "title");
  lesson.goal = bothLanguages(v["goal"], "goal");
  if (v.contains("needsSeries")) {
    if (!v["needsSeries"].is_boolean()) refuse("needsSeries", "must be true or false");
    lesson.needsSeries = v["needsSeries"].get<bool>();
  }
  if (v.contains("sigmas")) lesson.sigmas = sigmasOf(v["sigmas"], "sigmas");
  const json& steps = v["steps"];
  if (!steps.is_array() || steps.empty()) refuse("steps", "must be a list of at least one step");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    lesson.steps.push_back(stepOf(steps[i], "steps[" + std::to_string(i) + "]"));
    if (lesson.steps.back().series) lesson.needsSeries = true;
  }
  const json& questions = v["questions"];
  if (!questions.is_array() || questions.empty()) {
    refuse("questions", "must be a list of at least one question");
  }
  std::map<std::string, std::size_t> questionOfId;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const std::string path = "questions[" + std::to_string(i) + "]";
    LessonQuestion q = questionOf(questions[i], path, lesson.steps, lesson.sigmas);
    const bool named = !q.id.empty();
    if (!named) q.id = "q" + std::to_string(i + 1);
    const auto [at, fresh] = questionOfId.emplace(q.id, i);
    if (!fresh) {
      refuse(named ? child(path, "id") : path,
             "\"" + q.id + "\" is the id of questions[" + std::to_string(at->second) +
                 "] already; give each question an id of its own");
    }
    lesson.questions.push_back(std::move(q));
  }
  lesson.teacherNote = bothLanguages(v["teacherNote"], "teacherNote");
  return lesson;
}

}  // namespace

std::vector<StepPoint> LessonQuestion::points() const {
  if (kind == QuestionKind::Ratio || (kind == QuestionKind::Choice && rule == ChoiceRule::Trend))
    return {from, to};
  if (kind == QuestionKind::Choice) {
    std::vector<StepPoint> out;
    if (rule == ChoiceRule::Fixed) return out;
    for (const ChoiceOption& o : options)
      out.push_back(o.point);
    return out;
  }
  return {StepPoint{step, at}};
}

std::string LessonError::text() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  out += ": ";
  if (!field.empty()) out += field + ": ";
  return out + message;
}

LessonParse parseLesson(std::string_view text, const std::string& file) {
  LessonParse out;
  json document;
  FieldLines lines;
  if (const std::optional<JsonFault> fault = readJsonOnce(text, document, lines)) {
    out.error = LessonError{file, fault->line, fault->field, fault->message};
    return out;
  }
  try {
    Lesson lesson = lessonOf(document);
    lesson.file = file;
    lesson.digest = sha256Hex(text);
    lesson.idLine = lineOfField(lines, "id");
    for (std::size_t i = 0; i < lesson.questions.size(); ++i)
      lesson.questions[i].line = lineOfField(lines, "questions[" + std::to_string(i) + "]");
    out.lesson = std::move(lesson);
  } catch (const Refusal& r) {
    out.error = LessonError{file, lineOfField(lines, r.field), r.field, r.message};
  }
  return out;
}

// Yields one or two folders. The order counts: loadLessons keeps the first lesson with a given id,
// so an installed lesson wins over a user's. An empty HOME is passed over, as it would lead to a
// path at the root of the disk.
std::vector<std::string> lessonFolders() {
  std::vector<std::string> folders{QOLVA_SHIPPED_LESSONS};
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    folders.push_back(std::string(xdg) + "/qolva/lessons");
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folders.push_back(std::string(home) + "/.local/share/qolva/lessons");
  }
  return folders;
}

LessonParse readLessonFile(const std::string& path) {
  const BoundedFile read = readBoundedFile(path, kLargestLessonBytes, "lesson file");
  if (!read.ok) {
    // The reader's message starts with the path, which the error names already.
    std::string why = read.error;
    if (why.rfind(path, 0) == 0) why = why.substr(path.size());
    if (why.rfind(": ", 0) == 0) why = why.substr(2);
    if (why.rfind(" ", 0) == 0) why = why.substr(1);
    LessonParse out;
    out.error = LessonError{path, 0, "", why};
    return out;
  }
  return parseLesson(read.content, path);
}

LessonLibrary loadLessons(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  LessonLibrary library;
  std::map<std::string, std::string> fileOfId;
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    std::vector<std::string> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".json" && it->path().filename() != "lesson.schema.json") {
        files.push_back(it->path().string());
      }
    }
    if (ec) {
      library.errors.push_back({folder, 0, "", "cannot list the folder (" + ec.message() + ")"});
    }
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
      LessonParse parsed = readLessonFile(path);
      if (parsed.error) {
        library.errors.push_back(*parsed.error);
        continue;
      }
      const auto [at, fresh] = fileOfId.emplace(parsed.lesson->id, path);
      if (!fresh) {
        library.errors.push_back({path, parsed.lesson->idLine, "id",
                                  "\"" + parsed.lesson->id + "\" is the id of " + at->second +
                                      " already; give this lesson an id of its own"});
        continue;
      }
      library.lessons.push_back(std::move(*parsed.lesson));
    }
  }
  return library;
}

}  // namespace qolva
