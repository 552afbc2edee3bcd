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
// relative one (0.05 for 5 %), widened by `sigmas` times the figure's standard uncertainty.
struct Tolerance {
  std::optional<double> absolute;
  std::optional<double> relative;
  double sigmas = 2.0;
};

struct LessonQuestion {
  LessonText text;
  std::string figure;  // a name of figureTable()
  int step = 1;        // the step whose run it is read from, from 1
  // For a question on a series step: the value of the series' setting whose point it is read from.
  std::optional<double> at;
  Tolerance tolerance;
  std::string unit;
  LessonText hint;
};

struct Lesson {
  std::string file;
  std::string id;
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
