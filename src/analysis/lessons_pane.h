#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_pane.h"
#include "analysis/pane_inputs.h"
#include "analysis/status_message.h"
#include "exposure/exposure_settings.h"
#include "lessons/answer_check.h"
#include "lessons/lesson_file.h"
#include "lessons/lesson_progress.h"
#include "lessons/run_figures.h"
#include "spectrum/beam_settings.h"

class QCheckBox;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QVBoxLayout;

namespace qolva {

// The folders the lessons pane reads: those of lessonFolders(), with the source tree's lessons in
// place of the installed ones when the program runs from its build tree (nothing installed yet).
std::vector<std::string> programLessonFolders();

// The lessons: a list of those loaded (and a line per file that was refused), and for the one
// chosen its goal, its steps and its questions, each with an answer box. When a run, a fast study
// or a series ends, its figures are kept as the snapshot of the step whose settings it has; each
// question is judged on the snapshot of its own step, whatever is run after. The student's work is
// kept per lesson and name in the progress folder, and read again on coming back.
class LessonsPane : public AnalysisPane {
  Q_OBJECT

 public:
  // `inputs` has a simulation; the lessons are read from `folders`.
  LessonsPane(const PaneInputs& inputs, const std::vector<std::string>& folders, QWidget* parent);

  // The beam whose spectrum is now in use; without one, no answer is judged.
  void setBeam(const BeamSettings& beam) { beam_ = beam; }
  // The exposure settings in use, where the window has them (the exposure pane's).
  std::function<const ExposureSettings*()> exposure;
  // The last series run in the series tab (null: none yet), which questions on a series step are
  // judged against; and what sets that tab up for a series step, leaving the run to the student.
  // Either may be empty: the window has no series tab.
  std::function<const SeriesResult*()> series;
  std::function<void(const SeriesStep& step, std::uint64_t photons)> prepareSeries;

  // A run of the simulation window or a fast study ended: its figures are kept for the step
  // whose settings and photons it has (or, when it has those of none, for the step the student is
  // on while that one has no run as it asks).
  void runEnded();
  // A series of the series tab ended: kept as the run of the series step it is.
  void seriesEnded();
  // Whether answers were checked since the worksheet was last saved (the runs alone are no work a
  // worksheet is asked for).
  bool unsavedWork() const { return unsaved_; }
  const LessonProgress& progress() const { return progress_; }

  void retranslate() override;
  QString title() const override;
  const LessonLibrary& library() const { return library_; }

  // Writes the worksheet of the lesson chosen to `path` as a PDF: the name typed, each question
  // with its answer, the verdict and the run it was judged on. An empty string on success, else
  // the reason. The button asks for the file and reports the outcome through `report`.
  QString saveWorksheet(const QString& path) const;

  // Teacher mode shows the teacher's note of each lesson (it holds the answers) and the lesson's
  // file, and offers to read the lessons again and to check a lesson file. It is a convenience,
  // not a lock: the notes are in the lesson files, which any student can open.
  void setTeacherMode(bool on);
  bool teacherMode() const { return teacher_; }
  // Reads the lessons from their folders again, as a restart would: a lesson file written or
  // mended since is shown, and the lesson chosen stays chosen where it is still there. The work
  // on it is saved first.
  void reloadLessons();
  // Checks the lesson file at `path` as the folders are read, and whether its id is another
  // file's; lists the outcome at the top of the refusals panel and says it in the status line.
  // Returns the error, none when the file would load.
  std::optional<LessonError> checkLessonFile(const QString& path);

  QListWidget* lessonList = nullptr;
  // The refusals: what a check of a lesson file found, then one line per refused file, each
  // under its heading; it scrolls, and the lesson list above it keeps its height. Hidden when
  // empty.
  QListWidget* errorsList = nullptr;
  // Teacher mode only: read the lessons again; check a lesson file chosen in a dialog.
  QPushButton* reloadButton = nullptr;
  QPushButton* checkFileButton = nullptr;
  QLabel* fileLabel = nullptr;  // teacher mode: the lesson's file; else null
  QLabel* goalLabel = nullptr;
  std::vector<QLabel*> stepLabels;
  // One per step, under its text: not run, run with the settings shown, or run but at other
  // settings (those that differ), or waiting for the predictions asked before it.
  std::vector<QLabel*> stepStateLabels;
  // One per step: for a series step, the button that sets the series tab up for it; else null.
  std::vector<QPushButton*> seriesButtons;
  std::vector<QLabel*> questionLabels;
  // By question: the box holds the answer; for a choice it is hidden, and holds the numbers of
  // the options ticked in choiceBoxes.
  std::vector<QLineEdit*> answerBoxes;
  std::vector<std::vector<QCheckBox*>> choiceBoxes;
  std::vector<QPushButton*> checkButtons;
  std::vector<QLabel*> verdictLabels;
  // Teacher mode only (else null): the button that shows and hides the teacher's note, and the
  // note.
  QPushButton* teacherButton = nullptr;
  QLabel* teacherNote = nullptr;
  QLabel* nameLabel = nullptr;
  QLineEdit* nameBox = nullptr;  // the student's name on the worksheet; may stay empty
  QPushButton* worksheetButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void choose(int row);
  void check(std::size_t question);
  // Keeps `snapshot`, of a run or of a series, for the step it belongs to; saves the progress.
  void keep(StepSnapshot snapshot);
  // Saves the progress of the lesson chosen; a failure is said in the status line.
  void saveProgressNow();
  // Reads the progress of the lesson chosen for the name typed.
  void loadProgressNow();
  // The verdict of question `index` as the box shows it: the last check's, with a word when it
  // was given on an earlier run of its step.
  QString shownVerdict(std::size_t index) const;
  void showTexts();
  QString verdictText(const LessonQuestion& q, const AnswerResult& r) const;
  QString differenceText(const StepCheck::Difference& d) const;
  QString stepStateText(std::size_t step) const;
  // The plot of question `index`'s figure against the setting of the series kept for its step;
  // null when its step is no series or has none kept.
  QImage seriesPlotOf(const Lesson& lesson, std::size_t index) const;
  bool english() const;
  // The lesson list as tall as its rows (up to a limit, beyond which it scrolls), so that the
  // refusals below it take none of its room.
  void fitLessonList();
  void fillLessonList();
  void showRefusals();

  PaneInputs in_;
  std::vector<std::string> folders_;
  LessonLibrary library_;
  bool teacher_ = false;
  // The last lesson file checked: its path, and its error or the lesson it holds.
  struct CheckedFile {
    QString path;
    std::optional<LessonError> error;
    std::string id;
    std::size_t steps = 0, questions = 0;
  };
  std::optional<CheckedFile> checked_;
  std::optional<BeamSettings> beam_;
  int chosen_ = -1;
  // The tab has been looked at or a lesson chosen: until then no lesson is being followed, and runs
  // are kept for none (nor is a progress file written for someone who never opened the tab).
  bool followed_ = false;
  // The student's work on the lesson chosen, and the last verdict of each question checked.
  LessonProgress progress_;
  std::vector<std::optional<AnswerResult>> results_;
  std::string student_;           // the name progress_ is kept under
  mutable bool unsaved_ = false;  // a worksheet saved clears it
  QScrollArea* detailScroll_ = nullptr;
  QWidget* detail_ = nullptr;  // the page of the lesson chosen, in detailScroll_
  QVBoxLayout* detailLayout_ = nullptr;
  QVBoxLayout* side_ = nullptr;
  int fillerIndex_ = -1;  // in side_: the room below the list when there is nothing to list
};

}  // namespace qolva
