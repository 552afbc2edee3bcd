// The JSON worksheet and the class table qolva-batch gathers from any number of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lessons/lesson_file.h"
#include "lessons/lesson_progress.h"
#include "lessons/worksheet_record.h"
#include "subprocess.h"

namespace qolva {
namespace {

namespace fs = std::filesystem;

const std::string kLesson = R"({
  "format": 1,
  "id": "class",
  "title": {"ja": "授業", "en": "Class"},
  "goal": {"ja": "目標。", "en": "The goal."},
  "steps": [
    {"text": {"ja": "一。", "en": "One."}, "settings": {"voltageKV": 60}, "fastStudy": 1000},
    {"text": {"ja": "二。", "en": "Two."}, "settings": {"voltageKV": 100}, "fastStudy": 1000}
  ],
  "questions": [
    {"id": "guess", "predict": true, "text": {"ja": "予想。", "en": "Guess."}, "figure": "esakUGy",
     "step": 1, "tolerance": {"relative": 0.1}, "unit": "µGy",
     "hint": {"ja": "ヒント。", "en": "Hint."}, "explanation": {"ja": "説明。", "en": "Why."}},
    {"id": "esak", "text": {"ja": "ESAK?", "en": "ESAK?"}, "figure": "esakUGy", "step": 1,
     "tolerance": {"absolute": 10}, "unit": "µGy", "hint": {"ja": "ヒント。", "en": "Hint."}},
    {"id": "factor", "kind": "ratio", "text": {"ja": "何倍?", "en": "Factor?"},
     "figure": "esakUGy", "from": {"step": 1}, "to": {"step": 2}, "tolerance": {"relative": 0.05},
     "unit": "", "hint": {"ja": "比。", "en": "Ratio."}},
    {"id": "trend", "kind": "choice", "rule": "trend", "text": {"ja": "SPR?", "en": "SPR?"},
     "figure": "scatterToPrimaryCentre", "from": {"step": 1}, "to": {"step": 2},
     "options": [{"text": {"ja": "上", "en": "Up"}, "when": "rises"},
                 {"text": {"ja": "下", "en": "Down"}, "when": "falls"}],
     "hint": {"ja": "傾向。", "en": "Trend."}}
  ],
  "teacherNote": {"ja": "メモ。", "en": "A note."}
}
)";

StepSnapshot run(double voltageKV, double esak, double sigma, double spr) {
  StepSnapshot s;
  s.taken = "2027-01-04T09:00:00Z";
  SnapshotPoint& p = s.points.emplace_back();
  p.settings.beam.voltageKV = voltageKV;
  p.settings.histories = 1000;
  p.figures["esakUGy"] = {esak, sigma};
  p.figures["scatterToPrimaryCentre"] = {spr, 0.05};
  return s;
}

class ClassTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qolva-class-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const nlohmann::json& sheet) {
    std::ofstream(dir_ / name) << sheet.dump(1);
    return name;
  }
  test::Outcome batch(const std::string& files) {
    return test::runIn(dir_, std::string("timeout 60 '") + QOLVA_BATCH + "' worksheets " + files);
  }
  fs::path dir_;
};

