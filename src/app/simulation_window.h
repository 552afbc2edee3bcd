#pragma once

#include <QWidget>
#include <functional>

#include "transport/run_counters.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qolva {

class DrawingPanel;

// Form1, the simulation window: the side projection of the tracks, the incident spectrum and the
// counters.
class SimulationWindow : public QWidget {
  Q_OBJECT

 public:
  // The inner size, in twips.
  static constexpr int kWidthTwips = 17400;
  static constexpr int kHeightTwips = 11055;

  explicit SimulationWindow(QWidget* owner);

  DrawingPanel* projectionPanel = nullptr;  // Picture2
  DrawingPanel* spectrumPanel = nullptr;    // Picture3
  QLineEdit* energyBox = nullptr;           // Text12, keV of the current photon
  QLineEdit* incidentBox = nullptr;         // Text5
  QLineEdit* photonsPerRunBox = nullptr;    // Text6, the one box the user edits here
  QLineEdit* photoelectricBox = nullptr;    // Text7
  QLineEdit* coherentBox = nullptr;         // Text8
  QLineEdit* incoherentBox = nullptr;       // Text9
  QLineEdit* transmittedBox = nullptr;      // Text10
  QCheckBox* slowBox = nullptr;             // Check1
  QPushButton* startButton = nullptr;       // Command1
  QPushButton* endButton = nullptr;         // Command2
  QPushButton* resetButton = nullptr;       // Command3
  QPushButton* clearButton = nullptr;       // Command4

  // The box that shows a counter.
  QLineEdit* counterBox(Counter counter) const;

  std::function<void()> onClose;
  // Asked before the window closes; false keeps it open (the student chose to go back).
  std::function<bool()> mayClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
};

}  // namespace qolva
