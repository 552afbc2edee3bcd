#pragma once

#include <QWidget>
#include <functional>

#include "physics/geometry.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qolva {

// Form2, the settings window: the exposure settings, the fixed facts of the geometry and a
// picture of the phantom. It opens first.
class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  // The inner size, in twips.
  static constexpr int kWidthTwips = 12945;
  static constexpr int kHeightTwips = 10635;

  SettingsWindow();

  QLineEdit* voltageBox = nullptr;    // Text1, kV
  QLineEdit* inherentBox = nullptr;   // Text2, mm Al
  QLineEdit* aluminiumBox = nullptr;  // Text3, mm
  QLineEdit* copperBox = nullptr;     // Text4, mm
  QPushButton* okButton = nullptr;    // Command1
  QPushButton* exitButton = nullptr;  // Command2

  std::function<void()> onClose;
  // Asked before the window closes; false keeps it open (the student chose to go back).
  std::function<bool()> mayClose;

  // The fixed facts of the geometry state the field and the focus distance in use; at the
  // defaults they read as they always have.
  void showExperiment(const geometry::ExperimentSettings& experiment);

 private:
  void showExperimentTexts();

  QLabel* distanceLabel_ = nullptr;  // Label13
  QLabel* fieldLabel_ = nullptr;     // Label12
  geometry::ExperimentSettings experiment_;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qolva
