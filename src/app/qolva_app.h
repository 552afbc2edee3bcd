#pragma once

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/analysis_window.h"
#include "analysis/beam_tallies.h"
#include "analysis/run_exports.h"
#include "app/gui_run_view.h"
#include "app/help_window.h"
#include "app/settings_window.h"
#include "app/simulation_window.h"
#include "transport/simulation.h"

namespace qolva {

// The program a student starts: the two windows, their handlers and the one Simulation they share.
class QolvaApp {
 public:
  QolvaApp(std::unique_ptr<const PhysicsTables> tables, ClockTime clock);
  ~QolvaApp();

  // Sets the layout scale at which the two windows fit into the available part of the primary
  // screen (1 where they fit as they are); call it before the windows are built. Returns it.
  static double fitWindowsToScreen();

  // The start-up sequence of the settings window; then shows it.
  void start();

  // Handlers, in the order of the buttons.
  void ok();        // Form2 "OK"
  void exit();      // Form2 "Exit"
  void startRun();  // Form1 "Start"
  void end();       // Form1 "END"
  void reset();     // Form1 "Reset"
  void clear();     // Form1 "Clear"

  // Beyond the two windows' own controls, from their context menu and shortcuts.
  void showAnalysis();  // F2
  void showHelp();      // F1: the manual in the language in use
  // The same at a section of the manual (an anchor of the help): a pane's "?" button.
  void showHelp(const QString& section);
  void stopRun();  // Esc: ends the run in progress after the current photon
  // "ja" (the program's own) or "en"; `remember` keeps the choice for the next start.
  void setLanguage(const QString& language, bool remember);
  const QString& language() const { return language_; }
  static QString savedLanguage();
  // Teacher mode of the lessons tab (the teacher's notes, the lesson files, reloading and checking
  // them): `qolva --teacher`, or the line "teacherMode=true" in the user's configuration file
  // (~/.config/Qolva/qolva.conf), read here. A convenience for the teacher, not a lock.
  void setTeacherMode(bool on);
  static bool savedTeacherMode();
  // On the very first start, a note that blocks nothing on how to open the analysis window and
  // the help, in the language in use; remembered, so that it never comes again. Returns the note,
  // or null when it was shown before.
  QMessageBox* showFirstStartHint();

  SettingsWindow& settingsWindow() { return *settingsWindow_; }
  SimulationWindow& simulationWindow() { return *simulationWindow_; }
  Simulation& simulation() { return simulation_; }
  AnalysisWindow& analysisWindow() { return *analysis_; }
  QMenu& contextMenu() { return *contextMenu_; }
  HelpWindow* helpWindow() { return help_.get(); }  // null until the help was first asked for
  const BeamTallies& beamTallies() const { return tallies_; }
  BeamTallies& beamTallies() { return tallies_; }

  // Ends the process at once, wherever it is, also inside a run's event pump. Replaceable for
  // tests.
  std::function<void()> endProgram;

 private:
  // Ends the program: a fast study in progress is stopped first.
  void endNow();
  // Whether the program may end: with answers checked in the lessons tab and no worksheet saved
  // since, the student is asked once (over `over`), and may go back to save it.
  bool mayEnd(QWidget* over);
  void drawSpectrumFrame();
  void zeroCounterBoxes();
  void showRefusal(const QString& message);
  void buildContextMenu();
  void buildAnalysisWindow();
  // The analysis window set another field or focus distance.
  void experimentChanged();
  void placeAnalysisWindow();
  void placeHelpWindow();
  void keepAnalysisAbove();
  // Says in the analysis window's status line what a save asked for in `asker` did; a failure is
  // also shown in a box over the window where it was asked.
  void reportSave(QWidget* asker, const StatusMessage& message, bool failed);
  // What the settings boxes were read as, where a text was not wholly a number or the voltage
  // was beyond its range.
  std::vector<StatusMessage> readingNotes(const BeamSettings& used) const;
  StatusMessage beamRestarted() const;
  // What the simulation window's exports say of the run.
  ExportStamp windowStamp() const;
  QString writeStampedPng(const QString& path, const QImage& panel) const;

  Simulation simulation_;
  BeamTallies tallies_{simulation_};
  ClockTime clock_;
  std::unique_ptr<SettingsWindow> settingsWindow_;  // Form2
  SimulationWindow* simulationWindow_ = nullptr;    // Form1, owned by settingsWindow_
  GuiRunView view_;
  QPointer<QMessageBox> refusalBox_;      // the refused-spectrum message while it is shown
  std::optional<QuotedRefusal> refusal_;  // the last "OK"'s, while no later one was accepted
  QPointer<QMessageBox> saveFailedBox_;
  QPointer<QWidget> menuWindow_;  // where the context menu was last opened
  std::unique_ptr<AnalysisWindow> analysis_;
  std::unique_ptr<HelpWindow> help_;
  SpectrumSettings shownSettings_;     // those of the spectrum now in use, as the boxes show them
  BeamSettings shownBeam_;             // and as numbers
  QMenu* contextMenu_ = nullptr;       // owned by settingsWindow_
  QAction* stopAction_ = nullptr;      // Esc, in every window
  QAction* helpAction_ = nullptr;      // F1, in every window
  QAction* analysisAction_ = nullptr;  // F2, in every window
  QString language_ = QStringLiteral("ja");
  bool analysisPlaced_ = false;
  bool analysisOverlaps_ = false;  // placed over the simulation window
  QString typedVoltage_;  // the voltage box as typed, before "OK" writes a clamped voltage in
};

}  // namespace qolva
