// The analysis window on the screens classes use: every tab laid out for the room it has, nothing
// clipped, nothing off the window or the screen, every tab reachable, and the window above the
// simulation window whatever the student presses. Run on faked screens of given sizes (offscreen)
// and on a real X server with a window manager.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <set>

#include "analysis/analysis_window.h"
#include "analysis/console_pane.h"
#include "analysis/console_view.h"
#include "analysis/exposure_plots.h"
#include "analysis/plot_widget.h"
#include "analysis/radiograph_view.h"
#include "analysis/series_pane.h"
#include "app/qolva_app.h"
#include "app/simulation_window.h"
#include "app/window_kit.h"
#include "gui_app.h"

using namespace qolva;
using namespace qolva::test;

namespace {

// What a widget's text shows: a single '&' marks the shortcut and is not drawn.
QString drawnText(QString text) {
  text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
  return text;
}

QString nameOf(const QWidget* w, const QString& text = QString()) {
  QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                           : w->objectName();
  if (!text.isEmpty()) name += QStringLiteral(" \"") + text.left(40) + QStringLiteral("\"");
  return name;
}

// `r` (in w's coordinates) in the window's coordinates, cut by every widget it lies within: what
// of it can be seen without scrolling. With `scrolling`, what can be seen by scrolling the
// window's panes up and down, where their scroll bar shows.
QRect shownPart(const QWidget* w, QRect r, bool scrolling = false) {
  const QWidget* window = w->window();
  r.translate(w->mapTo(window, QPoint(0, 0)));
  QRect shown = r;
  bool across = false;  // within the panes' scroll area: only what is cut across counts
  for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
    QRect clip(p->mapTo(window, QPoint(0, 0)), p->size());
    const auto* area = qobject_cast<const QScrollArea*>(p->parentWidget());
    across |= scrolling && area != nullptr && area->viewport() == p &&
              area->objectName() == QLatin1String("paneScroll") &&
              area->verticalScrollBar()->isVisible();
    if (across) {
      clip.setTop(shown.top());
      clip.setBottom(shown.bottom());
    }
    shown &= clip;
    if (p == window) break;
  }
  return shown;
}

// The boxes a lesson's steps name, which must be in sight without scrolling.
constexpr const char* kNamedBoxes[] = {"mAs",    "eiTarget",  "outputRef", "outputExponent",
                                       "gap",    "fieldX",    "fieldY",    "fsd",
                                       "gridOn", "gridChoice"};

// Whether w lies inside a scroll area of its own pane (a list meant to scroll), not the window's.
bool insideOwnScrollArea(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p != nullptr && !p->isWindow();
       p = p->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(p);
    if (area != nullptr && area->objectName() != QLatin1String("paneScroll")) return true;
  }
  return false;
}

// A label's text against its room: plain lines by their advance and their count, word-wrapped
// text by the height it needs at the label's width and by its longest word, rich text as laid out.
QString labelProblem(const QLabel* label) {
  const QString text = label->buddy() != nullptr ? drawnText(label->text()) : label->text();
  const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                    -label->margin(), -label->margin());
  const QFontMetrics metrics(label->font());
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  int wide = 0;
  int high = 0;
  if (rich) {
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(label->font());
    doc.setHtml(text);
    if (label->wordWrap()) doc.setTextWidth(room.width());
    wide = static_cast<int>(std::ceil(doc.idealWidth()));
    high = static_cast<int>(std::ceil(doc.size().height()));
  } else if (label->wordWrap()) {
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
    wide = needed.width();
    high = needed.height();
  } else {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
      wide = std::max(wide, metrics.horizontalAdvance(line));
    high = static_cast<int>(lines.size() - 1) * metrics.lineSpacing() + metrics.height();
  }
  if (wide > room.width()) {
    return QStringLiteral("%1 is %2 px wide for its text of %3 px")
        .arg(nameOf(label, text))
        .arg(room.width())
        .arg(wide);
  }
  // Descenders may touch the edge; a line more than half cut may not.
  if (high > room.height() + metrics.descent()) {
    return QStringLiteral("%1 is %2 px high for its text of %3 px")
        .arg(nameOf(label, text))
        .arg(room.height())
        .arg(high);
  }
  return {};
}

