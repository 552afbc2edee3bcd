#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "analysis/analysis_pane.h"
#include "analysis/fast_study_bar.h"
#include "analysis/pane_inputs.h"
#include "analysis/run_exports.h"
#include "analysis/status_message.h"
#include "spectrum/beam_settings.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QResizeEvent;
class QPushButton;
class QTabWidget;

namespace qolva {

class BeamQualityPane;
class ExperimentControl;
class ReceptorPane;
class ScatterControlPane;
class DosePane;
class ConsolePane;
class ExposurePane;
class LessonsPane;
class SeriesPane;

// The third window, beside the two of the simulation: a home for what the program shows beyond
// them, one pane per tab, held as a list of AnalysisPane. It follows the tallies it is given
// (spectrum, samples, receptor, dose) and changes nothing in them but what its fast study adds
// and the settings its panes ask its ExperimentControl for; closing it only hides it.
class AnalysisWindow : public QWidget {
  Q_OBJECT

 public:
  // A receptor pane where the inputs have a receptor, a dose pane where they have a dose tally,
  // an exposure pane where they have a backscatter tally. A fast study where they have a
  // simulation with a receptor and a dose tally, and tallies to count its photons.
  explicit AnalysisWindow(const AnalysisInputs& inputs);
  // Stops a fast study in progress, as endStudy() does.
  ~AnalysisWindow() override;

  // The size it opens at where the screen has room, and the least it is opened at beside the
  // other windows (it can be made smaller still: its panes then scroll).
  static constexpr QSize kPreferredSize{1100, 640};
  static constexpr QSize kUsableSize{480, 400};

  // A new spectrum (or a refused one, which leaves the old): `settings` are those that made the
  // spectrum now in use.
  void spectrumChanged(const SpectrumSettings& settings);
  // The histogram may have changed (a run, "Reset").
  void samplesChanged();
  // Says `message` in the status line; a language switch says it again in the new language.
  void showStatus(const StatusMessage& message);
  // Opens the manual at a section (an anchor of the help): what a pane's "?" button asks for.
  std::function<void(const QString& section)> showHelp;
  QString status() const;
  // Sets every text anew in the current language. What the window shows stays as it is: the tab
  // in front, its place and size, the receptor's gap, the slice of the dose map, and the status
  // line, said again in the new language.
  void retranslate();
  // The generator's warm-up clock, which every export states.
  void setClock(ClockTime clock) { clock_ = clock; }

  // Adds a pane as a further tab: it is refreshed, retranslated and stamped with the others, and
  // reports in the status line.
  void addPane(AnalysisPane* pane);
  const std::vector<AnalysisPane*>& panes() const { return panes_; }

  BeamQualityPane& beamQualityPane() { return *beamQuality_; }
  // Present when the simulation has a receptor.
  ReceptorPane* receptorPane() { return receptor_; }
  // Present when the simulation has a receptor.
  ScatterControlPane* scatterControlPane() { return scatter_; }
  // Present when the simulation tallies the dose.
  DosePane* dosePane() { return dose_; }
  // Present when the simulation tallies the backscatter at the entrance surface.
  ExposurePane* exposurePane() { return exposure_; }
  ConsolePane* consolePane() { return console_; }
  // Present when the window has a simulation with a receptor, a dose and a backscatter tally:
  // series of runs of their own, from the settings in use.
  SeriesPane* seriesPane() { return series_; }
  // Present when the window has a simulation to take the tallies of.
  LessonsPane* lessonsPane() { return lessons_; }
  QTabWidget& tabs() { return *tabs_; }
  // The owner of the gap, the grid, the field and the focus distance; present with the
  // receptor's panes.
  ExperimentControl* experimentControl() { return experimentControl_; }

  // The fast study's bar, its count box, button and progress bar (see FastStudyBar). Absent
  // without a simulation with a receptor and a dose tally, and tallies to count its photons.
  FastStudyBar* studyBar() { return study_; }
  QLineEdit* studyPhotonsBox = nullptr;
  QPushButton* studyButton = nullptr;
  QProgressBar* studyProgress = nullptr;
  bool studyRunning() const { return study_ != nullptr && study_->running(); }
  // Stops a study and a series in progress and waits for their threads, adding nothing: the
  // program is ending.
  void endStudy();
  // A run of the simulation window, or a fast study, ended: the lesson keeps it for its step.
  void runEnded();
  // Whether answers were checked in the lessons tab since its worksheet was last saved.
  bool unsavedLessonWork() const;
  // Esc in this window: stops the study and the series in progress as their "中止" does, keeping
  // what they followed. Returns whether either was running.
  bool stopWhatRuns();
 signals:
  // A pane changed what the receptor tallies (the gap, the field, the focus distance or the
  // grid): its images start anew, and whatever fills them from the old settings must stop.
  void receptorSettingsChanged();
  // A pane changed the field or the focus distance: every tally, the side view and the settings
  // window's facts follow.
  void experimentChanged();

 protected:
  // Esc stops what runs in this window; with nothing running here it is left to the run's stop.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The size its panes ask for with their columns side by side, within which it opens.
  QSize wantedSize();
  // Lays each pane's columns side by side or one below the other, as the width allows.
  void reflowPanes();
  bool runsSomething() const;
  // Shows a message in the status line, as it is.
  void say(const StatusMessage& message);
  // Runs `draw` of `pane`, with the blocks of a fast study in progress where the pane shows them.
  void drawPane(AnalysisPane* pane, const std::function<void()>& draw);
  // Runs `draw` with the tallies as they will be once the blocks a fast study in progress has
  // summed so far join them; the tallies are as they were again afterwards.
  void showingStudy(const std::function<void()>& draw);
  void retranslateTitles();
  ExportStamp stamp(AnalysisPane::Photons photons) const;
  void buildPanes();
  void wirePanes();

  PaneInputs in_;  // what the panes read
  Simulation* simulation_;
  BeamTallies* tallies_;
  std::optional<SpectrumSettings> settings_;   // of the spectrum in use
  std::optional<SpectrumSettings> described_;  // those the beam-quality pane states
  ClockTime clock_;
  QTabWidget* tabs_ = nullptr;
  QWidget* scroll_ = nullptr;  // holds the tabs
  // Every pane, in the order of the tabs.
  std::vector<AnalysisPane*> panes_;
  // The owner of the settings the receptor's panes change; present with them.
  ExperimentControl* experimentControl_ = nullptr;
  BeamQualityPane* beamQuality_ = nullptr;
  ReceptorPane* receptor_ = nullptr;
  ScatterControlPane* scatter_ = nullptr;
  DosePane* dose_ = nullptr;
  ExposurePane* exposure_ = nullptr;
  ConsolePane* console_ = nullptr;
  SeriesPane* series_ = nullptr;
  LessonsPane* lessons_ = nullptr;
  FastStudyBar* study_ = nullptr;
  QLabel* status_ = nullptr;
  StatusMessage statusMessage_;  // what the status line says
  // Redraws what runs change a few times a second, from inside the run's event pump.
  QTimer refresh_;
};

// A line that says which settings made a spectrum: the values they were read as, in the settings
// window's units.
QString describeSettings(const SpectrumSettings& settings);

}  // namespace qolva