// Three students, every answer, figure and count of tries their own, and names a CSV must quote.
TEST_F(ClassTable, ThreeWorksheetsMakeOneTableOfEveryQuestion) {
  const Lesson lesson = *parseLesson(kLesson, "class.json").lesson;
  LessonProgress a = freshProgress(lesson, "Ann, A.");
  submitAnswer(lesson, a, 0, "400");
  a.steps[0] = run(60, 500, 5, 5.0);
  a.steps[0]->run = 1;
  submitAnswer(lesson, a, 1, "450");
  submitAnswer(lesson, a, 1, "505");
  a.steps[1] = run(100, 900, 9, 4.0);
  a.steps[1]->run = 1;
  submitAnswer(lesson, a, 2, "1.8");
  submitAnswer(lesson, a, 3, "2");
  a.teacherNoteOpened = true;

  LessonProgress b = freshProgress(lesson, "Bo \"the\" B");
  b.steps[0] = run(60, 480, 4, 5.1);
  b.steps[0]->run = 3;
  submitAnswer(lesson, b, 1, "3,1");
  b.questions[2].typed = "2";  // typed, never checked

  LessonProgress c = freshProgress(lesson, "山田");
  submitAnswer(lesson, c, 0, "600");
  c.steps[0] = run(60, 510, 6, 5.0);
  c.steps[0]->run = 1;
  c.steps[1] = run(100, 800, 8, 5.2);
  c.steps[1]->run = 1;
  submitAnswer(lesson, c, 3, "1");
  submitAnswer(lesson, c, 3, "2");
  submitAnswer(lesson, c, 3, "1");

  const nlohmann::json sheetA = worksheetJson(lesson, a, "2027-01-04T10:00:00Z");
  EXPECT_EQ(sheetA["lesson"]["digest"], lesson.digest);
  EXPECT_TRUE(sheetA["teacherNoteOpened"].get<bool>());
  EXPECT_EQ(sheetA["steps"][1]["state"], "asAsked");
  EXPECT_EQ(sheetA["questions"][0]["outcome"]["figure"]["value"], 500.0);  // beside the guess
  EXPECT_EQ(sheetA["questions"][1]["tries"].size(), 2u);
  EXPECT_NE(sheetA["software"].get<std::string>().find("Qolva"), std::string::npos);

  const std::string files = write("a.json", sheetA) + " " +
                            write("b.json", worksheetJson(lesson, b, "2027-01-04T10:01:00Z")) +
                            " " + write("c.json", worksheetJson(lesson, c, "2027-01-04T10:02:00Z"));
  const test::Outcome out = batch(files);
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out,
            "student,lesson,question,answer,verdict,tries,figure,sigma\n"
            "\"Ann, A.\",class,guess,400,predicted,1,500,5\n"
            "\"Ann, A.\",class,esak,505,right,2,500,5\n"
            "\"Ann, A.\",class,factor,1.8,right,1,1.8,0.02545584412271571\n"
            "\"Ann, A.\",class,trend,2,right,1,,\n"
            "\"Bo \"\"the\"\" B\",class,guess,,notChecked,0,,\n"
            "\"Bo \"\"the\"\" B\",class,esak,\"3,1\",decimalComma,1,480,4\n"
            "\"Bo \"\"the\"\" B\",class,factor,2,notChecked,0,,\n"
            "\"Bo \"\"the\"\" B\",class,trend,,notChecked,0,,\n"
            "山田,class,guess,600,predicted,1,510,6\n"
            "山田,class,esak,,notChecked,0,,\n"
            "山田,class,factor,,notChecked,0,,\n"
            "山田,class,trend,1,right,3,,\n");
  // To a file, the same table.
  const test::Outcome toFile = batch(files + " --output class.csv");
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(test::slurp(dir_ / "class.csv"), out.out);
}

TEST_F(ClassTable, AWorksheetOfAnotherLessonVersionOrABrokenOneIsRefusedByName) {
  const Lesson lesson = *parseLesson(kLesson, "class.json").lesson;
  const Lesson edited = *parseLesson(kLesson + "\n", "class.json").lesson;
  const std::string files =
      write("a.json", worksheetJson(lesson, freshProgress(lesson, "a"), "t")) + " " +
      write("old.json", worksheetJson(edited, freshProgress(edited, "b"), "t"));
  const test::Outcome other = batch(files);
  EXPECT_EQ(other.status, 3);
  EXPECT_EQ(other.out, "");
  EXPECT_NE(other.err.find("old.json: the lesson \"class\" of another version"), std::string::npos)
      << other.err;
  EXPECT_NE(other.err.find("than in a.json"), std::string::npos) << other.err;

  nlohmann::json broken = worksheetJson(lesson, freshProgress(lesson, "c"), "t");
  broken["questions"][2].erase("tries");
  write("broken.json", broken);
  std::ofstream(dir_ / "cut.json") << "{\"worksheetFormat\": 1,\n \"student\": ";
  const test::Outcome bad = batch("a.json broken.json cut.json missing.json");
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("broken.json:"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find(": questions[2].tries: is missing"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("cut.json:2: not JSON"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("missing.json"), std::string::npos) << bad.err;
}

TEST(WorksheetJsonPath, ItStandsBesideThePdf) {
  EXPECT_EQ(worksheetJsonPath("/home/s/grid-worksheet.pdf"), "/home/s/grid-worksheet.json");
  EXPECT_EQ(worksheetJsonPath("/home/s.d/sheet"), "/home/s.d/sheet.json");
}

}  // namespace
}  // namespace qolva