// A button's text against the room its style leaves for the text beside its box, icon or margins.
QString buttonProblem(const QAbstractButton* button) {
  const QString text = drawnText(button->text());
  const QFontMetrics metrics(button->font());
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  QRect room = button->contentsRect().adjusted(3, 0, -3, 0);
  if (qobject_cast<const QPushButton*>(button) != nullptr) {
    room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  } else if (qobject_cast<const QCheckBox*>(button) != nullptr) {
    room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
  } else if (qobject_cast<const QRadioButton*>(button) != nullptr) {
    room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
  }
  int wide = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& line : lines)
    wide = std::max(wide, metrics.horizontalAdvance(line));
  if (!button->icon().isNull()) wide += button->iconSize().width() + 4;
  const int high = static_cast<int>(lines.size() - 1) * metrics.lineSpacing() + metrics.height();
  if (wide > room.width() || high > room.height() + metrics.descent()) {
    return QStringLiteral("%1 leaves %2 x %3 px for its text of %4 x %5 px")
        .arg(nameOf(button, text))
        .arg(room.width())
        .arg(room.height())
        .arg(wide)
        .arg(high);
  }
  return {};
}

// Every cell and header of a table in full: the columns as wide as their texts, and within the
// table's view (rows may scroll, columns may not).
QStringList tableProblems(const QTableView* table) {
  QStringList problems;
  const QAbstractItemModel* model = table->model();
  if (model == nullptr) return problems;
  const QFontMetrics metrics(table->font());
  const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
  const int headerMargin = table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table);
  const QRect view = table->viewport()->rect();
  for (int column = 0; column < model->columnCount(); ++column) {
    if (table->isColumnHidden(column)) continue;
    const int width = table->columnWidth(column);
    const int x = table->columnViewportPosition(column);
    if (x < view.left() || x + width > view.right() + 1) {
      problems
          << QStringLiteral("%1 column %2 runs out of the table").arg(nameOf(table)).arg(column);
    }
    const QString header = model->headerData(column, Qt::Horizontal).toString();
    const QHeaderView* top = table->horizontalHeader();
    if (top->isVisible() && !header.isEmpty()) {
      const QFontMetrics headerMetrics(top->font());
      int wide = 0;
      for (const QString& line : header.split(QLatin1Char('\n')))
        wide = std::max(wide, headerMetrics.horizontalAdvance(line));
      if (wide + 2 * headerMargin > top->sectionSize(column)) {
        problems << QStringLiteral("%1 header \"%2\" is cut (%3 px for %4)")
                        .arg(nameOf(table), header)
                        .arg(top->sectionSize(column))
                        .arg(wide + 2 * headerMargin);
      }
    }
    for (int row = 0; row < model->rowCount(); ++row) {
      const QString text = model->index(row, column).data(Qt::DisplayRole).toString();
      if (text.isEmpty()) continue;
      const int wide = metrics.horizontalAdvance(text) + 2 * margin;
      if (wide > width) {
        problems << QStringLiteral("%1 cell \"%2\" is cut (%3 px for %4)")
                        .arg(nameOf(table), text)
                        .arg(width)
                        .arg(wide);
      }
    }
  }
  return problems;
}

// Each tab's title in full, and each tab within sight or within reach of the bar's scroll buttons.
QStringList tabBarProblems(const QTabBar* bar) {
  QStringList problems;
  const QFontMetrics metrics(bar->font());
  const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
  bool scrolls = false;
  for (const QToolButton* arrow : bar->findChildren<QToolButton*>()) {
    if (arrow->isVisible() && shownPart(arrow, arrow->rect()).size() == arrow->size())
      scrolls = true;
  }
  for (int i = 0; i < bar->count(); ++i) {
    const QRect tab = bar->tabRect(i);
    const int wide = metrics.horizontalAdvance(drawnText(bar->tabText(i)));
    if (wide + space / 2 > tab.width()) {
      problems << QStringLiteral("tab \"%1\" is %2 px wide for its title of %3 px")
                      .arg(bar->tabText(i))
                      .arg(tab.width())
                      .arg(wide);
    }
    if (shownPart(bar, tab).size() != tab.size() && !scrolls) {
      problems << QStringLiteral("tab \"%1\" cannot be reached").arg(bar->tabText(i));
    }
  }
  return problems;
}

