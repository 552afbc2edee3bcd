#pragma once

#include <QWidget>
#include <functional>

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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qolva
