// The windows as a student uses them, on the offscreen platform: real buttons are clicked, and
// the panels' backing images are read pixel by pixel.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "analysis/analysis_window.h"
#include "app/language.h"
#include "app/qolva_app.h"
#include "app/refusal_text.h"
#include "app/window_kit.h"
#include "common/typed_number.h"
#include "display/drawing_panel.h"
#include "display/palette.h"
#include "display/projection_panel.h"
#include "display/spectrum_panel.h"
#include "gui_app.h"
#include "physics/data_file.h"

using namespace qolva;

namespace {

using test::click;
using test::duringRun;
using test::makeApp;
using test::once;
using test::pixelAt;

// Every text a window shows, by object name, and where its labels stand.
QMap<QString, QString> textsOf(QWidget& window) {
  QMap<QString, QString> texts;
  for (QLabel* l : window.findChildren<QLabel*>())
    if (l->window() == &window)
      texts[l->objectName()] =
          l->text() + QStringLiteral(" @ ") + QString::number(l->geometry().width());
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
    if (b->window() == &window)
      texts[b->objectName()] = b->text() + QStringLiteral(" / ") + b->toolTip();
  return texts;
}

// Labels that overlap another control or leave the window, or whose text is wider than a fixed
// box. The two light-cyan panels behind the counts and the drawing panels under the legend lie
// behind on purpose; a label that starts on a panel must end on it too, and a label whose size
// follows its text keeps a few pixels clear of the control beside it, so that no text touches a
// box (the legend's fixed boxes stand side by side on purpose).
QStringList crowdedLabels(QWidget& window) {
  // Three pixels at full size; the windows built smaller for a small screen keep the proportion.
  const int clearance = static_cast<int>(3 * layoutScale());
  QStringList crowded;
  QList<QWidget*> controls;
  QList<QLabel*> panels;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->window() != &window) continue;  // the simulation window belongs to the settings window
    auto* label = qobject_cast<QLabel*>(w);
    if ((label != nullptr && !label->text().isEmpty()) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QAbstractButton*>(w)) {
      controls << w;
    }
    if (label != nullptr && label->text().isEmpty() &&
        label->styleSheet().contains(QStringLiteral("background-color"))) {
      panels << label;
    }
  }
  for (QLabel* l : window.findChildren<QLabel*>()) {
    if (l->text().trimmed().isEmpty() || l->window() != &window) continue;
    const QFontMetrics metrics(l->font());
    if (!window.rect().contains(l->geometry())) crowded << l->objectName() + " leaves the window";
    if (metrics.horizontalAdvance(l->text()) > l->contentsRect().width()) {
      crowded << l->objectName() + " is narrower than its text";
    }
    for (QLabel* panel : panels) {
      // Inside the panel's one-pixel border.
      const QRect inside = panel->geometry().adjusted(1, 1, -1, -1);
      if (inside.contains(l->geometry().topLeft()) && !inside.contains(l->geometry())) {
        crowded << l->objectName() + " runs across the border of " + panel->objectName();
      }
    }
    for (QWidget* other : controls) {
      if (other == l) continue;
      if (l->geometry().intersects(other->geometry())) {
        crowded << l->objectName() + " overlaps " + other->objectName();
      } else if (l->property("qolvaFitsText").toBool() && l->geometry()
                                                              .adjusted(-clearance, 0, clearance, 0)
                                                              .intersects(other->geometry())) {
        crowded << l->objectName() + " touches " + other->objectName();
      }
    }
  }
  return crowded;
}

// The ASCII words of a text that are not units: in a Japanese sentence there should be none.
QStringList englishWords(const QString& text) {
  static const QStringList units{QStringLiteral("kV"), QStringLiteral("keV"), QStringLiteral("mm"),
                                 QStringLiteral("mmAl"), QStringLiteral("Al")};
  QStringList words;
  static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
  for (auto match = word.globalMatch(text); match.hasNext();) {
    const QString w = match.next().captured();
    if (!units.contains(w)) words << w;
  }
  return words;
}

bool hasJapanese(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x3000) return true;
  }
  return false;
}

}  // namespace

class GuiTest : public QObject {
  Q_OBJECT

  QTemporaryDir settingsHome_;

 private slots:
  void initTestCase() {
    // The remembered language stays out of ~/.config, and apart from the other test processes.
    QVERIFY(settingsHome_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome_.path());
  }

  // In English every label still fits the fixed layout, at its own font; the language switches
  // at once and back again to exactly the program's own Japanese.
  void englishFitsAndJapaneseComesBack() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    SettingsWindow& f2 = app->settingsWindow();
    SimulationWindow& f1 = app->simulationWindow();
    QCOMPARE(crowdedLabels(f1), QStringList());
    QCOMPARE(crowdedLabels(f2), QStringList());
    const auto japanese1 = textsOf(f1);
    const auto japanese2 = textsOf(f2);