// A plot given a shape it keeps (between the narrowest and the flattest it draws at), its axes
// drawn, and each title and number its axis painter drew inside the plot.
QStringList plotProblems(PlotWidget* plot) {
  QStringList problems;
  plot->grab();  // paints it as it is now
  const PlotWidget::Shape shape = plot->shape();
  const double aspect = double(plot->width()) / plot->height();
  // A pixel's rounding either way.
  const double slack = 1.0 / std::min(plot->width(), plot->height());
  if (aspect < shape.least * (1 - slack) || aspect > shape.most * (1 + slack)) {
    problems << QStringLiteral("%1 is %2 x %3, outside its shapes %4 to %5")
                    .arg(nameOf(plot))
                    .arg(plot->width())
                    .arg(plot->height())
                    .arg(shape.least, 0, 'f', 2)
                    .arg(shape.most, 0, 'f', 2);
  }
  const PlotFrame& drawn = plot->drawnFrame();
  if (drawn.area.isEmpty()) return problems << nameOf(plot) + QStringLiteral(" drew no axes");
  const QRectF inside = QRectF(plot->rect());
  const std::pair<const char*, QRectF> parts[] = {{"x title", drawn.xTitle},
                                                  {"y title", drawn.yTitle},
                                                  {"x numbers", drawn.xNumbers},
                                                  {"y numbers", drawn.yNumbers}};
  for (const auto& [part, box] : parts) {
    if (box.isEmpty()) {
      problems << QStringLiteral("%1 drew no %2").arg(nameOf(plot), QLatin1String(part));
    } else if (!inside.contains(box)) {
      problems << QStringLiteral("%1 cuts its %2: (%3, %4) %5 x %6 in %7 x %8")
                      .arg(nameOf(plot), QLatin1String(part))
                      .arg(box.left())
                      .arg(box.top())
                      .arg(box.width())
                      .arg(box.height())
                      .arg(plot->width())
                      .arg(plot->height());
    }
  }
  // The title stands clear of the numbers beside it.
  if (drawn.yTitle.intersects(drawn.yNumbers))
    problems << nameOf(plot) + QStringLiteral(" runs its y title into its numbers");
  return problems;
}

// Everything the analysis window shows in its front tab that does not fit its room.
QStringList clippedIn(QWidget& window, bool largeScreen) {
  QStringList problems;
  std::set<const QWidget*> cut;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != &window || w->size().isEmpty()) continue;
    // A pane taller than the window scrolls up and down; nothing is cut across. What a lesson
    // names is in sight as the tab opens. Of a cut widget, only the outermost is named.
    const bool named = std::find_if(std::begin(kNamedBoxes), std::end(kNamedBoxes), [w](auto n) {
                         return w->objectName() == QLatin1String(n);
                       }) != std::end(kNamedBoxes);
    const QRect shown = shownPart(w, w->rect(), !named);
    if (!insideOwnScrollArea(w) && shown.size() != w->size()) cut.insert(w);
    if (cut.count(w) != 0 && cut.count(w->parentWidget()) == 0) {
      problems << QStringLiteral("%1 (%2 x %3) is shown only %4 x %5")
                      .arg(nameOf(w))
                      .arg(w->width())
                      .arg(w->height())
                      .arg(shown.width())
                      .arg(shown.height());
    }
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->text().isEmpty()) {
      if (const QString p = labelProblem(label); !p.isEmpty()) problems << p;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w);
        button != nullptr && !button->text().isEmpty() &&
        qobject_cast<QTabBar*>(w->parentWidget()) == nullptr) {
      if (const QString p = buttonProblem(button); !p.isEmpty()) problems << p;
    }
    if (auto* group = qobject_cast<QGroupBox*>(w); group != nullptr && !group->title().isEmpty()) {
      const int wide = QFontMetrics(group->font()).horizontalAdvance(drawnText(group->title()));
      if (wide + 16 > group->width()) problems << nameOf(group, group->title()) + " cuts its title";
    }
    if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && !combo->isEditable()) {
      // The choice shown in full in the field beside the arrow.
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = false;
      option.currentText = combo->currentText();
      const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, combo);
      const int wide = QFontMetrics(combo->font()).horizontalAdvance(combo->currentText());
      if (wide > field.width()) {
        problems << QStringLiteral("%1 shows its choice in %2 px for %3 px")
                        .arg(nameOf(combo, combo->currentText()))
                        .arg(field.width())
                        .arg(wide);
      }
    }
    if (auto* table = qobject_cast<QTableView*>(w)) problems << tableProblems(table);
    if (auto* bar = qobject_cast<QTabBar*>(w)) problems << tabBarProblems(bar);
    if (auto* plot = dynamic_cast<PlotWidget*>(w)) problems << plotProblems(plot);
    if (auto* image = dynamic_cast<RadiographView*>(w)) {
      // The image is drawn square below its caption, as large as the view allows.
      const QFontMetrics metrics(image->font());
      const int side = std::min(image->width(), image->height() - metrics.height() - 4);
      const int least = largeScreen ? 240 : image->image().width();
      if (side < least) {
        problems << QStringLiteral("%1 draws its image %2 px wide, less than %3")
                        .arg(nameOf(image, image->caption()))
                        .arg(side)
                        .arg(least);
      }
      if (metrics.horizontalAdvance(image->caption()) > image->width()) {
        problems << nameOf(image, image->caption()) + " cuts its caption";
      }
    }
  }
  return problems;
}

