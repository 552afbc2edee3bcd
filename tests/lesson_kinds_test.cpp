// The kinds of question a lesson asks (a number, a ratio of two steps, a choice, a prediction),
// each judged on the snapshot of its own step's run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lessons/answer_check.h"
#include "lessons/lesson_file.h"
#include "lessons/step_snapshot.h"

namespace qolva {
namespace {

// Three steps at 60, 80 and 100 kV, and a question of each kind, one field per line.
const std::string kKinds = R"({
  "format": 1,
  "id": "kinds",
  "title": {"ja": "種類", "en": "Kinds"},
  "goal": {"ja": "目標。", "en": "The goal."},
  "sigmas": 1.5,
  "steps": [
    {"text": {"ja": "一。", "en": "One."}, "settings": {"voltageKV": 60}, "fastStudy": 1000},
    {"text": {"ja": "二。", "en": "Two."}, "settings": {"voltageKV": 80}, "fastStudy": 1000},
    {"text": {"ja": "三。", "en": "Three."}, "settings": {"voltageKV": 100}, "fastStudy": 1000}
  ],
  "questions": [
    {
      "id": "guess",
      "predict": true,
      "text": {"ja": "予想。", "en": "Predict."},
      "figure": "esakUGy",
      "step": 2,
      "tolerance": {"relative": 0.1},
      "unit": "µGy",
      "hint": {"ja": "ヒント。", "en": "Hint."},
      "explanation": {"ja": "説明。", "en": "Why."}
    },
    {
      "id": "esak",
      "text": {"ja": "ESAK は?", "en": "ESAK?"},
      "figure": "esakUGy",
      "step": 1,
      "tolerance": {"absolute": 10, "sigmas": 2},
      "unit": "µGy",
      "hint": {"ja": "一般。", "en": "General."},
      "hints": {
        "tooHigh": {"ja": "高い。", "en": "High."},
        "tooLow": {"ja": "低い。", "en": "Low."},
        "powerOfTen": {"ja": "桁。", "en": "Digits."},
        "reciprocal": {"ja": "逆数。", "en": "Reciprocal."}
      }
    },
    {
      "kind": "ratio",
      "text": {"ja": "何倍?", "en": "What factor?"},
      "figure": "esakUGy",
      "from": {"step": 1},
      "to": {"step": 3},
      "tolerance": {"relative": 0.05},
      "unit": "",
      "hint": {"ja": "比。", "en": "Ratio."}
    },
    {
      "kind": "ratio",
      "combine": "difference",
      "text": {"ja": "差は?", "en": "Difference?"},
      "figure": "esakUGy",
      "from": {"step": 3},
      "to": {"step": 1},
      "tolerance": {"absolute": 5},
      "unit": "µGy",
      "hint": {"ja": "差。", "en": "Difference."}
    },
    {
      "kind": "choice",
      "rule": "largest",
      "text": {"ja": "どれが最大?", "en": "Which is largest?"},
      "figure": "scatterToPrimaryCentre",
      "options": [
        {"text": {"ja": "60", "en": "60"}, "step": 1},
        {"text": {"ja": "80", "en": "80"}, "step": 2},
        {"text": {"ja": "100", "en": "100"}, "step": 3}
      ],
      "hint": {"ja": "最大。", "en": "Largest."}
    },
    {
      "kind": "choice",
      "rule": "trend",
      "text": {"ja": "上がる?", "en": "Rises?"},
      "figure": "scatterToPrimaryCentre",
      "from": {"step": 1},
      "to": {"step": 3},
      "options": [
        {"text": {"ja": "上がる", "en": "Rises"}, "when": "rises"},
        {"text": {"ja": "下がる", "en": "Falls"}, "when": "falls"},
        {"text": {"ja": "同じ", "en": "Same"}, "when": "same"}
      ],
      "hint": {"ja": "傾向。", "en": "Trend."}
    },
    {
      "kind": "choice",
      "predict": true,
      "text": {"ja": "なぜ?", "en": "Why?"},
      "step": 1,
      "options": [
        {"text": {"ja": "甲", "en": "A"}, "right": true},
        {"text": {"ja": "乙", "en": "B"}},
        {"text": {"ja": "丙", "en": "C"}, "right": true}
      ],
      "hint": {"ja": "固定。", "en": "Fixed."}
    }
  ],
  "teacherNote": {"ja": "メモ。", "en": "A note."}
}
)";

