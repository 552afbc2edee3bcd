#include "lessons/answer_check.h"

#include <cmath>
#include <limits>
#include <utility>

#include "common/typed_number.h"

namespace qolva {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Settings are typed in boxes and read back as doubles; a difference below this is the same
// setting.
bool same(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

void compare(StepCheck& check, const char* what, const std::optional<double>& asked, double had) {
  if (asked && !(std::isfinite(had) && same(had, *asked))) {
    check.differences.push_back({what, *asked, had});
  }
}

}  // namespace

StepCheck checkStep(const LessonStep& step, const RunSnapshot& run) {
  StepCheck check;
  const StepSettings& s = step.settings;
  compare(check, "voltageKV", s.voltageKV, run.beam.voltageKV);
  compare(check, "inherentMmAl", s.inherentMmAl, run.beam.inherentMmAl);
  compare(check, "aluminiumMm", s.aluminiumMm, run.beam.aluminiumMm);
  compare(check, "copperMm", s.copperMm, run.beam.copperMm);
  compare(check, "gapCm", s.gapCm, run.gapCm.value_or(kNaN));
  compare(check, "fieldXCm", s.fieldXCm, run.experiment.fieldXCm);
  compare(check, "fieldYCm", s.fieldYCm, run.experiment.fieldYCm);
  compare(check, "fsdCm", s.fsdCm, run.experiment.fsdCm);
  if (s.gridRatio) {
    if (*s.gridRatio) {
      compare(check, "gridRatio", *s.gridRatio, run.gridRatio.value_or(kNaN));
    } else if (run.gridRatio) {
      // The step asks for no grid; 0 stands for "none" in the difference.
      check.differences.push_back({"gridRatio", 0.0, *run.gridRatio});
    }
  }
  compare(check, "mAs", s.mAs, run.mAs.value_or(kNaN));
  if (run.histories < step.photons) {
    check.differences.push_back(
        {"photons", static_cast<double>(step.photons), static_cast<double>(run.histories)});
  }
  check.done = check.differences.empty();
  return check;
}

std::optional<double> readAnswer(std::string_view text) {
  const TypedReading reading = readTypedText(text);
  if (!reading.whole || !std::isfinite(reading.value)) return std::nullopt;
  // An empty box reads as a whole 0 to the settings reader; as an answer it is none.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  return reading.value;
}

namespace {

// Judges an answer against `run` once `step` says whether the run is the one asked for.
AnswerResult judge(const LessonQuestion& q, std::string_view answer, const RunSnapshot& run,
                   StepCheck step) {
  AnswerResult result;
  result.step = std::move(step);
  if (!result.step.done) {
    result.verdict = AnswerVerdict::StepsNotDone;
    return result;
  }
  const FigureEntry* entry = findFigure(q.figure);
  if (entry != nullptr) result.figure = entry->compute(run);
  if (!std::isfinite(result.figure.value)) {
    result.verdict = AnswerVerdict::NoFigure;
    return result;
  }
  const std::optional<double> typed = readAnswer(answer);
  if (!typed) {
    result.verdict = AnswerVerdict::NotANumber;
    return result;
  }
  result.answer = *typed;
  const Tolerance& t = q.tolerance;
  result.margin = t.absolute ? *t.absolute : *t.relative * std::fabs(result.figure.value);
  const double sigma = std::isfinite(result.figure.sigma) ? result.figure.sigma : 0.0;
  result.widened = result.margin + t.sigmas * sigma;
  const double off = std::fabs(result.answer - result.figure.value);
  if (off <= result.margin) {
    result.verdict = AnswerVerdict::Right;
  } else if (off <= result.widened) {
    result.verdict = AnswerVerdict::RightWithinNoise;
  } else {
    result.verdict = AnswerVerdict::Wrong;
  }
  return result;
}

}  // namespace

AnswerResult checkAnswer(const Lesson& lesson, const LessonQuestion& q, std::string_view answer,
                         const RunSnapshot& run) {
  return judge(q, answer, run,
               checkStep(lesson.steps.at(static_cast<std::size_t>(q.step - 1)), run));
}

const SeriesPoint* pointAt(const SeriesResult& series, SeriesSetting setting, double value) {
  if (series.plan.setting != setting) return nullptr;
  for (const SeriesPoint& point : series.points) {
    if (same(point.value, value)) return &point;
  }
  return nullptr;
}

AnswerResult checkSeriesAnswer(const Lesson& lesson, const LessonQuestion& q,
                               std::string_view answer, const SeriesResult* series) {
  const LessonStep& step = lesson.steps.at(static_cast<std::size_t>(q.step - 1));
  const auto asked = static_cast<double>(step.series->setting);
  StepCheck check;
  if (series == nullptr) {
    check.differences.push_back({"seriesSetting", asked, kNaN});
  } else if (series->plan.setting != step.series->setting) {
    check.differences.push_back(
        {"seriesSetting", asked, static_cast<double>(series->plan.setting)});
  } else if (const SeriesPoint* point = pointAt(*series, step.series->setting, *q.at)) {
    return judge(q, answer, point->run, checkStep(step, point->run));
  } else {
    check.differences.push_back({"seriesPoint", *q.at, kNaN});
  }
  AnswerResult result;
  result.verdict = AnswerVerdict::StepsNotDone;
  result.step = std::move(check);
  return result;
}

}  // namespace qolva
