#include "lessons/lesson_progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/bounded_file.h"
#include "common/sha256.h"
#include "lessons/json_lines.h"

namespace qolva {
namespace {

using nlohmann::json;

// A student's record of a lesson, with its snapshots, is far below this; a larger file is no
// progress file.
constexpr std::uint64_t kLargestProgressBytes = 16 * 1024 * 1024;

const char* const kVerdictNames[] = {
    "right",    "rightWithinNoise", "wrong",      "notANumber", "stepsNotDone",
    "noFigure", "decimalComma",     "notAChoice", "predicted",  "tooClose"};
const char* const kHintNames[] = {"general", "tooHigh", "tooLow", "powerOfTen", "reciprocal"};

json measuredJson(const Measured& m) {
  if (!std::isfinite(m.value)) return nullptr;
  return json::array({m.value, std::isfinite(m.sigma) ? json(m.sigma) : json(nullptr)});
}

json optionalJson(const std::optional<double>& v) {
  return v ? json(*v) : json(nullptr);
}

}  // namespace

json snapshotJson(const StepSnapshot& s) {
  json points = json::array();
  for (const SnapshotPoint& p : s.points) {
    const RunSettings& r = p.settings;
    json figures = json::object();
    for (const auto& [name, m] : p.figures)
      figures[name] = measuredJson(m);
    points.push_back({{"at", optionalJson(p.at)},
                      {"settings",
                       {{"voltageKV", r.beam.voltageKV},
                        {"inherentMmAl", r.beam.inherentMmAl},
                        {"aluminiumMm", r.beam.aluminiumMm},
                        {"copperMm", r.beam.copperMm},
                        {"fieldXCm", r.experiment.fieldXCm},
                        {"fieldYCm", r.experiment.fieldYCm},
                        {"fsdCm", r.experiment.fsdCm},
                        {"histories", r.histories},
                        {"gapCm", optionalJson(r.gapCm)},
                        {"gridRatio", optionalJson(r.gridRatio)},
                        {"mAs", optionalJson(r.mAs)}}},
                      {"figures", figures}});
  }
  return {{"run", s.run},
          {"taken", s.taken},
          {"series", s.series ? json(std::string(seriesSettingInfo(*s.series).name)) : json()},
          {"points", points}};
}

namespace {

json finiteOrNull(double v) {
  return std::isfinite(v) ? json(v) : json(nullptr);
}

json tryJson(const AnswerTry& t) {
  json out = {{"answer", t.answer}, {"verdict", verdictName(t.verdict)},
              {"time", t.time},     {"figure", measuredJson(t.figure)},
              {"band", t.band},     {"hint", kHintNames[static_cast<int>(t.hint)]},
              {"chosen", t.chosen}, {"right", t.right},
              {"runs", t.runs}};
  if (t.verdict == AnswerVerdict::StepsNotDone) {
    json differences = json::array();
    for (const StepCheck::Difference& d : t.differences)
      differences.push_back(
          {{"what", d.what}, {"asked", finiteOrNull(d.asked)}, {"had", finiteOrNull(d.had)}});
    out["stepNotDone"] = {{"step", t.stepNotDone}, {"differences", differences}};
  }
  return out;
}

// A field of a progress file that is not what it must be, thrown to the one place that turns it
// into an error with its line.
struct Fault {
  std::string field;
  std::string message;
};

[[noreturn]] void fault(const std::string& field, const std::string& message) {
  throw Fault{field, message};
}

const json& member(const json& v, const std::string& path, const char* key) {
  if (!v.is_object()) fault(path, "must be an object");
  if (!v.contains(key)) fault(path.empty() ? key : path + "." + key, "is missing");
  return v[key];
}
std::string at(const std::string& path, const char* key) {
  return path.empty() ? key : path + "." + key;
}
std::string at(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

double numberOf(const json& v, const std::string& path) {
  if (!v.is_number()) fault(path, "must be a number");
  return v.get<double>();
}
std::optional<double> optionalNumber(const json& v, const std::string& path) {
  if (v.is_null()) return std::nullopt;
  return numberOf(v, path);
}
std::string textOf(const json& v, const std::string& path) {
  if (!v.is_string()) fault(path, "must be a text");
  return v.get<std::string>();
}
int wholeOf(const json& v, const std::string& path, int least) {
  if (!v.is_number_integer() || v.get<long long>() < least || v.get<long long>() > 1'000'000'000)
    fault(path, "must be a whole number from " + std::to_string(least));
  return static_cast<int>(v.get<long long>());
}
const json& listOf(const json& v, const std::string& path) {
  if (!v.is_array()) fault(path, "must be a list");
  return v;
}
Measured measuredOf(const json& v, const std::string& path) {
  if (v.is_null()) return {};
  if (!v.is_array() || v.size() != 2) fault(path, "must be [value, sigma] or null");
  return {numberOf(v[0], at(path, std::size_t{0})),
          optionalNumber(v[1], at(path, std::size_t{1})).value_or(std::nan(""))};
}

StepSnapshot snapshotOf(const json& v, const std::string& path) {
  StepSnapshot s;
  s.run = wholeOf(member(v, path, "run"), at(path, "run"), 1);
  s.taken = textOf(member(v, path, "taken"), at(path, "taken"));
  const json& series = member(v, path, "series");
  if (!series.is_null()) {
    s.series = findSeriesSetting(textOf(series, at(path, "series")));
    if (!s.series) fault(at(path, "series"), "is not a setting a series steps through");
  }
  const std::string pointsPath = at(path, "points");
  const json& points = listOf(member(v, path, "points"), pointsPath);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::string p = at(pointsPath, i);
    SnapshotPoint point;
    point.at = optionalNumber(member(points[i], p, "at"), at(p, "at"));
    const std::string sp = at(p, "settings");
    const json& set = member(points[i], p, "settings");
    RunSettings& r = point.settings;
    r.beam.voltageKV = numberOf(member(set, sp, "voltageKV"), at(sp, "voltageKV"));
    r.beam.inherentMmAl = numberOf(member(set, sp, "inherentMmAl"), at(sp, "inherentMmAl"));
    r.beam.aluminiumMm = numberOf(member(set, sp, "aluminiumMm"), at(sp, "aluminiumMm"));
    r.beam.copperMm = numberOf(member(set, sp, "copperMm"), at(sp, "copperMm"));
    r.experiment.fieldXCm = numberOf(member(set, sp, "fieldXCm"), at(sp, "fieldXCm"));
    r.experiment.fieldYCm = numberOf(member(set, sp, "fieldYCm"), at(sp, "fieldYCm"));
    r.experiment.fsdCm = numberOf(member(set, sp, "fsdCm"), at(sp, "fsdCm"));
    const json& histories = member(set, sp, "histories");
    if (!histories.is_number_unsigned()) fault(at(sp, "histories"), "must be a count of photons");
    r.histories = histories.get<std::uint64_t>();
    r.gapCm = optionalNumber(member(set, sp, "gapCm"), at(sp, "gapCm"));
    r.gridRatio = optionalNumber(member(set, sp, "gridRatio"), at(sp, "gridRatio"));
    r.mAs = optionalNumber(member(set, sp, "mAs"), at(sp, "mAs"));
    const std::string fp = at(p, "figures");
    const json& figures = member(points[i], p, "figures");
    if (!figures.is_object()) fault(fp, "must be an object");
    for (const auto& item : figures.items()) {
      if (findFigure(item.key()) == nullptr)
        fault(at(fp, item.key().c_str()), "is not a figure this program computes");
      point.figures[item.key()] = measuredOf(item.value(), at(fp, item.key().c_str()));
    }
    s.points.push_back(std::move(point));
  }
  return s;
}

std::vector<std::size_t> indicesOf(const json& v, const std::string& path) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < listOf(v, path).size(); ++i)
    out.push_back(static_cast<std::size_t>(wholeOf(v[i], at(path, i), 0)));
  return out;
}

AnswerTry answerTryOf(const json& v, const std::string& path) {
  AnswerTry t;
  t.answer = textOf(member(v, path, "answer"), at(path, "answer"));
  const std::string verdict = textOf(member(v, path, "verdict"), at(path, "verdict"));
  const std::optional<AnswerVerdict> named = verdictNamed(verdict);
  if (!named) fault(at(path, "verdict"), "\"" + verdict + "\" is not a verdict");
  t.verdict = *named;
  t.time = textOf(member(v, path, "time"), at(path, "time"));
  t.figure = measuredOf(member(v, path, "figure"), at(path, "figure"));
  t.band = numberOf(member(v, path, "band"), at(path, "band"));
  const std::string hint = textOf(member(v, path, "hint"), at(path, "hint"));
  bool known = false;
  for (int i = 0; i < 5; ++i) {
    if (hint == kHintNames[i]) {
      t.hint = static_cast<HintKind>(i);
      known = true;
    }
  }
  if (!known) fault(at(path, "hint"), "\"" + hint + "\" is not a kind of hint");
  t.chosen = indicesOf(member(v, path, "chosen"), at(path, "chosen"));
  t.right = indicesOf(member(v, path, "right"), at(path, "right"));
  const std::string runsPath = at(path, "runs");
  const json& runs = listOf(member(v, path, "runs"), runsPath);
  for (std::size_t i = 0; i < runs.size(); ++i)
    t.runs.push_back(wholeOf(runs[i], at(runsPath, i), 0));
  // Written with a step not done only; a file written before it was kept reads without it.
  if (v.contains("stepNotDone")) {
    const std::string np = at(path, "stepNotDone");
    const json& notDone = v["stepNotDone"];
    t.stepNotDone = wholeOf(member(notDone, np, "step"), at(np, "step"), 0);
    const std::string dp = at(np, "differences");
    const json& differences = listOf(member(notDone, np, "differences"), dp);
    for (std::size_t i = 0; i < differences.size(); ++i) {
      const std::string d = at(dp, i);
      StepCheck::Difference& out = t.differences.emplace_back();
      out.what = textOf(member(differences[i], d, "what"), at(d, "what"));
      out.asked =
          optionalNumber(member(differences[i], d, "asked"), at(d, "asked")).value_or(std::nan(""));
      out.had =
          optionalNumber(member(differences[i], d, "had"), at(d, "had")).value_or(std::nan(""));
    }
  }
  return t;
}

LessonProgress progressOf(const json& v, const Lesson& lesson) {
  const json& format = member(v, "", "format");
  if (!format.is_number_integer() || format.get<long long>() != kProgressFormat)
    fault("format", "is " + format.dump() + "; this program reads progress format " +
                        std::to_string(kProgressFormat));
  LessonProgress p;
  p.lessonId = textOf(member(v, "", "lesson"), "lesson");
  if (p.lessonId != lesson.id)
    fault("lesson", "is \"" + p.lessonId + "\", not \"" + lesson.id + "\"");
  p.lessonDigest = textOf(member(v, "", "lessonDigest"), "lessonDigest");
  p.student = textOf(member(v, "", "student"), "student");
  const json& opened = member(v, "", "teacherNoteOpened");
  if (!opened.is_boolean()) fault("teacherNoteOpened", "must be true or false");
  p.teacherNoteOpened = opened.get<bool>();
  const json& steps = listOf(member(v, "", "steps"), "steps");
  if (steps.size() != lesson.steps.size())
    fault("steps", "holds " + std::to_string(steps.size()) + " steps; the lesson has " +
                       std::to_string(lesson.steps.size()));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    p.steps.push_back(steps[i].is_null() ? std::nullopt
                                         : std::optional(snapshotOf(steps[i], at("steps", i))));
  }
  const json& questions = listOf(member(v, "", "questions"), "questions");
  if (questions.size() != lesson.questions.size())
    fault("questions", "holds " + std::to_string(questions.size()) + " questions; the lesson has " +
                           std::to_string(lesson.questions.size()));
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const std::string path = at("questions", i);
    QuestionRecord q;
    q.id = textOf(member(questions[i], path, "id"), at(path, "id"));
    if (q.id != lesson.questions[i].id)
      fault(at(path, "id"), "is \"" + q.id + "\"; the lesson's question there is \"" +
                                lesson.questions[i].id + "\"");
    q.typed = textOf(member(questions[i], path, "typed"), at(path, "typed"));
    const std::string triesPath = at(path, "tries");
    const json& tries = listOf(member(questions[i], path, "tries"), triesPath);
    for (std::size_t t = 0; t < tries.size(); ++t)
      q.tries.push_back(answerTryOf(tries[t], at(triesPath, t)));
    p.questions.push_back(std::move(q));
  }
  return p;
}

