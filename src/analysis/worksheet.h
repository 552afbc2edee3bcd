#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "lessons/answer_check.h"
#include "lessons/lesson_file.h"
#include "lessons/run_figures.h"
#include "lessons/step_snapshot.h"

namespace qolva {

// One "Check" of an answer: what was typed, the verdict in the pane's words, and when.
struct WorksheetTry {
  QString answer;
  QString verdict;
  QString time;  // local time, "2027-01-04 18:30:05"
};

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
  std::vector<WorksheetTry> tries;  // every check, the first first
  // For a question on a series step: the series' figure against its setting; null otherwise.
  QImage plot;
};

// A step as the pane shows it, and the run kept for it: the settings it was made at (one line per
// point of a series), or that it was not run.
struct WorksheetStep {
  QString text;  // "手順 1: …\n(…)"
  QStringList runs;
};

// What a student hands in: who, when, which lesson, and each question with its answer and the
// verdict on it. The lesson's note for the teacher is not part of it, since it holds the answers;
// whether it was opened is.
struct WorksheetContent {
  QString student;  // may be empty
  QDateTime written;
  QString title, goal;
  std::vector<WorksheetStep> steps;
  std::vector<WorksheetQuestion> questions;
  bool teacherNoteOpened = false;
};

// The worksheet in the language in use: a heading, the program and its version, the date, the
// name, whether the teacher's note was opened, the goal and the steps with their runs, then a table
// per question. Laid out as blocks that each stay on one page: a block that does not fit in what
// is left of a page starts the next one, and a table too tall for any page is cut between its rows,
// its heading repeated.
class Worksheet {
  Q_DECLARE_TR_FUNCTIONS(Worksheet)

 public:
  // Writes the worksheet to `path` as an A4 PDF with its fonts embedded, so that it reads the same
  // on a machine without Qolva or a Japanese font. An empty string on success, else the system's
  // reason; on failure nothing is left at `path`.
  static QString write(const QString& path, const WorksheetContent& content);
  // The settings of a run, "管電圧 80 kV、…、光子 1000 個", no line break inside a setting.
  static QString settingsText(const RunSettings& run);
  // A figure as the pane shows it: rounded to its uncertainty where it has one.
  static QString figureText(const Measured& figure, const QString& unit);

 private:
  // A question's table: its heading row and its other rows, apart, so that a table too tall for
  // a page can be cut between rows.
  static QString questionHeading(const WorksheetQuestion& q);
  static QStringList questionRows(const WorksheetQuestion& q, int index);
  static QString marginText(const WorksheetQuestion& q);
  // The blocks above the questions, each a piece of HTML: the heading with who and when, the
  // goal, and each step (the first with the steps' heading).
  static QStringList leadingBlocks(const WorksheetContent& content);
};

}  // namespace qolva
