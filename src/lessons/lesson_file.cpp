/*
 * Turns the JSON text of a lesson into a checked Lesson, or into one LessonError that names file,
 * line and field. parseLesson first parses the text, then walks it again with LineScanner, because
 * the parsed tree carries no line numbers. The checkers descend from lessonOf through the steps
 * and then the questions, each given the field path of its value. The first broken rule throws a
 * Refusal, which parseLesson catches and matches to a line by that path, so checkers and scanner
 * must spell paths alike. loadLessons runs this over the .json files of the folders, collecting
 * lessons and errors side by side.
 */
#include "lesson_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/bounded_file.h"
#include "exposure/exposure_settings.h"
#include "lessons/run_figures.h"
#include "physics/geometry.h"

namespace qolva {
namespace {

using nlohmann::json;

int lineAtByte(std::string_view text, std::size_t byte) {
  // An offset past the end is pulled back to the end, so the count never runs outside the text.
  byte = std::min(byte, text.size());
  return 1 +
         static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(byte), '\n'));
}

// The line on which each value of a well-formed JSON text starts, by its field path, and the
// first key that an object holds twice (which the parser would silently let the last one win).
struct FieldLines {
  // Keyed by paths such as "steps[0].text.ja"; the whole document has the empty path.
  std::map<std::string, int> lines;
  std::string duplicate;
  int duplicateLine = 0;
};

// Walks text that json::parse has already accepted, so it checks no grammar: it takes quotes,
// colons and brackets to be where they belong and only guards against running past the end. It
// keeps a view, so the text must outlive it, and scan() moves the result out, so one scanner
// serves one scan.
class LineScanner {
 public:
  explicit LineScanner(std::string_view text) : text_(text) {}

  FieldLines scan() {
    skipBlanks();
    value("");
    return std::move(result_);
  }

 private:
  // Newlines are counted here and in skipNested only. That is enough, since JSON allows no raw
  // newline inside a string and value() stops a number or word before one.
  void skipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }
  // Expects at_ on the opening quote and leaves it after the closing one. Escapes are returned as
  // written, not decoded.
  std::string string() {
    std::string out;
    ++at_;  // the opening quote
    while (at_ < text_.size() && text_[at_] != '"') {
      // A backslash takes the next character along with it, so that \" does not end the string.
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) {
        out += text_[at_];
        ++at_;
      }
      out += text_[at_];
      ++at_;
    }
    ++at_;
    return out;
  }
  // A lesson is a few levels deep; a text nested deeper than this is no lesson, and its inner
  // values are passed over without recursion, so that no nesting can exhaust the stack.
  static constexpr int kDeepest = 32;

  // Starts on an opening bracket and stops just after the one that closes it. Strings are passed
  // over whole, so a bracket inside a text does not change the depth; `continue` goes to the
  // loop's test, not past it.
  void skipNested() {
    int depth = 0;
    do {
      const char c = text_[at_];
      if (c == '"') {
        string();
        continue;
      }
      if (c == '\n') ++line_;
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++at_;
    } while (depth > 0 && at_ < text_.size());
  }

  // Records the line of the value at at_ and moves past it. Callers skip blanks first, so that
  // line_ is the line the value starts on. For {"a": [5]} it records the paths "", "a" and "a[0]".
  // A repeated path keeps its first line, since emplace does not overwrite.
  void value(const std::string& path) {
    result_.lines.emplace(path, line_);
    if (at_ >= text_.size()) return;
    const char c = text_[at_];
    // At this depth the container's own line is already recorded but nothing inside it is;
    // lineOfField then falls back to the container.
    if ((c == '{' || c == '[') && depth_ >= kDeepest) {
      skipNested();
    } else if (c == '{') {
      ++depth_;
      ++at_;
      std::map<std::string, bool> seen;
      for (;;) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] == '}') break;
        if (text_[at_] == ',') {
          ++at_;
          continue;
        }
        // Taken before the value is read, so a repeated key is reported where the key stands, even
        // when its value starts on a later line.
        const int keyLine = line_;
        const std::string key = string();
        const std::string child = path.empty() ? key : path + "." + key;
        // seen[key] enters a new key as false, so the test holds only from its second appearance
        // in this object; each object has its own `seen`.
        if (seen[key] && result_.duplicate.empty()) {
          result_.duplicate = child;
          result_.duplicateLine = keyLine;
        }
        seen[key] = true;
        skipBlanks();
        ++at_;  // the colon
        skipBlanks();
        value(child);
      }
      ++at_;
      --depth_;
    } else if (c == '[') {
      ++depth_;
      ++at_;
      int index = 0;
      for (;;) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] == ']') break;
        if (text_[at_] == ',') {
          ++at_;
          continue;
        }
        // The index counts from 0 and is written as in the checkers' paths, e.g. "questions[2]".
        value(path + "[" + std::to_string(index++) + "]");
      }
      ++at_;
      --depth_;
    } else if (c == '"') {
      string();
    } else {
      // A number, true, false or null: only its end matters here, and that is the next comma,
      // closing bracket or blank.
      while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']' &&
             text_[at_] != ' ' && text_[at_] != '\n' && text_[at_] != '\t' && text_[at_] != '\r') {
        ++at_;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  int depth_ = 0;
  FieldLines result_;
};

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

