#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lessons/lesson_file.h"
#include "lessons/run_figures.h"
#include "lessons/series.h"

namespace qolva {

// Whether a run is the one a step asks for.
struct StepCheck {
  bool done = false;
  // What differs, one English line each, e.g. "voltage: the step asks for 80 kV, the run had
  // 100 kV"; the lesson window words them in the chosen language from `what`.
  struct Difference {
    // "voltageKV", "photons", ...; for a series, "seriesSetting" (asked and had are settings,
    // had NaN when no series has been run) or "seriesPoint" (asked is the value the series
    // lacks a point at).
    std::string what;
    double asked = 0.0;
    double had = 0.0;  // NaN when the run has no such setting (no receptor, no grid, no exposure)
  };
  std::vector<Difference> differences;
};
StepCheck checkStep(const LessonStep& step, const RunSnapshot& run);

// How a typed answer stands against the run's figure.
enum class AnswerVerdict {
  Right,             // within the lesson's margin
  RightWithinNoise,  // outside the margin but within the margin widened by k·σ
  Wrong,             // the lesson's hint is shown
  NotANumber,        // the text is not wholly a number
  StepsNotDone,      // the run is not the one the step asks for: not judged
  NoFigure,          // the run did not tally the figure (NaN)
};

struct AnswerResult {
  AnswerVerdict verdict = AnswerVerdict::NotANumber;
  double answer = 0.0;   // as read
  Measured figure;       // the run's
  double margin = 0.0;   // the lesson's margin in the figure's unit
  double widened = 0.0;  // margin + k·σ (σ taken as 0 when the core gives none)
  StepCheck step;
};

// Reads an answer as the settings boxes read a number (full-width digits and signs, blanks
// ignored), and wholly: "1.2 mm" or "1,5" is not a number. A comma is refused rather than read
// as a decimal point, since "1,500" could as well be fifteen hundred.
std::optional<double> readAnswer(std::string_view text);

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