// Moves the file at `path` aside under a name of its own, so that a fresh record written at
// `path` loses nothing. The new name, or empty when it could not be moved (`why` says why).
std::string setAside(const std::string& path, const std::string& reason, std::string& why) {
  std::string stamp = utcNow();
  for (char& c : stamp)
    if (c == ':') c = '-';
  for (int n = 0; n < 100; ++n) {
    const std::string target =
        path + "." + reason + "-" + stamp + (n == 0 ? std::string() : "-" + std::to_string(n));
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) continue;
    std::filesystem::rename(path, target, ec);
    if (ec) {
      why = ec.message();
      return {};
    }
    return target;
  }
  why = "no free name beside it";
  return {};
}

}  // namespace

AnswerTry tryOf(std::string_view answer, const AnswerResult& r, std::string time) {
  AnswerTry t;
  t.answer = std::string(answer);
  t.verdict = r.verdict;
  t.time = std::move(time);
  t.figure = r.figure;
  t.band = r.widened;
  t.hint = r.hint;
  t.chosen = r.chosen;
  t.right = r.right;
  t.runs = r.runs;
  if (r.verdict == AnswerVerdict::StepsNotDone) {
    t.stepNotDone = r.stepNotDone;
    t.differences = r.step.differences;
  }
  return t;
}

