#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "analysis/job_progress.h"
#include "analysis/status_message.h"
#include "random/lagged_fibonacci.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qolva {

class BackgroundStudy;
class BeamTallies;
struct Simulation;

// The fast study: many photons of the settings in use, followed in the background on every core
// in the batch engine's blocks, for the receptor and the dose alone (the simulation window's
// counters, histogram and generator are left as they are), with its count box, its button and its
// progress bar in a row under the analysis window's panes. Its photons join the simulation's
// tallies when it ends; until then the panes may be drawn with the blocks it has finished.
class FastStudyBar : public QWidget {
  Q_OBJECT

 public:
  // `simulation` has a receptor and a dose tally, and `tallies` counts its photons; both outlive
  // the bar.
  FastStudyBar(Simulation& simulation, BeamTallies& tallies, QWidget* parent);
  // Stops a study in progress, as end() does.
  ~FastStudyBar() override;

  QLineEdit* photonsBox = nullptr;
  QPushButton* button = nullptr;  // starts a study; cancels the one in progress
  QProgressBar* progress = nullptr;

  // The generator's warm-up clock, from which each study's streams are keyed.
  void setClock(ClockTime clock) { clock_ = clock; }
  bool running() const { return study_ != nullptr; }
  // Stops the study in progress after the history each thread follows, keeping what it followed.
  void cancel();
  // Stops a study in progress and waits for its threads, adding nothing: the program is ending.
  void end();
  // New tallies began since the study did: its photons are of the old settings and are dropped.
  // Returns whether it was.
  bool dropStale();
  static StatusMessage dropped();
  // The study in progress as the panes show it now: its stream and the histories of its blocks
  // they are drawn with; none while they are drawn without.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> shownStudy() const;
  // Takes what more the study in progress has summed of its blocks, for the panes to show.
  void takeLeadingBlocks();
  // Runs `draw` with the simulation's tallies as they will be once the blocks the study has summed
  // so far join them; the tallies are as they were again afterwards.
  void showing(const std::function<void()>& draw);
  void retranslate();

  // Says a message in the window's status line, the study it ends (if any) said first; and says
  // one as it is.
  std::function<void(const StatusMessage&)> report;
  std::function<void(const StatusMessage&)> say;

 signals:
  // A study's photons have joined the simulation's tallies.
  void talliesAdded();

 private:
  void start();
  // The study has ended (run to its count, or stopped): its tallies join the simulation's.
  void finish();
  void showIdle();

  Simulation& simulation_;
  BeamTallies& tallies_;
  ClockTime clock_;
  QLabel* name_ = nullptr;
  std::unique_ptr<BackgroundStudy> study_;
  // The leading blocks of the study in progress as last taken, owned by this thread; null before
  // the first block and once the study has ended.
  std::unique_ptr<Simulation> shown_;
  bool showing_ = false;  // inside showing(): its blocks are added once
  // Follows the study's progress, and adds its tallies when it ends, on this window's thread.
  JobProgress* watch_ = nullptr;
  // The studies of this session: each follows the streams of its own number, so that no two
  // repeat a photon, and each can be repeated from the clock and its number.
  std::uint64_t studies_ = 0;
  std::uint64_t restarts_ = 0;  // the tallies' restarts when the study began
};

}  // namespace qolva