Lesson kinds() {
  const LessonParse parsed = parseLesson(kKinds, "kinds.json");
  if (parsed.error) ADD_FAILURE() << parsed.error->text();
  return *parsed.lesson;
}

// A snapshot made by hand of a run of `voltageKV` as the steps ask, with its ESAK and SPR.
StepSnapshot run(double voltageKV, Measured esak, Measured spr, int number = 1) {
  StepSnapshot s;
  s.run = number;
  SnapshotPoint& p = s.points.emplace_back();
  p.settings.beam.voltageKV = voltageKV;
  p.settings.histories = 1000;
  p.figures["esakUGy"] = esak;
  p.figures["scatterToPrimaryCentre"] = spr;
  return s;
}

TEST(QuestionKinds, EachKindIsReadAndAnOlderFileReadsAsNumbers) {
  const Lesson l = kinds();
  ASSERT_EQ(l.questions.size(), 7u);
  EXPECT_EQ(l.sigmas, 1.5);
  EXPECT_EQ(l.questions[0].id, "guess");
  EXPECT_TRUE(l.questions[0].predict);
  EXPECT_EQ(l.questions[0].line, 13);
  EXPECT_EQ(l.questions[1].tolerance.sigmas, 2.0);  // its own k
  EXPECT_EQ(l.questions[2].tolerance.sigmas, 1.5);  // the lesson's
  EXPECT_EQ(l.questions[2].kind, QuestionKind::Ratio);
  EXPECT_EQ(l.questions[2].step, 3);  // answered after the later of its steps
  EXPECT_EQ(l.questions[3].combine, Combine::Difference);
  EXPECT_EQ(l.questions[4].rule, ChoiceRule::Largest);
  EXPECT_EQ(l.questions[4].options[2].point.step, 3);
  EXPECT_EQ(l.questions[5].options[1].when, Trend::Falls);
  EXPECT_EQ(l.questions[6].rule, ChoiceRule::Fixed);
  EXPECT_EQ(l.questions[6].id, "q7");  // by position where the file gives none
  EXPECT_EQ(l.digest.size(), 64u);
  EXPECT_NE(parseLesson(kKinds + " ", "k.json").lesson->digest, l.digest);
}

TEST(QuestionKinds, ABrokenQuestionIsRefusedWithItsLineAndField) {
  struct Case {
    const char* from;
    const char* to;
    int line;
    const char* field;
    const char* message;
  };
  const Case cases[] = {
      {R"("kind": "ratio",
      "text": {"ja": "何倍?")",
       R"("kind": "ratios",
      "text": {"ja": "何倍?")",
       40, "questions[2].kind", "not a kind of question"},
      {R"("to": {"step": 3},
      "tolerance": {"relative": 0.05})",
       R"("to": {"step": 1},
      "tolerance": {"relative": 0.05})",
       44, "questions[2].to", "is the same run as \"from\""},
      {R"({"text": {"ja": "甲", "en": "A"}, "right": true},
        {"text": {"ja": "乙", "en": "B"}},)",
       "", 91, "questions[6].options", "2 to 5 options"},
      {R"("right": true},
        {"text": {"ja": "乙", "en": "B"}},
        {"text": {"ja": "丙", "en": "C"}, "right": true})",
       R"("right": false},
        {"text": {"ja": "乙", "en": "B"}},
        {"text": {"ja": "丙", "en": "C"}})",
       91, "questions[6].options", "no option marked"},
      {R"("when": "same")", R"("when": "flat")", 82, "questions[5].options[2].when", "not a trend"},
      {R"("id": "esak",)", R"("id": "guess",)", 25, "questions[1].id",
       "\"guess\" is the id of questions[0] already"},
      {R"("hint": {"ja": "比。", "en": "Ratio."})",
       R"("hint": {"ja": "比。", "en": "Ratio."}, "explanation": {"ja": "説明。", "en": "Why."})",
       47, "questions[2].explanation", "not a field"},
      {R"("figure": "scatterToPrimaryCentre",
      "options")",
       R"("options")", 60, "questions[4].figure", "is missing"},
      {R"("sigmas": 1.5,)", R"("sigmas": 6,)", 6, "sigmas", "at most 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string text = kKinds;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.from).size(), c.to);
    const LessonParse parsed = parseLesson(text, "k.json");
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->field, c.field);
    EXPECT_EQ(parsed.error->line, c.line);
    EXPECT_NE(parsed.error->message.find(c.message), std::string::npos) << parsed.error->message;
  }
}

