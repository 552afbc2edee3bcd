#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "lessons/answer_check.h"
#include "lessons/lesson_file.h"
#include "lessons/run_figures.h"
#include "lessons/step_snapshot.h"

namespace qolva {

// One question of a worksheet: the texts as the lessons pane shows them, and the run the answer
// was judged on.
struct WorksheetQuestion {
  QString question;  // "問 1 (手順 1): …"
  QString unit;      // the figure's, as the lesson gives it; "" for a ratio
  Tolerance tolerance;
  QString typed;  // what the answer box holds
  // Present when "Check" judged the text the box holds now.
  struct Judged {
    AnswerResult result;
    // The run as it stood at "Check"; none for a question on a series when the series had no
    // point at its value.
    std::optional<RunSettings> run;
    QString verdict;  // the words the pane shows under the answer
  };
  std::optional<Judged> judged;
  // The box holds another text than the one judged: the verdict is not this answer's.
  bool changedSinceCheck = false;
};

// What a student hands in: who, when, which lesson, and each question with its answer and the
// verdict on it. The lesson's note for the teacher is not part of it, since it holds the answers.
struct WorksheetContent {
  QString student;  // may be empty
  QDateTime written;
  QString title, goal;
  QStringList steps;  // as the pane shows them: "手順 1: …\n(…)"
  std::vector<WorksheetQuestion> questions;
};

// The worksheet as a page of HTML in the language in use: a heading, the program and its version,
// the date, the name, the goal and steps, then a table per question.
class Worksheet {
  Q_DECLARE_TR_FUNCTIONS(Worksheet)

 public:
  static QString html(const WorksheetContent& content);
  // Writes the worksheet to `path` as an A4 PDF with its fonts embedded, so that it reads the same
  // on a machine without Qolva or a Japanese font. An empty string on success, else the system's
  // reason; on failure nothing is left at `path`.
  static QString write(const QString& path, const WorksheetContent& content);

 private:
  static QString questionTable(const WorksheetQuestion& q);
  static QString settingsText(const RunSettings& run);
  static QString figureText(const Measured& figure, const QString& unit);
  static QString marginText(const WorksheetQuestion& q);
};

}  // namespace qolva
