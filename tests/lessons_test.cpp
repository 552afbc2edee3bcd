// Lesson files, their checks, the figures a lesson reads from a run, and the judging of answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "common/bounded_file.h"
#include "exposure/backscatter_tally.h"
#include "lessons/answer_check.h"
#include "lessons/lesson_file.h"
#include "lessons/run_figures.h"
#include "lessons/series.h"
#include "physics/data_file.h"
#include "receptor/antiscatter_grid.h"
#include "spectrum/beam_settings.h"
#include "step_base.h"
#include "subprocess.h"
#include "transport/parallel_run.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

namespace fs = std::filesystem;

// A small valid lesson, one field per line, so that a broken copy's line is plain to see.
const std::string kValidLesson = R"({
  "format": 1,
  "id": "small",
  "title": {"ja": "小さな実習", "en": "A small lesson"},
  "goal": {"ja": "目標。", "en": "The goal."},
  "steps": [
    {
      "text": {"ja": "設定。", "en": "Set."},
      "settings": {"voltageKV": 80, "gapCm": 0, "gridRatio": null},
      "photons": 1000
    },
    {
      "text": {"ja": "二つ目。", "en": "Second."},
      "settings": {"voltageKV": 100, "gridRatio": 10, "fieldCm": [20, 30], "mAs": 10},
      "fastStudy": 100000
    }
  ],
  "questions": [
    {
      "text": {"ja": "HVL1 は?", "en": "HVL1?"},
      "figure": "hvl1MmAl",
      "step": 1,
      "tolerance": {"absolute": 0.1},
      "unit": "mm Al",
      "hint": {"ja": "線質の欄。", "en": "The beam quality pane."}
    },
    {
      "text": {"ja": "SPR は?", "en": "SPR?"},
      "figure": "scatterToPrimaryCentre",
      "step": 2,
      "tolerance": {"relative": 0.1, "sigmas": 2},
      "unit": "",
      "hint": {"ja": "受像器の欄。", "en": "The receptor pane."}
    }
  ],
  "teacherNote": {"ja": "メモ。", "en": "A note."}
}
)";

// Only the first match is changed, so `from` must be unique in the lesson or must be meant for its
// first place. A `from` that is not found fails the test and leaves the text as it was. The
// failure is an EXPECT because the ASSERT macros cannot return from a function that gives back a
// value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(LessonFile, TheSmallLessonIsReadWholly) {
  const LessonParse p = parseLesson(kValidLesson, "small.json");
  // The message after `<<` is evaluated only when the assertion fails, so `p.error` is read only
  // when there is no lesson.
  ASSERT_TRUE(p.lesson) << p.error->text();
  const Lesson& l = *p.lesson;
  EXPECT_EQ(l.id, "small");
  EXPECT_EQ(l.title.en, "A small lesson");
  EXPECT_EQ(l.title.ja, "小さな実習");
  // The size is asserted, not just expected, because the lines below index the steps and would
  // read past the end of a shorter list.
  ASSERT_EQ(l.steps.size(), 2u);
  EXPECT_EQ(l.steps[0].settings.voltageKV, 80.0);
  // The grid ratio is an optional within an optional. An empty outer one means that the step says
  // nothing of a grid, an empty inner one that it asks for none, and a number that it asks for
  // that ratio. Both levels have to be tested before the number is read with `**`.
  ASSERT_TRUE(l.steps[0].settings.gridRatio.has_value());
  EXPECT_FALSE(l.steps[0].settings.gridRatio->has_value());  // null: no grid
  EXPECT_EQ(l.steps[0].photons, 1000u);
  EXPECT_FALSE(l.steps[0].fastStudy);
  EXPECT_EQ(**l.steps[1].settings.gridRatio, 10.0);
  // The pair [20, 30] is split into two settings, x first.
  EXPECT_EQ(*l.steps[1].settings.fieldXCm, 20.0);
  EXPECT_EQ(*l.steps[1].settings.fieldYCm, 30.0);
  EXPECT_EQ(*l.steps[1].settings.mAs, 10.0);
  EXPECT_FALSE(l.steps[1].settings.fsdCm);
  // `fastStudy` is only a flag here. Its count goes to the same `photons` field that a plain step
  // fills, so code that runs a step reads one field in both cases.
  EXPECT_TRUE(l.steps[1].fastStudy);
  EXPECT_EQ(l.steps[1].photons, 100000u);
  ASSERT_EQ(l.questions.size(), 2u);
  EXPECT_EQ(l.questions[0].figure, "hvl1MmAl");
  EXPECT_EQ(*l.questions[0].tolerance.absolute, 0.1);
  EXPECT_FALSE(l.questions[0].tolerance.relative);
  // The first question gives only an absolute margin, so its number of sigmas comes from the
  // parser. A question that needs another widening must state it, as the second one can.
  EXPECT_EQ(l.questions[0].tolerance.sigmas, 2.0);  // the default
  EXPECT_EQ(l.questions[1].step, 2);
  EXPECT_EQ(*l.questions[1].tolerance.relative, 0.1);
  EXPECT_EQ(l.questions[1].hint.en, "The receptor pane.");
  EXPECT_EQ(l.teacherNote.ja, "メモ。");
}

// A question that gives no unit speaks of its figure in the figure table's unit; one it gives is
// kept.
TEST(LessonFile, AQuestionWithoutAUnitTakesItsFiguresUnitFromTheTable) {
  const struct {
    const char* figure;
    const char* unit;
  } cases[] = {{"hvl1MmAl", "mm Al"},  {"esakUGy", "µGy"},
               {"meanDoseMGy", "mGy"}, {"cnrSquaredPerDose", "1/mGy"},
               {"homogeneityAl", ""},  {"gridFigures.buckyFactor", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    std::string text = replaced(kValidLesson, R"("figure": "hvl1MmAl",
      "step": 1,)",
                                std::string(R"("figure": ")") + c.figure + R"(",
      "step": 2,)");
    text = replaced(text, R"(      "unit": "mm Al",
)",
                    "");
    const LessonParse p = parseLesson(text, "small.json");
    ASSERT_TRUE(p.lesson) << p.error->text();
    EXPECT_EQ(p.lesson->questions[0].unit, c.unit);
    EXPECT_EQ(p.lesson->questions[1].unit, "");  // as the file gives it
  }
  const LessonParse given = parseLesson(kValidLesson, "small.json");
  ASSERT_TRUE(given.lesson);
  EXPECT_EQ(given.lesson->questions[0].unit, "mm Al");
}

// One edit that breaks a valid lesson, and what the parser must say of it. `from` and `to` are
// handed to `replaced`.
struct Broken {
  const char* name;
  std::string from, to;
  // Counted from 1 at the opening brace, which stands on the raw string's first line. An error
  // about a field that is there has that field's line; a missing field has the line where the
  // object that lacks it begins. Adding a line to the lesson text shifts the expected numbers of
  // the cases below it.
  int line;
  // The path of the field, with list positions counted from 0, such as
  // questions[1].tolerance.relative. It is empty for text that is not JSON, where no field can be
  // named.
  const char* field;
  const char* message;  // a part of the message
};

// `lesson` broken as `c` says is refused on the case's line and field, with its message.
void expectRefused(const std::string& lesson, const Broken& c) {
  // Names the case in each failure below, since all cases share these lines.
  SCOPED_TRACE(c.name);
  const LessonParse p = parseLesson(replaced(lesson, c.from, c.to), "broken.json");
  // A parse gives a lesson or an error. Both are asserted before the error is dereferenced; a
  // failed ASSERT leaves only this helper, so the caller's loop goes on to the next case.
  ASSERT_FALSE(p.lesson);
  ASSERT_TRUE(p.error);
  EXPECT_EQ(p.error->file, "broken.json");
  EXPECT_EQ(p.error->line, c.line);
  EXPECT_EQ(p.error->field, c.field);
  EXPECT_NE(p.error->message.find(c.message), std::string::npos) << p.error->message;
  const std::string text = p.error->text();
  // `rfind` with position 0 can match only at the start, so this checks a prefix. For the lost
  // comma the text must begin with "broken.json:4: ".
  EXPECT_EQ(text.rfind("broken.json:" + std::to_string(c.line) + ": ", 0), 0u) << text;
}