LessonProgress freshProgress(const Lesson& lesson, const std::string& student) {
  LessonProgress p;
  p.lessonId = lesson.id;
  p.lessonDigest = lesson.digest;
  p.student = student;
  p.steps.resize(lesson.steps.size());
  for (const LessonQuestion& q : lesson.questions)
    p.questions.push_back({q.id, "", {}});
  return p;
}

void recordStepRun(LessonProgress& progress, std::size_t step, StepSnapshot snapshot) {
  if (step >= progress.steps.size()) progress.steps.resize(step + 1);
  std::optional<StepSnapshot>& kept = progress.steps[step];
  snapshot.run = kept ? kept->run + 1 : 1;
  kept = std::move(snapshot);
}

std::vector<std::size_t> stepsMatching(const Lesson& lesson, const StepSnapshot& snapshot) {
  std::vector<std::size_t> steps;
  for (std::size_t i = 0; i < lesson.steps.size(); ++i)
    if (stepStatus(lesson.steps[i], &snapshot).state == StepState::AsAsked) steps.push_back(i);
  return steps;
}

std::vector<std::size_t> questionsOfStep(const Lesson& lesson, std::size_t step) {
  std::vector<std::size_t> questions;
  for (std::size_t i = 0; i < lesson.questions.size(); ++i)
    if (static_cast<std::size_t>(lesson.questions[i].step - 1) == step) questions.push_back(i);
  return questions;
}