// The console's radiograph as its tab opens: the whole field in sight without scrolling, and as
// large as the room allows, its smaller side at least three quarters of the room's.
QStringList consoleProblems(ConsolePane& console) {
  QStringList problems;
  const ConsoleImageView* view = console.imageView;
  const QRect drawn = view->imageRect();
  if (drawn.isEmpty()) return {QStringLiteral("the console draws no image")};
  const QRect shown = shownPart(view, drawn);
  if (shown.size() != drawn.size()) {
    problems << QStringLiteral("the console's image (%1 x %2) is in sight only %3 x %4")
                    .arg(drawn.width())
                    .arg(drawn.height())
                    .arg(shown.width())
                    .arg(shown.height());
  }
  const auto* area = console.window()->findChild<QScrollArea*>(QStringLiteral("paneScroll"));
  const QWidget* tabBar = console.window()->findChild<QTabBar*>();
  if (area != nullptr && tabBar != nullptr) {
    const QSize room(area->viewport()->width(), area->viewport()->height() - tabBar->height());
    const int least = std::min(room.width(), room.height()) * 3 / 4;
    if (std::min(drawn.width(), drawn.height()) < least) {
      problems << QStringLiteral("the console's image is %1 x %2 in a room of %3 x %4")
                      .arg(drawn.width())
                      .arg(drawn.height())
                      .arg(room.width())
                      .arg(room.height());
    }
  }
  return problems;
}

// Lets the layouts of a newly shown tab settle, as the event loop does before it paints.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

bool onX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The windows as the window manager stacks them, bottom first (empty without one).
QList<WId> stackingOrder() {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                        QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  if (!xprop.waitForFinished(5000)) return {};
  const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
  QList<WId> order;
  const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto match = id.globalMatch(out); match.hasNext();)
    order << match.next().captured(0).toULongLong(nullptr, 16);
  return order;
}

bool windowManagerRuns() {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
  return xprop.waitForFinished(5000) &&
         xprop.readAllStandardOutput().contains(QByteArrayLiteral("window id"));
}

// A click of the X server's pointer on the middle of `w`, which the window manager sees.
void clickOnScreen(const QWidget* w) {
  const QPoint at = w->mapToGlobal(w->rect().center());
  QProcess::execute(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
  QTest::qWait(100);
}

// Whether `upper` is stacked above `lower` on the X server, as the window manager keeps them.
bool stackedAbove(const QWidget& upper, const QWidget& lower) {
  const QList<WId> order = stackingOrder();
  const qsizetype up = order.indexOf(upper.winId());
  const qsizetype low = order.indexOf(lower.winId());
  return up >= 0 && low >= 0 && up > low;
}

}  // namespace

class AnalysisLayoutTest : public QObject {
  Q_OBJECT

  QTemporaryDir settingsHome_;

 private slots:
  void initTestCase() {
    QVERIFY(settingsHome_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome_.path());
  }