TEST(LessonFile, ABrokenLessonIsRefusedWithItsLineAndField) {
  const Broken cases[] = {
      {"bad JSON", "\"id\": \"small\",", "\"id\": \"small\"", 4, "", "not JSON"},
      {"unknown field", "\"tolerance\": {\"relative\": 0.1,", "\"tolerance\": {\"relativ\": 0.1,",
       31, "questions[1].tolerance.relativ", "is not a field"},
      {"unknown top field", "\"format\": 1,", "\"format\": 1, \"titel\": 3,", 2, "titel",
       "is not a field"},
      {"missing English", "\"title\": {\"ja\": \"小さな実習\", \"en\": \"A small lesson\"}",
       "\"title\": {\"ja\": \"小さな実習\"}", 4, "title.en", "is missing"},
      {"empty English hint", "\"en\": \"The receptor pane.\"", "\"en\": \" \"", 33,
       "questions[1].hint.en", "is empty"},
      {"unknown figure", "\"figure\": \"hvl1MmAl\"", "\"figure\": \"hvl1MmAI\"", 21,
       "questions[0].figure", "\"hvl1MmAI\" is not a figure"},
      {"negative tolerance", "{\"relative\": 0.1,", "{\"relative\": -0.1,", 31,
       "questions[1].tolerance.relative", "must not be negative"},
      {"negative sigmas", "\"sigmas\": 2", "\"sigmas\": -1", 31, "questions[1].tolerance.sigmas",
       "must not be negative"},
      {"both margins", "{\"absolute\": 0.1}", "{\"absolute\": 0.1, \"relative\": 0.1}", 23,
       "questions[0].tolerance", "one of them"},
      {"wrong format version", "\"format\": 1,", "\"format\": 2,", 2, "format",
       "reads lesson format 1"},
      {"format as text", "\"format\": 1,", "\"format\": \"1\",", 2, "format",
       "reads lesson format 1"},
      {"photons as text", "\"photons\": 1000", "\"photons\": \"1000\"", 10, "steps[0].photons",
       "must be a number, not a text"},
      {"fractional photons", "\"photons\": 1000", "\"photons\": 10.5", 10, "steps[0].photons",
       "whole number"},
      {"no photons", ",\n      \"photons\": 1000", "", 7, "steps[0]",
       "one of \"photons\", \"fastStudy\" and \"series\""},
      {"a grid figure on a step without a grid", "\"figure\": \"hvl1MmAl\"",
       "\"figure\": \"gridFigures.buckyFactor\"", 21, "questions[0].figure",
       "is a figure of the grid, and step 1 asks for no grid"},
      {"voltage out of range", "\"voltageKV\": 80", "\"voltageKV\": 800", 9,
       "steps[0].settings.voltageKV", "from 30.0 to 150.0 kV"},
      {"field pair of three", "[20, 30]", "[20, 30, 40]", 14, "steps[1].settings.fieldCm", "pair"},
      // A step outside 1 to 2 would be read from before the list or past its end.
      {"step beyond the steps", "\"step\": 2,", "\"step\": 3,", 30, "questions[1].step",
       "from 1 to 2, not 3"},
      {"step 0", "\"step\": 2,", "\"step\": 0,", 30, "questions[1].step", "from 1 to 2, not 0"},
      {"step -1", "\"step\": 2,", "\"step\": -1,", 30, "questions[1].step", "from 1 to 2, not -1"},
      {"step 0 of the first question", "\"step\": 1,", "\"step\": 0,", 22, "questions[0].step",
       "from 1 to 2, not 0"},
      {"a step between steps", "\"step\": 2,", "\"step\": 1.5,", 30, "questions[1].step",
       "from 1 to 2, not 1.5"},
      {"missing step with two steps", "\"step\": 2,", "", 27, "questions[1].step", "is missing"},
      {"a key twice", "\"unit\": \"mm Al\",", "\"unit\": \"mm Al\", \"unit\": \"mm\",", 24,
       "questions[0].unit", "is given twice"},
      {"id with a capital", "\"id\": \"small\"", "\"id\": \"Small\"", 3, "id", "a to z"},
      {"a question of the wrong type", "\"questions\": [", "\"questions\": [1,", 18, "questions[0]",
       "must be an object, not a number"},
  };
  for (const Broken& c : cases)
    expectRefused(kValidLesson, c);
}

// A lesson of one series step, one field per line.
const std::string kSeriesLesson = R"({
  "format": 1,
  "id": "series",
  "title": {"ja": "系列", "en": "A series"},
  "goal": {"ja": "目標。", "en": "The goal."},
  "steps": [
    {
      "text": {"ja": "系列。", "en": "A series."},
      "settings": {"mAs": 10, "gridRatio": null},
      "series": {"setting": "voltageKV", "values": [60, 80, 100], "photons": 5000}
    },
    {
      "text": {"ja": "一つ。", "en": "One run."},
      "photons": 1000
    }
  ],
  "questions": [
    {
      "text": {"ja": "80 kV の SPR は?", "en": "SPR at 80 kV?"},
      "figure": "scatterToPrimaryCentre",
      "step": 1,
      "at": 80,
      "tolerance": {"relative": 0.1, "sigmas": 2},
      "unit": "",
      "hint": {"ja": "表。", "en": "The table."}
    }
  ],
  "teacherNote": {"ja": "メモ。", "en": "A note."}
}
)";

TEST(LessonFile, ASeriesStepIsReadAndABrokenOneRefusedWithItsLineAndField) {
  const LessonParse good = parseLesson(kSeriesLesson, "series.json");
  ASSERT_TRUE(good.lesson) << good.error->text();
  const LessonStep& step = good.lesson->steps[0];
  ASSERT_TRUE(step.series);
  EXPECT_EQ(step.series->setting, SeriesSetting::VoltageKV);
  EXPECT_EQ(step.series->values, (std::vector<double>{60, 80, 100}));
  EXPECT_EQ(step.photons, 5000u);
  EXPECT_FALSE(good.lesson->steps[1].series);
  EXPECT_EQ(good.lesson->questions[0].at, 80.0);
  EXPECT_TRUE(good.lesson->needsSeries);

  const Broken cases[] = {
      {"unknown setting", "\"setting\": \"voltageKV\"", "\"setting\": \"kV\"", 10,
       "steps[0].series.setting", "\"kV\" is not a setting a series steps through (voltageKV,"},
      {"swept setting also set", "\"mAs\": 10,", "\"voltageKV\": 70,", 10,
       "steps[0].series.setting", "is also in the step's settings"},
      {"one value", "[60, 80, 100]", "[60]", 10, "steps[0].series.values", "2 to 20 values"},
      {"value out of range", "[60, 80, 100]", "[60, 80, 180]", 10, "steps[0].series.values[2]",
       "voltageKV 180 is outside 30 to 150 kV"},
      {"value repeated", "[60, 80, 100]", "[60, 80, 60]", 10, "steps[0].series.values[2]",
       "repeats the value 60"},
      {"series and photons", "\"photons\": 1000", "\"photons\": 1000, \"series\": {}", 12,
       "steps[1]", "one of \"photons\", \"fastStudy\" and \"series\""},
      {"no point asked", "\"at\": 80,", "", 18, "questions[0].at",
       "is missing: step 1 is a series"},
      {"a point of no series", "\"step\": 1,", "\"step\": 2,", 22, "questions[0].at",
       "step 2 is not one"},
      {"a point not in the series", "\"at\": 80,", "\"at\": 90,", 22, "questions[0].at",
       "must be one of the values of the series of step 1, not 90"},
  };
  for (const Broken& c : cases)
    expectRefused(kSeriesLesson, c);

  // A choice the lesson fixes, on a series step, names the point it is answered after; a computed
  // one names its runs elsewhere, and an `at` beside them is refused.
  const std::string fixed = R"({"kind": "choice", "text": {"ja": "なぜ?", "en": "Why?"},
      "step": 1, "at": 100,
      "options": [{"text": {"ja": "甲", "en": "A"}, "right": true}, {"text": {"ja": "乙", "en": "B"}}],
      "hint": {"ja": "考えて。", "en": "Think."}})";
  const LessonParse choice = parseLesson(
      replaced(kSeriesLesson, "\"questions\": [", "\"questions\": [" + fixed + ","), "choice.json");
  ASSERT_TRUE(choice.lesson) << choice.error->text();
  EXPECT_EQ(choice.lesson->questions[0].at, 100.0);
  EXPECT_EQ(choice.lesson->questions[0].step, 1);
  const std::string trend =
      R"({"kind": "choice", "rule": "trend", "text": {"ja": "傾向?", "en": "Trend?"},
      "figure": "scatterToPrimaryCentre", "from": {"step": 1, "at": 60}, "to": {"step": 1, "at": 100},
      "at": 100,
      "options": [{"text": {"ja": "上", "en": "Up"}, "when": "rises"}, {"text": {"ja": "下", "en": "Down"}, "when": "falls"}],
      "hint": {"ja": "考えて。", "en": "Think."}})";
  const LessonParse refused = parseLesson(
      replaced(kSeriesLesson, "\"questions\": [", "\"questions\": [" + trend + ","), "trend.json");
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->field, "questions[0].at");
  EXPECT_EQ(refused.error->line, 19);  // the line of its "at"

  // A series of grid ratios has no grid at 0: a grid figure is read at its other points only.
  std::string grids = replaced(kSeriesLesson, "\"mAs\": 10, \"gridRatio\": null", "\"mAs\": 10");
  grids = replaced(grids, "\"setting\": \"voltageKV\", \"values\": [60, 80, 100]",
                   "\"setting\": \"gridRatio\", \"values\": [0, 8, 12]");
  grids = replaced(grids, "\"scatterToPrimaryCentre\"", "\"gridFigures.buckyFactor\"");
  EXPECT_TRUE(parseLesson(replaced(grids, "\"at\": 80", "\"at\": 8"), "grids.json").lesson);
  const LessonParse atNone = parseLesson(replaced(grids, "\"at\": 80", "\"at\": 0"), "grids.json");
  ASSERT_TRUE(atNone.error);
  EXPECT_EQ(atNone.error->field, "questions[0].figure");
  EXPECT_EQ(atNone.error->message,
            "\"gridFigures.buckyFactor\" is a figure of the grid, and step 1 has no grid at 0");
}

