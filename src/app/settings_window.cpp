#include "app/settings_window.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgWidget>

#include "app/window_kit.h"

namespace qolva {
namespace {

constexpr double kDefaultPoints = 15.75;
const QColor kDarkBlue(0, 0, 192);
const QColor kBlue(0, 0, 255);

}  // namespace

SettingsWindow::SettingsWindow() : QWidget(nullptr, fixedWindowFlags(Qt::Window)) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("  Qolva  ( Monte Carlo Simulation )"));
  setWindowIcon(QIcon(QStringLiteral(":/qolva/qolva.svg")));
  setFixedSize(twips(kWidthTwips), twips(kHeightTwips));

  auto* figure = new QSvgWidget(QStringLiteral(":/qolva/phantom.svg"), this);  // Picture2
  figure->setObjectName(QStringLiteral("Picture2"));
  figure->setGeometry(twipsRect(120, 360, 12615, 6015));
  figure->setStyleSheet(QStringLiteral("background-color: white;"));

  const double d = kDefaultPoints;
  // QT_TR_NOOP files these texts under this class, and makeLabel() looks them up by the class name
  // of its parent, so the parent has to be this window.
  makeLabel(this, "Label5", QT_TR_NOOP("照 射 条 件"), 480, 6600, d, {18.0, kBlue});
  makeLabel(this, "Label10", QT_TR_NOOP("ターゲット角度 = 12°"), 1080, 7200, d, {15.75});
  makeLabel(this, "Label1_1", QT_TR_NOOP("Ｘ線管電圧"), 1125, 7680, d, {15.75});
  makeLabel(this, "Label6", QT_TR_NOOP("kV"), 4320, 7800, d);
  makeLabel(this, "Label2_1", QT_TR_NOOP("固有ろ過"), 1320, 8160, d);
  makeLabel(this, "Label7", QT_TR_NOOP("mmAl"), 4245, 8280, d);
  makeLabel(this, "Label3", QT_TR_NOOP("Alフィルタ"), 1005, 8640, d);
  makeLabel(this, "Label8", QT_TR_NOOP("mm"), 4320, 8760, d);
  makeLabel(this, "Label4", QT_TR_NOOP("銅フィルタ"), 960, 9120, d);
  makeLabel(this, "Label9", QT_TR_NOOP("mm"), 4320, 9240, d);
  distanceLabel_ =
      makeLabel(this, "Label13", QT_TR_NOOP("焦点-被射体間距離 = 80cm"), 6960, 6840, d);
  fieldLabel_ = makeLabel(this, "Label12", QT_TR_NOOP("照射野 25×25cm at FSD"), 6960, 7320, d);
  makeLabel(this, "Label11", QT_TR_NOOP("被照射体 34×34×20 cm"), 6960, 7800, d);
  makeLabel(this, "Label14", QT_TR_NOOP("水ファントム中に"), 7200, 8280, d);
  makeLabel(this, "Label15", QT_TR_NOOP("棒状の骨組織，肺組織を封入"), 7200, 8760, d);
  makeLabel(this, "Label16", QT_TR_NOOP("（上図を参照）"), 7800, 9240, d);

  voltageBox =
      makeTextBox(this, "Text1", QString(), twipsRect(2880, 7680, 1215, 375), kDarkBlue, d, true);
  inherentBox =
      makeTextBox(this, "Text2", QString(), twipsRect(2880, 8160, 1215, 390), kDarkBlue, d, true);
  aluminiumBox =
      makeTextBox(this, "Text3", QString(), twipsRect(2880, 8640, 1215, 405), kDarkBlue, d, true);
  copperBox =
      makeTextBox(this, "Text4", QString(), twipsRect(2880, 9120, 1215, 405), kDarkBlue, d, true);

  okButton = makeButton(this, "Command1", QT_TR_NOOP("OK"), twipsRect(1440, 9840, 1455, 615), d);
  exitButton =
      makeButton(this, "Command2", QT_TR_NOOP("Exit"), twipsRect(11280, 9840, 1335, 615), d);
  // "OK" is the window's default button, as in a dialog: Return presses it (keyPressEvent).
  okButton->setDefault(true);

  auto* icon = new QSvgWidget(QStringLiteral(":/qolva/qolva.svg"), this);  // Picture3, decoration
  icon->setObjectName(QStringLiteral("Picture3"));
  icon->setGeometry(twipsRect(8040, 9960, 480, 480));
}

// The order matters: the standard wording is restored first, and the differing values go over it.
// That is how a label returns to its default text when the experiment goes back to the defaults.
void SettingsWindow::showExperiment(const geometry::ExperimentSettings& experiment) {
  experiment_ = experiment;
  retranslate(this);
  showExperimentTexts();
}

// Over the fixed texts that a change of language sets: those of another field or distance.
void SettingsWindow::showExperimentTexts() {
  const geometry::ExperimentSettings defaults;
  // One differing side is enough to rewrite both: with defaults of 25 and 25, a field of 30 by 25
  // reads "照射野 30×25cm at FSD".
  if (experiment_.fieldXCm != defaults.fieldXCm || experiment_.fieldYCm != defaults.fieldYCm) {
    fieldLabel_->setText(tr("照射野 %1×%2cm at FSD")
                             .arg(QString::number(experiment_.fieldXCm))
                             .arg(QString::number(experiment_.fieldYCm)));
    // No layout manages the label, so without this a longer text would be cut off at the old size.
    fieldLabel_->adjustSize();
  }
  if (experiment_.fsdCm != defaults.fsdCm) {
    distanceLabel_->setText(tr("焦点-被射体間距離 = %1cm").arg(QString::number(experiment_.fsdCm)));
    distanceLabel_->adjustSize();
  }
}

void SettingsWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    retranslate(this);
    // A language event could arrive before the constructor has made the labels. The distance label
    // is made before the field label, so testing the latter covers both.
    if (fieldLabel_ != nullptr) showExperimentTexts();
  }
  QWidget::changeEvent(event);
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  // Return and the keypad's Enter reach the window from the text boxes, which pass them on, and
  // from the buttons, which take only the space bar: they press "OK", never "Exit".
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  // The keypad's Enter carries KeypadModifier, which is masked out above; with Ctrl, Shift or Alt
  // held, the key goes on to the base class.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      modifiers == Qt::NoModifier) {
    okButton->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
  if (mayClose && !mayClose()) {
    event->ignore();
    return;
  }
  if (onClose) onClose();
  event->accept();
}

}  // namespace qolva
