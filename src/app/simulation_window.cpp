#include "app/simulation_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/window_kit.h"
#include "display/drawing_panel.h"
#include "display/palette.h"
#include "display/projection_panel.h"
#include "display/spectrum_panel.h"

namespace qolva {
namespace {

// Both sizes are unscaled points. The kit's makers scale them, so only fonts made directly with
// serifFont() go through scaledPoints() here; doing it for the others too would shrink them twice.
constexpr double kDefaultPoints = 14.25;
constexpr double kCounterPoints = 15.75;
const QColor kDarkGrey(64, 64, 64);
const QColor kPanelCyan(192, 255, 255);
const QColor kDarkBlue(0, 0, 192);
const QColor kBlue(0, 0, 255);

}  // namespace

// The owner makes this window its child, destroyed with it, while Qt::Dialog keeps it a window of
// its own instead of a widget inside the owner.
SimulationWindow::SimulationWindow(QWidget* owner) : QWidget(owner, fixedWindowFlags(Qt::Dialog)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral(" Qolva"));
  setWindowIcon(QIcon(QStringLiteral(":/qolva/qolva.svg")));
  setFixedSize(twips(kWidthTwips), twips(kHeightTwips));

  const double d = kDefaultPoints;
  // The two light-cyan panels behind the counts come first, so that everything else lies above.
  makeLabel(this, "Label4", "", 10920, 5280, d, {0.0, Qt::black, kPanelCyan, true}, 6255, 2295);
  // The upper panel ends at 5280 + 2295 = 7575 twips and this one begins at 7560, so they overlap
  // by 15 twips and leave no gap. A point size of 0.0 selects the default.
  makeLabel(this, "Label5", "", 10920, 7560, d, {0.0, Qt::black, kPanelCyan, true}, 6255, 2295);

  // Legend: the colours in which tracks are drawn.
  QLabel* legend[4];
  legend[0] = makeLabel(this, "Label2_0", QT_TR_NOOP(" 側面投影図 "), 120, 0, d,
                        {12.0, QColor(255, 255, 0), kDarkGrey, true}, 3585, 420);
  legend[1] = makeLabel(this, "Label15", QT_TR_NOOP(" 入射一次線 "), 4200, 0, d,
                        {0.0, paletteColor(12), kDarkGrey, true}, 2130, 420);
  legend[2] = makeLabel(this, "Label17", QT_TR_NOOP(" 非干渉性散乱 "), 6360, 0, d,
                        {0.0, paletteColor(10), kDarkGrey, true}, 2130, 420);
  legend[3] = makeLabel(this, "Label18", QT_TR_NOOP(" 干渉性散乱 "), 8520, 0, d,
                        {0.0, paletteColor(13), kDarkGrey, true}, 2100, 420);

  // Made after the legend, the panel would cover its lower edge: the panel begins at 360 twips and
  // the labels reach down to 420. The array keeps the labels at hand to be raised again.
  projectionPanel = new DrawingPanel(projectionPanelUnits(), kDarkGrey,
                                     serifFont(scaledPoints(14.25)), Qt::white, this);
  projectionPanel->setObjectName(QStringLiteral("Picture2"));
  projectionPanel->setGeometry(twipsRect(120, 360, 10575, 10575));
  projectionPanel->clear();
  for (QLabel* label : legend)
    label->raise();  // the legend overlaps the panel's top edge

  makeLabel(this, "Label6", QT_TR_NOOP(" 入射光子エネルギースペクトル"), 12015, 0, d, {14.25});
  spectrumPanel = new DrawingPanel(spectrumPanelUnits(), Qt::white, serifFont(scaledPoints(11.25)),
                                   Qt::black, this);
  spectrumPanel->setObjectName(QStringLiteral("Picture3"));
  spectrumPanel->setGeometry(twipsRect(10920, 360, 6255, 4335));
  spectrumPanel->clear();

  makeLabel(this, "Label29", QT_TR_NOOP(" 入射光子エネルギー"), 11520, 4680, d, {14.25});
  // The last argument makes the box read-only, as with the counters below: the user can select the
  // number but not change it.
  energyBox = makeTextBox(this, "Text12", QString(), twipsRect(14280, 4680, 1095, 345), Qt::black,
                          14.25, false);
  makeLabel(this, "Label33", QT_TR_NOOP("keV"), 15600, 4680, d);