Tolerance toleranceOf(const json& v, const std::string& path) {
  expectObject(v, path, {"absolute", "relative", "sigmas"}, {});
  Tolerance t;
  const bool absolute = v.contains("absolute");
  const bool relative = v.contains("relative");
  // The two flags are equal when both margins are given or neither is.
  if (absolute == relative)
    refuse(path, "must give either \"absolute\" or \"relative\", one of them");
  const auto margin = [&](const char* key) {
    const double d = numberOf(v[key], child(path, key));
    if (d < 0) refuse(child(path, key), "must not be negative, not " + v[key].dump());
    return d;
  };
  if (absolute) t.absolute = margin("absolute");
  if (relative) t.relative = margin("relative");
  // Left out, the default of Tolerance stands (2 sigmas); 0 is accepted and switches the widening
  // off.
  if (v.contains("sigmas")) {
    t.sigmas = numberOf(v["sigmas"], child(path, "sigmas"));
    if (t.sigmas < 0)
      refuse(child(path, "sigmas"), "must not be negative, not " + v["sigmas"].dump());
  }
  return t;
}

// Checks a question against the steps already read, so lessonOf must finish the steps before it
// calls this.
LessonQuestion questionOf(const json& v, const std::string& path,
                          const std::vector<LessonStep>& lessonSteps) {
  const std::size_t steps = lessonSteps.size();
  expectObject(v, path, {"text", "figure", "step", "at", "tolerance", "unit", "hint"},
               {"text", "figure", "tolerance", "unit", "hint"});
  LessonQuestion q;
  q.text = bothLanguages(v["text"], child(path, "text"));
  q.figure = textOf(v["figure"], child(path, "figure"));
  // A name that passes here is found again further down, where the entry is used without a null
  // test.
  if (findFigure(q.figure) == nullptr) {
    refuse(child(path, "figure"), "\"" + q.figure + "\" is not a figure this program computes");
  }
  if (v.contains("step")) {
    const double d = numberOf(v["step"], child(path, "step"));
    // With three steps, 1, 2 and 3 pass, while 0, 4 and 1.5 are refused. This keeps q.step - 1 a
    // valid index into lessonSteps below.
    if (d < 1 || d > static_cast<double>(steps) || d != std::floor(d)) {
      refuse(child(path, "step"), "must be the number of a step, from 1 to " +
                                      std::to_string(steps) + ", not " + v["step"].dump());
    }
    q.step = static_cast<int>(d);
  } else if (steps > 1) {
    // With a single step the question may leave this out, and q.step keeps its default of 1.
    refuse(child(path, "step"), "is missing: the lesson has several steps");
  }
  const std::optional<SeriesStep>& series =
      lessonSteps[static_cast<std::size_t>(q.step - 1)].series;
  // This test and the next make "at" present exactly when the step is a series.
  if (series && !v.contains("at")) {
    refuse(child(path, "at"), "is missing: step " + std::to_string(q.step) +
                                  " is a series, and the question reads one of its points");
  }
  if (v.contains("at")) {
    if (!series) {
      refuse(child(path, "at"),
             "is for a question on a series, and step " + std::to_string(q.step) + " is not one");
    }
    q.at = numberOf(v["at"], child(path, "at"));
    // An exact comparison suffices, since both numbers come from the same file through the same
    // parser; 80 matches 80.0, but a rounded value matches nothing.
    if (std::find(series->values.begin(), series->values.end(), *q.at) == series->values.end())
      refuse(child(path, "at"), "must be one of the values of the series of step " +
                                    std::to_string(q.step) + ", not " + v["at"].dump());
  }
  // A figure of the grid's images cannot be read off a run the step asks to make without one.
  const LessonStep& step = lessonSteps[static_cast<std::size_t>(q.step - 1)];
  if (findFigure(q.figure)->needsGrid) {
    // True only when the step asks outright for no grid. A step that leaves the grid open is not
    // refused, since the student may choose one.
    const bool noGrid = step.settings.gridRatio && !*step.settings.gridRatio;
    // In a series over the grid ratio the value 0 stands for a point without a grid, so only a
    // question at that point is refused.
    const bool pointWithout =
        series && series->setting == SeriesSetting::GridRatio && q.at && *q.at == 0.0;
    if (noGrid || pointWithout) {
      refuse(child(path, "figure"), "\"" + q.figure + "\" is a figure of the grid, and step " +
                                        std::to_string(q.step) +
                                        (noGrid ? " asks for no grid" : " has no grid at 0"));
    }
  }
  q.tolerance = toleranceOf(v["tolerance"], child(path, "tolerance"));
  // The unit may be an empty text, as for ratios, but the key must be there.
  q.unit = textOf(v["unit"], child(path, "unit"), true);
  q.hint = bothLanguages(v["hint"], child(path, "hint"));
  return q;
}

