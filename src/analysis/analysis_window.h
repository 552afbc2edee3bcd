#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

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

class BackgroundStudy;
class BeamQualityPane;
class ReceptorPane;
class ScatterControlPane;
class DosePane;
class ExposurePane;
class LessonsPane;
class SeriesPane;

// The third window, beside the two of the simulation: a home for what the program shows beyond
// them, one pane per tab. It follows the tallies it is given (spectrum, samples, receptor, dose)
// and changes nothing in them but the receptor's gap; closing it only hides it.
class AnalysisWindow : public QWidget {
  Q_OBJECT

 public:
  // A receptor pane where the inputs have a receptor, a dose pane where they have a dose tally,
  // an exposure pane where they have a backscatter tally. A fast study where they have a
  // simulation with a receptor and a dose tally, and tallies to count its photons.
  explicit AnalysisWindow(const PaneInputs& inputs);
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
  QString status() const;
  // Sets every text anew in the current language. What the window shows stays as it is: the tab
  // in front, its place and size, the receptor's gap, the slice of the dose map, and the status
  // line, said again in the new language.
  void retranslate();
  // The generator's warm-up clock, which every export states.
  void setClock(ClockTime clock) { clock_ = clock; }

  // Adds a pane as a further tab.
  void addPane(QWidget* pane, const QString& title);

  BeamQualityPane& beamQualityPane() { return *beamQuality_; }
  // Present when the simulation has a receptor.
  ReceptorPane* receptorPane() { return receptor_; }
  // Present when the simulation has a receptor.
  ScatterControlPane* scatterControlPane() { return scatter_; }
  // Present when the simulation tallies the dose.
  DosePane* dosePane() { return dose_; }
  // Present when the simulation tallies the backscatter at the entrance surface.
  ExposurePane* exposurePane() { return exposure_; }
  // Present when the window has a simulation with a receptor, a dose and a backscatter tally:
  // series of runs of their own, from the settings in use.
  SeriesPane* seriesPane() { return series_; }
  // Present when the window has a simulation to take the tallies of.
  LessonsPane* lessonsPane() { return lessons_; }
  QTabWidget& tabs() { return *tabs_; }

  // The fast study: many photons of the settings in use, followed in the background on every
  // core in the batch engine's blocks, for the receptor and the dose alone (the simulation
  // window's counters, histogram and generator are left as they are). Absent without it.
  QLineEdit* studyPhotonsBox = nullptr;
  QPushButton* studyButton = nullptr;  // starts a study; cancels the one in progress
  QProgressBar* studyProgress = nullptr;
  bool studyRunning() const { return study_ != nullptr; }
  // Stops a study and a series in progress and waits for their threads, adding nothing: the
  // program is ending.
  void endStudy();
  // Esc in this window: stops the study and the series in progress as their "中止" does, keeping
  // what they followed. Returns whether either was running.
  bool stopWhatRuns();
 signals:
  // A pane changed what the receptor tallies (the gap, the field, the focus distance or the
  // grid): its images start anew, and whatever fills them from the old settings must stop.
  void receptorSettingsChanged();

 protected:
  // Esc stops what runs in this window; with nothing running here it is left to the run's stop.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The size its panes ask for with their columns side by side, within which it opens.
  QSize wantedSize();
  // Lays each pane's columns side by side or one below the other, as the width allows.
  void reflowPanes();
  bool runsSomething() const;
  void startStudy();
  // Stops the study in progress after the history each thread follows, keeping what it followed.
  void cancelStudy();
  void pollStudy();
  // The study has ended (run to its count, or stopped): its tallies join the simulation's.
  void finishStudy();
  // New tallies began since the study did: its photons are of the old settings and are dropped.
  // Returns whether it was.
  bool dropStaleStudy();
  static StatusMessage studyDropped();
  // Shows a message in the status line, as it is.
  void say(const StatusMessage& message);
  void showStudyIdle();
  // Takes what more the study in progress has summed of its blocks, for the panes to show.
  void takeStudyBlocks();
  // Runs `refresh` of the panes with the tallies as they will be once the blocks the study has
  // summed so far join them; the tallies are as they were again afterwards.
  void showingStudy(const std::function<void()>& refresh);
  void retranslateStudy();

  ExportStamp stamp(std::uint64_t photons, bool withGap) const;

  PaneInputs in_;
  void retranslateTitles();

  std::optional<SpectrumSettings> settings_;   // of the spectrum in use
  std::optional<SpectrumSettings> described_;  // those the beam-quality pane states
  ClockTime clock_;
  QTabWidget* tabs_ = nullptr;
  QWidget* scroll_ = nullptr;  // holds the tabs
  BeamQualityPane* beamQuality_ = nullptr;
  ReceptorPane* receptor_ = nullptr;
  ScatterControlPane* scatter_ = nullptr;
  DosePane* dose_ = nullptr;
  ExposurePane* exposure_ = nullptr;
  SeriesPane* series_ = nullptr;
  LessonsPane* lessons_ = nullptr;
  QLabel* status_ = nullptr;
  StatusMessage statusMessage_;  // what the status line says
  // Redraws what runs change a few times a second, from inside the run's event pump.
  QTimer refresh_;

  std::unique_ptr<BackgroundStudy> study_;
  // The leading blocks of the study in progress as last taken, owned by this thread; null before
  // the first block and once the study has ended.
  std::unique_ptr<Simulation> studyShown_;
  bool showingStudy_ = false;  // inside showingStudy(): its blocks are added once
  // Follows the study's progress, and adds its tallies when it ends, on this window's thread.
  QTimer studyPoll_;
  // The studies of this session: each follows the streams of its own number, so that no two
  // repeat a photon, and each can be repeated from the clock and its number.
  std::uint64_t studies_ = 0;
  std::uint64_t studyRestarts_ = 0;  // the tallies' restarts when the study began
  QLabel* studyName_ = nullptr;
};

// A line that says which settings made a spectrum: the values they were read as, in the settings
// window's units.
QString describeSettings(const SpectrumSettings& settings);

}  // namespace qolva
