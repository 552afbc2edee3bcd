// Feeds arbitrary text to the readers of a student's progress file and of a JSON worksheet: a
// record or an error that names a line, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lessons/lesson_file.h"
#include "lessons/lesson_progress.h"
#include "lessons/worksheet_record.h"

namespace {

// Two steps, the second a series, and a question of each kind: every field a record can name.
const char kLesson[] = R"({"format": 1, "id": "fuzz",
  "title": {"ja": "t", "en": "t"}, "goal": {"ja": "g", "en": "g"},
  "steps": [{"text": {"ja": "s", "en": "s"}, "settings": {"voltageKV": 60}, "fastStudy": 10},
            {"text": {"ja": "s", "en": "s"}, "series": {"setting": "gapCm", "values": [0, 20],
             "photons": 10}}],
  "questions": [
    {"text": {"ja": "q", "en": "q"}, "figure": "esakUGy", "step": 1, "tolerance": {"absolute": 1},
     "unit": "", "hint": {"ja": "h", "en": "h"}},
    {"kind": "ratio", "text": {"ja": "q", "en": "q"}, "figure": "scatterToPrimaryCentre",
     "from": {"step": 2, "at": 0}, "to": {"step": 2, "at": 20}, "tolerance": {"relative": 0.1},
     "unit": "", "hint": {"ja": "h", "en": "h"}},
    {"kind": "choice", "predict": true, "step": 1, "text": {"ja": "q", "en": "q"},
     "options": [{"text": {"ja": "a", "en": "a"}, "right": true}, {"text": {"ja": "b", "en": "b"}}],
     "hint": {"ja": "h", "en": "h"}}],
  "teacherNote": {"ja": "n", "en": "n"}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qolva::Lesson lesson = *qolva::parseLesson(kLesson, "fuzz.json").lesson;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qolva::ProgressRead read = qolva::parseProgress(text, "fuzz.json", lesson, "s");
  if (read.error && read.error->line < 1) __builtin_trap();
  // What was read is judged and written again as the tab would.
  if (read.progress.steps.size() != lesson.steps.size() ||
      read.progress.questions.size() != lesson.questions.size())
    __builtin_trap();
  for (std::size_t i = 0; i < lesson.questions.size(); ++i)
    qolva::judgeAnswer(lesson, lesson.questions[i], "1", read.progress.steps);
  (void)qolva::worksheetJson(lesson, read.progress, "t").dump();
  qolva::LessonError error;
  const auto sheet = qolva::readWorksheet(text, "fuzz.json", error);
  if (!sheet && error.line < 1) __builtin_trap();
  return 0;
}
