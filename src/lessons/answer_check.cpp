#include "lessons/answer_check.h"

#include <algorithm>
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
  return checkStep(step, settingsOf(run));
}

StepCheck checkStep(const LessonStep& step, const RunSettings& run) {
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

StepStatus stepStatus(const LessonStep& step, const StepSnapshot* snapshot) {
  StepStatus status;
  if (snapshot == nullptr || snapshot->points.empty()) return status;
  StepCheck& check = status.check;
  if (step.series) {
    const auto asked = static_cast<double>(step.series->setting);
    if (!snapshot->series || *snapshot->series != step.series->setting) {
      check.differences.push_back(
          {"seriesSetting", asked,
           snapshot->series ? static_cast<double>(*snapshot->series) : kNaN});
    } else {
      for (double value : step.series->values) {
        const SnapshotPoint* point = snapshot->pointAt(value);
        if (point == nullptr) {
          check.differences.push_back({"seriesPoint", value, kNaN});
          continue;
        }
        for (const StepCheck::Difference& d : checkStep(step, point->settings).differences)
          check.differences.push_back(d);
      }
    }
  } else if (const SnapshotPoint* point = snapshot->pointAt(std::nullopt)) {
    check = checkStep(step, point->settings);
  } else {
    // A series stands in for no single run.
    check.differences.push_back(
        {"notSeries", 0.0,
         static_cast<double>(snapshot->series.value_or(SeriesSetting::VoltageKV))});
  }
  check.done = check.differences.empty();
  status.state = check.done ? StepState::AsAsked : StepState::SettingsDiffer;
  return status;
}

std::optional<double> readAnswer(std::string_view text) {
  const TypedReading reading = readTypedText(text);
  if (!reading.whole || !std::isfinite(reading.value)) return std::nullopt;
  // An empty box reads as a whole 0 to the settings reader; as an answer it is none.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  return reading.value;
}

bool hasDecimalComma(std::string_view text) {
  std::string dotted(text);
  std::size_t commas = 0;
  for (const std::string_view comma : {std::string_view(","), std::string_view("\xEF\xBC\x8C")}) {
    for (std::size_t at = dotted.find(comma); at != std::string::npos; at = dotted.find(comma)) {
      dotted.replace(at, comma.size(), ".");
      ++commas;
    }
  }
  return commas == 1 && !readAnswer(text) && readAnswer(dotted).has_value();
}

namespace {

// Where a wrong answer lies from the figure, within the band shifted as the slip would shift it.
HintKind hintKindOf(double answer, double figure, double band) {
  for (const double p : {10.0, 100.0, 1000.0}) {
    if (std::fabs(answer - figure * p) <= band * p || std::fabs(answer - figure / p) <= band / p)
      return HintKind::PowerOfTen;
  }
  if (answer != 0.0 && std::fabs(1.0 / answer - figure) <= band) return HintKind::Reciprocal;
  return answer > figure ? HintKind::TooHigh : HintKind::TooLow;
}

// Reads the answer and judges it against result.figure, which is finite: within the margin, within
// the margin widened by k·σ, or wrong with the hint that fits.
void judgeNumber(const LessonQuestion& q, std::string_view answer, AnswerResult& result) {
  const std::optional<double> typed = readAnswer(answer);
  if (!typed) {
    result.verdict =
        hasDecimalComma(answer) ? AnswerVerdict::DecimalComma : AnswerVerdict::NotANumber;
    return;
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
    result.hint = hintKindOf(result.answer, result.figure.value, result.widened);
  }
}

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
  judgeNumber(q, answer, result);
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

const LessonText& hintText(const LessonQuestion& q, HintKind kind) {
  const KeyedHints& h = q.hints;
  const std::optional<LessonText>* keyed = nullptr;
  switch (kind) {
    case HintKind::TooHigh:
      keyed = &h.tooHigh;
      break;
    case HintKind::TooLow:
      keyed = &h.tooLow;
      break;
    case HintKind::PowerOfTen:
      keyed = &h.powerOfTen;
      break;
    case HintKind::Reciprocal:
      keyed = &h.reciprocal;
      break;
    case HintKind::General:
      break;
  }
  return keyed != nullptr && keyed->has_value() ? **keyed : q.hint;
}

std::optional<std::vector<std::size_t>> readChoice(std::string_view text, std::size_t options) {
  // Commas and blanks, ASCII and full-width (U+FF0C, U+3001 and U+3000), part the numbers.
  std::string plain(text);
  for (const std::string_view wide :
       {std::string_view("\xEF\xBC\x8C"), std::string_view("\xE3\x80\x81"),
        std::string_view("\xE3\x80\x80")}) {
    for (std::size_t at = plain.find(wide); at != std::string::npos; at = plain.find(wide))
      plain.replace(at, wide.size(), " ");
  }
  std::vector<std::size_t> chosen;
  std::size_t at = 0;
  while (at < plain.size()) {
    const std::size_t end = plain.find_first_of(", \t\r\n", at);
    const std::string part = plain.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? plain.size() : end + 1;
    if (part.empty()) continue;
    const std::optional<double> n = readAnswer(part);
    if (!n || *n < 1 || *n > static_cast<double>(options) || *n != std::floor(*n))
      return std::nullopt;
    const auto index = static_cast<std::size_t>(*n) - 1;
    if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
  }
  if (chosen.empty()) return std::nullopt;
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

namespace {

// The figure of one run a question reads; the step and its point are checked first. Null, with
// the result marked StepsNotDone, when the snapshot is not the run the step asks for.
const SnapshotPoint* pointFor(const Lesson& lesson, const StepPoint& p,
                              const StepSnapshots& snapshots, AnswerResult& result) {
  const auto index = static_cast<std::size_t>(p.step - 1);
  const StepSnapshot* snapshot =
      index < snapshots.size() && snapshots[index] ? &*snapshots[index] : nullptr;
  const LessonStep& step = lesson.steps.at(index);
  StepStatus status = stepStatus(step, snapshot);
  if (status.state == StepState::NotRun) {
    status.check.differences.push_back(
        {step.series ? "seriesSetting" : "notRun",
         step.series ? static_cast<double>(step.series->setting) : 0.0, kNaN});
  }
  if (status.state != StepState::AsAsked) {
    result.verdict = AnswerVerdict::StepsNotDone;
    result.step = std::move(status.check);
    result.stepNotDone = p.step;
    return nullptr;
  }
  if (result.runs.size() < snapshots.size()) result.runs.resize(snapshots.size(), 0);
  result.runs[index] = snapshot->run;
  return snapshot->pointAt(p.at);
}

Measured combined(const Measured& from, const Measured& to, Combine how) {
  const double sa = std::isfinite(from.sigma) ? from.sigma : 0.0;
  const double sb = std::isfinite(to.sigma) ? to.sigma : 0.0;
  // The two runs are of different steps, on streams of their own: their spreads are independent.
  if (how == Combine::Difference) return {to.value - from.value, std::hypot(sa, sb)};
  const double value = to.value / from.value;
  return {value, std::fabs(value) * std::hypot(sa / from.value, sb / to.value)};
}

// The options the runs make right; empty when they cannot tell them apart.
std::vector<std::size_t> rightOptions(const LessonQuestion& q, const std::vector<Measured>& runs) {
  std::vector<std::size_t> right;
  const auto sigma = [](const Measured& m) { return std::isfinite(m.sigma) ? m.sigma : 0.0; };
  const double k = q.tolerance.sigmas;
  switch (q.rule) {
    case ChoiceRule::Fixed:
      for (std::size_t i = 0; i < q.options.size(); ++i)
        if (q.options[i].right) right.push_back(i);
      break;
    case ChoiceRule::Largest:
    case ChoiceRule::Smallest: {
      const bool largest = q.rule == ChoiceRule::Largest;
      std::size_t best = 0;
      for (std::size_t i = 1; i < runs.size(); ++i)
        if (largest ? runs[i].value > runs[best].value : runs[i].value < runs[best].value) best = i;
      // Every option the best cannot be told from within k standard uncertainties is right too.
      for (std::size_t i = 0; i < runs.size(); ++i) {
        const double apart = std::fabs(runs[i].value - runs[best].value);
        if (apart <= k * std::hypot(sigma(runs[i]), sigma(runs[best]))) right.push_back(i);
      }
      break;
    }
    case ChoiceRule::Trend: {
      const Measured d = combined(runs[0], runs[1], Combine::Difference);
      const Trend trend = d.value > k * d.sigma    ? Trend::Rises
                          : d.value < -k * d.sigma ? Trend::Falls
                                                   : Trend::Same;
      for (std::size_t i = 0; i < q.options.size(); ++i)
        if (q.options[i].when == trend) right.push_back(i);
      break;
    }
  }
  return right;
}

}  // namespace

AnswerResult judgeAnswer(const Lesson& lesson, const LessonQuestion& q, std::string_view answer,
                         const StepSnapshots& snapshots) {
  AnswerResult result;
  // A prediction is read first: it is kept whether or not its step has been run.
  if (q.predict) {
    if (q.kind == QuestionKind::Choice) {
      const std::optional<std::vector<std::size_t>> chosen = readChoice(answer, q.options.size());
      if (!chosen) {
        result.verdict = AnswerVerdict::NotAChoice;
        return result;
      }
      result.chosen = *chosen;
    } else {
      const std::optional<double> typed = readAnswer(answer);
      if (!typed) {
        result.verdict =
            hasDecimalComma(answer) ? AnswerVerdict::DecimalComma : AnswerVerdict::NotANumber;
        return result;
      }
      result.answer = *typed;
    }
  }
  std::vector<StepPoint> points = q.points();
  // The outcome of a prediction is given once its step is run, a fixed choice's too.
  const bool fixed = q.kind == QuestionKind::Choice && q.rule == ChoiceRule::Fixed;
  if (fixed && q.predict) points.push_back({q.step, q.at});
  std::vector<Measured> runs;
  for (const StepPoint& p : points) {
    AnswerResult probe;
    probe.runs = result.runs;
    const SnapshotPoint* point = pointFor(lesson, p, snapshots, probe);
    if (point == nullptr && probe.verdict == AnswerVerdict::StepsNotDone) {
      if (q.predict) {
        // Not run yet: the prediction stands alone until it is.
        result.verdict = AnswerVerdict::Predicted;
        return result;
      }
      probe.answer = result.answer;
      return probe;
    }
    result.runs = probe.runs;
    runs.push_back(point ? point->figure(q.figure) : Measured{});
  }
  for (const Measured& m : runs) {
    if (!fixed && !std::isfinite(m.value)) {
      result.verdict = AnswerVerdict::NoFigure;
      return result;
    }
  }
  if (q.kind == QuestionKind::Choice) {
    result.right = rightOptions(q, runs);
    if (q.predict) {
      result.verdict = AnswerVerdict::Predicted;
      return result;
    }
    if (result.right.empty()) {
      result.verdict = AnswerVerdict::TooClose;
      return result;
    }
    const std::optional<std::vector<std::size_t>> chosen = readChoice(answer, q.options.size());
    if (!chosen) {
      result.verdict = AnswerVerdict::NotAChoice;
      return result;
    }
    result.chosen = *chosen;
    result.verdict = result.chosen == result.right ? AnswerVerdict::Right : AnswerVerdict::Wrong;
    return result;
  }
  result.figure = q.kind == QuestionKind::Ratio ? combined(runs[0], runs[1], q.combine) : runs[0];
  if (!std::isfinite(result.figure.value)) {
    result.verdict = AnswerVerdict::NoFigure;  // a ratio over a run whose figure is 0
    return result;
  }
  if (q.predict) {
    result.verdict = AnswerVerdict::Predicted;
    return result;
  }
  judgeNumber(q, answer, result);
  return result;
}

bool judgedOnEarlierRun(const AnswerResult& r, const StepSnapshots& snapshots) {
  for (std::size_t i = 0; i < r.runs.size(); ++i) {
    if (r.runs[i] == 0) continue;
    const int now = i < snapshots.size() && snapshots[i] ? snapshots[i]->run : 0;
    if (now != r.runs[i]) return true;
  }
  return false;
}

}  // namespace qolva
