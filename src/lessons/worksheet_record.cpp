#include "lessons/worksheet_record.h"

#include <cmath>
#include <map>

#include "common/csv_number.h"
#include "lessons/json_lines.h"
#include "transport/export_stamp.h"

namespace qolva {
namespace {

using nlohmann::json;

json bothLanguages(const LessonText& t) {
  return {{"ja", t.ja}, {"en", t.en}};
}

json measured(const Measured& m) {
  if (!std::isfinite(m.value)) return nullptr;
  return {{"value", m.value}, {"sigma", std::isfinite(m.sigma) ? json(m.sigma) : json()}};
}

std::string software() {
  for (const auto& [key, value] : stampFields(ExportStamp{}))
    if (key == "software") return value;
  return "Qolva";
}

const char* kindName(const LessonQuestion& q) {
  switch (q.kind) {
    case QuestionKind::Number:
      return "number";
    case QuestionKind::Ratio:
      return q.combine == Combine::Ratio ? "ratio" : "difference";
    case QuestionKind::Choice:
      return "choice";
  }
  return "number";
}

const char* stateName(StepState state) {
  switch (state) {
    case StepState::NotRun:
      return "notRun";
    case StepState::AsAsked:
      return "asAsked";
    case StepState::SettingsDiffer:
      return "settingsDiffer";
  }
  return "notRun";
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

struct Bad {
  std::string field, message;
};

const json& member(const json& v, const std::string& path, const char* key) {
  if (!v.is_object()) throw Bad{path, "must be an object"};
  if (!v.contains(key)) throw Bad{path.empty() ? key : path + "." + key, "is missing"};
  return v[key];
}
std::string textAt(const json& v, const std::string& path, const char* key) {
  const json& t = member(v, path, key);
  const std::string field = path.empty() ? key : path + "." + key;
  if (!t.is_string()) throw Bad{field, "must be a text"};
  return t.get<std::string>();
}

}  // namespace

json worksheetJson(const Lesson& lesson, const LessonProgress& progress,
                   const std::string& written) {
  json steps = json::array();
  for (std::size_t i = 0; i < lesson.steps.size(); ++i) {
    const StepSnapshot* snapshot =
        i < progress.steps.size() && progress.steps[i] ? &*progress.steps[i] : nullptr;
    steps.push_back({{"number", i + 1},
                     {"text", bothLanguages(lesson.steps[i].text)},
                     {"state", stateName(stepStatus(lesson.steps[i], snapshot).state)},
                     {"snapshot", snapshot ? snapshotJson(*snapshot) : json()}});
  }
  json questions = json::array();
  for (std::size_t i = 0; i < lesson.questions.size(); ++i) {
    const LessonQuestion& q = lesson.questions[i];
    const QuestionRecord* record = i < progress.questions.size() ? &progress.questions[i] : nullptr;
    json tries = json::array();
    if (record != nullptr) {
      for (const AnswerTry& t : record->tries) {
        tries.push_back({{"answer", t.answer},
                         {"verdict", verdictName(t.verdict)},
                         {"time", t.time},
                         {"figure", measured(t.figure)},
                         {"band", t.band},
                         {"chosen", t.chosen},
                         {"right", t.right},
                         {"earlierRun", onEarlierRun(t, progress)}});
      }
    }
    json options = json::array();
    for (const ChoiceOption& o : q.options)
      options.push_back(bothLanguages(o.text));
    json entry = {{"id", q.id},          {"number", i + 1},
                  {"kind", kindName(q)}, {"predict", q.predict},
                  {"step", q.step},      {"text", bothLanguages(q.text)},
                  {"figure", q.figure},  {"unit", q.unit},
                  {"options", options},  {"typed", record != nullptr ? record->typed : ""},
                  {"tries", tries}};
    // A prediction beside what the run gave: the outcome on the runs kept now.
    if (q.predict && record != nullptr && !record->tries.empty()) {
      const AnswerResult now = judgeAnswer(lesson, q, record->tries.back().answer, progress.steps);
      entry["outcome"] = {{"figure", measured(now.figure)}, {"right", now.right}};
      if (q.explanation) entry["explanation"] = bothLanguages(*q.explanation);
    }
    questions.push_back(std::move(entry));
  }
  return {{"worksheetFormat", kWorksheetFormat},
          {"software", software()},
          {"written", written},
          {"student", progress.student},
          {"lesson",
           {{"id", lesson.id},
            {"file", lesson.file},
            {"digest", lesson.digest},
            {"title", bothLanguages(lesson.title)},
            {"goal", bothLanguages(lesson.goal)}}},
          {"teacherNoteOpened", progress.teacherNoteOpened},
          {"steps", steps},
          {"questions", questions}};
}

std::string worksheetJsonPath(const std::string& pdfPath) {
  const std::size_t slash = pdfPath.find_last_of('/');
  const std::size_t dot = pdfPath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return pdfPath + ".json";
  return pdfPath.substr(0, dot) + ".json";
}

std::optional<WorksheetSummary> readWorksheet(std::string_view text, const std::string& file,
                                              LessonError& error) {
  json sheet;
  if (const std::optional<JsonFault> fault = parseJson(text, sheet)) {
    error = {file, fault->line, "", fault->message};
    return std::nullopt;
  }
  const FieldLines lines = scanFieldLines(text);
  try {
    const json& format = member(sheet, "", "worksheetFormat");
    if (!format.is_number_integer() || format.get<long long>() != kWorksheetFormat)
      throw Bad{"worksheetFormat", "is " + format.dump() +
                                       "; this program reads worksheet format " +
                                       std::to_string(kWorksheetFormat)};
    WorksheetSummary out;
    out.file = file;
    out.student = textAt(sheet, "", "student");
    const json& lesson = member(sheet, "", "lesson");
    out.lessonId = textAt(lesson, "lesson", "id");
    out.lessonDigest = textAt(lesson, "lesson", "digest");
    const json& questions = member(sheet, "", "questions");
    if (!questions.is_array()) throw Bad{"questions", "must be a list"};
    for (std::size_t i = 0; i < questions.size(); ++i) {
      const std::string path = "questions[" + std::to_string(i) + "]";
      const json& q = questions[i];
      WorksheetRow row;
      row.question = textAt(q, path, "id");
      const json& tries = member(q, path, "tries");
      if (!tries.is_array()) throw Bad{path + ".tries", "must be a list"};
      row.tries = tries.size();
      if (tries.empty()) {
        row.answer = textAt(q, path, "typed");
        row.verdict = "notChecked";
      } else {
        const std::string last = path + ".tries[" + std::to_string(tries.size() - 1) + "]";
        row.answer = textAt(tries.back(), last, "answer");
        row.verdict = textAt(tries.back(), last, "verdict");
        if (!verdictNamed(row.verdict))
          throw Bad{last + ".verdict", "\"" + row.verdict + "\" is not a verdict"};
        const json* figure = &member(tries.back(), last, "figure");
        std::string figurePath = last + ".figure";
        if (q.contains("outcome")) {
          figure = &member(q["outcome"], path + ".outcome", "figure");
          figurePath = path + ".outcome.figure";
        }
        if (!figure->is_null()) {
          const json& value = member(*figure, figurePath, "value");
          const json& sigma = member(*figure, figurePath, "sigma");
          if (!value.is_number()) throw Bad{figurePath + ".value", "must be a number"};
          if (!sigma.is_number() && !sigma.is_null())
            throw Bad{figurePath + ".sigma", "must be a number or null"};
          row.figure = {value.get<double>(), sigma.is_null() ? std::nan("") : sigma.get<double>()};
        }
      }
      out.rows.push_back(std::move(row));
    }
    return out;
  } catch (const Bad& bad) {
    error = {file, lineOfField(lines, bad.field), bad.field, bad.message};
    return std::nullopt;
  }
}

std::optional<std::string> classCsv(const std::vector<WorksheetSummary>& sheets,
                                    std::string& error) {
  // The first worksheet of each lesson fixes the version the others must share.
  std::map<std::string, const WorksheetSummary*> firstOf;
  for (const WorksheetSummary& s : sheets) {
    const auto [at, fresh] = firstOf.emplace(s.lessonId, &s);
    if (!fresh && at->second->lessonDigest != s.lessonDigest) {
      error = s.file + ": the lesson \"" + s.lessonId + "\" of another version of its file (" +
              s.lessonDigest.substr(0, 12) + "…) than in " + at->second->file + " (" +
              at->second->lessonDigest.substr(0, 12) +
              "…); its answers cannot be tabled with theirs";
      return std::nullopt;
    }
  }
  std::string csv = "student,lesson,question,answer,verdict,tries,figure,sigma\n";
  for (const WorksheetSummary& s : sheets) {
    for (const WorksheetRow& r : s.rows) {
      csv += csvField(s.student) + "," + csvField(s.lessonId) + "," + csvField(r.question) + "," +
             csvField(r.answer) + "," + r.verdict + "," + std::to_string(r.tries) + "," +
             csvNumber(r.figure.value) + "," + csvNumber(r.figure.sigma) + "\n";
    }
  }
  return csv;
}

}  // namespace qolva
