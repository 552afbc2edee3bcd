#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lessons/answer_check.h"
#include "lessons/lesson_file.h"
#include "lessons/step_snapshot.h"

namespace qolva {

// The one version of the progress file format this program reads and writes.
inline constexpr int kProgressFormat = 1;

// One "Check" of an answer: what was typed, the verdict and when, and what it was judged on.
struct AnswerTry {
  std::string answer;
  AnswerVerdict verdict = AnswerVerdict::NotANumber;
  std::string time;   // UTC, as utcNow() writes it
  Measured figure;    // the run's figure (or ratio) it was judged against; NaN where none
  double band = 0.0;  // the margin widened by k·σ, for a number
  HintKind hint = HintKind::General;
  std::vector<std::size_t> chosen, right;  // for a choice
  std::vector<int> runs;                   // AnswerResult::runs
  // For a step not done: which step (from 1), and what its run lacked, so that the verdict read
  // back after a restart still says why.
  int stepNotDone = 0;
  std::vector<StepCheck::Difference> differences;
};
AnswerTry tryOf(std::string_view answer, const AnswerResult& result, std::string time);

struct QuestionRecord {
  std::string id;     // LessonQuestion::id
  std::string typed;  // what the box holds, checked or not
  std::vector<AnswerTry> tries;
};

// A student's work on one lesson: the snapshot of each step, and every try at each question.
struct LessonProgress {
  std::string lessonId, lessonDigest, student;
  StepSnapshots steps;                    // by step from 0
  std::vector<QuestionRecord> questions;  // by question from 0
  bool teacherNoteOpened = false;
};
LessonProgress freshProgress(const Lesson& lesson, const std::string& student);

// Keeps `snapshot` as the run of step `step` (from 0), replacing the one before; its run number is
// one more than that one's, so that the verdicts given on it read as "on an earlier run".
void recordStepRun(LessonProgress& progress, std::size_t step, StepSnapshot snapshot);

// The steps (from 0) whose settings and photons `snapshot` has: those a finished run can be kept
// for. The tab keeps it for the step the student is on when that is one of them.
std::vector<std::size_t> stepsMatching(const Lesson& lesson, const StepSnapshot& snapshot);

// The questions (from 0) shown under step `step` (from 0): those answered after it, in order.
std::vector<std::size_t> questionsOfStep(const Lesson& lesson, std::size_t step);

// Judges `answer` to question `question` (from 0) on the kept snapshots, and keeps the try.
AnswerResult submitAnswer(const Lesson& lesson, LessonProgress& progress, std::size_t question,
                          std::string_view answer);

// The predictions of step `step` (from 0) not yet answered: the step's run waits for them.
std::vector<std::size_t> predictionsAwaited(const Lesson& lesson, const LessonProgress& progress,
                                            std::size_t step);

// Whether `t` was judged on a run of a step that has been run again since.
bool onEarlierRun(const AnswerTry& t, const LessonProgress& progress);

// "right", "rightWithinNoise", ...: the names a progress file and a worksheet give verdicts.
std::string verdictName(AnswerVerdict verdict);
std::optional<AnswerVerdict> verdictNamed(std::string_view name);

nlohmann::json progressJson(const LessonProgress& progress);
// A step's snapshot as the progress file and the worksheet write it.
nlohmann::json snapshotJson(const StepSnapshot& snapshot);

// Where a student's progress is kept: $XDG_DATA_HOME/qolva/progress (or
// ~/.local/share/qolva/progress), one file per lesson and student name.
std::string progressFolder();
std::string progressPath(const std::string& folder, const std::string& lessonId,
                         const std::string& student);

struct ProgressRead {
  LessonProgress progress;  // what was read, or a fresh record when nothing could be
  // Why the file was not read, "FILE:LINE: FIELD: MESSAGE"; empty when it was, or did not exist.
  std::optional<LessonError> error;
  // Where the file that could not be read, or was of another version of the lesson, was moved so
  // that saving the fresh record loses nothing; empty when it stayed.
  std::string keptAs;
};

// Reads the progress of `student` on `lesson` from `path`. A file that is not a progress file of
// this lesson, or of another version of it, is renamed aside (keptAs) and a fresh record started.
ProgressRead loadProgress(const std::string& path, const Lesson& lesson,
                          const std::string& student);
// Reads a progress file's text; `file` names it in the error.
ProgressRead parseProgress(std::string_view text, const std::string& file, const Lesson& lesson,
                           const std::string& student);

// Writes `progress` to `path` whole or not at all: into a file beside it, flushed to the disk,
// then renamed over it. Creates the folder. Empty on success, else why not.
std::string saveProgress(const std::string& path, const LessonProgress& progress);

// Writes `text` to `path` so: a reader finds the old file or the new one, never half of one.
std::string writeWhole(const std::string& path, std::string_view text);

}  // namespace qolva