TEST(QuestionKinds, ANumberIsJudgedOnItsOwnStepWhateverRanAfter) {
  const Lesson l = kinds();
  StepSnapshots snaps(3);
  const LessonQuestion& esak = l.questions[1];
  AnswerResult r = judgeAnswer(l, esak, "500", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::StepsNotDone);
  EXPECT_EQ(r.stepNotDone, 1);
  ASSERT_EQ(r.step.differences.size(), 1u);
  EXPECT_EQ(r.step.differences[0].what, "notRun");
  snaps[0] = run(60, {500, 4}, {5.0, 0.1});
  snaps[2] = run(100, {900, 6}, {4.0, 0.1});  // a later step's run does not change step 1's
  r = judgeAnswer(l, esak, "515", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::RightWithinNoise);
  EXPECT_DOUBLE_EQ(r.widened, 18.0);
  EXPECT_EQ(r.runs, (std::vector<int>{1, 0, 0}));
  // A run at other settings kept for the step: not judged, and the difference said.
  StepSnapshots other = snaps;
  other[0] = run(70, {500, 4}, {5.0, 0.1});
  r = judgeAnswer(l, esak, "500", other);
  EXPECT_EQ(r.verdict, AnswerVerdict::StepsNotDone);
  ASSERT_EQ(r.step.differences.size(), 1u);
  EXPECT_EQ(r.step.differences[0].what, "voltageKV");
  EXPECT_EQ(stepStatus(l.steps[0], &*other[0]).state, StepState::SettingsDiffer);
  EXPECT_EQ(stepStatus(l.steps[0], &*snaps[0]).state, StepState::AsAsked);
  EXPECT_EQ(stepStatus(l.steps[1], nullptr).state, StepState::NotRun);
  // Re-running the step makes the verdict one of an earlier run.
  EXPECT_FALSE(judgedOnEarlierRun(r = judgeAnswer(l, esak, "500", snaps), snaps));
  snaps[0] = run(60, {520, 4}, {5.0, 0.1}, 2);
  EXPECT_TRUE(judgedOnEarlierRun(r, snaps));
}

