#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lessons/lesson_file.h"
#include "lessons/run_figures.h"
#include "lessons/series.h"
#include "lessons/step_snapshot.h"

namespace qolva {

// Whether a run is the one a step asks for.
struct StepCheck {
  bool done = false;
  // What differs, one English line each, e.g. "voltage: the step asks for 80 kV, the run had
  // 100 kV"; the lesson window words them in the chosen language from `what`.
  struct Difference {
    // "voltageKV", "photons", ...; for a series, "seriesSetting" (asked and had are settings,
    // had NaN when no series has been run) or "seriesPoint" (asked is the value the series
    // lacks a point at); "notRun" (the step has no snapshot yet: asked 0, had NaN) and
    // "notSeries" (a step of one run kept a series: asked 0, had the series' setting).
    std::string what;
    double asked = 0.0;
    double had = 0.0;  // NaN when the run has no such setting (no receptor, no grid, no exposure)
  };
  std::vector<Difference> differences;
};
StepCheck checkStep(const LessonStep& step, const RunSnapshot& run);
StepCheck checkStep(const LessonStep& step, const RunSettings& run);

// Where a step stands: not run yet, run as it asks (the settings shown beside it), or run at other
// settings or with too few photons (the differences listed).
enum class StepState { NotRun, AsAsked, SettingsDiffer };
struct StepStatus {
  StepState state = StepState::NotRun;
  StepCheck check;  // the differences, for SettingsDiffer
};
// For a series step, the snapshot must be a series of the step's setting with a point at each of
// its values, each run at the step's other settings and photons.
StepStatus stepStatus(const LessonStep& step, const StepSnapshot* snapshot);

// The snapshot of each step of a lesson, by step from 0; empty where the step has not been run.
using StepSnapshots = std::vector<std::optional<StepSnapshot>>;

// How a typed answer stands against the run's figure.
enum class AnswerVerdict {
  Right,             // within the lesson's margin
  RightWithinNoise,  // outside the margin but within the margin widened by k·σ
  Wrong,             // the lesson's hint is shown
  NotANumber,        // the text is not wholly a number
  StepsNotDone,      // the run is not the one the step asks for: not judged
  NoFigure,          // the run did not tally the figure (NaN)
  DecimalComma,      // a number written with a decimal comma ("3,1"): not read, and said why
  NotAChoice,        // a choice answered with no option's number, or one out of range
  Predicted,         // a prediction, kept and not judged; its outcome is given once run
  TooClose,          // the runs cannot tell the options apart within the noise: more photons
};

// Where a wrong number lies from the figure, for the hint that fits it.
enum class HintKind { General, TooHigh, TooLow, PowerOfTen, Reciprocal };

struct AnswerResult {
  AnswerVerdict verdict = AnswerVerdict::NotANumber;
  double answer = 0.0;   // as read
  Measured figure;       // the run's
  double margin = 0.0;   // the lesson's margin in the figure's unit
  double widened = 0.0;  // margin + k·σ (σ taken as 0 when the core gives none)
  StepCheck step;
  int stepNotDone = 0;  // for StepsNotDone: the step (from 1) whose run is not the one asked for
  HintKind hint = HintKind::General;  // for Wrong
  // For a choice: the options chosen and those the runs make right, by index from 0.
  std::vector<std::size_t> chosen, right;
  // The run (StepSnapshot::run) of each step the answer was judged on, by step from 0; 0 for a step
  // it does not read.
  std::vector<int> runs;
};

// The hint for `kind`: the lesson's hint of that kind where it gives one, else its general hint.
const LessonText& hintText(const LessonQuestion& q, HintKind kind);

// Reads a choice: option numbers from 1, apart by commas or blanks ("2", "1, 3"), full-width
// digits too. Indices from 0, sorted, without repeats; none when a part is no option's number.
std::optional<std::vector<std::size_t>> readChoice(std::string_view text, std::size_t options);

// Judges the answer to question `q` of `lesson` on the snapshots of its steps: a number on its
// step's run, a ratio or difference on its two runs with their uncertainties propagated, a choice
// against the options the runs make right. A prediction is read and kept, not judged; once its
// step is run, `figure` (a number) or `right` (a choice) holds the outcome.
AnswerResult judgeAnswer(const Lesson& lesson, const LessonQuestion& q, std::string_view answer,
                         const StepSnapshots& snapshots);

// Whether a verdict of `r` was given on runs other than those the snapshots now hold: a step was
// run again since.
bool judgedOnEarlierRun(const AnswerResult& r, const StepSnapshots& snapshots);

// Reads an answer as the settings boxes read a number (full-width digits and signs, blanks
// ignored), and wholly: "1.2 mm" or "1,5" is not a number. A comma is refused rather than read
// as a decimal point, since "1,500" could as well be fifteen hundred.
std::optional<double> readAnswer(std::string_view text);
// Whether `text` would read as a number with its one comma taken for a decimal point: the
// student wrote a decimal comma, and is told to write a point.
bool hasDecimalComma(std::string_view text);

// Judges the answer to question `q` of `lesson` against `run`, the snapshot of the run of the
// question's step. The step is checked first; an answer to a run of other settings or too few
// photons is not judged.
AnswerResult checkAnswer(const Lesson& lesson, const LessonQuestion& q, std::string_view answer,
                         const RunSnapshot& run);

// The point of `series` at `value` of `setting`, or null when the series steps through another
// setting or has no point there.
const SeriesPoint* pointAt(const SeriesResult& series, SeriesSetting setting, double value);

// Judges the answer to question `q`, whose step is a series, against the point of `series` (null:
// none has been run) at the question's value. The series must step through the step's setting and
// have that point, and the point's run the step's other settings and photons.
AnswerResult checkSeriesAnswer(const Lesson& lesson, const LessonQuestion& q,
                               std::string_view answer, const SeriesResult* series);

}  // namespace qolva
