// The help on the offscreen platform: F1 and the menu entry in every window, the manual in the
// language in use, a section for every pane, and the note shown on the first start only.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>
#include <cmath>

#include "analysis/analysis_window.h"
#include "app/help_window.h"
#include "app/window_kit.h"
#include "gui_app.h"

using namespace qolva;
using test::click;
using test::makeApp;

namespace {

// A phrase each manual has and the other has not.
QString markerOf(const QString& language) {
  // Only "en" selects the English phrase; whatever else is passed gets the Japanese one.
  return language == QLatin1String("en") ? QStringLiteral("half-value layer")
                                         : QStringLiteral("半価層");
}

// Hidden windows count too, since topLevelWidgets() lists them whether shown or not. Each cast
// that succeeds adds 1, so a second help window shows up as 2 even when the first one is closed.
int helpWindows() {
  int n = 0;
  for (const QWidget* w : QApplication::topLevelWidgets())
    n += qobject_cast<const HelpWindow*>(w) != nullptr;
  return n;
}

// The QVERIFY and QCOMPARE macros return from this function only: after a failure here the test is
// marked failed, but the calling test function still runs its next line.
void verifyHelpIn(QolvaApp& app, const QString& language) {
  HelpWindow* help = app.helpWindow();
  QVERIFY(help != nullptr);
  QVERIFY(help->isVisible());
  QCOMPARE(help->language(), language);
  // The manual's path begins with the resource prefix ":", which a qrc URL's path lacks, so mid(1)
  // drops it: ":/help/x.html" is compared as "/help/x.html". A fragment is not part of path(), so
  // this holds at whatever section the reader is.
  QCOMPARE(help->browser().source().path(), HelpWindow::manualPath(language).mid(1));
  const QString text = help->browser().toPlainText();
  QVERIFY2(text.contains(markerOf(language), Qt::CaseInsensitive), qPrintable(text.left(200)));
  // The other language's phrase must be absent, or a page holding both manuals would pass.
  QVERIFY(!text.contains(markerOf(language == QLatin1String("en") ? "ja" : "en")));
  QCOMPARE(help->windowTitle(), language == QLatin1String("en") ? QStringLiteral("Qolva help")
                                                                : QStringLiteral("Qolva ヘルプ"));
}

QString manualText(const QString& language) {
  QFile file(HelpWindow::manualPath(language));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QRect globalRect(const QWidget* w) {
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A name other than "settings" or "simulation" yields the analysis window, which is shown first so
// that it can take the key press.
QWidget* windowNamed(QolvaApp& app, const QString& name) {
  if (name == QLatin1String("settings")) return &app.settingsWindow();
  if (name == QLatin1String("simulation")) return &app.simulationWindow();
  app.showAnalysis();
  return &app.analysisWindow();
}

}  // namespace

class HelpTest : public QObject {
  Q_OBJECT

  QTemporaryDir settingsHome_;

 private slots:
  void initTestCase() {
    QVERIFY(settingsHome_.isValid());
    // This must come before the first makeApp(), because a new path applies only to QSettings
    // objects created later. The tests then read and write the temporary folder, which is deleted
    // together with this object.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome_.path());
  }

  void f1OpensTheHelpInTheLanguageInUse_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("language");
    // Three windows times two languages give six rows.
    for (const char* window : {"settings", "simulation", "analysis"}) {
      for (const char* language : {"ja", "en"})
        QTest::addRow("%s %s", window, language) << window << language;
    }
  }
  void f1OpensTheHelpInTheLanguageInUse() {
    QFETCH(QString, window);
    QFETCH(QString, language);
    auto app = makeApp();
    app->setLanguage(language, false);
    click(app->settingsWindow().okButton);
    QWidget* asker = windowNamed(*app, window);
    // Qt matches shortcuts against the active window, so the asker is activated before each key
    // press; the help window may have taken the activation in between.
    QApplication::setActiveWindow(asker);
    QTest::keyClick(asker, Qt::Key_F1);
    verifyHelpIn(*app, language);
    HelpWindow* first = app->helpWindow();

    // A second F1, after the help was closed, brings back the same window, not another one.
    first->close();
    // Closing must hide the window without deleting it: the pointer is used again below.
    QVERIFY(!first->isVisible());
    QApplication::setActiveWindow(asker);
    QTest::keyClick(asker, Qt::Key_F1);
    QCOMPARE(app->helpWindow(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(helpWindows(), 1);
    // The two specified windows are as they were.
    QCOMPARE(app->settingsWindow().size(), QSize(863, 709));
    QCOMPARE(app->simulationWindow().size(), QSize(1160, 737));
  }

  void theMenuEntryOpensTheHelp() {
    auto app = makeApp();
    QWidget& window = app->settingsWindow();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(30, 30),
                                 window.mapToGlobal(QPoint(30, 30)));
    QApplication::sendEvent(&window, &rightClick);
    QVERIFY(app->contextMenu().isVisible());
    auto* entry = app->contextMenu().findChild<QAction*>(QStringLiteral("showHelp"));
    QVERIFY(entry != nullptr);
    // findChild() proves only that the menu owns the action; this proves that the menu lists it.
    QVERIFY(app->contextMenu().actions().contains(entry));
    QCOMPARE(entry->text(), QStringLiteral("ヘルプ"));
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::Key_F1));
    app->contextMenu().hide();
    entry->trigger();
    verifyHelpIn(*app, QStringLiteral("ja"));
    app->setLanguage(QStringLiteral("en"), false);
    // Delivers LanguageChange events still waiting in the queue, for all receivers, so that the
    // entry has its new text before it is compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(entry->text(), QStringLiteral("Help"));
  }