// Checks the whole document in a fixed order and stops at the first refusal, so an author sees one
// error at a time. The steps come before the questions, which refer to them.
Lesson lessonOf(const json& v) {
  expectObject(
      v, "", {"format", "id", "title", "goal", "needsSeries", "steps", "questions", "teacherNote"},
      {"format", "id", "title", "goal", "steps", "questions", "teacherNote"});
  // The number must be written as an integer: 1 is accepted, 1.0 is not.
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
  const json& steps = v["steps"];
  if (!steps.is_array() || steps.empty()) refuse("steps", "must be a list of at least one step");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    lesson.steps.push_back(stepOf(steps[i], "steps[" + std::to_string(i) + "]"));
    // A series step turns this on even when the file says false.
    if (lesson.steps.back().series) lesson.needsSeries = true;
  }
  const json& questions = v["questions"];
  if (!questions.is_array() || questions.empty()) {
    refuse("questions", "must be a list of at least one question");
  }
  for (std::size_t i = 0; i < questions.size(); ++i) {
    lesson.questions.push_back(
        questionOf(questions[i], "questions[" + std::to_string(i) + "]", lesson.steps));
  }
  lesson.teacherNote = bothLanguages(v["teacherNote"], "teacherNote");
  return lesson;
}

// The line of a field, or of the nearest enclosing field that is in the text (a missing field is
// reported on the line of the object that lacks it).
int lineOfField(const FieldLines& lines, std::string field) {
  for (;;) {
    const auto found = lines.lines.find(field);
    if (found != lines.lines.end()) return found->second;
    if (field.empty()) return 1;
    // Cuts the last part off the path: "questions[2].hint" becomes "questions[2]", then
    // "questions", then the empty path of the document. Each cut shortens it, so the loop ends.
    const std::size_t cut = field.find_last_of(".[");
    field = cut == std::string::npos ? "" : field.substr(0, cut);
  }
}

}  // namespace

