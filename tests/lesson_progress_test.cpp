// A student's work on a lesson kept across lesson switches and restarts: the snapshots of the
// steps, every try at every question, written whole or not at all, and a broken file named and
// kept rather than lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lessons/lesson_file.h"
#include "lessons/lesson_progress.h"

namespace qolva {
namespace {

namespace fs = std::filesystem;

// Two steps, the second a series of two points, a number on each step and a prediction.
const std::string kLesson = R"({
  "format": 1,
  "id": "kept",
  "title": {"ja": "保存", "en": "Kept"},
  "goal": {"ja": "目標。", "en": "The goal."},
  "steps": [
    {"text": {"ja": "一。", "en": "One."}, "settings": {"voltageKV": 60}, "fastStudy": 1000},
    {"text": {"ja": "二。", "en": "Two."},
     "series": {"setting": "gapCm", "values": [0, 20], "photons": 500}}
  ],
  "questions": [
    {"id": "guess", "predict": true, "text": {"ja": "予想。", "en": "Guess."},
     "figure": "scatterToPrimaryCentre", "step": 1, "tolerance": {"relative": 0.1}, "unit": "",
     "hint": {"ja": "ヒント。", "en": "Hint."}},
    {"text": {"ja": "SPR?", "en": "SPR?"}, "figure": "scatterToPrimaryCentre", "step": 1,
     "tolerance": {"relative": 0.1}, "unit": "", "hint": {"ja": "ヒント。", "en": "Hint."}},
    {"text": {"ja": "20 cm?", "en": "20 cm?"}, "figure": "scatterToPrimaryCentre", "step": 2,
     "at": 20, "tolerance": {"relative": 0.1}, "unit": "", "hint": {"ja": "ヒント。", "en": "Hint."}}
  ],
  "teacherNote": {"ja": "メモ。", "en": "A note."}
}
)";

Lesson lesson() {
  const LessonParse parsed = parseLesson(kLesson, "kept.json");
  if (parsed.error) ADD_FAILURE() << parsed.error->text();
  return *parsed.lesson;
}

SnapshotPoint point(std::optional<double> at, double gapCm, std::uint64_t histories, double spr) {
  SnapshotPoint p;
  p.at = at;
  p.settings.beam.voltageKV = 60;
  p.settings.beam.copperMm = 0.1;
  p.settings.experiment.fieldXCm = 20;
  p.settings.histories = histories;
  p.settings.gapCm = gapCm;
  p.settings.mAs = 12.5;
  p.figures["scatterToPrimaryCentre"] = {spr, spr / 50};
  p.figures["hvl1MmAl"] = {2.25, std::nan("")};
  return p;
}

StepSnapshot single(double spr) {
  StepSnapshot s;
  s.taken = "2027-01-04T10:00:00Z";
  s.points.push_back(point(std::nullopt, 0, 1000, spr));
  return s;
}

StepSnapshot series() {
  StepSnapshot s;
  s.taken = "2027-01-04T10:05:00Z";
  s.series = SeriesSetting::GapCm;
  s.points.push_back(point(0, 0, 500, 4.5));
  s.points.push_back(point(20, 20, 501, 2.75));
  return s;
}

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qolva-progress-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path root_;
};