  // The help shown follows a language change, at the section the reader was in.
  void aLanguageChangeShowsTheOtherManual() {
    auto app = makeApp();
    app->showHelp();
    verifyHelpIn(*app, QStringLiteral("ja"));
    app->helpWindow()->browser().setSource(
        QUrl(QStringLiteral("qrc:/help/qolva-help-ja.html#exposure")));
    app->setLanguage(QStringLiteral("en"), false);
    verifyHelpIn(*app, QStringLiteral("en"));
    QCOMPARE(app->helpWindow()->browser().source().fragment(), QStringLiteral("exposure"));
    app->setLanguage(QStringLiteral("ja"), false);
    verifyHelpIn(*app, QStringLiteral("ja"));
  }

  // Each pane's "?" opens the manual of the language in use at the pane's own section, at the top
  // of the window: the sections come down the manual in the order of the tabs, so each is
  // scrolled to further than the one before. Its tool tip is the explanation it stands for.
  void eachPanesQuestionMarkOpensItsSection_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("Japanese") << QStringLiteral("ja");
    QTest::newRow("English") << QStringLiteral("en");
  }
  void eachPanesQuestionMarkOpensItsSection() {
    QFETCH(QString, language);
    auto app = makeApp();
    struct JapaneseAgain {
      QolvaApp& app;
      ~JapaneseAgain() { app.setLanguage(QStringLiteral("ja"), false); }
    } japaneseAgain{*app};
    app->setLanguage(language, false);
    app->showAnalysis();
    QTabWidget& tabs = app->analysisWindow().tabs();
    const struct {
      const char* pane;
      const char* section;
    } panes[] = {{"beamQualityPane", "quality"},    {"receptorPane", "receptor"},
                 {"scatterControlPane", "scatter"}, {"dosePane", "dose"},
                 {"exposurePane", "exposure"},      {"consolePane", "console"},
                 {"seriesPane", "series"}};
    int scrolled = -1;
    QStringList tips;
    for (const auto& p : panes) {
      auto* pane = tabs.findChild<QWidget*>(QString::fromLatin1(p.pane));
      QVERIFY2(pane != nullptr, p.pane);
      tabs.setCurrentWidget(pane);
      auto* question = pane->findChild<QToolButton*>(QStringLiteral("helpButton"));
      QVERIFY2(question != nullptr, p.pane);
      QCOMPARE(question->text(), QStringLiteral("?"));
      QTest::mouseClick(question, Qt::LeftButton);
      HelpWindow* help = app->helpWindow();
      QVERIFY(help != nullptr && help->isVisible());
      QCOMPARE(help->section(), QString::fromLatin1(p.section));
      verifyHelpIn(*app, language);
      const int at = help->browser().verticalScrollBar()->value();
      QVERIFY2(at > scrolled, qPrintable(QStringLiteral("%1 at %2, the one before at %3")
                                             .arg(QLatin1String(p.section))
                                             .arg(at)
                                             .arg(scrolled)));
      scrolled = at;
      // The reader scrolls back to the top; the same "?" again brings the section back.
      help->browser().verticalScrollBar()->setValue(0);
      QTest::mouseClick(question, Qt::LeftButton);
      QCOMPARE(help->browser().verticalScrollBar()->value(), at);
      QVERIFY2(question->toolTip().size() > 100, qPrintable(question->toolTip()));
      tips << question->toolTip();
    }
    tips.removeDuplicates();
    QCOMPARE(tips.size(), int(std::size(panes)));
  }

  // A pane added to the analysis window without its section in the manuals fails here.
  void everyPaneHasItsSectionInBothManuals() {
    auto app = makeApp();
    for (const QString& language : {QStringLiteral("ja"), QStringLiteral("en")}) {
      app->setLanguage(language, false);
      QFile file(HelpWindow::manualPath(language));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString manual = QString::fromUtf8(file.readAll());
      QStringList titles;
      const QTabWidget& tabs = app->analysisWindow().tabs();
      for (int i = 0; i < tabs.count(); ++i)
        titles << tabs.tabText(i);
      QCOMPARE(titles.size(), 8);
      titles << app->analysisWindow().studyButton->text();
      for (const QString& title : titles) {
        QVERIFY2(manual.contains(QStringLiteral("</a>%1</h3>").arg(title)),
                 qPrintable(QStringLiteral("%1: no section \"%2\"").arg(language, title)));
      }
    }
  }

  // The contents at the top of each manual lead to every section, in the order of the sections.
  void theContentsLeadToEverySection_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("ja") << "ja";
    QTest::newRow("en") << "en";
  }
  void theContentsLeadToEverySection() {
    QFETCH(QString, language);
    const QString manual = manualText(language);
    QVERIFY(!manual.isEmpty());
    QStringList sections;
    const QRegularExpression heading(QStringLiteral("<h[23]><a name=\"([a-z]+)\"></a>"));
    for (const QRegularExpressionMatch& m : heading.globalMatch(manual))
      sections << m.captured(1);
    QVERIFY2(sections.size() >= 10, qPrintable(sections.join(QLatin1Char(' '))));
    // The contents: the paragraph of links before the first section.
    const QString top = manual.left(manual.indexOf(QStringLiteral("<h2")));
    QStringList listed;
    const QRegularExpression link(QStringLiteral("<a href=\"#([a-z]+)\">"));
    for (const QRegularExpressionMatch& m : link.globalMatch(top))
      listed << m.captured(1);
    QCOMPARE(listed, sections);
  }

  // Where the help first opens on the screen the test runs on (800 x 800 offscreen, and
  // 1280 x 720 and 1366 x 768 in their own runs), the windows built to fit it as the program
  // builds them: on the screen with its frame, as large as the room allows, clear of the settings
  // window's "OK" and of the simulation window's row of "Slow", "Start" ... "END".
  void theHelpOpensOnTheScreenClearOfTheButtons_data() {
    QTest::addColumn<bool>("afterOk");
    QTest::newRow("before OK, from the settings window") << false;
    QTest::newRow("after OK, from the simulation window") << true;
  }
  void theHelpOpensOnTheScreenClearOfTheButtons() {
    QFETCH(bool, afterOk);
    struct ScaleBack {
      ~ScaleBack() { setLayoutScale(1.0); }
    } scaleBack;
    QolvaApp::fitWindowsToScreen();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    auto app = makeApp();
    QWidget* asker = &app->settingsWindow();
    if (afterOk) {
      click(app->settingsWindow().okButton);
      asker = &app->simulationWindow();
    }
    QApplication::setActiveWindow(asker);
    QTest::keyClick(asker, Qt::Key_F1);
    HelpWindow* help = app->helpWindow();
    QVERIFY(help != nullptr && help->isVisible());
    // Its frame as a window manager adds one: the title bar above, thin borders (none here).
    const QRect frame =
        help->frameGeometry() != help->geometry()
            ? help->frameGeometry()
            : QRect(help->pos(), help->size() + QSize(kFrameAllowanceWidth, kFrameAllowanceHeight));
    const QString where = QStringLiteral("help at %1,%2 %3x%4 on %5x%6")
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(available.width())
                              .arg(available.height());
    QVERIFY2(available.contains(frame), qPrintable(where));
    QVERIFY2(!frame.intersects(globalRect(app->settingsWindow().okButton)), qPrintable(where));
    // Opened before "OK", it keeps clear of where the row will be.
    if (!afterOk) click(app->settingsWindow().okButton);
    const SimulationWindow& f1 = app->simulationWindow();
    QVERIFY2(!frame.intersects(globalRect(f1.slowBox) | globalRect(f1.endButton)),
             qPrintable(where));
    QVERIFY(help->width() >= HelpWindow::kLeastSize.width());
    QVERIFY(help->height() >= HelpWindow::kLeastSize.height());
    QVERIFY(help->width() <= HelpWindow::kPreferredSize.width());
    QVERIFY(help->height() <= HelpWindow::kPreferredSize.height());
    // The two specified windows are as they were built.
    QVERIFY(std::abs(f1.width() - 1160 * layoutScale()) <= 1.0);
    QVERIFY(std::abs(app->settingsWindow().width() - 863 * layoutScale()) <= 1.0);

    // Closed and opened again, it stays where the reader left it.
    const QPoint moved = frame.topLeft() + QPoint(10, 5);
    help->move(moved);
    help->close();
    app->showHelp();
    QCOMPARE(help->pos(), moved);
  }

  void theFirstStartHintComesOnceInTheLanguageInUse_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("lessons");
    QTest::newRow("ja") << "ja"
                        << "右クリック"
                        << "「実習」タブ";
    QTest::newRow("en") << "en"
                        << "right click"
                        << "Lessons tab";
  }
  void theFirstStartHintComesOnceInTheLanguageInUse() {
    QFETCH(QString, language);
    QFETCH(QString, words);
    QFETCH(QString, lessons);
    QSettings().clear();
    {
      auto app = makeApp();
      app->setLanguage(language, false);
      // Starting the windows shows no note by itself: only the program's start asks for it.
      QVERIFY(app->settingsWindow().findChild<QMessageBox*>(QStringLiteral("FirstStartHint")) ==
              nullptr);
      QMessageBox* hint = app->showFirstStartHint();
      QVERIFY(hint != nullptr);
      QVERIFY(hint->isVisible());
      QCOMPARE(hint->windowModality(), Qt::NonModal);
      QVERIFY2(hint->text().contains(words), qPrintable(hint->text()));
      QVERIFY(hint->text().contains(QStringLiteral("F1")));
      QVERIFY(hint->text().contains(QStringLiteral("F2")));
      QVERIFY2(hint->text().contains(lessons), qPrintable(hint->text()));
      // The keys it names work while it has the focus.
      QApplication::setActiveWindow(hint);
      QTest::keyClick(hint, Qt::Key_F1);
      verifyHelpIn(*app, language);
      QVERIFY(!app->analysisWindow().isVisible());
      QApplication::setActiveWindow(hint);
      QTest::keyClick(hint, Qt::Key_F2);
      QVERIFY(app->analysisWindow().isVisible());
      QVERIFY(hint->isVisible());
      // It blocks nothing: the settings window's "OK" goes on working.
      click(app->settingsWindow().okButton);
      QVERIFY(app->simulationWindow().isVisible());
    }
    // The next start.
    auto app = makeApp();
    QVERIFY(app->showFirstStartHint() == nullptr);
    QVERIFY(app->settingsWindow().findChild<QMessageBox*>(QStringLiteral("FirstStartHint")) ==
            nullptr);
  }
};

// Creates the QApplication and runs the private slots; the moc include after it is needed because
// a Q_OBJECT class is defined in this source file.
QTEST_MAIN(HelpTest)
#include "help_gui_test.moc"