std::string LessonError::text() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  out += ": ";
  if (!field.empty()) out += field + ": ";
  return out + message;
}

// Sets either the lesson or the error, never both. The order matters: the scanner needs text the
// parser has accepted, and repeated keys are refused before the contents are checked, because the
// parsed tree holds only one of the values.
LessonParse parseLesson(std::string_view text, const std::string& file) {
  LessonParse out;
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& e) {
    // The parser counts the bytes it read, the offending one included.
    const std::size_t byte = e.byte > 0 ? e.byte - 1 : 0;
    std::string what = e.what();
    // Drops the library's prefix and its own position, keeping the reason after them; the
    // LessonError already carries the line.
    const std::size_t detail = what.find(": ", what.find("parse error"));
    if (detail != std::string::npos) what = what.substr(detail + 2);
    out.error = LessonError{file, lineAtByte(text, byte), "", "not JSON: " + what};
    return out;
  } catch (const json::out_of_range& e) {
    // A number beyond the range of a double, such as 1e400. The parser gives no position, but its
    // message quotes the number, which is found in the text.
    std::string what = e.what();
    const std::size_t detail = what.find("] ");
    if (detail != std::string::npos) what = what.substr(detail + 2);
    const std::size_t open = what.find('\''), close = what.rfind('\'');
    std::size_t at = 0;
    if (open != std::string::npos && close > open) {
      at = text.find(what.substr(open + 1, close - open - 1));
      if (at == std::string_view::npos) at = 0;
    }
    out.error = LessonError{file, lineAtByte(text, at), "", "not JSON: " + what};
    return out;
  }
  const FieldLines lines = LineScanner(text).scan();
  if (!lines.duplicate.empty()) {
    out.error = LessonError{file, lines.duplicateLine, lines.duplicate, "is given twice"};
    return out;
  }
  try {
    Lesson lesson = lessonOf(document);
    lesson.file = file;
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

LessonLibrary loadLessons(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  LessonLibrary library;
  // The file each id was first read from, kept across all folders so that the refusal can name it.
  std::map<std::string, std::string> fileOfId;
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    std::vector<std::string> files;
    // The error_code forms report trouble through ec instead of throwing. An error ends the loop,
    // and the files listed until then are still read.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".json" && it->path().filename() != "lesson.schema.json") {
        files.push_back(it->path().string());
      }
    }
    if (ec) {
      library.errors.push_back({folder, 0, "", "cannot list the folder (" + ec.message() + ")"});
    }
    // A directory is listed in no set order; sorting fixes the order of the lessons and which of
    // two files with the same id is kept.
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
      const BoundedFile read = readBoundedFile(path, kLargestLessonBytes, "lesson file");
      if (!read.ok) {
        // The reader's message starts with the path, which the error names already.
        std::string why = read.error;
        // rfind(x, 0) == 0 tests whether the text starts with x. The path has to go first, as the
        // colon or blank to be removed stands after it.
        if (why.rfind(path, 0) == 0) why = why.substr(path.size());
        if (why.rfind(": ", 0) == 0) why = why.substr(2);
        if (why.rfind(" ", 0) == 0) why = why.substr(1);
        library.errors.push_back({path, 0, "", why});
        continue;
      }
      LessonParse parsed = parseLesson(read.content, path);
      if (parsed.error) {
        library.errors.push_back(*parsed.error);
        continue;
      }
      // emplace leaves an existing entry alone, so for a repeated id `at` points to the file that
      // had it first.
      const auto [at, fresh] = fileOfId.emplace(parsed.lesson->id, path);
      if (!fresh) {
        library.errors.push_back({path, 1, "id",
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