TEST_F(Progress, AStudentsWorkReadsBackAsItWasWritten) {
  const Lesson l = lesson();
  LessonProgress p = freshProgress(l, "山田 花子");
  EXPECT_EQ(predictionsAwaited(l, p, 0), (std::vector<std::size_t>{0}));
  EXPECT_TRUE(predictionsAwaited(l, p, 1).empty());
  EXPECT_EQ(submitAnswer(l, p, 0, "3").verdict, AnswerVerdict::Predicted);
  EXPECT_TRUE(predictionsAwaited(l, p, 0).empty());
  recordStepRun(p, 0, single(5.0));
  EXPECT_EQ(submitAnswer(l, p, 1, "4").verdict, AnswerVerdict::Wrong);
  EXPECT_EQ(submitAnswer(l, p, 1, "5.2").verdict, AnswerVerdict::Right);
  // Answered before its series was run: the try keeps why it was not judged.
  EXPECT_EQ(submitAnswer(l, p, 2, "2.7").verdict, AnswerVerdict::StepsNotDone);
  recordStepRun(p, 1, series());
  EXPECT_EQ(submitAnswer(l, p, 2, "2,75").verdict, AnswerVerdict::DecimalComma);
  EXPECT_EQ(submitAnswer(l, p, 2, "2.8").verdict, AnswerVerdict::Right);
  p.questions[2].typed = "2.9";  // typed and not checked
  p.teacherNoteOpened = true;

  const std::string path = progressPath(root_.string(), l.id, p.student);
  ASSERT_EQ(saveProgress(path, p), "");
  const ProgressRead back = loadProgress(path, l, "山田 花子");
  ASSERT_FALSE(back.error) << back.error->text();
  EXPECT_EQ(progressJson(back.progress), progressJson(p));
  EXPECT_EQ(back.progress.questions[1].tries.size(), 2u);
  EXPECT_EQ(back.progress.questions[1].tries[0].answer, "4");
  EXPECT_EQ(back.progress.questions[1].tries[0].hint, HintKind::TooLow);
  const AnswerTry& notDone = back.progress.questions[2].tries[0];
  EXPECT_EQ(notDone.verdict, AnswerVerdict::StepsNotDone);
  EXPECT_EQ(notDone.stepNotDone, 2);
  ASSERT_EQ(notDone.differences.size(), 1u);
  EXPECT_EQ(notDone.differences[0].what, "seriesSetting");
  EXPECT_EQ(notDone.differences[0].asked, static_cast<double>(SeriesSetting::GapCm));
  EXPECT_TRUE(std::isnan(notDone.differences[0].had));
  EXPECT_TRUE(back.progress.questions[2].tries[1].differences.empty());
  EXPECT_EQ(back.progress.steps[1]->points[1].settings.histories, 501u);
  EXPECT_EQ(*back.progress.steps[1]->series, SeriesSetting::GapCm);
  EXPECT_TRUE(std::isnan(back.progress.steps[0]->points[0].figure("hvl1MmAl").sigma));
  EXPECT_TRUE(back.progress.teacherNoteOpened);
  // Another student's record is a file of its own.
  EXPECT_NE(progressPath(root_.string(), l.id, "山田 太郎"), path);
}

TEST_F(Progress, ReRunningAStepMakesItsVerdictsThoseOfAnEarlierRun) {
  const Lesson l = lesson();
  LessonProgress p = freshProgress(l, "");
  recordStepRun(p, 0, single(5.0));
  recordStepRun(p, 1, series());
  submitAnswer(l, p, 1, "5");
  submitAnswer(l, p, 2, "2.75");
  EXPECT_FALSE(onEarlierRun(p.questions[1].tries[0], p));
  recordStepRun(p, 0, single(4.0));
  EXPECT_EQ(p.steps[0]->run, 2);
  EXPECT_TRUE(onEarlierRun(p.questions[1].tries[0], p));
  EXPECT_FALSE(onEarlierRun(p.questions[2].tries[0], p));  // step 2 was not run again
  // The new run judges the next try; the old one stays as it was.
  EXPECT_EQ(submitAnswer(l, p, 1, "5").verdict, AnswerVerdict::Wrong);
  EXPECT_EQ(p.questions[1].tries[0].verdict, AnswerVerdict::Right);
}