// A question on a series is judged on the point at its value, once the series is the one asked
// for: its setting, that point, the step's other settings, and the photons of each point.
TEST(AnswerCheck, AQuestionOnASeriesIsJudgedOnItsPoint) {
  // The lesson is copied out of the parse result, which is gone at the end of this statement, so
  // the references below point into the copy.
  const Lesson lesson = *parseLesson(kSeriesLesson, "series.json").lesson;
  const LessonQuestion& q = lesson.questions[0];
  SeriesResult series;
  series.plan.setting = SeriesSetting::VoltageKV;
  // Each point has its own ratio, so an answer judged on the wrong point shows. 5.0 would be right
  // at 60 kV and 3.0 at 100 kV, but the question asks about 80 kV.
  const double spr[] = {5.0, 4.0, 3.0};
  const double kv[] = {60, 80, 100};
  for (int i = 0; i < 3; ++i) {
    SeriesPoint point;
    point.value = kv[i];
    // The swept value is stored twice, as the point's value and in the run's beam. The lookup goes
    // by the point, so the two are kept equal as in a real series.
    point.run.beam.voltageKV = kv[i];
    point.run.histories = 5000;
    point.run.mAs = 10;
    point.run.gapCm = 0;
    // The receptor summary is optional, so it has to be created before its fields can be set.
    point.run.receptor = ReceptorSummary{};
    point.run.receptor->scatterToPrimaryCentre = spr[i];
    point.run.receptor->scatterToPrimaryCentreUncertainty = 0.1;
    series.points.push_back(point);
  }
  // 80 kV's point: 4.0 with a margin of 0.4, widened by 0.2.
  EXPECT_EQ(checkSeriesAnswer(lesson, q, "4.3", &series).verdict, AnswerVerdict::Right);
  // 4.5 is 0.5 from 4.0, which is beyond the margin of 0.4 but within 0.4 + 2 × 0.1 = 0.6. The
  // next answer, 5.0, is 1.0 away and outside both.
  EXPECT_EQ(checkSeriesAnswer(lesson, q, "4.5", &series).verdict, AnswerVerdict::RightWithinNoise);
  EXPECT_EQ(checkSeriesAnswer(lesson, q, "5.0", &series).verdict, AnswerVerdict::Wrong);
  // The figure is handed back even with a wrong answer, and it is that of the 80 kV point.
  EXPECT_EQ(checkSeriesAnswer(lesson, q, "3.0", &series).figure.value, 4.0);
  // Pointers are compared, not values: the lookup must return the point that lives in the series,
  // which is therefore valid only as long as the series is.
  ASSERT_EQ(pointAt(series, SeriesSetting::VoltageKV, 100), &series.points[2]);
  // The series has a point at 100, but of another setting, so the value alone must not match.
  EXPECT_EQ(pointAt(series, SeriesSetting::GapCm, 100), nullptr);

  // Checks that one difference alone is found, although the typed answer 4.0 is exactly right. A
  // missing value is NaN, which is unequal even to itself and so needs its own test.
  const auto notDone = [&](const SeriesResult* s, const std::string& what, double asked,
                           double had) {
    const AnswerResult r = checkSeriesAnswer(lesson, q, "4.0", s);
    EXPECT_EQ(r.verdict, AnswerVerdict::StepsNotDone) << what;
    ASSERT_EQ(r.step.differences.size(), 1u) << what;
    EXPECT_EQ(r.step.differences[0].what, what);
    EXPECT_EQ(r.step.differences[0].asked, asked) << what;
    if (std::isnan(had)) {
      EXPECT_TRUE(std::isnan(r.step.differences[0].had)) << what;
    } else {
      EXPECT_EQ(r.step.differences[0].had, had) << what;
    }
  };
  // A difference holds its two sides as doubles, so a setting is passed as the number of its
  // enumerator.
  const double voltage = static_cast<double>(SeriesSetting::VoltageKV);
  // No series has been run at all: the setting counts as the difference, with nothing on the side
  // of what was had.
  notDone(nullptr, "seriesSetting", voltage, std::nan(""));
  SeriesResult other = series;
  other.plan.setting = SeriesSetting::MAs;
  notDone(&other, "seriesSetting", voltage, static_cast<double>(SeriesSetting::MAs));
  SeriesResult noPoint = series;
  // Removes the 80 kV point and leaves 60 and 100. The neighbours must not stand in for it.
  noPoint.points.erase(noPoint.points.begin() + 1);
  notDone(&noPoint, "seriesPoint", 80, std::nan(""));
  SeriesResult few = series;
  // One photon short at the asked point is enough. The other two points keep their 5000, so the
  // count is judged at the point in question.
  few.points[1].run.histories = 4999;
  notDone(&few, "photons", 5000, 4999);
  SeriesResult otherMAs = series;
  otherMAs.points[1].run.mAs = 20;
  notDone(&otherMAs, "mAs", 10, 20);
  SeriesResult withGrid = series;
  // The step asks for no grid, which a difference reports as a ratio of 0.
  withGrid.points[1].run.gridRatio = 8;
  notDone(&withGrid, "gridRatio", 0, 8);
}

TEST(LessonFile, NoTextCrashesTheReader) {
  // Every cut of a valid lesson is refused, on a line of the text.
  const int lines = static_cast<int>(std::count(kValidLesson.begin(), kValidLesson.end(), '\n'));
  // The loop stops before the cut that drops only the final newline, because that text is still a
  // whole lesson. Cuts also fall inside the Japanese characters, so broken UTF-8 at the end of the
  // text is covered as well.
  for (std::size_t cut = 0; cut + 1 < kValidLesson.size(); ++cut) {
    const LessonParse p = parseLesson(std::string_view(kValidLesson).substr(0, cut), "cut.json");
    ASSERT_TRUE(p.error) << cut;
    EXPECT_GE(p.error->line, 1);
    // A text with n newlines has n + 1 lines, the last of which may be empty.
    EXPECT_LE(p.error->line, lines + 1);
  }
  // Deep nesting, where a lesson holds a text: refused, not a stack overflow.
  const std::size_t deep = 100000;
  // The brackets are balanced, so this is valid JSON and cannot be refused as a syntax error. It
  // replaces the English goal with its quotes, and the error must be that field's.
  const std::string nested = std::string(deep, '[') + std::string(deep, ']');
  const LessonParse p = parseLesson(replaced(kValidLesson, "\"The goal.\"", nested), "deep.json");
  ASSERT_TRUE(p.error);
  EXPECT_EQ(p.error->field, "goal.en");
  EXPECT_EQ(p.error->line, 5);
  // A number beyond any double: refused on its line, not thrown.
  const LessonParse huge =
      parseLesson(replaced(kValidLesson, "\"photons\": 1000", "\"photons\": 1e400"), "x.json");
  // 1e400 is valid JSON but lies above the largest double, about 1.8e308. The library reports it
  // as an error of its own kind, which must come out with a line like the others.
  ASSERT_TRUE(huge.error);
  EXPECT_EQ(huge.error->line, 10);
  EXPECT_NE(huge.error->message.find("number overflow parsing '1e400'"), std::string::npos)
      << huge.error->message;
  // Bytes that are not UTF-8, and a lesson that is not an object.
  EXPECT_EQ(parseLesson(replaced(kValidLesson, "The goal.", "\xff\xfe"), "x.json").error->line, 5);
  EXPECT_EQ(parseLesson("[1, 2]", "x.json").error->message, "must be an object, not a list");
}

TEST(LessonFile, EveryBuiltInLessonLoadsAndReadsFiguresThatExist) {
  const LessonLibrary library = loadLessons({QOLVA_SOURCE_LESSONS});
  for (const LessonError& e : library.errors)
    ADD_FAILURE() << e.text();
  const std::set<std::string> wanted{"beam-quality",   "voltage-contrast", "air-gap",
                                     "grid",           "collimation",      "mas-dose-noise",
                                     "inverse-square", "backscatter",      "aec-grid",
                                     "best-voltage",   "bucky-kv"};
  std::set<std::string> ids;
  for (const Lesson& l : library.lessons) {
    ids.insert(l.id);
    // The file is named after the lesson, so that a teacher finds the one to copy.
    EXPECT_EQ(fs::path(l.file).stem().string(), l.id);
    EXPECT_EQ(l.needsSeries, l.id == "best-voltage" || l.id == "bucky-kv") << l.id;
    for (const LessonQuestion& q : l.questions) {
      // A choice fixed by the lesson reads no figure.
      if (q.kind == QuestionKind::Choice && q.rule == ChoiceRule::Fixed && q.figure.empty())
        continue;
      EXPECT_NE(findFigure(q.figure), nullptr) << l.id << ": " << q.figure;
    }
  }
  EXPECT_EQ(ids, wanted);
}

