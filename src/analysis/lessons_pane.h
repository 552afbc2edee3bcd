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
#include "lessons/run_figures.h"
#include "spectrum/beam_settings.h"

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
// chosen its goal, its steps and its questions, each with an answer box judged against a snapshot
// of the tallies as they stand when "Check" is pressed.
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
  // One per step: for a series step, the button that sets the series tab up for it; else null.
  std::vector<QPushButton*> seriesButtons;
  std::vector<QLabel*> questionLabels;
  std::vector<QLineEdit*> answerBoxes;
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
  void showTexts();
  QString verdictText(const LessonQuestion& q, const AnswerResult& r) const;
  QString differenceText(const StepCheck::Difference& d) const;
  bool english() const;

  PaneInputs in_;
  LessonLibrary library_;
  std::optional<BeamSettings> beam_;
  int chosen_ = -1;
  std::vector<std::optional<AnswerResult>> results_;
  // For each question judged, the text judged and the run it was judged on, for the worksheet.
  struct Judged {
    QString answer;
    std::optional<RunSnapshot> run;  // none for a series without the question's point
  };
  std::vector<std::optional<Judged>> judged_;
  QScrollArea* detailScroll_ = nullptr;
  QWidget* detail_ = nullptr;  // the page of the lesson chosen, in detailScroll_
  QVBoxLayout* detailLayout_ = nullptr;
};

}  // namespace qolva