    app->setLanguage(QStringLiteral("en"), true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(f1.findChild<QLabel*>(QStringLiteral("Label28"))->text(),
             QStringLiteral("Interactions in the object"));
    QCOMPARE(f2.findChild<QLabel*>(QStringLiteral("Label1_1"))->text(), QStringLiteral("Voltage"));
    QCOMPARE(app->contextMenu().actions().first()->text(), QStringLiteral("Analysis window"));
    QCOMPARE(app->analysisWindow().windowTitle(), QStringLiteral("Qolva analysis"));
    QCOMPARE(crowdedLabels(f1), QStringList());
    QCOMPARE(crowdedLabels(f2), QStringList());
    QCOMPARE(QolvaApp::savedLanguage(), QStringLiteral("en"));
    QCOMPARE(f1.size(), QSize(1160, 737));

    app->setLanguage(QStringLiteral("ja"), true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(textsOf(f1), japanese1);
    QCOMPARE(textsOf(f2), japanese2);
    QCOMPARE(QolvaApp::savedLanguage(), QStringLiteral("ja"));
  }

  // A refused spectrum is said wholly in the windows' language, its numbers and the settings
  // included, in the settings window's message and the analysis window's status line alike.
  void aRefusalSpeaksTheWindowsLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("aluminium");
    QTest::addColumn<QString>("copper");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ja net aluminium")
        << "ja"
        << "-5"
        << "0"
        << "スペクトルを計算できません: アルミニウムのろ過の合計が負の厚さ (正味 −2.5 mm) です "
           "(管電圧 100 kV、固有ろ過 2.5 mmAl、Al フィルタ -5 mm、銅フィルタ 0 mm)。";
    QTest::newRow("en net aluminium")
        << "en"
        << "-5"
        << "0"
        << "The spectrum cannot be computed: the aluminium filters add up to a negative "
           "thickness, net −2.5 mm (100 kV, 2.5 mm Al inherent, -5 mm Al and 0 mm Cu added).";
    QTest::newRow("ja copper")
        << "ja"
        << "1"
        << "-0.01"
        << "スペクトルを計算できません: 銅フィルタが負の厚さ (−0.01 mm) "
           "です (管電圧 100 kV、固有ろ過 2.5 mmAl、Al フィルタ 1 mm、銅フィルタ "
           "-0.01 mm)。";
    QTest::newRow("en copper") << "en"
                               << "1"
                               << "-0.01"
                               << "The spectrum cannot be computed: the copper filter has a "
                                  "negative thickness, −0.01 mm (100 kV, 2.5 mm Al inherent, 1 mm "
                                  "Al and -0.01 mm Cu added).";
    QTest::newRow("ja absorbed")
        << "ja"
        << "1e6"
        << "0"
        << "スペクトルを計算できません: ろ過がスペクトルをすべて吸収します "
           "(管電圧 100 kV、固有ろ過 2.5 mmAl、Al フィルタ 1e6 mm、銅フィルタ "
           "0 mm)。";
    QTest::newRow("en absorbed") << "en"
                                 << "1e6"
                                 << "0"
                                 << "The spectrum cannot be computed: the filtration absorbs the "
                                    "whole spectrum (100 kV, 2.5 mm Al inherent, 1e6 mm Al and 0 "
                                    "mm Cu added).";
  }
  void aRefusalSpeaksTheWindowsLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, aluminium);
    QFETCH(QString, copper);
    QFETCH(QString, expected);
    auto app = makeApp();
    app->setLanguage(language, false);
    app->settingsWindow().aluminiumBox->setText(aluminium);
    app->settingsWindow().copperBox->setText(copper);
    click(app->settingsWindow().okButton);
    auto* message =
        app->settingsWindow().findChild<QMessageBox*>(QStringLiteral("SpectrumRefused"));
    QVERIFY(message != nullptr);
    QCOMPARE(message->text(), expected);
    QCOMPARE(app->analysisWindow().status(), expected);
    // Switched to the other language and back, the refusal on show is said in each.
    const bool japanese = language == QLatin1String("ja");
    app->setLanguage(japanese ? QStringLiteral("en") : QStringLiteral("ja"), false);
    QCOMPARE(hasJapanese(message->text()), !japanese);
    QCOMPARE(app->analysisWindow().status(), message->text());
    app->setLanguage(language, false);
    QCOMPARE(message->text(), expected);
    QCOMPARE(app->analysisWindow().status(), expected);
    if (japanese) {
      QString words = message->text();
      words.remove(aluminium);  // the settings as typed are quoted as typed: "1e6"
      QCOMPARE(englishWords(words), QStringList());
    } else {
      QVERIFY(!hasJapanese(message->text()));
    }
    app->setLanguage(QStringLiteral("ja"), false);
  }

  // Every reason the engine can give, also those the shipped data cannot bring about at the
  // window's settings, has its sentence in both languages, with its number.
  void everyRefusalReasonIsTranslated() {
    using Reason = SpectrumRefusal::Reason;
    const struct {
      Reason reason;
      double value;
      const char* number;  // as the sentence shows it; empty where it shows none
    } cases[] = {
        {Reason::AluminiumIsNoThickness, 0.0, ""},
        {Reason::NegativeAluminium, -2.5, "−2.5"},
        {Reason::NegativeCopper, -0.125, "−0.125"},
        {Reason::Overflow, 0.0, ""},
        {Reason::AllAbsorbed, 0.0, ""},
        {Reason::TooFewSampleable, 0.000123456, "0.000123"},
    };
    QStringList japanese;
    QStringList english;
    for (const auto& c : cases) {
      const QuotedRefusal refusal{{c.reason, c.value}, {"120", "2.5", "7", "0.5"}};
      useLanguage(QStringLiteral("ja"));
      const QString ja = spectrumRefusalText(refusal);
      useLanguage(QStringLiteral("en"));
      const QString en = spectrumRefusalText(refusal);
      QCOMPARE(englishWords(ja), QStringList());
      QVERIFY2(!hasJapanese(en), qPrintable(en));
      for (const QString& text : {ja, en}) {
        QVERIFY2(text.contains(QString::fromUtf8(c.number)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("120 kV")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("0.5 mm")), qPrintable(text));
      }
      QVERIFY(ja.contains(QStringLiteral("Al フィルタ 7 mm")));
      QVERIFY(en.contains(QStringLiteral("7 mm Al and 0.5 mm Cu added")));
      japanese << ja;
      english << en;
    }
    // One sentence for each reason.
    QCOMPARE(japanese.removeDuplicates(), 0);
    QCOMPARE(english.removeDuplicates(), 0);
    // The English sentence of the windows is the batch's, begun as a sentence.
    const QuotedRefusal negative{{Reason::NegativeAluminium, -2.5}, {"100", "0", "-2.5", "0"}};
    QCOMPARE(spectrumRefusalText(negative),
             QStringLiteral("The spectrum cannot be computed: %1.")
                 .arg(QString::fromStdString(englishMessage(negative))));
    useLanguage(QStringLiteral("ja"));
    const QString dataFile = dataFileRefusalText("material.dat, line 3 (water): expected 37 rows");
    QVERIFY(dataFile.startsWith(QStringLiteral("データファイルを読めません:\n\n")));
    QVERIFY(dataFile.endsWith(QStringLiteral("material.dat, line 3 (water): expected 37 rows")));
    useLanguage(QStringLiteral("en"));
    QCOMPARE(dataFileRefusalText("material.dat, line 3"),
             QStringLiteral("The data file cannot be read:\n\nmaterial.dat, line 3"));
    useLanguage(QStringLiteral("ja"));
  }

  // Qt's own texts, the standard buttons and the file dialog, speak the windows' language and
  // switch with it; so do the analysis window's save buttons.
  void qtsOwnTextsFollowTheLanguage() {
    auto app = makeApp();
    auto yes = [] {
      QMessageBox box(QMessageBox::Question, QStringLiteral("Qolva"), QString(),
                      QMessageBox::Yes | QMessageBox::No);
      return box.button(QMessageBox::Yes)->text();
    };
    auto fileNameLabel = [&] {
      QAction* save = app->contextMenu().findChild<QAction*>(QStringLiteral("saveSideView"));
      if (save == nullptr) {
        for (QAction* a : app->contextMenu().actions())
          if (a->objectName() == QLatin1String("saveSideView")) save = a;
      }
      save->trigger();
      QString text;
      for (auto* dialog :
           app->simulationWindow().findChildren<QFileDialog*>(QStringLiteral("SaveDialog"))) {
        if (!dialog->isVisible()) continue;
        text = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
        dialog->reject();
      }
      return text;
    };
    auto saveButtons = [&] {
      QStringList texts;
      for (auto* b : app->analysisWindow().findChildren<QPushButton*>()) {
        if (b->objectName() == QLatin1String("savePicture") ||
            b->objectName() == QLatin1String("exportData")) {
          texts << b->text();
        }
      }
      texts.removeDuplicates();
      texts.sort();
      return texts;
    };
    app->setLanguage(QStringLiteral("ja"), false);
    QCOMPARE(yes(), QStringLiteral("はい(&Y)"));
    QCOMPARE(fileNameLabel(), QStringLiteral("ファイル名(&N):"));
    QCOMPARE(saveButtons(),
             (QStringList{QStringLiteral("データを書き出す…"), QStringLiteral("図を保存…")}));
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(yes(), QStringLiteral("&Yes"));
    QCOMPARE(fileNameLabel(), QStringLiteral("File &name:"));
    QCOMPARE(saveButtons(),
             (QStringList{QStringLiteral("Export data…"), QStringLiteral("Save picture…")}));
    app->setLanguage(QStringLiteral("ja"), false);
    QCOMPARE(yes(), QStringLiteral("はい(&Y)"));

    // Without Qt's Japanese the program's own Japanese stays, and Qt's texts fall back to English.
    QTemporaryDir noTranslations;
    QVERIFY(!useLanguage(QStringLiteral("ja"), noTranslations.path()));
    QCOMPARE(yes(), QStringLiteral("&Yes"));
    QCOMPARE(saveButtons(),
             (QStringList{QStringLiteral("データを書き出す…"), QStringLiteral("図を保存…")}));
    QVERIFY(useLanguage(QStringLiteral("ja")));
    QCOMPARE(yes(), QStringLiteral("はい(&Y)"));
  }

  // The largest scale at which both windows fit with their frames, never above 1, never below 0.5.
  void theScaleToFitASmallScreen_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<double>("scale");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1.0;
    QTest::newRow("1168x777, just room") << QSize(1168, 777) << 1.0;
    QTest::newRow("1280x720") << QSize(1280, 720) << 680.0 / 737.0;
    QTest::newRow("1366x768 less a panel") << QSize(1366, 741) << 701.0 / 737.0;
    QTest::newRow("1024x768, too narrow") << QSize(1024, 768) << 1016.0 / 1160.0;
    QTest::newRow("320x240") << QSize(320, 240) << 0.5;
  }
  void theScaleToFitASmallScreen() {
    QFETCH(QSize, available);
    QFETCH(double, scale);
    QCOMPARE(scaleToFit(available, {QSize(1160, 737), QSize(863, 709)}), scale);
    // The settings window alone is narrower and lower.
    QVERIFY(scaleToFit(available, {QSize(863, 709)}) >= scale);
  }

  // Where the analysis window opens, on hand-made screens: beside the windows where there is
  // room, else clear of the side view and the buttons, else where it covers least of them.
  void theAnalysisWindowOpensWhereItHidesLeast() {
    const QSize preferred(1100, 680);
    const QSize usable(480, 440);
    // A wide screen: room on the right of the windows.
    const QRect wide(0, 0, 2560, 1440);
    const QRect windows(300, 350, 1168, 777);
    const QRect beside = placeBeside(wide, windows, {QRect(704, 390, 700, 700)}, preferred, usable);
    QVERIFY(wide.contains(beside));
    QVERIFY(!beside.intersects(windows));
    QCOMPARE(beside.left(), windows.right() + 1 + 4);
    QCOMPARE(beside.top(), windows.top());
    QCOMPARE(beside.size(), QSize(2560 - 1472, 680));
    // A projector: the windows fill it, the side view on the left, the buttons below right.
    const QRect projector(0, 0, 1280, 720);
    const QRect form1(100, 0, 1078, 720);
    const QRect sideView(104, 40, 650, 660);
    const QRect buttons(760, 655, 400, 40);
    const QRect over = placeBeside(projector, form1, {sideView, buttons}, preferred, usable);
    QVERIFY(projector.contains(over));
    QVERIFY(!over.intersects(sideView));
    QVERIFY(!over.intersects(buttons));
    QCOMPARE(over.right(), projector.right());  // the far side, covering least of the window
    QCOMPARE(over.size(), QSize(1280 - 758, 655 - 4));
    // Nowhere clear: the usable size, in the corner that covers least of them.
    const QRect tiny(0, 0, 700, 500);
    const QRect cornered =
        placeBeside(tiny, QRect(0, 0, 700, 500), {QRect(0, 0, 400, 500), QRect(400, 0, 300, 100)},
                    preferred, usable);
    QCOMPARE(cornered, QRect(QPoint(220, 60), usable));
  }

  // On the screen the test runs on (800 x 800 offscreen, and 1280 x 720 and 1366 x 768 in their
  // own runs), the two windows are built to fit, their layout kept to the pixel's rounding, and
  // the analysis window opens beside the side view, clear of it and of the buttons.
  void theWindowsFitTheScreenTheyOpenOn() {
    struct ScaleBack {
      ~ScaleBack() { setLayoutScale(1.0); }
    } scaleBack;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const double scale = QolvaApp::fitWindowsToScreen();
    auto app = makeApp();
    SettingsWindow& f2 = app->settingsWindow();
    SimulationWindow& f1 = app->simulationWindow();
    click(f2.okButton);
    QCOMPARE(scale < 1.0, available.width() < 1168 || available.height() < 777);
    // At twice the scale the offscreen screen is 400 x 400: below the least scale, 0.5, which
    // keeps the labels legible, the windows stop shrinking.
    const bool shrinksToFit = scale > 0.5;
    for (QWidget* w : {static_cast<QWidget*>(&f1), static_cast<QWidget*>(&f2)}) {
      if (!shrinksToFit) break;
      QVERIFY(w->width() + kFrameAllowanceWidth <= available.width() + 1);
      QVERIFY(w->height() + kFrameAllowanceHeight <= available.height() + 1);
      // The window itself lies on the screen, and its frame is no larger than the screen.
      QVERIFY(available.contains(w->geometry()));
      QVERIFY(w->frameGeometry().height() <= available.height());
      QCOMPARE(w->minimumSize(), w->maximumSize());
    }
    QVERIFY(std::abs(f1.width() - 1160 * scale) <= 1.0);
    QVERIFY(std::abs(f1.height() - 737 * scale) <= 1.0);
    QVERIFY(std::abs(f2.width() - 863 * scale) <= 1.0);
    // Every control where it was, in proportion: the buttons' row in the window, each label fits.
    QVERIFY(std::abs(f1.endButton->geometry().right() - 17175 / 15.0 * scale) <= 2.0);
    QVERIFY(std::abs(f1.startButton->geometry().top() - 10080 / 15.0 * scale) <= 1.0);
    QVERIFY(f1.rect().contains(f1.endButton->geometry()));
    QCOMPARE(crowdedLabels(f1).join(QStringLiteral("; ")), QString());
    QCOMPARE(crowdedLabels(f2), QStringList());
    // The side view draws as ever, only smaller.
    f1.photonsPerRunBox->setText(QStringLiteral("50"));
    click(f1.startButton);
    QCOMPARE(f1.incidentBox->text(), QStringLiteral("50"));
    QCOMPARE(pixelAt(*f1.projectionPanel, 300.0, 1000.0), paletteColor(11));
    QCOMPARE(pixelAt(*f1.projectionPanel, 1200.0, 700.0), paletteColor(15));

    app->showAnalysis();
    AnalysisWindow& analysis = app->analysisWindow();
    const QRect placed = analysis.frameGeometry();
    QVERIFY(available.contains(analysis.geometry()));
    const auto global = [](const QWidget* w) {
      return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    };
    const QRect sideView = global(f1.projectionPanel);
    const QRect controls = global(f1.photonsPerRunBox) | global(f1.slowBox) | global(f1.endButton);
    if (available.right() - sideView.right() >= AnalysisWindow::kUsableSize.width() + 16) {
      QVERIFY(!placed.intersects(sideView));
      QVERIFY(!placed.intersects(controls));
    }
    // Where it lies over the simulation window, it stays above it (a dialog of that window).
    if (placed.intersects(f1.frameGeometry())) {
      QCOMPARE(analysis.windowHandle()->transientParent(), f1.windowHandle());
    }
    // It can be made smaller still, its plots within it (its columns then one below the other).
    auto* plot = analysis.findChild<QWidget*>(QStringLiteral("spectrumPlot"));
    analysis.resize(AnalysisWindow::kUsableSize);
    QCOMPARE(analysis.size(), AnalysisWindow::kUsableSize);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(plot->width() < analysis.width());
    QVERIFY(plot->isVisible());
  }

  void startUpState() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    SettingsWindow& f2 = app->settingsWindow();
    QVERIFY(f2.isVisible());
    QVERIFY(!f1.isVisible());
    for (QLineEdit* box : {f1.incidentBox, f1.photoelectricBox, f1.coherentBox, f1.incoherentBox,
                           f1.transmittedBox}) {
      QCOMPARE(box->text(), QStringLiteral("0"));
    }
    QCOMPARE(f1.photonsPerRunBox->text(), QStringLiteral("100"));
    QVERIFY(f1.energyBox->text().isEmpty());
    QVERIFY(!f1.slowBox->isChecked());
    QCOMPARE(f2.voltageBox->text(), QStringLiteral("100"));
    QCOMPARE(f2.inherentBox->text(), QStringLiteral("2.5"));
    QCOMPARE(f2.aluminiumBox->text(), QStringLiteral("1"));
    QCOMPARE(f2.copperBox->text(), QStringLiteral("0"));
    QCOMPARE(f2.size(), QSize(863, 709));   // 12945 x 10635 twips
    QCOMPARE(f1.size(), QSize(1160, 737));  // 17400 x 11055 twips
    QCOMPARE(f2.minimumSize(), f2.maximumSize());
    QVERIFY(!(f1.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f2.windowFlags() & Qt::WindowMaximizeButtonHint));
  }

  void okClampsTheVoltageAndShowsTheSimulationWindow() {
    auto app = makeApp();
    app->settingsWindow().voltageBox->setText(QStringLiteral("200"));
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("7"));
    click(app->settingsWindow().okButton);
    QCOMPARE(app->settingsWindow().voltageBox->text(), QStringLiteral("150"));
    QCOMPARE(app->simulation().spectrum.lastBin, 300);
    QVERIFY(app->simulationWindow().isVisible());
    QVERIFY(app->settingsWindow().isVisible());
    QCOMPARE(app->simulationWindow().photonsPerRunBox->text(), QStringLiteral("100"));
  }

  // Return in the settings window presses "OK", from a text box as from a focused "Exit"; no
  // control changes.
  void returnPressesOk_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("Text1") << "Text1";
    QTest::newRow("Text4") << "Text4";
    QTest::newRow("Exit") << "Command2";
  }
  void returnPressesOk() {
    QFETCH(QString, focus);
    auto app = makeApp();
    SettingsWindow& f2 = app->settingsWindow();
    QApplication::setActiveWindow(&f2);
    f2.voltageBox->setText(QStringLiteral("60"));
    auto* target = f2.findChild<QWidget*>(focus);
    QVERIFY(target != nullptr);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QVERIFY(app->simulationWindow().isVisible());
    QCOMPARE(app->simulation().spectrum.lastBin, 120);
    app->simulationWindow().hide();
    f2.voltageBox->setText(QStringLiteral("80"));
    QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(app->simulation().spectrum.lastBin, 160);
    QVERIFY(f2.okButton->isDefault());
    QCOMPARE(f2.size(), QSize(863, 709));
  }

  void aRefusedSpectrumIsShownAndKeepsTheSimulationWindowClosed() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    const TubeSpectrum before = app->simulation().spectrum;
    app->simulationWindow().hide();
    app->settingsWindow().copperBox->setText(QStringLiteral("1e6"));
    click(app->settingsWindow().okButton);
    auto* message =
        app->settingsWindow().findChild<QMessageBox*>(QStringLiteral("SpectrumRefused"));
    QVERIFY(message != nullptr);
    QVERIFY(message->text().contains(QStringLiteral("ろ過がスペクトルをすべて吸収します")));
    QVERIFY(!app->simulationWindow().isVisible());
    QCOMPARE(app->simulation().spectrum.table, before.table);
  }

  void startRunsThePhotonsOfTheBox_data() {
    QTest::addColumn<QString>("photons");
    QTest::addColumn<QString>("incident");
    QTest::newRow("100") << "100"
                         << "100";
    QTest::newRow("2.5") << "2.5"
                         << "2";
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("abc") << "abc"
                         << "0";
  }
  void startRunsThePhotonsOfTheBox() {
    QFETCH(QString, photons);
    QFETCH(QString, incident);
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    click(f1.resetButton);  // an empty side view, to see what the run draws
    f1.photonsPerRunBox->setText(photons);
    click(f1.startButton);
    QCOMPARE(f1.incidentBox->text(), incident);
    QCOMPARE(QString::number(app->simulation().counters.incident), incident);
    // Beam edges and the end-of-run overlay are drawn even without photons.
    const DrawingPanel& side = *f1.projectionPanel;
    QCOMPARE(pixelAt(side, 2000.0 - 1250.0 * 7000.0 / 8000.0, -1000.0), paletteColor(12));
    QCOMPARE(pixelAt(side, 300.0, 1000.0), paletteColor(11));  // the phantom's outline
    QCOMPARE(pixelAt(side, 1200.0, 700.0), paletteColor(15));  // the bone's outline
    if (incident != QStringLiteral("0")) {
      QVERIFY(!f1.energyBox->text().isEmpty());
    }
  }

  void clearWipesOnlyTheTracks() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    const QImage freshPhantom = f1.projectionPanel->image().copy();
    click(f1.startButton);
    QVERIFY(f1.projectionPanel->image() != freshPhantom);
    const QImage spectrum = f1.spectrumPanel->image().copy();
    const QString incident = f1.incidentBox->text();
    const QString absorbed = f1.photoelectricBox->text();
    click(f1.clearButton);
    QVERIFY(f1.energyBox->text().isEmpty());
    QCOMPARE(f1.incidentBox->text(), incident);
    QCOMPARE(f1.photoelectricBox->text(), absorbed);
    QCOMPARE(f1.spectrumPanel->image(), spectrum);
    // The side view holds the phantom again and nothing else.
    QCOMPARE(f1.projectionPanel->image(), freshPhantom);
  }

  void resetZeroesEverythingAndReturnsToTheSettings() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    f1.photonsPerRunBox->setText(QStringLiteral("50"));
    click(f1.startButton);
    const QString energy = f1.energyBox->text();
    QVERIFY(!energy.isEmpty());
    click(f1.resetButton);
    for (QLineEdit* box : {f1.incidentBox, f1.photoelectricBox, f1.coherentBox, f1.incoherentBox,
                           f1.transmittedBox}) {
      QCOMPARE(box->text(), QStringLiteral("0"));
    }
    QCOMPARE(f1.photonsPerRunBox->text(), QStringLiteral("50"));
    QCOMPARE(f1.energyBox->text(), energy);
    QCOMPARE(app->simulation().counters.incident, std::uint64_t{0});
    for (int k = 1; k <= kEnergyBins; ++k)
      QCOMPARE(app->simulation().energyHistogram[k], std::uint64_t{0});
    QVERIFY(!f1.isVisible());
    QVERIFY(app->settingsWindow().isVisible());
    const QImage& side = f1.projectionPanel->image();
    for (int y = 0; y < side.height(); y += 7) {
      for (int x = 0; x < side.width(); x += 7)
        QCOMPARE(side.pixelColor(x, y), QColor(64, 64, 64));
    }
    click(app->settingsWindow().okButton);
    QCOMPARE(f1.photonsPerRunBox->text(), QStringLiteral("100"));
  }

  void slowCheckedDuringARunWaitsForTheNextStart() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    f1.photonsPerRunBox->setText(QStringLiteral("20"));
    bool slowInsideRun = true;
    duringRun([&] {
      f1.slowBox->setChecked(true);
      QTimer::singleShot(0, [&] { slowInsideRun = app->simulation().slowMode; });
    });
    click(f1.startButton);
    QVERIFY(!slowInsideRun);
    f1.photonsPerRunBox->setText(QStringLiteral("1"));
    click(f1.startButton);
    QVERIFY(app->simulation().slowMode);
  }

  void aSecondStartDuringARunIsIgnored() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    f1.photonsPerRunBox->setText(QStringLiteral("300"));
    duringRun([&] { click(f1.startButton); });
    click(f1.startButton);
    QCOMPARE(f1.incidentBox->text(), QStringLiteral("300"));
  }

  void resetAndOkDuringARunTakeEffectWhileItGoesOn() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    f1.photonsPerRunBox->setText(QStringLiteral("300"));
    // Once 50 photons have been counted, press "Reset", then "OK" at 40 kV.
    const auto watcher = once([&] { return app->simulation().counters.incident >= 50; },
                              [&] {
                                click(f1.resetButton);
                                app->settingsWindow().voltageBox->setText(QStringLiteral("40"));
                                click(app->settingsWindow().okButton);
                              });
    click(f1.startButton);
    QVERIFY(!watcher->isActive());
    const auto& histogram = app->simulation().energyHistogram;
    std::uint64_t counted = 0;
    for (int k = 1; k <= kEnergyBins; ++k) {
      counted += histogram[k];
      if (k > 80) QCOMPARE(histogram[k], std::uint64_t{0});  // the rest were drawn at 40 kV
    }
    // The reset came right after photon 50 was counted: it and the 250 after it reach the chart,
    // the 250 after it the counter.
    QCOMPARE(counted, std::uint64_t{251});
    QCOMPARE(app->simulation().counters.incident, std::uint64_t{250});
    QCOMPARE(f1.incidentBox->text(), QStringLiteral("250"));
  }

  // "Clear" and "OK" empty the energy box only; the counts that were still to be written when
  // they were pressed reach their boxes by the end of the run.
  void clearOrOkDuringARunLeavesTheCounterBoxesRight_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Clear") << "Clear";
    QTest::newRow("OK") << "OK";
  }
  void clearOrOkDuringARunLeavesTheCounterBoxesRight() {
    QFETCH(QString, button);
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    f1.photonsPerRunBox->setText(QStringLiteral("300"));
    const auto watcher = once(
        [&] { return app->simulation().counters.incident >= 300; },
        [&] {
          click(button == QStringLiteral("OK") ? app->settingsWindow().okButton : f1.clearButton);
        });
    click(f1.startButton);
    QVERIFY(!watcher->isActive());
    const RunCounters& c = app->simulation().counters;
    QCOMPARE(f1.incidentBox->text(), QString::number(c.incident));
    QCOMPARE(f1.photoelectricBox->text(), QString::number(c.photoelectric));
    QCOMPARE(f1.coherentBox->text(), QString::number(c.coherent));
    QCOMPARE(f1.incoherentBox->text(), QString::number(c.incoherent));
    QCOMPARE(f1.transmittedBox->text(), QString::number(c.transmittedPrimary));
  }

  // "Reset" keeps the energy box's text, so the box ends the run showing the last photon's
  // energy, not one from before the reset.
  void resetDuringTheLastPhotonLeavesItsEnergyShown() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    f1.photonsPerRunBox->setText(QStringLiteral("300"));
    auto histogram = app->simulation().energyHistogram;
    int lastBin = 0;
    const auto watcher = once(
        [&] {
          const auto& now = app->simulation().energyHistogram;
          std::uint64_t total = 0;
          for (int k = 1; k <= kEnergyBins; ++k) {
            if (now[k] != histogram[k]) lastBin = k;
            total += now[k];
          }
          histogram = now;
          return total >= 300;
        },
        [&] { click(f1.resetButton); });
    click(f1.startButton);
    QVERIFY(!watcher->isActive());
    QVERIFY(lastBin > 0);
    QCOMPARE(f1.energyBox->text(), QString::fromStdString(formatOneDecimal(0.5 * lastBin)));
  }

  // The refusal leaves every other control working: "END" ends the program while it is shown.
  void endWorksWhileARefusalIsShown() {
    auto app = makeApp();
    bool ended = false;
    app->endProgram = [&] { ended = true; };
    click(app->settingsWindow().okButton);
    app->settingsWindow().copperBox->setText(QStringLiteral("-0.01"));
    click(app->settingsWindow().okButton);
    auto* message =
        app->settingsWindow().findChild<QMessageBox*>(QStringLiteral("SpectrumRefused"));
    QVERIFY(message != nullptr);
    QVERIFY(message->isVisible());
    QVERIFY(message->text().contains(QStringLiteral("銅フィルタが負の厚さ (−0.01 mm) です")));
    QCOMPARE(message->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    click(app->simulationWindow().endButton);
    QVERIFY(ended);
  }

  // Text in a panel grows with the screen's scale like everything else in the window: run once
  // at scale 1 and once with QT_SCALE_FACTOR=2.
  void panelTextScalesWithTheScreen() {
    DrawingPanel panel(spectrumPanelUnits(), Qt::white, serifFont(11.25), Qt::black, nullptr);
    panel.resize(417, 289);
    panel.clear();
    const qreal ratio = panel.devicePixelRatioF();
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
      QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    const QString text = QStringLiteral("Photon energy in keV");
    panel.drawText({500, 500}, text);
    const QImage& image = panel.image();
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) != Qt::white) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    const double inked = right - left + 1;
    const double expected = QFontMetricsF(panel.font()).horizontalAdvance(text) * ratio;
    QVERIFY2(std::abs(inked - expected) < 0.08 * expected,
             qPrintable(QStringLiteral("%1 px inked, %2 expected").arg(inked).arg(expected)));
  }

  void spectrumFrameGridAndBars() {
    DrawingPanel panel(spectrumPanelUnits(), Qt::white, QFont(), Qt::black, nullptr);
    panel.resize(417, 289);
    panel.clear();
    drawSpectrumFrame(panel);
    const QColor grey = paletteColor(8);
    const QColor black = paletteColor(0);
    auto runs = [&](auto pixel, int from, int to) {
      int count = 0;
      bool inside = false;
      for (int i = from; i <= to; ++i) {
        const bool isGrey = pixel(i) == grey;
        count += isGrey && !inside;
        inside = isGrey;
      }
      return count;
    };
    const QPointF a = panel.toPixel({1000, 1000});
    const QPointF b = panel.toPixel({5500, 1000});
    const QPointF c = panel.toPixel({1150, 100});
    const QPointF d = panel.toPixel({1150, 2100});
    QCOMPARE(runs([&](int x) { return panel.image().pixelColor(x, int(a.y()) + 3); },
                  int(a.x()) + 2, int(b.x()) - 2),
             14);
    QCOMPARE(runs([&](int y) { return panel.image().pixelColor(int(c.x()), y); }, int(c.y()) + 2,
                  int(d.y()) - 2),
             9);
    QCOMPARE(pixelAt(panel, 1000, 1000), black);
    QCOMPARE(pixelAt(panel, 5500 - 10, 1000), black);
    QCOMPARE(pixelAt(panel, 3000, 100), black);
    QCOMPARE(pixelAt(panel, 3000, 2100 - 10), black);

    // The first 5 keV photon: a red bar from x 1136 to 1150, 2100 up to 2090.
    drawSpectrumBar(panel, 10, 1);
    QCOMPARE(pixelAt(panel, 1143, 2095), paletteColor(12));
    QVERIFY(pixelAt(panel, 1120, 2095) != paletteColor(12));
    QVERIFY(pixelAt(panel, 1143, 2075) != paletteColor(12));
    drawSpectrumBar(panel, 300, 1);  // 150 keV touches the right edge of the box
    QCOMPARE(pixelAt(panel, 5495, 2095), paletteColor(12));
  }

  void aFullBinStopsGrowing() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    GuiRunView view(f1);
    for (int n = 0; n < 250; ++n)
      app->simulation().addSpectrumSample(40, view);
    QCOMPARE(app->simulation().energyHistogram[40], std::uint64_t{250});
    const double x = 1000 + 15 * 40 - 7;
    QCOMPARE(pixelAt(*f1.spectrumPanel, x, 115), paletteColor(12));  // 199 photons reach y 110
    QVERIFY(pixelAt(*f1.spectrumPanel, x, 104) != paletteColor(12));
  }

  void phantomPictureAndExitTracks() {
    DrawingPanel panel(projectionPanelUnits(), QColor(64, 64, 64), QFont(), Qt::white, nullptr);
    panel.resize(705, 705);
    panel.clear();
    drawPhantomView(panel, geometry::ExperimentSettings{});
    QCOMPARE(pixelAt(panel, 2000, 1900), paletteColor(11));  // water
    QCOMPARE(pixelAt(panel, 1200, 1000), paletteColor(15));  // bone
    QCOMPARE(pixelAt(panel, 2800, 1000), paletteColor(7));   // lung
    QCOMPARE(pixelAt(panel, 4000, 1000), QColor(64, 64, 64));

    // A primary photon leaving through the floor: its line reaches the bottom border.
    ExitTrack down{20.5, 10.0, 21.5, 21.0, 0.1, 0.995, 1.0, true, 12};
    drawExitTrack(panel, down);
    const QImage& image = panel.image();
    bool reachesBottom = false;
    for (int x = 0; x < image.width(); ++x) {
      reachesBottom |= image.pixelColor(x, image.height() - 1) == paletteColor(12);
    }
    QVERIFY(reachesBottom);
    // One scattered backwards leaves through the top, drawn from where its flight started.
    ExitTrack up{30.0, 5.0, 31.0, -1.0, 0.3, -0.95, 1.0, false, 10};
    drawExitTrack(panel, up);
    bool reachesTop = false;
    for (int x = 0; x < image.width(); ++x) {
      reachesTop |=
          image.pixelColor(x, 0) == paletteColor(10) || image.pixelColor(x, 1) == paletteColor(10);
    }
    QVERIFY(reachesTop);
  }
};

QTEST_MAIN(GuiTest)
#include "gui_test.moc"