TEST(LessonFile, TheSchemaNamesTheFiguresOfTheTable) {
  const BoundedFile schema =
      readBoundedFile(QOLVA_SOURCE_LESSONS "/lesson.schema.json", kLargestLessonBytes, "schema");
  ASSERT_TRUE(schema.ok) << schema.error;
  const nlohmann::json s = nlohmann::json::parse(schema.content);
  std::set<std::string> inSchema;
  for (const auto& name : s["$defs"]["figure"]["enum"]) {
    inSchema.insert(name.get<std::string>());
  }
  std::set<std::string> inTable;
  for (const FigureEntry& f : figureTable()) {
    EXPECT_TRUE(inTable.insert(std::string(f.name)).second) << "twice: " << f.name;
  }
  EXPECT_EQ(inSchema, inTable);
}

// Gives each test a folder of its own with two lesson folders inside, one for the shipped lessons
// and one for the user's, and removes it afterwards.
class LessonFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in separate
    // processes out of each other's files.
    root_ = fs::temp_directory_path() /
            ("qolva-lessons-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left. A file still lying there
    // would be loaded as one more lesson.
    fs::remove_all(root_);
    fs::create_directories(root_ / "shipped");
    fs::create_directories(root_ / "own");
  }
  void TearDown() override { fs::remove_all(root_); }
  // The stream is a temporary, so the file is flushed and closed before this returns and can be
  // read at once.
  void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  // Set in `SetUp`; both lesson folders lie below it.
  fs::path root_;
};

TEST_F(LessonFolder, ABrokenFileIsSkippedAndTheOthersLoad) {
  write(root_ / "shipped" / "a.json", kValidLesson);
  write(root_ / "shipped" / "b.json", replaced(kValidLesson, "\"format\": 1,", "\"format\": 9,"));
  write(root_ / "shipped" / "notes.txt", "not a lesson");  // passed over: not .json
  write(root_ / "own" / "c.json", replaced(kValidLesson, "\"small\"", "\"mine\""));
  write(root_ / "own" / "d.json", kValidLesson);                     // the id of a.json again
  ASSERT_EQ(::mkfifo((root_ / "own" / "e.json").c_str(), 0600), 0);  // never blocks the loading
  const LessonLibrary library = loadLessons(
      {(root_ / "shipped").string(), (root_ / "missing").string(), (root_ / "own").string()});
  ASSERT_EQ(library.lessons.size(), 2u);
  EXPECT_EQ(library.lessons[0].id, "small");
  EXPECT_EQ(library.lessons[1].id, "mine");
  ASSERT_EQ(library.errors.size(), 3u);
  EXPECT_EQ(library.errors[0].file, (root_ / "shipped" / "b.json").string());
  EXPECT_EQ(library.errors[0].field, "format");
  EXPECT_EQ(library.errors[1].file, (root_ / "own" / "d.json").string());
  EXPECT_NE(library.errors[1].message.find("a.json"), std::string::npos);
  EXPECT_EQ(library.errors[1].line, 3);  // where its id stands
  EXPECT_EQ(library.errors[1].field, "id");
  EXPECT_EQ(library.errors[2].file, (root_ / "own" / "e.json").string());
  EXPECT_EQ(library.errors[2].message, "not a regular file (a FIFO)");
  EXPECT_EQ(library.errors[2].text(),
            (root_ / "own" / "e.json").string() + ": not a regular file (a FIFO)");
}