// Each wrong answer gets the hint for where it lies; the band is 10 + 2 × 4 µGy about 500.
TEST(QuestionKinds, AWrongNumberGetsTheHintOfWhereItLies) {
  const Lesson l = kinds();
  StepSnapshots snaps(3);
  snaps[0] = run(60, {500, 4}, {5.0, 0.1});
  const struct {
    const char* typed;
    HintKind hint;
    const char* text;
  } cases[] = {
      {"519", HintKind::TooHigh, "High."},       {"481", HintKind::TooLow, "Low."},
      {"5000", HintKind::PowerOfTen, "Digits."}, {"50.5", HintKind::PowerOfTen, "Digits."},
      {"0.5", HintKind::PowerOfTen, "Digits."},  {"0.002", HintKind::Reciprocal, "Reciprocal."},
      {"-500", HintKind::TooLow, "Low."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const AnswerResult r = judgeAnswer(l, l.questions[1], c.typed, snaps);
    ASSERT_EQ(r.verdict, AnswerVerdict::Wrong);
    EXPECT_EQ(r.hint, c.hint);
    EXPECT_EQ(hintText(l.questions[1], r.hint).en, c.text);
  }
  // A question without keyed hints gives its general one.
  EXPECT_EQ(hintText(l.questions[2], HintKind::TooHigh).en, "Ratio.");
  EXPECT_EQ(judgeAnswer(l, l.questions[1], "500,5", snaps).verdict, AnswerVerdict::DecimalComma);
}

TEST(QuestionKinds, ARatioOfTwoStepsCarriesBothUncertainties) {
  const Lesson l = kinds();
  StepSnapshots snaps(3);
  snaps[0] = run(60, {500, 10}, {5.0, 0.1});
  AnswerResult r = judgeAnswer(l, l.questions[2], "1.8", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::StepsNotDone);
  EXPECT_EQ(r.stepNotDone, 3);
  snaps[2] = run(100, {900, 24}, {4.0, 0.1});
  r = judgeAnswer(l, l.questions[2], "1.8", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::Right);
  EXPECT_DOUBLE_EQ(r.figure.value, 1.8);
  // 1.8 × √((10/500)² + (24/900)²) = 1.8 × √(0.0004 + 0.000711) = 0.06
  EXPECT_NEAR(r.figure.sigma, 1.8 * std::hypot(0.02, 24.0 / 900.0), 1e-12);
  EXPECT_NEAR(r.widened, 0.09 + 1.5 * r.figure.sigma, 1e-12);
  EXPECT_EQ(r.runs, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(judgeAnswer(l, l.questions[2], "2.1", snaps).verdict, AnswerVerdict::Wrong);
  // The difference, step 1 less step 3, with σ = √(10² + 24²) = 26.
  r = judgeAnswer(l, l.questions[3], "-400", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::Right);
  EXPECT_DOUBLE_EQ(r.figure.value, -400.0);
  EXPECT_DOUBLE_EQ(r.figure.sigma, 26.0);
}

TEST(QuestionKinds, AChoiceIsRightOnTheOptionsTheRunsMakeRight) {
  const Lesson l = kinds();
  const LessonQuestion& largest = l.questions[4];
  const LessonQuestion& trend = l.questions[5];
  StepSnapshots snaps(3);
  snaps[0] = run(60, {500, 4}, {5.0, 0.1});
  snaps[1] = run(80, {700, 4}, {4.6, 0.1});
  snaps[2] = run(100, {900, 4}, {4.0, 0.1});
  EXPECT_EQ(judgeAnswer(l, largest, "1", snaps).verdict, AnswerVerdict::Right);
  EXPECT_EQ(judgeAnswer(l, largest, "２", snaps).verdict, AnswerVerdict::Wrong);
  EXPECT_EQ(judgeAnswer(l, largest, "1, 2", snaps).verdict, AnswerVerdict::Wrong);
  EXPECT_EQ(judgeAnswer(l, largest, "4", snaps).verdict, AnswerVerdict::NotAChoice);
  EXPECT_EQ(judgeAnswer(l, largest, "one", snaps).verdict, AnswerVerdict::NotAChoice);
  EXPECT_EQ(judgeAnswer(l, trend, "2", snaps).verdict, AnswerVerdict::Right);
  EXPECT_EQ(judgeAnswer(l, trend, "3", snaps).verdict, AnswerVerdict::Wrong);
  // Two runs within 1.5 σ of each other cannot be told apart: both are right, and together.
  snaps[1] = run(80, {700, 4}, {4.85, 0.1});
  AnswerResult r = judgeAnswer(l, largest, "1,2", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::Right);
  EXPECT_EQ(r.right, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(judgeAnswer(l, largest, "1", snaps).verdict, AnswerVerdict::Wrong);
  // The same SPR at both ends is neither a rise nor a fall.
  snaps[2] = run(100, {900, 4}, {5.1, 0.1});
  EXPECT_EQ(judgeAnswer(l, trend, "3", snaps).verdict, AnswerVerdict::Right);
  EXPECT_EQ(judgeAnswer(l, trend, "1", snaps).verdict, AnswerVerdict::Wrong);
  snaps[2] = run(100, {900, 4}, {5.3, 0.1});
  EXPECT_EQ(judgeAnswer(l, trend, "1", snaps).verdict, AnswerVerdict::Right);
}

TEST(QuestionKinds, APredictionIsKeptBeforeTheRunAndGivenItsOutcomeAfter) {
  const Lesson l = kinds();
  StepSnapshots snaps(3);
  AnswerResult r = judgeAnswer(l, l.questions[0], "650", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::Predicted);
  EXPECT_DOUBLE_EQ(r.answer, 650.0);
  EXPECT_TRUE(std::isnan(r.figure.value));
  EXPECT_EQ(judgeAnswer(l, l.questions[0], "6,5", snaps).verdict, AnswerVerdict::DecimalComma);
  snaps[1] = run(80, {700, 4}, {4.6, 0.1});
  r = judgeAnswer(l, l.questions[0], "650", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::Predicted);  // never right or wrong
  EXPECT_DOUBLE_EQ(r.figure.value, 700.0);
  // A fixed choice: its outcome is the options the lesson marks right.
  r = judgeAnswer(l, l.questions[6], "2", snaps);
  EXPECT_EQ(r.verdict, AnswerVerdict::Predicted);
  EXPECT_TRUE(r.right.empty());
  snaps[0] = run(60, {500, 4}, {5.0, 0.1});
  r = judgeAnswer(l, l.questions[6], "2", snaps);
  EXPECT_EQ(r.chosen, (std::vector<std::size_t>{1}));
  EXPECT_EQ(r.right, (std::vector<std::size_t>{0, 2}));
}

}  // namespace
}  // namespace qolva