AnswerResult submitAnswer(const Lesson& lesson, LessonProgress& progress, std::size_t question,
                          std::string_view answer) {
  const AnswerResult r = judgeAnswer(lesson, lesson.questions.at(question), answer, progress.steps);
  QuestionRecord& record = progress.questions.at(question);
  record.typed = std::string(answer);
  record.tries.push_back(tryOf(answer, r, utcNow()));
  return r;
}

std::vector<std::size_t> predictionsAwaited(const Lesson& lesson, const LessonProgress& progress,
                                            std::size_t step) {
  std::vector<std::size_t> awaited;
  for (std::size_t i = 0; i < lesson.questions.size(); ++i) {
    const LessonQuestion& q = lesson.questions[i];
    if (!q.predict || static_cast<std::size_t>(q.step - 1) != step) continue;
    bool answered = false;
    if (i < progress.questions.size()) {
      for (const AnswerTry& t : progress.questions[i].tries)
        answered = answered || t.verdict == AnswerVerdict::Predicted;
    }
    if (!answered) awaited.push_back(i);
  }
  return awaited;
}

bool onEarlierRun(const AnswerTry& t, const LessonProgress& progress) {
  AnswerResult r;
  r.runs = t.runs;
  return judgedOnEarlierRun(r, progress.steps);
}

std::string verdictName(AnswerVerdict verdict) {
  return kVerdictNames[static_cast<int>(verdict)];
}

std::optional<AnswerVerdict> verdictNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kVerdictNames); ++i)
    if (name == kVerdictNames[i]) return static_cast<AnswerVerdict>(i);
  return std::nullopt;
}

json progressJson(const LessonProgress& p) {
  json steps = json::array();
  for (const std::optional<StepSnapshot>& s : p.steps)
    steps.push_back(s ? snapshotJson(*s) : json());
  json questions = json::array();
  for (const QuestionRecord& q : p.questions) {
    json tries = json::array();
    for (const AnswerTry& t : q.tries)
      tries.push_back(tryJson(t));
    questions.push_back({{"id", q.id}, {"typed", q.typed}, {"tries", tries}});
  }
  return {{"format", kProgressFormat},
          {"lesson", p.lessonId},
          {"lessonDigest", p.lessonDigest},
          {"student", p.student},
          {"teacherNoteOpened", p.teacherNoteOpened},
          {"steps", steps},
          {"questions", questions}};
}

