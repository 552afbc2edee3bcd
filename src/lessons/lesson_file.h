#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lessons/series.h"

namespace qolva {

// The one version of the lesson file format this program reads.
inline constexpr int kLessonFormat = 1;
// A lesson is a page of text; anything larger is not one.
inline constexpr std::uint64_t kLargestLessonBytes = 256 * 1024;

// A text in both languages of the program.
struct LessonText {
  std::string ja;
  std::string en;
  const std::string& in(bool english) const { return english ? en : ja; }
};

// The settings a step asks for; those it leaves out are the student's choice.
struct StepSettings {
  std::optional<double> voltageKV, inherentMmAl, aluminiumMm, copperMm;
  std::optional<double> gapCm;
  std::optional<double> fieldXCm, fieldYCm;
  std::optional<double> fsdCm;
  // Present when the step asks for a grid ratio; its value is empty when it asks for no grid.
  std::optional<std::optional<double>> gridRatio;
  std::optional<double> mAs;
};

// A series a step asks for: one setting through these values, at the step's other settings.
struct SeriesStep {
  SeriesSetting setting = SeriesSetting::VoltageKV;
  std::vector<double> values;
};

struct LessonStep {
  LessonText text;
  StepSettings settings;
  // The photons the run must have followed at least: typed into the simulation window, or
  // followed by a fast study of that many photons; for a series, those of each point.
  std::uint64_t photons = 0;
  bool fastStudy = false;
  std::optional<SeriesStep> series;
};

// How far an answer may lie from the run's figure: an absolute margin in the figure's unit or a
// relative one (0.05 for 5 %), widened by `sigmas` times the figure's standard uncertainty. A
// question that leaves `sigmas` out takes the lesson's.
struct Tolerance {
  std::optional<double> absolute;
  std::optional<double> relative;
  double sigmas = 2.0;
};

// What a question asks: a figure of its step's run, the ratio or difference of a figure between two
// steps, or a choice among options.
enum class QuestionKind { Number, Ratio, Choice };

// A run a question reads: a step, and for a series step the value of its point.
struct StepPoint {
  int step = 1;  // from 1
  std::optional<double> at;
  bool operator==(const StepPoint&) const = default;
};

// How the answer of a ratio question is made of its two runs: `to` over `from`, or `to` less
// `from`.
enum class Combine { Ratio, Difference };

// How the right option of a choice is found: fixed by the lesson; the option whose run has the
// largest or smallest figure (several, where the runs cannot be told apart within the noise); or
// the options whose trend (`when`) the figure takes from one run to the other.
enum class ChoiceRule { Fixed, Largest, Smallest, Trend };
enum class Trend { Rises, Falls, Same };

struct ChoiceOption {
  LessonText text;
  bool right = false;        // with the fixed rule
  StepPoint point;           // with the largest and smallest rules
  Trend when = Trend::Same;  // with the trend rule
};

// The hints for a wrong number, by where it lies from the figure; each one is optional, and the
// question's general hint stands in for one the lesson leaves out.
struct KeyedHints {
  std::optional<LessonText> tooHigh, tooLow;
  std::optional<LessonText> powerOfTen;  // 10, 100 or 1000 times too large or too small
  std::optional<LessonText> reciprocal;  // one over the figure
};

struct LessonQuestion {
  std::string id;  // as the file gives it, else "q1", "q2", ... by position
  QuestionKind kind = QuestionKind::Number;
  // Asked before the run of its step and not judged: the answer is shown beside what the run gave.
  bool predict = false;
  LessonText text;
  std::string figure;  // a name of figureTable(); empty for a choice of the fixed rule
  // The step it is answered after: the one its figure is read from; for a ratio or a computed
  // choice, the last of the steps it reads.
  int step = 1;
  // For a question on a series step: the value of the series' setting whose point it is read from.
  std::optional<double> at;
  // A ratio, or a choice of the trend rule: the two runs compared.
  StepPoint from, to;
  Combine combine = Combine::Ratio;
  ChoiceRule rule = ChoiceRule::Fixed;
  std::vector<ChoiceOption> options;  // 2 to 5, for a choice
  Tolerance tolerance;
  std::string unit;
  LessonText hint;
  KeyedHints hints;
  std::optional<LessonText> explanation;  // for a prediction, shown with the outcome
  int line = 0;                           // where it starts in its file

  // The runs it reads, in the order of its steps: one for a number, two for a ratio or a trend,
  // one per option for a largest or smallest choice, none for a fixed choice.
  std::vector<StepPoint> points() const;
};

struct Lesson {
  std::string file;
  std::string digest;  // the SHA-256 of the file's bytes, 64 hex digits
  std::string id;
  int idLine = 1;       // where the id stands in its file
  double sigmas = 2.0;  // k of the acceptance band, for the questions that do not give their own
  LessonText title, goal;
  bool needsSeries = false;  // it has a series step, or its file says it needs one
  std::vector<LessonStep> steps;
  std::vector<LessonQuestion> questions;
  LessonText teacherNote;
};

// Why a lesson file was refused: where, and what.
struct LessonError {
  std::string file;
  int line = 0;       // from 1; 0 when the file could not be read at all
  std::string field;  // e.g. "questions[2].tolerance.relative"; empty for the whole file
  std::string message;
  // "FILE:LINE: FIELD: MESSAGE", leaving out what is not known.
  std::string text() const;
};

struct LessonParse {
  std::optional<Lesson> lesson;
  std::optional<LessonError> error;
};

// Reads and checks the text of one lesson file; `file` names it in the messages.
LessonParse parseLesson(std::string_view text, const std::string& file);

// Reads and checks the lesson file at `path`: a file that cannot be read, or is too large to be a
// lesson, is an error of line 0.
LessonParse readLessonFile(const std::string& path);

// The folders lessons are read from, in order: the installed lessons, then the user's own in
// $XDG_DATA_HOME/qolva/lessons (~/.local/share/qolva/lessons when XDG_DATA_HOME is unset or not
// absolute).
std::vector<std::string> lessonFolders();

struct LessonLibrary {
  std::vector<Lesson> lessons;      // sorted by file name within each folder
  std::vector<LessonError> errors;  // one per file skipped
};

// Reads every *.json file of the folders; a folder that does not exist is passed over. A broken
// file is skipped with its error, and the others are read. A lesson whose id an earlier one has
// is skipped too, so that a user's copy under the same id is refused rather than shown twice.
LessonLibrary loadLessons(const std::vector<std::string>& folders);

}  // namespace qolva