TEST_F(Progress, ARunIsKeptForTheStepsItDoesAndEachStepShowsItsQuestions) {
  const Lesson l = lesson();
  EXPECT_EQ(stepsMatching(l, single(5.0)), (std::vector<std::size_t>{0}));
  EXPECT_EQ(stepsMatching(l, series()), (std::vector<std::size_t>{1}));
  StepSnapshot shortRun = single(5.0);
  shortRun.points[0].settings.histories = 999;
  EXPECT_TRUE(stepsMatching(l, shortRun).empty());
  StepSnapshot cutSeries = series();
  cutSeries.points.pop_back();
  EXPECT_TRUE(stepsMatching(l, cutSeries).empty());
  EXPECT_EQ(questionsOfStep(l, 0), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(questionsOfStep(l, 1), (std::vector<std::size_t>{2}));
  // A step's state as the tab shows it.
  LessonProgress p = freshProgress(l, "");
  EXPECT_EQ(stepStatus(l.steps[0], nullptr).state, StepState::NotRun);
  recordStepRun(p, 0, shortRun);
  const StepStatus differs = stepStatus(l.steps[0], &*p.steps[0]);
  EXPECT_EQ(differs.state, StepState::SettingsDiffer);
  ASSERT_EQ(differs.check.differences.size(), 1u);
  EXPECT_EQ(differs.check.differences[0].what, "photons");
  recordStepRun(p, 1, cutSeries);
  const StepStatus missing = stepStatus(l.steps[1], &*p.steps[1]);
  ASSERT_EQ(missing.check.differences.size(), 1u);
  EXPECT_EQ(missing.check.differences[0].what, "seriesPoint");
  EXPECT_EQ(missing.check.differences[0].asked, 20.0);
  // A series kept for a step of one run is no run of it.
  const StepSnapshot points = series();
  const StepStatus notOne = stepStatus(l.steps[0], &points);
  ASSERT_EQ(notOne.check.differences.size(), 1u);
  EXPECT_EQ(notOne.check.differences[0].what, "notSeries");
  EXPECT_EQ(notOne.check.differences[0].had, static_cast<double>(SeriesSetting::GapCm));
}

TEST_F(Progress, ABrokenFileIsNamedWithItsLineAndKeptAside) {
  const Lesson l = lesson();
  LessonProgress p = freshProgress(l, "ana");
  recordStepRun(p, 0, single(5.0));
  submitAnswer(l, p, 1, "5");
  const std::string good = progressJson(p).dump(1);
  const auto line = [&good](const std::string& of) {
    const std::size_t at = good.find(of);
    return 1 +
           static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n'));
  };
  struct Case {
    std::string from, to;
    int line;
    std::string field, message, kept;
  };
  const Case cases[] = {
      {"\"verdict\": \"right\"", "\"verdict\": \"fine\"", line("\"verdict\""),
       "questions[1].tries[0].verdict", "\"fine\" is not a verdict", "unreadable"},
      {"\"histories\": 1000", "\"histories\": -3", line("\"histories\""),
       "steps[0].points[0].settings.histories", "count of photons", "unreadable"},
      {"\"run\": 1", "\"run\": \"1\"", line("\"run\""), "steps[0].run", "whole number",
       "unreadable"},
      {"\"id\": \"q2\",", "\"id\": \"q2\"", line("\"id\": \"q2\"") + 1, "", "not JSON",
       "unreadable"},
      {"\"student\": \"ana\"", "\"student\": \"ana\", \"student\": \"bo\"", line("\"student\""),
       "student", "given twice", "unreadable"},
      {"\"id\": \"q2\"", "\"id\": \"q9\"", line("\"id\": \"q2\""), "questions[1].id",
       "the lesson's question there is \"q2\"", "unreadable"},
      {l.digest, std::string(64, 'a'), line("\"lessonDigest\""), "lessonDigest",
       "another version of the lesson file", "other-lesson-version"},
  };
  fs::create_directories(root_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " " + c.message);
    std::string text = good;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    const std::string path = (root_ / "kept--ana.json").string();
    std::ofstream(path) << text;
    const ProgressRead got = loadProgress(path, l, "ana");
    ASSERT_TRUE(got.error);
    EXPECT_EQ(got.error->file, path);
    EXPECT_EQ(got.error->line, c.line);
    EXPECT_EQ(got.error->field, c.field);
    EXPECT_NE(got.error->message.find(c.message), std::string::npos) << got.error->message;
    // Nothing lost: the broken file is moved aside whole, the message says where, and the record
    // starts fresh, so saving it writes over nothing.
    ASSERT_FALSE(got.keptAs.empty());
    EXPECT_NE(got.keptAs.find(c.kept), std::string::npos) << got.keptAs;
    EXPECT_NE(got.error->message.find(got.keptAs), std::string::npos);
    EXPECT_EQ(read(got.keptAs), text);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(got.progress.questions[1].tries.empty());
    fs::remove(got.keptAs);
  }
}

TEST_F(Progress, AFileIsReplacedWholeOrNotAtAll) {
  fs::create_directories(root_ / "deep");
  const std::string path = (root_ / "deep" / "record.json").string();
  ASSERT_EQ(writeWhole(path, "first"), "");
  ASSERT_EQ(writeWhole(path, "second"), "");
  EXPECT_EQ(read(path), "second");
  // Nothing else is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "deep"), fs::directory_iterator{}), 1);
  // A folder that cannot be written keeps the old file as it was, and the error names the file.
  if (::geteuid() != 0) {
    fs::permissions(root_ / "deep", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string error = writeWhole(path, "third");
    fs::permissions(root_ / "deep", fs::perms::owner_all);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(read(path), "second");
  }
  // A path through a file is no folder: refused with its reason.
  EXPECT_NE(writeWhole(path + "/below.json", "x"), "");
}

TEST(ProgressPath, ANameKeepsItsLettersAndCannotLeaveTheFolder) {
  EXPECT_EQ(progressPath("/d", "grid", "山田 花子"), "/d/grid--山田%20花子.json");
  EXPECT_EQ(progressPath("/d", "grid", "../../etc/x"), "/d/grid--%2E%2E%2F%2E%2E%2Fetc%2Fx.json");
  EXPECT_EQ(progressPath("/d", "grid", ""), "/d/grid--_.json");
  EXPECT_EQ(progressPath("/d", "grid", "_"), "/d/grid--%5F.json");
  const std::string longName(300, 'a');
  EXPECT_EQ(progressPath("/d", "grid", longName).size(),
            std::string("/d/grid--sha256-.json").size() + 64);
}

}  // namespace
}  // namespace qolva