  const double c = kCounterPoints;
  makeLabel(this, "Label28", QT_TR_NOOP("被照射体内での相互作用回数"), 12000, 5400, d,
            {0.0, kDarkBlue});
  makeLabel(this, "Label23", QT_TR_NOOP("光電効果"), 12600, 6000, d);
  photoelectricBox =
      makeTextBox(this, "Text7", QString(), twipsRect(14160, 6000, 1935, 450), Qt::black, c, false);
  makeLabel(this, "Label25", QT_TR_NOOP("回"), 16200, 6000, d);
  makeLabel(this, "Label22", QT_TR_NOOP("干渉性散乱"), 12240, 6480, d);
  coherentBox =
      makeTextBox(this, "Text8", QString(), twipsRect(14160, 6480, 1935, 450), Qt::black, c, false);
  makeLabel(this, "Label26", QT_TR_NOOP("回"), 16200, 6480, d);
  makeLabel(this, "Label24", QT_TR_NOOP("非干渉性散乱"), 12000, 6960, d);
  incoherentBox =
      makeTextBox(this, "Text9", QString(), twipsRect(14160, 6960, 1935, 450), Qt::black, c, false);
  makeLabel(this, "Label27", QT_TR_NOOP("回"), 16200, 6960, d);

  makeLabel(this, "Label31", QT_TR_NOOP("透過１次光子"), 12000, 7800, d, {0.0, kBlue});
  transmittedBox = makeTextBox(this, "Text10", QString(), twipsRect(14160, 7800, 1935, 450),
                               Qt::black, c, false);
  makeLabel(this, "Label32", QT_TR_NOOP("個"), 16200, 7800, d);
  makeLabel(this, "Label14", QT_TR_NOOP("入射光子総数"), 12000, 8400, d, {0.0, kBlue});
  incidentBox =
      makeTextBox(this, "Text5", QString(), twipsRect(14160, 8400, 1935, 480), Qt::black, c, false);
  makeLabel(this, "Label3", QT_TR_NOOP("個"), 16200, 8400, d);
  makeLabel(this, "Label21", QT_TR_NOOP("１回の入射光子数"), 11400, 9120, d, {0.0, kBlue});
  // Dark blue text marks the box that can be typed in, as against the black of the read-only ones.
  photonsPerRunBox =
      makeTextBox(this, "Text6", QString(), twipsRect(14160, 9120, 1935, 480), kDarkBlue, c, true);
  makeLabel(this, "Label1", QT_TR_NOOP("個"), 16200, 9120, d);

  // The steps the kit's makers take for other widgets are done by hand here: name, texts under
  // this class's name, geometry and scaled font. The tool tip has a role of its own, which tells
  // it from the caption.
  slowBox = new QCheckBox(this);
  slowBox->setObjectName(QStringLiteral("Check1"));
  setSourceText(slowBox, metaObject()->className(), QT_TR_NOOP("Slow"));
  setSourceText(slowBox, metaObject()->className(), QT_TR_NOOP("Speed"), TextRole::ToolTip);
  slowBox->setGeometry(twipsRect(11040, 10200, 975, 375));
  slowBox->setFont(serifFont(scaledPoints(15.75)));

  startButton =
      makeButton(this, "Command1", QT_TR_NOOP("Start"), twipsRect(12120, 10080, 1215, 615), 18.0);
  clearButton =
      makeButton(this, "Command4", QT_TR_NOOP("Clear"), twipsRect(13440, 10080, 1095, 615), 15.75);
  resetButton =
      makeButton(this, "Command3", QT_TR_NOOP("Reset"), twipsRect(14760, 10080, 1095, 615), 15.75);
  endButton =
      makeButton(this, "Command2", QT_TR_NOOP("END"), twipsRect(16080, 10080, 1095, 615), 14.25);
}

void SimulationWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate(this);
  QWidget::changeEvent(event);
}

// This has to happen at each showing, not once in the constructor, because the window manager
// drops the state when the window is withdrawn.
void SimulationWindow::showEvent(QShowEvent* event) {
  keepOutOfTaskbar(this);  // before the window is mapped: the show event comes first
  QWidget::showEvent(event);
}

void SimulationWindow::closeEvent(QCloseEvent* event) {
  if (mayClose && !mayClose()) {
    event->ignore();
    return;
  }
  if (onClose) onClose();
  event->accept();
}

// TransmittedPrimary breaks out to the return after the switch, so a counter added without a case
// of its own would also be given the transmitted box.
QLineEdit* SimulationWindow::counterBox(Counter counter) const {
  switch (counter) {
    case Counter::Incident:
      return incidentBox;
    case Counter::Photoelectric:
      return photoelectricBox;
    case Counter::Coherent:
      return coherentBox;
    case Counter::Incoherent:
      return incoherentBox;
    case Counter::TransmittedPrimary:
      break;
  }
  return transmittedBox;
}

}  // namespace qolva