  void everyTabFitsTheScreen_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("Japanese") << QStringLiteral("ja");
    QTest::newRow("English") << QStringLiteral("en");
  }

  // After "OK", a run and a fast study (whose status line is long), each tab in turn in front:
  // nothing the window shows is cut, the window lies within the screen, every tab can be reached.
  void everyTabFitsTheScreen() {
    QFETCH(QString, language);
    struct ScaleBack {
      ~ScaleBack() { setLayoutScale(1.0); }
    } scaleBack;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QolvaApp::fitWindowsToScreen();
    auto app = makeApp();
    app->setLanguage(language, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    click(app->settingsWindow().okButton);
    SimulationWindow& f1 = app->simulationWindow();
    if (onX11()) QVERIFY(QTest::qWaitForWindowExposed(&f1));
    f1.photonsPerRunBox->setText(QStringLiteral("12000"));
    click(f1.startButton);
    app->showAnalysis();
    AnalysisWindow& analysis = app->analysisWindow();
    if (onX11()) {
      QVERIFY(QTest::qWaitForWindowExposed(&analysis));
      // The window manager's frame, once it has put one round the window.
      QTRY_VERIFY_WITH_TIMEOUT(analysis.frameGeometry() != analysis.geometry(), 10000);
    }
    const QSize opened = analysis.size();
    analysis.studyPhotonsBox->setText(QStringLiteral("20000"));
    click(analysis.studyButton);
    QTRY_VERIFY_WITH_TIMEOUT(!analysis.studyRunning(), 120000);
    // A short series too, so that its table holds figures with their uncertainties.
    if (SeriesPane* series = analysis.seriesPane()) {
      series->photonsBox->setText(QStringLiteral("20000"));
      click(series->runButton);
      QTRY_VERIFY_WITH_TIMEOUT(!series->running(), 120000);
      QVERIFY(series->pointTable->rowCount() > 0);
      QVERIFY(series->pointTable->item(0, 1)->text().contains(QStringLiteral("±")));
    }
    // The study last: its status line is the longest.
    analysis.studyPhotonsBox->setText(QStringLiteral("20000"));
    click(analysis.studyButton);
    QTRY_VERIFY_WITH_TIMEOUT(!analysis.studyRunning(), 120000);
    QVERIFY(analysis.status().contains(QStringLiteral("20000")));
    settle();
    qInfo().noquote() << QStringLiteral("screen %1 x %2, window %3 x %4 at (%5, %6)")
                             .arg(available.width())
                             .arg(available.height())
                             .arg(analysis.width())
                             .arg(analysis.height())
                             .arg(analysis.x())
                             .arg(analysis.y());
    // A long status line wraps; it never widens the window.
    QCOMPARE(analysis.size(), opened);

    const bool largeScreen = available.width() >= 1920 && available.height() >= 1080;
    QStringList problems;
    QTabWidget& tabs = analysis.tabs();
    for (int i = 0; i < tabs.count(); ++i) {
      tabs.setCurrentIndex(i);
      settle();
      // The console's radiograph once its primary is computed.
      if (auto* console = qobject_cast<ConsolePane*>(tabs.widget(i))) {
        console->waitForImage();
        settle();
      }
      // Into SHOTS_DIR when it is set, to look at as a person would.
      if (const QString shots = qEnvironmentVariable("SHOTS_DIR"); !shots.isEmpty()) {
        analysis.grab().save(QStringLiteral("%1/%2x%3-%4-%5.png")
                                 .arg(shots)
                                 .arg(available.width())
                                 .arg(available.height())
                                 .arg(language)
                                 .arg(i));
        // And the whole pane, the part the window scrolls to as well.
        tabs.currentWidget()->grab().save(QStringLiteral("%1/%2x%3-%4-%5-pane.png")
                                              .arg(shots)
                                              .arg(available.width())
                                              .arg(available.height())
                                              .arg(language)
                                              .arg(i));
      }
      for (const QString& p : clippedIn(analysis, largeScreen))
        problems << tabs.tabText(i) + QStringLiteral(": ") + p;
      if (auto* console = qobject_cast<ConsolePane*>(tabs.widget(i))) {
        for (const QString& p : consoleProblems(*console))
          problems << tabs.tabText(i) + QStringLiteral(": ") + p;
      }
      if (!available.contains(analysis.frameGeometry())) {
        problems << tabs.tabText(i) + QStringLiteral(": the window leaves the screen");
      }
    }
    problems.removeDuplicates();
    for (const QString& p : problems)
      qInfo().noquote() << p;
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 things cut").arg(problems.size())));
  }

  // Given the whole screen, the console stands its magnifier and its controls beside the
  // radiograph, all of it in sight without scrolling; given back its first size, it stacks them
  // below the radiograph again, which stays in sight.
  void theConsoleFillsTheScreenAndShrinksBack() {
    struct ScaleBack {
      ~ScaleBack() { setLayoutScale(1.0); }
    } scaleBack;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QolvaApp::fitWindowsToScreen();
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& analysis = app->analysisWindow();
    if (onX11()) QVERIFY(QTest::qWaitForWindowExposed(&analysis));
    auto* console = analysis.findChild<ConsolePane*>(QStringLiteral("consolePane"));
    QVERIFY(console != nullptr);
    analysis.tabs().setCurrentWidget(console);
    console->waitForImage();
    settle();
    const QSize opened = analysis.size();
    const auto* area = analysis.findChild<QScrollArea*>(QStringLiteral("paneScroll"));
    QVERIFY(area != nullptr);
    // Left of `w`'s left edge, in the window's coordinates.
    const auto left = [&](const QWidget* w) { return w->mapTo(&analysis, QPoint(0, 0)).x(); };
    const auto right = [&](const QWidget* w) { return left(w) + w->width(); };

    const QSize frame = analysis.frameGeometry().size() - analysis.size();
    analysis.resize(available.size() - frame);
    QTRY_VERIFY_WITH_TIMEOUT(analysis.size().width() > opened.width() + 200, 5000);
    settle();
    QStringList problems = consoleProblems(*console);
    if (left(console->magnifier) < right(console->imageView))
      problems << QStringLiteral("the magnifier is not beside the image");
    if (left(console->detectorBox) < right(console->magnifier))
      problems << QStringLiteral("the controls are not beside the magnifier");
    if (area->verticalScrollBar()->isVisible())
      problems << QStringLiteral("the console scrolls in a window of %1 x %2")
                      .arg(analysis.width())
                      .arg(analysis.height());
    const int wideSide = console->imageView->imageRect().width();
    if (const QString shots = qEnvironmentVariable("SHOTS_DIR"); !shots.isEmpty()) {
      analysis.grab().save(QStringLiteral("%1/%2x%3-console-whole-screen.png")
                               .arg(shots)
                               .arg(available.width())
                               .arg(available.height()));
    }

    analysis.resize(opened);
    QTRY_COMPARE_WITH_TIMEOUT(analysis.size(), opened, 5000);
    settle();
    problems << consoleProblems(*console);
    if (console->detectorBox->mapTo(&analysis, QPoint(0, 0)).y() <
        console->deviationBar->mapTo(&analysis, QPoint(0, 0)).y() + console->deviationBar->height())
      problems << QStringLiteral("the controls are not below the image in the window first opened");
    if (console->imageView->imageRect().width() >= wideSide)
      problems << QStringLiteral("the image did not shrink with the window");
    for (const QString& p : problems)
      qInfo().noquote() << p;
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
  }

  // On a real window manager the analysis window stays above the simulation window after every
  // "Start", "Reset" and "OK", where it lies over it or beside it.
  void theAnalysisWindowStaysAbove() {
    if (!onX11() || !windowManagerRuns()) QSKIP("needs an X server with a window manager");
    struct ScaleBack {
      ~ScaleBack() { setLayoutScale(1.0); }
    } scaleBack;
    QolvaApp::fitWindowsToScreen();
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    SimulationWindow& f1 = app->simulationWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&f1));
    app->showAnalysis();
    AnalysisWindow& analysis = app->analysisWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&analysis));
    QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(analysis, f1), 3000);
    // Above within a moment: the window manager restacks, then the program.
    const auto above = [&](const char* after, int round) {
      QTRY_VERIFY2_WITH_TIMEOUT(
          stackedAbove(analysis, f1),
          qPrintable(QStringLiteral("not above after %1, round %2").arg(after).arg(round)), 2000);
    };
    for (int round = 0; round < 2; ++round) {
      click(f1.startButton);
      above("Start", round);
      // The student clicks into the simulation window to type the photons: a real click, which
      // the window manager sees and raises the window for.
      clickOnScreen(f1.photonsPerRunBox);
      QTRY_VERIFY_WITH_TIMEOUT(f1.isActiveWindow(), 2000);
      above("a click into the simulation window", round);
      clickOnScreen(f1.photonsPerRunBox);
      above("a second click into the simulation window", round);
      click(f1.resetButton);
      QTest::qWait(300);
      click(app->settingsWindow().okButton);
      QVERIFY(QTest::qWaitForWindowExposed(&f1));
      above("Reset and OK", round);
      QVERIFY(analysis.isVisible());
    }
  }
};

QTEST_MAIN(AnalysisLayoutTest)
#include "analysis_layout_test.moc"