std::string progressFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/qolva/progress";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : ".") +
         "/.local/share/qolva/progress";
}

std::string progressPath(const std::string& folder, const std::string& lessonId,
                         const std::string& student) {
  // The name kept readable where it can be (letters, digits, '-' and every non-ASCII byte, so a
  // Japanese name stays one); any other byte is written %XX, so no name can reach another folder
  // or hide the file. A name too long for a file name is known by its digest.
  std::string name;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : student) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '-' || u >= 0x80) {
      name += c;
    } else {
      name += '%';
      name += kHex[u >> 4];
      name += kHex[u & 0xF];
    }
  }
  if (name.empty()) name = "_";
  if (name.size() > 160) name = "sha256-" + sha256Hex(student);
  return folder + "/" + lessonId + "--" + name + ".json";
}

ProgressRead parseProgress(std::string_view text, const std::string& file, const Lesson& lesson,
                           const std::string& student) {
  ProgressRead out;
  out.progress = freshProgress(lesson, student);
  json document;
  FieldLines lines;
  if (const std::optional<JsonFault> fault = readJsonOnce(text, document, lines)) {
    out.error = LessonError{file, fault->line, fault->field, fault->message};
    return out;
  }
  try {
    // The digest first: a file of another version of the lesson may hold other questions.
    const json* digest = document.is_object() && document.contains("lessonDigest")
                             ? &document["lessonDigest"]
                             : nullptr;
    if (digest != nullptr && digest->is_string() && *digest != lesson.digest) {
      fault("lessonDigest", "was written for another version of the lesson file (" +
                                digest->get<std::string>().substr(0, 12) + "…, the lesson now is " +
                                lesson.digest.substr(0, 12) + "…)");
    }
    LessonProgress p = progressOf(document, lesson);
    if (p.student != student) fault("student", "is \"" + p.student + "\", not \"" + student + "\"");
    out.progress = std::move(p);
  } catch (const Fault& f) {
    out.error = LessonError{file, lineOfField(lines, f.field), f.field, f.message};
  }
  return out;
}

ProgressRead loadProgress(const std::string& path, const Lesson& lesson,
                          const std::string& student) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    ProgressRead fresh;
    fresh.progress = freshProgress(lesson, student);
    return fresh;
  }
  const BoundedFile read = readBoundedFile(path, kLargestProgressBytes, "progress file");
  ProgressRead out;
  if (!read.ok) {
    out.progress = freshProgress(lesson, student);
    std::string why = read.error;
    if (why.rfind(path, 0) == 0) why = why.substr(path.size());
    while (!why.empty() && (why[0] == ':' || why[0] == ' '))
      why.erase(0, 1);
    out.error = LessonError{path, 0, "", why};
  } else {
    out = parseProgress(read.content, path, lesson, student);
  }
  if (out.error) {
    std::string why;
    const bool otherVersion = out.error->field == "lessonDigest";
    out.keptAs = setAside(path, otherVersion ? "other-lesson-version" : "unreadable", why);
    out.error->message +=
        out.keptAs.empty()
            ? "; it could not be moved aside (" + why + "), and nothing will be saved over it"
            : "; the file is kept as " + out.keptAs + ", and a fresh record is started";
  }
  return out;
}

std::string writeWhole(const std::string& path, std::string_view text) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec)
      return target.parent_path().string() + ": cannot make the folder (" + ec.message() + ")";
  }
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return path + ": cannot write beside it (" + std::strerror(errno) + ")";
  const auto failed = [&](const char* what) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return path + ": " + what + " (" + why + ")";
  };
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed("cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  // On the disk before the rename, so that a crash leaves the old file or the whole new one.
  if (::fsync(fd) != 0) return failed("cannot flush to the disk");
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return path + ": cannot write (" + std::strerror(errno) + ")";
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return path + ": cannot replace (" + why + ")";
  }
  return {};
}

std::string saveProgress(const std::string& path, const LessonProgress& progress) {
  return writeWhole(path, progressJson(progress).dump(1) + "\n");
}

}  // namespace qolva