// The environment belongs to the whole process, so the old values are put back at the end for the
// tests that follow.
TEST(LessonFolders, TheUsersFolderFollowsXdgDataHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied to a string at once, because the pointer from `getenv` may no longer be valid after the
  // calls to `setenv` below.
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/student", 1);
  ::setenv("XDG_DATA_HOME", "/data/student", 1);
  // The shipped folder comes first. As the first file keeps an id, a user's lesson cannot take the
  // place of a shipped one with the same id.
  EXPECT_EQ(lessonFolders(),
            (std::vector<std::string>{QOLVA_SHIPPED_LESSONS, "/data/student/qolva/lessons"}));
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // The XDG standard asks for absolute paths, so a relative one is treated as if the variable were
  // not set, and the folder below HOME is used.
  EXPECT_EQ(lessonFolders()[1], "/home/student/.local/share/qolva/lessons");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(lessonFolders()[1], "/home/student/.local/share/qolva/lessons");
  if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

// A snapshot made by hand of a run that did step 2 of the small lesson: SPR 4.0 ± 0.2.
RunSnapshot stepTwoRun() {
  // Only what step 2 asks for, and what its question reads, is set. The tests change one field at
  // a time and expect exactly one difference, so a field left out here would add a second one.
  RunSnapshot run;
  run.beam.voltageKV = 100;
  run.experiment.fieldXCm = 20;
  run.experiment.fieldYCm = 30;
  run.histories = 100000;
  run.gapCm = 0.0;
  run.gridRatio = 10.0;
  run.mAs = 10.0;
  run.receptor = ReceptorSummary{};
  run.receptor->scatterToPrimaryCentre = 4.0;
  run.receptor->scatterToPrimaryCentreUncertainty = 0.2;
  return run;
}

TEST(AnswerCheck, AnAnswerIsJudgedWithinTheMarginWidenedByTheUncertainty) {
  const Lesson lesson = *parseLesson(kValidLesson, "small.json").lesson;
  const LessonQuestion& spr = lesson.questions[1];  // 10 % of 4.0 is 0.4; 2σ add 0.4
  struct Case {
    const char* typed;
    AnswerVerdict verdict;
    double read;
  };
  const Case cases[] = {
      {"4.3", AnswerVerdict::Right, 4.3},
      {"3.65", AnswerVerdict::Right, 3.65},
      {" 4.3 ", AnswerVerdict::Right, 4.3},
      {"４．３", AnswerVerdict::Right, 4.3},  // full-width, as an input method types it
      {"4.7", AnswerVerdict::RightWithinNoise, 4.7},
      {"3.25", AnswerVerdict::RightWithinNoise, 3.25},
      {"4.9", AnswerVerdict::Wrong, 4.9},
      {"3.1", AnswerVerdict::Wrong, 3.1},
      {"-4", AnswerVerdict::Wrong, -4.0},
      {"4e0", AnswerVerdict::Right, 4.0},
      // A comma is not read as a decimal point, but the student is told to write one.
      {"4,3", AnswerVerdict::DecimalComma, 0.0},
      {"４，３", AnswerVerdict::DecimalComma, 0.0},
      {"4,3,1", AnswerVerdict::NotANumber, 0.0},
      {"4.3,1", AnswerVerdict::NotANumber, 0.0},
      {",", AnswerVerdict::NotANumber, 0.0},
      {"4.3 mm", AnswerVerdict::NotANumber, 0.0},
      {"four", AnswerVerdict::NotANumber, 0.0},
      {"", AnswerVerdict::NotANumber, 0.0},
      {"  ", AnswerVerdict::NotANumber, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const AnswerResult r = checkAnswer(lesson, spr, c.typed, stepTwoRun());
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(r.figure.value, 4.0);
    if (c.verdict != AnswerVerdict::NotANumber && c.verdict != AnswerVerdict::DecimalComma) {
      EXPECT_DOUBLE_EQ(r.answer, c.read);
      EXPECT_DOUBLE_EQ(r.margin, 0.4);
      EXPECT_DOUBLE_EQ(r.widened, 0.8);
    }
  }
}

TEST(AnswerCheck, AFigureWithoutSpreadOrWithoutTallyIsJudgedOnTheMarginAlone) {
  const Lesson lesson = *parseLesson(kValidLesson, "small.json").lesson;
  // The grid ratio stays unset, which satisfies a step that asks for no grid. The voltage, the gap
  // and the count are those of step 1, so the answer gets as far as being judged.
  RunSnapshot run;
  run.beam.voltageKV = 80;
  run.gapCm = 0.0;
  run.histories = 1000;
  run.quality.aluminium.firstMm = 3.27;
  const LessonQuestion& hvl = lesson.questions[0];  // absolute 0.1 mm
  // 3.3 is 0.03 from 3.27 and so within 0.1; 3.4 is 0.13 away. The question's default of two
  // sigmas widens nothing here, because the figure has no spread, so the second answer is plainly
  // wrong.
  EXPECT_EQ(checkAnswer(lesson, hvl, "3.3", run).verdict, AnswerVerdict::Right);
  EXPECT_EQ(checkAnswer(lesson, hvl, "3.4", run).verdict, AnswerVerdict::Wrong);
  // The SPR of a run without a receptor is no figure to judge against.
  RunSnapshot noReceptor = stepTwoRun();
  // The settings still match step 2, so the steps count as done and only the figure is lacking. A
  // typed answer that would have been right must not be called wrong for that.
  noReceptor.receptor.reset();
  EXPECT_EQ(checkAnswer(lesson, lesson.questions[1], "4.0", noReceptor).verdict,
            AnswerVerdict::NoFigure);
}

// The margin and the widened margin hold their own ends: an answer exactly at the figure ± the
// margin is right. Numbers exact in binary, so that "exactly" is exact: SPR 1.0, a margin of
// 25 % (0.25) widened by 2 σ of 0.0625 to 0.375, or with σ 0 not widened. Every answer here lies
// between 0.5 and 2, where its difference from 1.0 is computed without rounding: so the next
// doubles beyond each end are outside it, and not rounded back onto it.
TEST(AnswerCheck, AnAnswerAtTheEndOfTheMarginIsRightAndTheNextDoubleBeyondIsNot) {
  const Lesson lesson = *parseLesson(replaced(kValidLesson, "{\"relative\": 0.1, \"sigmas\": 2}",
                                              "{\"relative\": 0.25, \"sigmas\": 2}"),
                                     "small.json")
                             .lesson;
  const LessonQuestion& spr = lesson.questions[1];
  auto typed = [](double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", x);
    return std::string(text);
  };
  auto beyond = [](double x, double away) { return std::nextafter(x, away); };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double sigma, answer;
    AnswerVerdict verdict;
  };
  const Case cases[] = {
      {0.0625, 0.75, AnswerVerdict::Right},
      {0.0625, 1.25, AnswerVerdict::Right},
      {0.0625, beyond(0.75, -inf), AnswerVerdict::RightWithinNoise},
      {0.0625, beyond(1.25, inf), AnswerVerdict::RightWithinNoise},
      {0.0625, 0.625, AnswerVerdict::RightWithinNoise},
      {0.0625, 1.375, AnswerVerdict::RightWithinNoise},
      {0.0625, beyond(0.625, -inf), AnswerVerdict::Wrong},
      {0.0625, beyond(1.375, inf), AnswerVerdict::Wrong},
      {0.0, 0.75, AnswerVerdict::Right},
      {0.0, 1.25, AnswerVerdict::Right},
      {0.0, beyond(0.75, -inf), AnswerVerdict::Wrong},
      {0.0, beyond(1.25, inf), AnswerVerdict::Wrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(typed(c.answer) + " with sigma " + typed(c.sigma));
    RunSnapshot run = stepTwoRun();
    run.receptor->scatterToPrimaryCentre = 1.0;
    run.receptor->scatterToPrimaryCentreUncertainty = c.sigma;
    const AnswerResult r = checkAnswer(lesson, spr, typed(c.answer), run);
    ASSERT_EQ(r.answer, c.answer);  // read back to the last bit
    EXPECT_EQ(r.margin, 0.25);
    EXPECT_EQ(r.widened, 0.25 + 2.0 * c.sigma);
    EXPECT_EQ(r.verdict, c.verdict);
  }
}

TEST(AnswerCheck, ARunOfOtherSettingsOrTooFewPhotonsIsNotJudged) {
  const Lesson lesson = *parseLesson(kValidLesson, "small.json").lesson;
  // Each case alters one setting of a run that is otherwise as step 2 asks. `had` is what the
  // difference must report for the run, and NaN stands for a setting the run does not have.
  struct Case {
    const char* name;
    void (*change)(RunSnapshot&);
    const char* what;
    // The two field sizes are reported as separate settings, although the lesson gives them as one
    // pair.
    double had;
  };
  const Case cases[] = {
      {"voltage", [](RunSnapshot& r) { r.beam.voltageKV = 90; }, "voltageKV", 90},
      {"field x", [](RunSnapshot& r) { r.experiment.fieldXCm = 25; }, "fieldXCm", 25},
      {"field y", [](RunSnapshot& r) { r.experiment.fieldYCm = 25; }, "fieldYCm", 25},
      {"grid ratio", [](RunSnapshot& r) { r.gridRatio = 12.0; }, "gridRatio", 12},
      {"no grid", [](RunSnapshot& r) { r.gridRatio.reset(); }, "gridRatio", std::nan("")},
      {"mAs", [](RunSnapshot& r) { r.mAs = 20.0; }, "mAs", 20},
      {"no exposure", [](RunSnapshot& r) { r.mAs.reset(); }, "mAs", std::nan("")},
      {"too few photons", [](RunSnapshot& r) { r.histories = 99999; }, "photons", 99999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that the changes do not add up.
    RunSnapshot run = stepTwoRun();
    c.change(run);
    // A right answer too: the steps are judged first.
    const AnswerResult r = checkAnswer(lesson, lesson.questions[1], "4.0", run);
    EXPECT_EQ(r.verdict, AnswerVerdict::StepsNotDone);
    EXPECT_FALSE(r.step.done);
    // Asserted before the first difference is read. A size above 1 would mean that one change is
    // reported as several.
    ASSERT_EQ(r.step.differences.size(), 1u);
    EXPECT_EQ(r.step.differences[0].what, c.what);
    if (std::isnan(c.had)) {
      EXPECT_TRUE(std::isnan(r.step.differences[0].had));
    } else {
      EXPECT_EQ(r.step.differences[0].had, c.had);
    }
  }
  // Step 1 asks for no grid: a grid on the receptor is a difference, and so is a gap.
  RunSnapshot run;
  // The run has no mAs, and that is no difference: step 1 does not ask for one, and only the
  // settings that a step names are compared.
  run.beam.voltageKV = 80;
  run.histories = 1000;
  run.gapCm = 5.0;
  run.gridRatio = 10.0;
  const StepCheck step = checkStep(lesson.steps[0], run);
  ASSERT_EQ(step.differences.size(), 2u);
  EXPECT_EQ(step.differences[0].what, "gapCm");
  EXPECT_EQ(step.differences[1].what, "gridRatio");
  // No grid is reported as a ratio of 0 on the asked side, though the lesson writes null.
  EXPECT_EQ(step.differences[1].asked, 0.0);
}

// The data file is read at the first call and the tables are then shared by every test, which may
// not change them. A static local is initialised once, even when several threads come to it first.
const std::shared_ptr<const PhysicsTables>& shippedTables() {
  static const std::shared_ptr<const PhysicsTables> tables = [] {
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    // The lambda returns a value, so a fatal ASSERT cannot be used in it. A failed read is
    // reported here.
    EXPECT_TRUE(data.ok()) << data.error;
    return std::shared_ptr<const PhysicsTables>(std::move(data.tables));
  }();
  return tables;
}

TEST(RunFigures, ASnapshotGivesTheCoreFiguresOfARealRun) {
  LaggedFibonacci stream;
  stream.warmUp({4, 17});
  Simulation simulation(shippedTables(), stream);
  BeamSettings beam;
  beam.voltageKV = 90;
  ASSERT_TRUE(computeSpectrum(simulation.tables->filters, beam, simulation.spectrum).ok);
  simulation.experiment.fsdCm = 90;
  const double depth = simulation.tables->grid.phantomDepth;
  simulation.observers.add(std::make_unique<ImageReceptor>(depth, 2.0));
  simulation.observer<ImageReceptor>()->setFocusSurfaceDistance(90);
  GridDesign grid;
  grid.ratio = 8;
  simulation.observer<ImageReceptor>()->setGrid(grid);
  simulation.observers.add(std::make_unique<DoseTally>(*simulation.tables));
  simulation.observers.add(std::make_unique<BackscatterTally>());
  ExposureSettings exposure;
  exposure.mAs = 16;
  const BeamExposure beamAt =
      beamExposure(exposure, beam.voltageKV,
                   filtrationFactor(simulation.tables->filters, beam, simulation.spectrum),
                   simulation.spectrum, simulation.experiment);
  NullRunView view;
  runSimulation(simulation, "20000", view);

  const RunSnapshot s = snapshotOf(simulation, beam, &exposure, &beamAt);
  EXPECT_EQ(s.histories, 20000u);
  EXPECT_EQ(*s.gapCm, 2.0);
  EXPECT_EQ(*s.gridRatio, 8.0);
  EXPECT_EQ(*s.mAs, 16.0);
  EXPECT_EQ(s.experiment.fsdCm, 90.0);

  const BeamQuality q = beamQuality(simulation.spectrum, simulation.tables->filters);
  const ReceptorSummary r = summarise(*simulation.observer<ImageReceptor>());
  const GridFigures g = gridFigures(*simulation.observer<ImageReceptor>());
  const DoseSummary d = summariseDose(*simulation.observer<DoseTally>(), *simulation.tables, 20000);
  const ExposureFigures e =
      exposureFigures(exposure, beamAt, *simulation.observer<BackscatterTally>(), &d,
                      simulation.observer<ImageReceptor>());
  const ImagePerDose merit = imagePerDose(*simulation.observer<ImageReceptor>(), d, 20000);
  const double none = std::nan("");
  struct Expected {
    const char* name;
    double value, sigma;
  };
  std::vector<Expected> expected{
      {"meanEnergyKeV", q.meanEnergyKeV, 0},
      {"effectiveEnergyKeV", q.effectiveEnergyKeV, 0},
      {"hvl1MmAl", q.aluminium.firstMm, 0},
      {"hvl2MmAl", q.aluminium.secondMm, 0},
      {"homogeneityAl", q.aluminium.homogeneity, 0},
      {"hvl1MmCu", q.copper.firstMm, 0},
      {"hvl2MmCu", q.copper.secondMm, 0},
      {"homogeneityCu", q.copper.homogeneity, 0},
      {"scatterToPrimaryCentre", r.scatterToPrimaryCentre, r.scatterToPrimaryCentreUncertainty},
      {"scatterToPrimaryWater", r.scatterToPrimaryWater, r.scatterToPrimaryWaterUncertainty},
      {"boneContrastPrimary", r.boneContrastPrimary, r.boneContrastPrimaryUncertainty},
      {"boneContrastTotal", r.boneContrastTotal, r.boneContrastTotalUncertainty},
      {"lungContrastPrimary", r.lungContrastPrimary, r.lungContrastPrimaryUncertainty},
      {"lungContrastTotal", r.lungContrastTotal, r.lungContrastTotalUncertainty},
      {"meanDoseGyPerPhoton", d.meanGyPerPhoton, d.meanGyPerPhotonUncertainty},
      {"boneDoseGyPerPhoton", d.boneGyPerPhoton, d.boneGyPerPhotonUncertainty},
      {"lungDoseGyPerPhoton", d.lungGyPerPhoton, d.lungGyPerPhotonUncertainty},
      {"entranceToExit", d.entranceToExit, d.entranceToExitUncertainty},
      {"boneCnr", merit.boneCnr, merit.boneCnrUncertainty},
      {"figureOfMeritPerGy", merit.figureOfMeritPerGy, merit.figureOfMeritPerGyUncertainty},
      {"filtrationFactor", beamAt.filtrationFactor, 0},
      {"tubeOutputUGyPerMAs", beamAt.tubeOutputUGyPerMAs, 0},
      {"incidentAirKermaUGy", beamAt.incidentAirKermaUGy, 0},
      {"kermaPerFluenceKeVCm2PerG", beamAt.kermaPerFluenceKeVCm2PerG, 0},
      {"fluencePerCm2", beamAt.fluencePerCm2, 0},
      {"photonsInExposure", beamAt.photonsInExposure, 0},
      {"kapUGyCm2", beamAt.kapUGyCm2, 0},
      {"kapGyCm2", beamAt.kapUGyCm2 / 1e6, 0},
      {"backscatterFactor", e.backscatterFactor, e.backscatterFactorSigma},
      {"esakUGy", e.esakUGy, e.esakUGyUncertainty},
      {"meanDoseMGy", e.meanDoseMGy, e.meanDoseMGyUncertainty},
      {"boneDoseMGy", e.boneDoseMGy, e.boneDoseMGyUncertainty},
      {"lungDoseMGy", e.lungDoseMGy, e.lungDoseMGyUncertainty},
      {"entranceDoseMGy", e.entranceDoseMGy, e.entranceDoseMGyUncertainty},
      {"detectorAirKermaUGy", e.detectorAirKermaUGy, e.detectorAirKermaUGyUncertainty},
      {"exposureIndex", e.exposureIndex, e.exposureIndexUncertainty},
      {"deviationIndex", e.deviationIndex, none},
      {"aecMAs", e.aecMAs, e.aecMAsUncertainty},
      {"esakAtAecUGy", e.esakAtAecUGy, none},
      {"meanDoseAtAecMGy", e.meanDoseAtAecMGy, none},
      {"photonsPerDetectorElement", e.photonsPerDetectorElement, none},
      {"snrPerDetectorElement", e.snrPerDetectorElement, none},
      {"cnrAtExposure", e.cnrAtExposure, e.cnrAtExposureUncertainty},
      // Image per dose: CNR² / D, the CNR's spread counted twice beside the dose's.
      {"cnrSquaredPerDose", e.cnrAtExposure * e.cnrAtExposure / e.meanDoseMGy,
       e.cnrAtExposure * e.cnrAtExposure / e.meanDoseMGy *
           std::sqrt(std::pow(2 * e.cnrAtExposureUncertainty / e.cnrAtExposure, 2) +
                     std::pow(e.meanDoseMGyUncertainty / e.meanDoseMGy, 2))},
      {"mAsForCnrTarget", e.mAsForCnrTarget, none},
      {"detectorAirKermaGridUGy", e.detectorAirKermaGridUGy, none},
      {"exposureIndexGrid", e.exposureIndexGrid, none},
      {"deviationIndexGrid", e.deviationIndexGrid, none},
      {"aecMAsGrid", e.aecMAsGrid, none},
      {"aecGridFactor", e.aecGridFactor, none},
      {"esakAtAecGridUGy", e.esakAtAecGridUGy, none},
      {"meanDoseAtAecGridMGy", e.meanDoseAtAecGridMGy, none},
      {"photonsPerDetectorElementGrid", e.photonsPerDetectorElementGrid, none},
      {"cnrAtExposureGrid", e.cnrAtExposureGrid, none},
      {"mAsForCnrTargetGrid", e.mAsForCnrTargetGrid, none},
  };
  for (const GridFigureField& f : kGridFigureFields) {
    expected.push_back({nullptr, (g.*f.member).value, (g.*f.member).sigma});
  }
  std::size_t gridField = 0;
  std::set<std::string> checked;
  for (Expected& x : expected) {
    const std::string name =
        x.name ? x.name : std::string("gridFigures.") + kGridFigureFields[gridField++].key;
    SCOPED_TRACE(name);
    const FigureEntry* entry = findFigure(name);
    ASSERT_NE(entry, nullptr);
    const Measured m = entry->compute(s);
    // Every figure of a tallied run is a number, and the same double as the core's.
    ASSERT_TRUE(std::isfinite(x.value));
    EXPECT_EQ(m.value, x.value);
    if (std::isnan(x.sigma)) {
      EXPECT_TRUE(std::isnan(m.sigma));
    } else {
      EXPECT_DOUBLE_EQ(m.sigma, x.sigma);
    }
    checked.insert(name);
  }
  EXPECT_EQ(checked.size(), figureTable().size());

  // Without the tallies the figures they give are NaN, and the spectrum's remain.
  Simulation plain(shippedTables(), stream);
  ASSERT_TRUE(computeSpectrum(plain.tables->filters, beam, plain.spectrum).ok);
  runSimulation(plain, "200", view);
  const RunSnapshot bare = snapshotOf(plain, beam);
  EXPECT_FALSE(bare.gapCm || bare.gridRatio || bare.mAs);
  EXPECT_EQ(findFigure("hvl1MmAl")->compute(bare).value, q.aluminium.firstMm);
  for (const char* name : {"scatterToPrimaryCentre", "gridFigures.buckyFactor", "esakUGy",
                           "meanDoseMGy", "aecGridFactor", "cnrAtExposure"}) {
    EXPECT_TRUE(std::isnan(findFigure(name)->compute(bare).value)) << name;
  }
}

// Runs a step of a lesson as a student would: its settings over the defaults, the receptor when it
// asks for a gap or a grid, the exposure when it asks for an mAs, and the photons it asks for.
RunSnapshot runStep(const LessonStep& step, std::uint64_t photons) {
  const StepSettings& set = step.settings;
  LaggedFibonacci stream;
  stream.warmUp({9, 41});
  Simulation simulation(shippedTables(), stream);
  BeamSettings beam;
  beam.voltageKV = set.voltageKV.value_or(beam.voltageKV);
  beam.inherentMmAl = set.inherentMmAl.value_or(beam.inherentMmAl);
  beam.aluminiumMm = set.aluminiumMm.value_or(beam.aluminiumMm);
  beam.copperMm = set.copperMm.value_or(beam.copperMm);
  EXPECT_TRUE(computeSpectrum(simulation.tables->filters, beam, simulation.spectrum).ok);
  simulation.experiment.fieldXCm = set.fieldXCm.value_or(simulation.experiment.fieldXCm);
  simulation.experiment.fieldYCm = set.fieldYCm.value_or(simulation.experiment.fieldYCm);
  simulation.experiment.fsdCm = set.fsdCm.value_or(simulation.experiment.fsdCm);
  if (set.gapCm || (set.gridRatio && *set.gridRatio)) {
    simulation.observers.add(std::make_unique<ImageReceptor>(simulation.tables->grid.phantomDepth,
                                                             set.gapCm.value_or(0)));
    simulation.observer<ImageReceptor>()->setFocusSurfaceDistance(simulation.experiment.fsdCm);
    if (set.gridRatio && *set.gridRatio) {
      GridDesign grid;
      grid.ratio = **set.gridRatio;
      simulation.observer<ImageReceptor>()->setGrid(grid);
    }
  }
  ExposureSettings exposure;
  std::optional<BeamExposure> beamAt;
  if (set.mAs) {
    exposure.mAs = *set.mAs;
    simulation.observers.add(std::make_unique<BackscatterTally>(simulation.experiment));
    beamAt = beamExposure(exposure, beam.voltageKV,
                          filtrationFactor(simulation.tables->filters, beam, simulation.spectrum),
                          simulation.spectrum, simulation.experiment);
  }
  NullRunView view;
  runHistories(simulation, photons, view);
  return snapshotOf(simulation, beam, beamAt ? &exposure : nullptr, beamAt ? &*beamAt : nullptr);
}

// The uncertainty stated for one run's CNR is the spread that runs on independent streams show.
// The water's energy and its photon count come from the same photons, so their covariance enters
// with the count's own spread. Over 48 runs the spread's own estimate is good to about 10 %.
// Which figures a run has, as the table states it (what the JSON, the CSVs and the report write),
// is what its figures give: on hand-made snapshots of every mix of tallies, whose every figure is
// a number where its tally was kept, a figure the table calls available is a number, and one it
// does not is NaN.
TEST(RunFigures, TheTableSaysWhichTalliesEachFigureIsReadFrom) {
  GridFigures grid;
  for (const GridFigureField& f : kGridFigureFields)
    grid.*f.member = {0.5, 0.01};
  auto exposure = [](bool dose, bool detector, bool behindGrid) {
    ExposureFigures e;
    e.hasDose = dose;
    e.hasDetector = detector;
    e.hasGrid = behindGrid;
    e.cnrAtExposure = 2.0;
    e.cnrAtExposureUncertainty = 0.1;
    e.meanDoseMGy = 0.5;
    e.meanDoseMGyUncertainty = 0.01;
    return e;
  };
  const struct {
    const char* name;
    bool receptor, grid, exposure, dose, detector, behindGrid;
  } runs[] = {
      {"the beam alone", false, false, false, false, false, false},
      {"a receptor", true, false, false, false, false, false},
      {"a receptor with a grid", true, true, false, false, false, false},
      {"an exposure", false, false, true, false, false, false},
      {"an exposure with the doses", false, false, true, true, false, false},
      {"an exposure with the detector", true, false, true, false, true, false},
      {"an exposure with the detector and the doses", true, false, true, true, true, false},
      {"an exposure behind a grid", true, true, true, false, true, true},
      {"everything", true, true, true, true, true, true},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    RunSnapshot s;
    if (r.receptor) s.receptor = ReceptorSummary{};
    if (r.grid) s.grid = grid;
    if (r.exposure) s.exposure = exposure(r.dose, r.detector, r.behindGrid);
    int available = 0;
    for (const FigureEntry& f : figureTable()) {
      const Measured m = f.compute(s);
      EXPECT_EQ(f.availableIn(s), std::isfinite(m.value)) << f.name;
      available += f.availableIn(s) ? 1 : 0;
    }
    if (!r.receptor && !r.exposure) {
      EXPECT_EQ(available, 8);  // the beam's quality
    }
  }
}

// The uncertainty stated for one run's CNR is the spread that runs on independent streams show.
// The water's energy and its photon count come from the same photons, so their covariance enters
// with the count's own spread. Over 48 runs the spread's own estimate is good to about 10 %.
TEST(RunFigures, TheCnrsStatedSpreadIsTheSpreadBetweenRuns) {
  SeriesPlan plan;
  // The value is repeated on purpose. A lesson's series may not repeat a value, but here each
  // point differs by its stream, from 500 to 547, and the settings are those of one and the same
  // run.
  plan.values = std::vector<double>(48, 100.0);  // one point per stream
  plan.photons = 200000;
  plan.firstStream = 500;
  plan.threads = usableCores();
  std::atomic<std::uint64_t> progress{0};
  const SeriesResult runs = runSeries(shippedTables(), SeriesBase{}, plan, progress);
  ASSERT_EQ(runs.points.size(), plan.values.size());
  for (const char* name : {"cnrAtExposure", "cnrSquaredPerDose"}) {
    const FigureEntry* figure = findFigure(name);
    std::vector<double> values;
    double stated = 0.0;
    for (const SeriesPoint& point : runs.points) {
      const Measured m = figure->compute(point.run);
      values.push_back(m.value);
      // The average of the spreads that the 48 runs state for themselves, to be held against the
      // spread that their values really show.
      stated += m.sigma / static_cast<double>(runs.points.size());
    }
    double mean = 0.0;
    for (double v : values)
      mean += v / static_cast<double>(values.size());
    // The sample variance, divided by n − 1 because the mean is taken from the same values.
    double spread = 0.0;
    for (double v : values)
      spread += (v - mean) * (v - mean) / (static_cast<double>(values.size()) - 1.0);
    spread = std::sqrt(spread);
    // With 48 values the standard deviation is uncertain by about 1 / √(2 × 47), or 10 %. The
    // limit of 25 % is near two and a half times that, so chance seldom fails it, while a term
    // left out of the stated spread can.
    EXPECT_NEAR(stated / spread, 1.0, 0.25) << name << ": stated " << stated << ", seen " << spread;
  }
}

using test::baseOfStep;

// Every answer a teacher's note gives, typed by a student who ran each step as it asks: a number,
// a ratio of two steps or a choice is right on the steps' runs; a prediction is kept unjudged, and
// the teacher's prediction is what the runs then give.
TEST(BuiltInLessons, EveryAnswerOfTheTeachersNotesIsRightOnRunsOfItsStep) {
  const LessonLibrary library = loadLessons({QOLVA_SOURCE_LESSONS});
  ASSERT_TRUE(library.errors.empty());
  const std::map<std::string, std::vector<const char*>> answers{
      {"aec-grid", {"0.47", "8.6", "4.27"}},
      {"air-gap", {"4.44", "2", "2.7", "0.61"}},
      {"backscatter", {"1.43", "1.35"}},
      {"beam-quality", {"3.27", "0.71", "5.04"}},
      {"best-voltage", {"1, 2", "4900", "18.6", "4820", "3980", "3400", "1, 2", "1"}},
      {"bucky-kv", {"2", "6.8", "3.93", "0.58", "1", "1"}},
      {"collimation", {"4.44", "2", "2.20", "0.50"}},
      {"grid", {"0.731", "0.123", "4.27", "3.12", "5.96", "1", "1.28"}},
      {"inverse-square", {"947", "309"}},
      {"mas-dose-noise", {"1362", "50.6", "2725", "0.644", "50.6", "1.41"}},
      {"voltage-contrast", {"0.59", "0.27"}},
  };
  ASSERT_EQ(library.lessons.size(), answers.size());
  std::uint64_t stream = 1;
  for (const Lesson& lesson : library.lessons) {
    SCOPED_TRACE(lesson.id);
    ASSERT_TRUE(answers.count(lesson.id));
    const std::vector<const char*>& typed = answers.at(lesson.id);
    ASSERT_EQ(typed.size(), lesson.questions.size());
    StepSnapshots snapshots;
    for (const LessonStep& step : lesson.steps) {
      SeriesPlan plan;
      plan.clock = {0, 0};
      plan.firstStream = stream;
      plan.threads = usableCores();
      const SeriesBase base = baseOfStep(step.settings);
      if (step.series) {
        plan.setting = step.series->setting;
        plan.values = step.series->values;
      } else {
        plan.values = {base.beam.voltageKV};
      }
      plan.photons = step.photons;
      stream += plan.values.size();
      std::atomic<std::uint64_t> progress{0};
      const SeriesResult run = runSeries(shippedTables(), base, plan, progress);
      ASSERT_TRUE(run.failure.empty()) << run.failure;
      StepSnapshot kept = step.series ? stepSnapshot(run) : stepSnapshot(run.points.at(0).run);
      kept.run = 1;
      snapshots.push_back(std::move(kept));
    }
    for (std::size_t i = 0; i < lesson.questions.size(); ++i) {
      const LessonQuestion& q = lesson.questions[i];
      const AnswerResult r = judgeAnswer(lesson, q, typed[i], snapshots);
      const std::string seen = "question " + std::to_string(i + 1) + " (" + q.figure +
                               "): " + typed[i] + " against " + std::to_string(r.figure.value) +
                               " ± " + std::to_string(r.figure.sigma) + ", verdict " +
                               std::to_string(static_cast<int>(r.verdict));
      if (q.predict) {
        ASSERT_EQ(r.verdict, AnswerVerdict::Predicted) << seen;
        if (q.kind == QuestionKind::Choice) {
          EXPECT_EQ(r.chosen, r.right) << seen;
        } else {
          const double x = std::stod(typed[i]);
          EXPECT_LE(std::fabs(x - r.figure.value),
                    *q.tolerance.relative * std::fabs(r.figure.value) + 2.0 * r.figure.sigma)
              << seen;
        }
        continue;
      }
      EXPECT_TRUE(r.verdict == AnswerVerdict::Right || r.verdict == AnswerVerdict::RightWithinNoise)
          << seen;
    }
  }
}

TEST(BuiltInLessons, TheTeachersAnswersAreRightOnRunsOfTheSteps) {
  const LessonLibrary library = loadLessons({QOLVA_SOURCE_LESSONS});
  const auto lesson = [&library](const std::string& id) -> const Lesson& {
    for (const Lesson& l : library.lessons) {
      if (l.id == id) return l;
    }
    throw std::runtime_error("no lesson " + id);
  };
  // The answers the teacher's notes give, as a student would type them; the figures these
  // questions read come from the spectrum and the tube output, with no statistical spread.
  struct Case {
    const char* lesson;
    std::size_t question;
    const char* answer;
  };
  const Case cases[] = {
      {"beam-quality", 0, "3.27"},  {"beam-quality", 1, "0.71"},  {"beam-quality", 2, "5.04"},
      {"inverse-square", 0, "947"}, {"inverse-square", 1, "309"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lesson) + " " + c.answer);
    const Lesson& l = lesson(c.lesson);
    const LessonQuestion& q = l.questions.at(c.question);
    const LessonStep& step = l.steps.at(static_cast<std::size_t>(q.step - 1));
    const RunSnapshot done = runStep(step, step.photons);
    EXPECT_EQ(checkAnswer(l, q, c.answer, done).verdict, AnswerVerdict::Right);
    // One photon short of the step, the same answer is not judged.
    const RunSnapshot shortRun = runStep(step, step.photons - 1);
    EXPECT_EQ(checkAnswer(l, q, c.answer, shortRun).verdict, AnswerVerdict::StepsNotDone);
  }
  // A wrong homogeneity coefficient gets the hint of where it lies: h = 0.71 at 80 kV.
  {
    const Lesson& l = lesson("beam-quality");
    const LessonQuestion& h = l.questions.at(1);
    const RunSnapshot run = runStep(l.steps[0], l.steps[0].photons);
    const struct {
      const char* typed;
      HintKind kind;
      const char* starts;
    } wrong[] = {{"0.65", HintKind::TooLow, "h is below 1, but not by that much"},
                 {"0.9", HintKind::TooHigh, "h is below 1: the second"},
                 {"1.41", HintKind::Reciprocal, "That is HVL2 / HVL1"}};
    for (const auto& w : wrong) {
      SCOPED_TRACE(w.typed);
      const AnswerResult r = checkAnswer(l, h, w.typed, run);
      ASSERT_EQ(r.verdict, AnswerVerdict::Wrong);
      EXPECT_EQ(r.hint, w.kind);
      EXPECT_EQ(hintText(h, r.hint).en.rfind(w.starts, 0), 0u) << hintText(h, r.hint).en;
    }
  }
  // The other step's run is not the one the question asks about.
  const Lesson& l = lesson("inverse-square");
  EXPECT_EQ(checkAnswer(l, l.questions[1], "309", runStep(l.steps[0], 1000)).verdict,
            AnswerVerdict::StepsNotDone);
}

// The JSON field of qolva-batch that holds a figure of the table, or "" for one it does not write.
std::string batchPointer(std::string_view figure) {
  const FigureEntry& f = *findFigure(figure);
  const std::string key(f.key());
  switch (f.section) {
    case FigureSection::BeamQuality:
      return "/beamQuality/" + key;
    case FigureSection::Receptor:
      return "/receptor/" + key;
    case FigureSection::Grid:
      return "/receptor/gridFigures/" + key;
    case FigureSection::Dose:
      return "/dose/" + key;
    case FigureSection::Exposure:
      return "/exposure/" + key;
  }
  return "";
}

// Each point of a series is the run qolva-batch makes of its settings on the point's stream: the
// same photons, so every figure the batch run writes is the series' to the last digit.
TEST(Series, EachPointIsTheRunOfItsSettingsOnItsStream) {
  // Entry i of `values` and entry i of `options` describe the same run. For the grid ratio 0 the
  // option is empty, since qolva-batch then runs without a grid.
  const struct Case {
    SeriesSetting setting;
    std::vector<double> values;
    std::vector<std::string> options;  // qolva-batch's options for each value
  } cases[] = {
      {SeriesSetting::VoltageKV, {60, 80, 120}, {"--kv 60", "--kv 80", "--kv 120"}},
      {SeriesSetting::GridRatio, {0, 8, 12}, {"", "--grid 8", "--grid 12"}},
      {SeriesSetting::FsdCm, {60, 100, 150}, {"--fsd 60", "--fsd 100", "--fsd 150"}},
  };
  const auto dir = fs::temp_directory_path() / ("qolva-series-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Case& c : cases) {
    // These settings are repeated as options in the command below: 2 mm of aluminium, a gap of 4,
    // a field of 20 and 16 mAs. A change on one side alone makes the figures differ.
    SeriesBase base;
    base.beam.aluminiumMm = 2.0;
    base.gapCm = 4.0;
    base.experiment.fieldXCm = base.experiment.fieldYCm = 20.0;
    base.exposure.mAs = 16;
    // The grid of the other points, focused where qolva-batch focuses it by default.
    if (c.setting == SeriesSetting::GridRatio) {
      // The ratio is replaced by each point's value, and the point at 0 has to drop this grid
      // altogether.
      base.grid = GridDesign{};
      base.grid->focusCm = 104.0;
    }
    SeriesPlan plan;
    plan.setting = c.setting;
    plan.values = c.values;
    plan.photons = 20000;
    plan.clock = {0, 0};
    // Point i runs on stream 7 + i, which the command gives to qolva-batch. The clock and the
    // photon count must agree in the same way.
    plan.firstStream = 7;
    // The command below uses 2 threads. Exact agreement therefore also shows that the figures do
    // not depend on how the photons are shared out.
    plan.threads = 3;
    std::atomic<std::uint64_t> progress{0};
    const SeriesResult series = runSeries(shippedTables(), base, plan, progress);
    ASSERT_TRUE(series.failure.empty()) << series.failure;
    EXPECT_FALSE(series.stopped);
    ASSERT_EQ(series.points.size(), 3u);
    // The progress counts photons over the whole series, not within the current point.
    EXPECT_EQ(progress.load(), 3u * 20000u);
    for (std::size_t i = 0; i < 3; ++i) {
      const SeriesPoint& point = series.points[i];
      EXPECT_EQ(point.value, c.values[i]);
      EXPECT_EQ(point.run.histories, 20000u);
      // The time limit ends a batch run that hangs, and the status check then fails with the
      // command that was used.
      const std::string command =
          std::string("timeout 120 '") + QOLVA_BATCH +
          "' --clock 00:00 --photons 20000 --threads 2 --format json --al 2 --receptor --gap 4 "
          "--field 20 --dose --mas 16 --stream " +
          std::to_string(7 + i) + " " + c.options[i];
      const test::Outcome batch = test::runIn(dir, command);
      ASSERT_EQ(batch.status, 0) << command << "\n" << batch.err;
      const nlohmann::json run = nlohmann::json::parse(batch.out);
      // Counts the comparisons really made. If both sides gave no numbers they would agree without
      // a single one.
      int compared = 0;
      for (const FigureEntry& figure : figureTable()) {
        const std::string pointer = batchPointer(figure.name);
        const Measured measured = figure.compute(point.run);
        // An empty JSON pointer means the whole document, so a figure that is not written gets a
        // path of its own to look for. `contains` is asked before the value is read, because `run`
        // is const and a path that is missing cannot be created in it.
        const nlohmann::json::json_pointer at(pointer.empty() ? "/none" : pointer);
        // A figure the batch run leaves out, or writes as null for want of photons (no
        // primary at the centre: an infinite ratio), is not a number in the series either.
        if (!run.contains(at) || !run[at].is_number()) {
          EXPECT_TRUE(!std::isfinite(measured.value) || pointer.empty())
              << command << ": " << figure.name << " " << measured.value;
          continue;
        }
        // Equality holds only if qolva-batch writes enough digits to give back the same double, so
        // this also guards the number format of its output.
        EXPECT_EQ(measured.value, run[at].get<double>()) << command << ": " << figure.name;
        ++compared;
      }
      // Without a grid its fourteen figures are not written; nearly every other figure is.
      EXPECT_GE(compared, c.options[i].find("--grid") == std::string::npos ? 24 : 38) << command;
    }
  }
  fs::remove_all(dir);
}

// The points finished before the end are kept, so a caller must look at `failure` and `stopped`
// before taking a series for complete.
TEST(Series, AStopOrARefusedValueEndsTheSeriesAndSaysWhy) {
  SeriesPlan plan;
  plan.values = {70, 200, 90};
  plan.photons = 3000;
  std::atomic<std::uint64_t> progress{0};
  const SeriesResult refused = runSeries(shippedTables(), SeriesBase{}, plan, progress);
  // 70 was run, 200 was refused, and 90 was not run, although it is within the range.
  ASSERT_EQ(refused.points.size(), 1u);
  EXPECT_EQ(refused.points[0].value, 70);
  EXPECT_EQ(refused.failure, "voltageKV 200 is outside 30 to 150 kV");

  // Set before the series starts, so no point is begun. A stop is not a failure, and the result
  // reports it in a field of its own.
  std::atomic<bool> stop{true};
  plan.values = {70, 80};
  plan.stop = &stop;
  const SeriesResult stopped = runSeries(shippedTables(), SeriesBase{}, plan, progress);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.points.empty());
  // The result keeps a copy of the plan, but without the pointer to the caller's flag, which may
  // be gone by the time the result is read.
  EXPECT_EQ(stopped.plan.stop, nullptr);

  // An empty error means that the value is accepted. The upper limit belongs to the range, so 34
  // passes and 35 does not. A grid ratio of 0 is accepted outside its range of 4 to 16, where it
  // means no grid. NaN needs a case of its own, as every comparison with a limit is false for it.
  const struct {
    SeriesSetting setting;
    double value;
    std::string error;
  } values[] = {
      {SeriesSetting::GridRatio, 0, ""},
      {SeriesSetting::GridRatio, 3, "gridRatio 3 is outside 4 to 16, or 0 for no grid"},
      {SeriesSetting::FieldCm, 34, ""},
      {SeriesSetting::FieldCm, 35, "fieldCm 35 is outside 2 to 34 cm"},
      {SeriesSetting::MAs, std::nan(""), "mAs NaN is outside 0.1 to 1000 mAs"},
      {SeriesSetting::AluminiumMm, -1, "aluminiumMm -1 is outside 0 to 50 mm"},
  };
  for (const auto& v : values)
    EXPECT_EQ(seriesValueError(v.setting, v.value), v.error);
}

}  // namespace
}  // namespace qolva
