#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lessons/lesson_file.h"
#include "lessons/lesson_progress.h"

namespace qolva {

// The one version of the JSON worksheet this program writes and reads.
inline constexpr int kWorksheetFormat = 1;

// The worksheet as JSON, beside its PDF and with the same content: who and when, the program and
// its version, the lesson with the digest of its file, whether the teacher's note was opened,
// each step with the settings and figures of its run, and each question with every try, its
// verdict and time, and for a prediction the outcome of the run. `written` is UTC.
nlohmann::json worksheetJson(const Lesson& lesson, const LessonProgress& progress,
                             const std::string& written);

// The JSON worksheet's path beside the PDF's: "a/b.pdf" gives "a/b.json".
std::string worksheetJsonPath(const std::string& pdfPath);

// One line of the class table: a question of one student's worksheet, at its last try.
struct WorksheetRow {
  std::string question;  // the question's id
  std::string answer;    // the last answer checked, else what the box held
  std::string verdict;   // verdictName() of the last try, "notChecked" when none
  std::size_t tries = 0;
  Measured figure;  // what the last try was judged against (for a prediction, the outcome)
};

struct WorksheetSummary {
  std::string file;
  std::string student, lessonId, lessonDigest;
  std::vector<WorksheetRow> rows;
};

// Reads a JSON worksheet's text; `file` names it in the error.
std::optional<WorksheetSummary> readWorksheet(std::string_view text, const std::string& file,
                                              LessonError& error);

// The class table of `sheets`, one line per question of each, "student,lesson,question,answer,
// verdict,tries,figure,sigma", in the order given. Sheets of one lesson must come from the same
// version of its file: otherwise none is tabled, and `error` names the file that differs.
std::optional<std::string> classCsv(const std::vector<WorksheetSummary>& sheets,
                                    std::string& error);

}  // namespace qolva
