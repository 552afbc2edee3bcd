#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "analysis/pane_inputs.h"
#include "analysis/run_exports.h"
#include "spectrum/beam_settings.h"

class QLabel;
class QTabWidget;

namespace qolva {

class BeamQualityPane;
class ReceptorPane;
class DosePane;
class ExposurePane;

// The third window, beside the two of the simulation: a home for what the program shows beyond
// them, one pane per tab. It follows the tallies it is given (spectrum, samples, receptor, dose)
// and changes nothing in them but the receptor's gap; closing it only hides it.
class AnalysisWindow : public QWidget {
  Q_OBJECT

 public:
  // A receptor pane where the inputs have a receptor, a dose pane where they have a dose tally,
  // an exposure pane where they have a backscatter tally.
  explicit AnalysisWindow(const PaneInputs& inputs);

  // The size it opens at where the screen has room, and the least it is opened at beside the
  // other windows (it can be made smaller still: its panes then scroll).
  static constexpr QSize kPreferredSize{1100, 640};
  static constexpr QSize kUsableSize{480, 400};

  // A new spectrum (or a refused one, which leaves the old): `settings` are those that made the
  // spectrum now in use.
  void spectrumChanged(const SpectrumSettings& settings);
  // The histogram may have changed (a run, "Reset").
  void samplesChanged();
  void showStatus(const QString& message);
  QString status() const;
  // Sets every text anew in the current language. What the window shows stays as it is: the tab
  // in front, its place and size, the status line, the receptor's gap, the slice of the dose map.
  void retranslate();
  // The generator's warm-up clock, which every export states.
  void setClock(ClockTime clock) { clock_ = clock; }

  // Adds a pane as a further tab.
  void addPane(QWidget* pane, const QString& title);

  BeamQualityPane& beamQualityPane() { return *beamQuality_; }
  // Present when the simulation has a receptor.
  ReceptorPane* receptorPane() { return receptor_; }
  // Present when the simulation tallies the dose.
  DosePane* dosePane() { return dose_; }
  // Present when the simulation tallies the backscatter at the entrance surface.
  ExposurePane* exposurePane() { return exposure_; }
  QTabWidget& tabs() { return *tabs_; }

 private:
  ExportStamp stamp(std::uint64_t photons, bool withGap) const;

  PaneInputs in_;
  void retranslateTitles();

  std::optional<SpectrumSettings> settings_;   // of the spectrum in use
  std::optional<SpectrumSettings> described_;  // those the beam-quality pane states
  ClockTime clock_;
  QTabWidget* tabs_ = nullptr;
  BeamQualityPane* beamQuality_ = nullptr;
  ReceptorPane* receptor_ = nullptr;
  DosePane* dose_ = nullptr;
  ExposurePane* exposure_ = nullptr;
  QLabel* status_ = nullptr;
  // Redraws what runs change a few times a second, from inside the run's event pump.
  QTimer refresh_;
};

// A line that says which settings made a spectrum, in the settings window's units.
QString describeSettings(const SpectrumSettings& settings);

}  // namespace qolva
