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
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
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

  QListWidget* lessonList = nullptr;
  QLabel* errorsLabel = nullptr;  // one line per refused file; hidden when none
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
  QPushButton* teacherButton = nullptr;  // shows and hides the teacher's note
  QLabel* teacherNote = nullptr;
  QLabel* nameLabel = nullptr;
  QLineEdit* nameBox = nullptr;  // the student's name on the worksheet; may stay empty
  QPushButton* worksheetButton = nullptr;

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
  bool english() const;

  PaneInputs in_;
  LessonLibrary library_;
  std::optional<BeamSettings> beam_;
  int chosen_ = -1;
  // The student's work on the lesson chosen, and the last verdict of each question checked.
  LessonProgress progress_;
  std::vector<std::optional<AnswerResult>> results_;
  std::string student_;           // the name progress_ is kept under
  mutable bool unsaved_ = false;  // a worksheet saved clears it
  QScrollArea* detailScroll_ = nullptr;
  QWidget* detail_ = nullptr;  // the page of the lesson chosen, in detailScroll_
  QVBoxLayout* detailLayout_ = nullptr;
};

}  // namespace qolva
