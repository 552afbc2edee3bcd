#include "app/qolva_app.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/lessons_pane.h"
#include "analysis/run_exports.h"
#include "analysis/save_request.h"
#include "app/language.h"
#include "app/refusal_text.h"
#include "app/window_kit.h"
#include "common/typed_number.h"
#include "display/drawing_panel.h"
#include "display/projection_panel.h"
#include "display/spectrum_panel.h"
#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "receptor/image_receptor.h"
#include "spectrum/spectrum_constants.h"

// The figures live in a static library, whose resources must be registered by hand.
static void registerResources() {
  Q_INIT_RESOURCE(resources);
}

namespace qolva {

QolvaApp::QolvaApp(std::unique_ptr<const PhysicsTables> tables, ClockTime clock)
    : simulation_(std::move(tables), clock),
      clock_(clock),
      settingsWindow_((registerResources(), std::make_unique<SettingsWindow>())),
      simulationWindow_(new SimulationWindow(settingsWindow_.get())),
      view_(*simulationWindow_) {
  // The windows always tally the receptor, the dose and the backscatter at the entrance surface;
  // they cost the run next to nothing.
  simulation_.observers.add(
      std::make_unique<ImageReceptor>(simulation_.tables->grid.phantomDepth, 0.0));
  simulation_.observers.add(std::make_unique<DoseTally>(*simulation_.tables));
  simulation_.observers.add(std::make_unique<BackscatterTally>(simulation_.experiment));
  useLanguage(language_);
  endProgram = [] {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  };
  QObject::connect(settingsWindow_->okButton, &QPushButton::clicked, [this] { ok(); });
  QObject::connect(settingsWindow_->exitButton, &QPushButton::clicked, [this] { exit(); });
  QObject::connect(simulationWindow_->startButton, &QPushButton::clicked, [this] { startRun(); });
  QObject::connect(simulationWindow_->endButton, &QPushButton::clicked, [this] { end(); });
  QObject::connect(simulationWindow_->resetButton, &QPushButton::clicked, [this] { reset(); });
  QObject::connect(simulationWindow_->clearButton, &QPushButton::clicked, [this] { clear(); });
  settingsWindow_->mayClose = [this] { return mayEnd(settingsWindow_.get()); };
  simulationWindow_->mayClose = [this] { return mayEnd(simulationWindow_); };
  settingsWindow_->onClose = [this] {
    simulationWindow_->hide();
    endNow();
  };
  simulationWindow_->onClose = [this] {
    settingsWindow_->hide();
    endNow();
  };
  buildContextMenu();
  buildAnalysisWindow();
  view_.historyStarted = [this] {
    if (!tallies_.historyStarted()) return;
    analysis_->samplesChanged();
    analysis_->showStatus(beamRestarted());
  };
}

void QolvaApp::buildAnalysisWindow() {
  analysis_ = std::make_unique<AnalysisWindow>(analysisInputsOf(simulation_, &tallies_));
  QObject::connect(analysis_.get(), &AnalysisWindow::experimentChanged, analysis_.get(),
                   [this] { experimentChanged(); });
  analysis_->setClock(clock_);
  analysis_->showHelp = [this](const QString& section) { showHelp(section); };
  // The run's stop, its Esc and the context menu also here: the window has the focus after F2.
  analysis_->addAction(stopAction_);
  analysis_->addAction(helpAction_);
  analysis_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(analysis_.get(), &QWidget::customContextMenuRequested, contextMenu_,
                   [this, window = analysis_.get()](const QPoint& at) {
                     menuWindow_ = window;
                     contextMenu_->popup(window->mapToGlobal(at));
                   });
}

void QolvaApp::buildContextMenu() {
  contextMenu_ = new QMenu(settingsWindow_.get());
  contextMenu_->setObjectName(QStringLiteral("ContextMenu"));
  auto add = [this](const char* source, const QKeySequence& shortcut, auto handler) {
    QAction* action = contextMenu_->addAction(QString());
    setSourceText(action, "QolvaApp", source);
    action->setShortcut(shortcut);
    action->setShortcutVisibleInContextMenu(true);
    QObject::connect(action, &QAction::triggered, handler);
    // Added to both windows, so that the shortcut works in either.
    simulationWindow_->addAction(action);
    settingsWindow_->addAction(action);
    return action;
  };
  analysisAction_ = add(QT_TRANSLATE_NOOP("QolvaApp", "解析ウィンドウ"), QKeySequence(Qt::Key_F2),
                        [this] { showAnalysis(); });
  analysisAction_->setObjectName(QStringLiteral("showAnalysis"));
  helpAction_ = add(QT_TRANSLATE_NOOP("QolvaApp", "ヘルプ"), QKeySequence(Qt::Key_F1),
                    [this] { showHelp(); });
  helpAction_->setObjectName(QStringLiteral("showHelp"));
  contextMenu_->addSeparator();
  // Each save asks where when it is chosen, in the language of that moment.
  // The dialog opens over the window whose menu asked, and the outcome is said there.
  auto save = [this](const char* caption, const char* fileName, QString (*filter)(),
                     std::function<QString(const QString&)> write) {
    return [=, this] {
      QWidget* asker = menuWindow_ != nullptr && menuWindow_->isVisible()
                           ? menuWindow_.data()
                           : static_cast<QWidget*>(simulationWindow_);
      requestSave(
          asker,
          {QCoreApplication::translate("QolvaApp", caption), QString::fromLatin1(fileName),
           filter(), write},
          [this, asker](const StatusMessage& message) { reportSave(asker, message, false); },
          [this, asker](const StatusMessage& message) { reportSave(asker, message, true); });
    };
  };
  add(QT_TRANSLATE_NOOP("QolvaApp", "側面投影図を PNG で保存…"), {},
      save(QT_TRANSLATE_NOOP("QolvaApp", "側面投影図を保存"), "side-view.png", pngFilter,
           [this](const QString& path) {
             return writeStampedPng(path, simulationWindow_->projectionPanel->image());
           }))
      ->setObjectName(QStringLiteral("saveSideView"));
  add(QT_TRANSLATE_NOOP("QolvaApp", "スペクトル図を PNG で保存…"), {},
      save(QT_TRANSLATE_NOOP("QolvaApp", "スペクトル図を保存"), "spectrum.png", pngFilter,
           [this](const QString& path) {
             return writeStampedPng(path, simulationWindow_->spectrumPanel->image());
           }))
      ->setObjectName(QStringLiteral("saveSpectrumPanel"));
  add(QT_TRANSLATE_NOOP("QolvaApp", "ヒストグラムと計数を CSV で保存…"), {},
      save(QT_TRANSLATE_NOOP("QolvaApp", "ヒストグラムと計数を保存"), "counts.csv", csvFilter,
           [this](const QString& path) {
             return writeTextFile(path,
                                  csvStamp(windowStamp()) + countsAndHistogramCsv(simulation_));
           }))
      ->setObjectName(QStringLiteral("saveCounts"));
  contextMenu_->addSeparator();
  stopAction_ = add(QT_TRANSLATE_NOOP("QolvaApp", "照射を止める"), QKeySequence(Qt::Key_Escape),
                    [this] { stopRun(); });
  stopAction_->setObjectName(QStringLiteral("stopRun"));

  contextMenu_->addSeparator();
  // Each language by its own name, untranslated, so that it can be found in either.
  QMenu* languages = contextMenu_->addMenu(QString());
  languages->setObjectName(QStringLiteral("languageMenu"));
  setSourceText(languages, "QolvaApp", QT_TRANSLATE_NOOP("QolvaApp", "言語 (Language)"));
  auto* group = new QActionGroup(languages);
  for (const auto& [code, name] : {std::pair{"ja", "日本語"}, std::pair{"en", "English"}}) {
    QAction* choice = languages->addAction(QString::fromUtf8(name));
    choice->setObjectName(QStringLiteral("language_") + QLatin1String(code));
    choice->setCheckable(true);
    choice->setChecked(language_ == QLatin1String(code));
    group->addAction(choice);
    QObject::connect(choice, &QAction::triggered,
                     [this, language = QString::fromLatin1(code)] { setLanguage(language, true); });
  }

  for (QWidget* window :
       {static_cast<QWidget*>(settingsWindow_.get()), static_cast<QWidget*>(simulationWindow_)}) {
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    // popup(), not exec(): a run goes on while the menu is open.
    QObject::connect(window, &QWidget::customContextMenuRequested, contextMenu_,
                     [this, window](const QPoint& at) {
                       menuWindow_ = window;
                       contextMenu_->popup(window->mapToGlobal(at));
                     });
  }
}

void QolvaApp::setLanguage(const QString& language, bool remember) {
  language_ = language == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ja");
  // A refusal on show is said again in the new language.
  const QString refusalBefore = refusal_ ? spectrumRefusalText(*refusal_) : QString();
  useLanguage(language_);
  const QString refusalNow = refusal_ ? spectrumRefusalText(*refusal_) : QString();
  if (refusalBox_ != nullptr && refusal_ && refusalBox_->text() == refusalBefore) {
    refusalBox_->setText(refusalNow);
  }
  if (remember) QSettings().setValue(QStringLiteral("language"), language_);
  if (auto* choice = contextMenu_->findChild<QAction*>(QStringLiteral("language_") + language_)) {
    choice->setChecked(true);
  }
  // The two windows set their texts anew when the change reaches them; the analysis window at
  // once, keeping all it shows, and saying its status line again in the new language.
  analysis_->retranslate();
  if (help_ != nullptr) help_->setLanguage(language_);
}

QString QolvaApp::savedLanguage() {
  return QSettings().value(QStringLiteral("language"), QStringLiteral("ja")).toString();
}

void QolvaApp::setTeacherMode(bool on) {
  if (LessonsPane* lessons = analysis_->lessonsPane()) lessons->setTeacherMode(on);
}

bool QolvaApp::savedTeacherMode() {
  return QSettings().value(QStringLiteral("teacherMode"), false).toBool();
}

void QolvaApp::showAnalysis() {
  analysis_->samplesChanged();
  if (!analysisPlaced_) placeAnalysisWindow();
  analysis_->show();
  analysis_->raise();
  analysis_->activateWindow();
}

void QolvaApp::showHelp() {
  if (help_ == nullptr) {
    help_ = std::make_unique<HelpWindow>(language_);
    placeHelpWindow();
  }
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void QolvaApp::showHelp(const QString& section) {
  showHelp();
  help_->showSection(section);
}

QMessageBox* QolvaApp::showFirstStartHint() {
  const QString key = QStringLiteral("firstStartHintShown");
  QSettings settings;
  if (settings.value(key, false).toBool()) return nullptr;
  settings.setValue(key, true);
  // A newcomer sees only the settings window; the menu and the keys are nowhere written on it.
  auto* hint = new QMessageBox(
      QMessageBox::Information, QStringLiteral("Qolva"),
      QCoreApplication::translate(
          "QolvaApp",
          "ウィンドウを右クリックするとメニューが開きます。解析ウィンドウは F2、ヘルプは F1 "
          "でも開きます。実習は解析ウィンドウの「実習」タブにあります。"),
      QMessageBox::Ok, settingsWindow_.get());
  hint->setObjectName(QStringLiteral("FirstStartHint"));
  // The note is a window of its own, where the other windows' keys do not reach: the two it names
  // work while it has the focus, as it says.
  hint->addActions({analysisAction_, helpAction_});
  hint->setWindowModality(Qt::NonModal);
  hint->setAttribute(Qt::WA_DeleteOnClose);
  hint->show();
  return hint;
}

namespace {

// The frame the window manager adds, as it added it to a window shown; guessed before it has.
QMargins frameMarginsOf(const QWidget& shown) {
  const QRect inner = shown.geometry();
  const QRect outer = shown.frameGeometry();
  QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                 outer.right() - inner.right(), outer.bottom() - inner.bottom());
  if (frame.isNull()) frame = QMargins(4, kFrameAllowanceHeight - 4, 4, 4);
  return frame;
}

constexpr int kResizeBorder = 4;

// Keeps `follower`, a dialog of `watched`, above it. A window manager keeps a dialog above its
// window as the window is made active; not every manager does when a window already active is
// clicked into and raised again. So the dialog is raised again after each click into the window
// and each activation of it, once the manager has restacked the window.
class KeepAbove : public QObject {
 public:
  KeepAbove(QWidget* follower, QWidget* watched)
      : QObject(watched), follower_(follower), watched_(watched) {
    // Clicks land on the window's controls, not on the window itself: the filter watches them all.
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    const bool clicked = event->type() == QEvent::MouseButtonPress && object->isWidgetType() &&
                         static_cast<QWidget*>(object)->window() == watched_;
    const bool activated = object == watched_ && event->type() == QEvent::WindowActivate;
    if ((clicked || activated) && follower_ != nullptr && follower_->isVisible()) {
      // After the manager's own restacking of the window, which follows the click or the
      // activation.
      QTimer::singleShot(kRaiseDelayMs, follower_.data(), [follower = follower_] {
        if (follower != nullptr && follower->isVisible()) follower->raise();
      });
    }
    return false;
  }

 private:
  static constexpr int kRaiseDelayMs = 100;
  QPointer<QWidget> follower_;  // may go before the window it follows
  QWidget* watched_;
};

QRect globalRect(const QWidget* w) {
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

}  // namespace

void QolvaApp::placeHelpWindow() {
  // Where it first opens: on the free part of the screen, its frame too, beside the windows shown
  // where there is room, else clear of what the reader goes on pressing while reading: "OK", and
  // the row of "Slow", "Start" ... "END". Later it opens where it was left.
  SimulationWindow& f1 = *simulationWindow_;
  QWidget* main = f1.isVisible() ? static_cast<QWidget*>(&f1) : settingsWindow_.get();
  const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const QMargins mainFrame = frameMarginsOf(*main);
  QRect occupied;
  std::vector<QRect> keepVisible;
  if (settingsWindow_->isVisible()) {
    occupied |= settingsWindow_->frameGeometry();
    keepVisible.push_back(globalRect(settingsWindow_->okButton));
  }
  // The row where it is, or before "OK" where it will be: "OK" opens the simulation window centred
  // as centreOnScreen() centres it.
  QPoint f1Origin = f1.mapToGlobal(QPoint(0, 0));
  if (f1.isVisible()) {
    occupied |= f1.frameGeometry();
  } else {
    const QSize framed = f1.frameGeometry().size() != f1.size()
                             ? f1.frameGeometry().size()
                             : f1.size() + QSize(kFrameAllowanceWidth, kFrameAllowanceHeight);
    f1Origin = available.center() - QPoint(framed.width() / 2, framed.height() / 2) +
               QPoint(mainFrame.left(), mainFrame.top());
  }
  keepVisible.push_back((f1.slowBox->geometry() | f1.endButton->geometry()).translated(f1Origin));
  // The windows its frame is guessed from have a fixed size; around a window that can be resized,
  // window managers draw a border to take hold of, thicker at the bottom.
  const QMargins frame(std::max(mainFrame.left(), kResizeBorder), mainFrame.top(),
                       std::max(mainFrame.right(), kResizeBorder),
                       std::max(mainFrame.bottom(), 2 * kResizeBorder));
  const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QRect place = placeBeside(available, occupied, keepVisible, help_->size() + extra,
                                  HelpWindow::kLeastSize + extra);
  help_->resize(place.size() - extra);
  help_->move(place.topLeft());
}

void QolvaApp::placeAnalysisWindow() {
  // The first time it opens, beside the windows shown where the screen has room, else where it
  // hides least of the side view (of the settings window before "OK"); later where it was left.
  analysisPlaced_ = true;
  QWidget* main = simulationWindow_->isVisible() ? static_cast<QWidget*>(simulationWindow_)
                                                 : settingsWindow_.get();
  const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr || !main->isVisible()) return;
  QRect occupied;
  for (QWidget* w :
       {static_cast<QWidget*>(settingsWindow_.get()), static_cast<QWidget*>(simulationWindow_)}) {
    if (w->isVisible()) occupied |= w->frameGeometry();
  }
  std::vector<QRect> keepVisible{main->frameGeometry()};
  if (main == simulationWindow_) {
    // The side view with its legend above it, then what a run is started with: the photons per
    // run and the row of "Slow", "Start" ... "END".
    const DrawingPanel& side = *simulationWindow_->projectionPanel;
    keepVisible = {QRect(simulationWindow_->mapToGlobal(QPoint(0, 0)),
                         side.mapToGlobal(QPoint(side.width() - 1, side.height() - 1))),
                   globalRect(simulationWindow_->photonsPerRunBox) |
                       globalRect(simulationWindow_->slowBox) |
                       globalRect(simulationWindow_->endButton)};
  }
  const QMargins frame = frameMarginsOf(*main);
  const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QRect place = placeBeside(screen->availableGeometry(), occupied, keepVisible,
                                  analysis_->size() + extra, AnalysisWindow::kUsableSize + extra);
  analysis_->resize(place.size() - extra);
  analysis_->move(place.topLeft());
  analysisOverlaps_ = main == simulationWindow_ && place.intersects(occupied);
  keepAnalysisAbove();
}

void QolvaApp::keepAnalysisAbove() {
  // It stays above the simulation window, over it on a small screen or beside it on a large one:
  // "OK" after "Reset" shows and raises the simulation window, and a click on "Start" raises it,
  // which must not bury the lesson being followed. Window managers keep a dialog above the window
  // it belongs to whoever raises which, so no raise of ours has to win a race with the manager's
  // own restacking; it stays resizable, with its own title bar buttons.
  analysis_->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinMaxButtonsHint);
  analysis_->winId();
  simulationWindow_->winId();
  analysis_->windowHandle()->setTransientParent(simulationWindow_->windowHandle());
  new KeepAbove(analysis_.get(), simulationWindow_);
}

void QolvaApp::stopRun() {
  if (simulation_.runInProgress) simulation_.stopRequested = true;
}

QolvaApp::~QolvaApp() = default;

double QolvaApp::fitWindowsToScreen() {
  setLayoutScale(1.0);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 1.0;
  const auto size = [](int width, int height) { return QSize(twips(width), twips(height)); };
  setLayoutScale(scaleToFit(screen->availableGeometry().size(),
                            {size(SimulationWindow::kWidthTwips, SimulationWindow::kHeightTwips),
                             size(SettingsWindow::kWidthTwips, SettingsWindow::kHeightTwips)}));
  return layoutScale();
}

void QolvaApp::drawSpectrumFrame() {
  qolva::drawSpectrumFrame(*simulationWindow_->spectrumPanel);
  simulation_.clearHistogramAndCounters();
}

void QolvaApp::zeroCounterBoxes() {
  view_.discardPendingCounts();
  for (const CounterField& field : kCounterFields)
    simulationWindow_->counterBox(field.counter)->setText(QStringLiteral("0"));
}

void QolvaApp::start() {
  drawSpectrumFrame();
  settingsWindow_->voltageBox->setText(QStringLiteral("100"));
  settingsWindow_->inherentBox->setText(QStringLiteral("2.5"));
  settingsWindow_->aluminiumBox->setText(QStringLiteral("1"));
  settingsWindow_->copperBox->setText(QStringLiteral("0"));
  zeroCounterBoxes();
  simulationWindow_->photonsPerRunBox->setText(QStringLiteral("100"));
  simulationWindow_->slowBox->setChecked(false);
  simulation_.slowMode = false;
  centreOnScreen(settingsWindow_.get());
  settingsWindow_->show();
}

void QolvaApp::ok() {
  const SpectrumSettings typed{settingsWindow_->voltageBox->text().toStdString(),
                               settingsWindow_->inherentBox->text().toStdString(),
                               settingsWindow_->aluminiumBox->text().toStdString(),
                               settingsWindow_->copperBox->text().toStdString()};
  const BeamReading reading = readBeamSettings(typed);
  const SpectrumSettings shown = shownSettings(typed, reading);
  const TubeSpectrum before = simulation_.spectrum;
  const SpectrumOutcome outcome =
      computeSpectrum(simulation_.tables->filters, reading.beam, simulation_.spectrum);
  typedVoltage_ = settingsWindow_->voltageBox->text();
  settingsWindow_->voltageBox->setText(QString::fromStdString(reading.voltageText));
  const std::vector<StatusMessage> notes = readingNotes(reading.beam);
  if (!outcome.ok) {
    refusal_ = quoteRefusal(outcome.refusal, shown);
    showRefusal(spectrumRefusalText(*refusal_));
    // The spectrum in use stays shown.
    std::vector<StatusMessage> status{
        StatusMessage::said([refusal = *refusal_] { return spectrumRefusalText(refusal); })};
    status.insert(status.end(), notes.begin(), notes.end());
    analysis_->showStatus(StatusMessage::lines(std::move(status)));
    return;
  }
  refusal_.reset();
  shownSettings_ = shown;
  shownBeam_ = reading.beam;
  const TubeSpectrum& now = simulation_.spectrum;
  const bool sameBeam =
      before.ready() && now.lastBin == before.lastBin &&
      std::equal(now.table.begin(), now.table.begin() + now.lastBin + 1, before.table.begin());
  std::vector<StatusMessage> status = notes;
  if (!sameBeam && tallies_.beamChanged()) status.insert(status.begin(), beamRestarted());
  analysis_->spectrumChanged(shownSettings_);
  analysis_->samplesChanged();
  analysis_->showStatus(StatusMessage::lines(std::move(status)));
  drawPhantomView(*simulationWindow_->projectionPanel, simulation_.experiment);
  view_.discardPendingEnergy();
  simulationWindow_->energyBox->clear();
  simulationWindow_->photonsPerRunBox->setText(QStringLiteral("100"));
  if (!simulationWindow_->isVisible()) centreOnScreen(simulationWindow_);
  simulationWindow_->show();
  // Shown anew after "Reset", the simulation window is mapped on top, and the window manager has
  // let go of the dialog that belonged to it while it was hidden: before the manager takes the
  // window on again, the analysis window, with the lesson being followed, is told again whose
  // dialog it is, and raised.
  if (analysis_->isVisible() && analysisPlaced_) {
    if (QWindow* window = analysis_->windowHandle()) {
      window->setTransientParent(nullptr);
      window->setTransientParent(simulationWindow_->windowHandle());
    }
    analysis_->raise();
  }
}

StatusMessage QolvaApp::beamRestarted() const {
  return StatusMessage::said([kV = shownBeam_.voltageKV] {
    return QCoreApplication::translate(
               "QolvaApp",
               "ビームが変わりました (%1 kV)。受像面・線量・線質のヒストグラムは新しく始めました"
               "（シミュレーションウィンドウの計数とヒストグラムは続けて数えます）。")
        .arg(QString::number(kV, 'g', 10));
  });
}

std::vector<StatusMessage> QolvaApp::readingNotes(const BeamSettings& used) const {
  struct Box {
    const QLineEdit* box;
    double used;  // the number the spectrum was computed from
    const char* note;
  };
  const Box boxes[] = {
      {settingsWindow_->voltageBox, used.voltageKV,
       QT_TRANSLATE_NOOP("QolvaApp", "管電圧 '%1' は %2 kV として読みました。")},
      {settingsWindow_->inherentBox, used.inherentMmAl,
       QT_TRANSLATE_NOOP("QolvaApp", "固有ろ過 '%1' は %2 mmAl として読みました。")},
      {settingsWindow_->aluminiumBox, used.aluminiumMm,
       QT_TRANSLATE_NOOP("QolvaApp", "Al フィルタ '%1' は %2 mm として読みました。")},
      {settingsWindow_->copperBox, used.copperMm,
       QT_TRANSLATE_NOOP("QolvaApp", "銅フィルタ '%1' は %2 mm として読みました。")},
  };
  std::vector<StatusMessage> notes;
  for (const Box& b : boxes) {
    const bool voltage = b.box == settingsWindow_->voltageBox;
    const QString typed = voltage ? typedVoltage_ : b.box->text();
    const TypedReading reading = readTypedText(typed.toStdString());
    if (!reading.whole) {
      notes.push_back(StatusMessage::said([note = b.note, typed, used = b.used] {
        return QCoreApplication::translate("QolvaApp", note)
            .arg(typed, QString::number(used, 'g', 10));
      }));
    } else if (voltage && reading.value != b.used) {
      // The settings window shows the voltage it took in place of the one typed; here it is said.
      notes.push_back(StatusMessage::said([typed, used = b.used] {
        return QCoreApplication::translate(
                   "QolvaApp", "管電圧 '%1' は %2 から %3 kV の範囲の外なので、%4 kV にしました。")
            .arg(typed, QString::number(spectrum::kLowestVoltageKV),
                 QString::number(spectrum::kHighestVoltageKV), QString::number(used, 'g', 10));
      }));
    }
  }
  return notes;
}

void QolvaApp::showRefusal(const QString& message) {
  // Not modal at all: "END", "Reset", the close boxes and a run behind it all go on working. One
  // box at a time; a newer refusal replaces the older one's text.
  if (refusalBox_ == nullptr) {
    refusalBox_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Qolva"), QString(),
                                  QMessageBox::Ok, settingsWindow_.get());
    refusalBox_->setObjectName(QStringLiteral("SpectrumRefused"));
    refusalBox_->setWindowModality(Qt::NonModal);
    refusalBox_->setAttribute(Qt::WA_DeleteOnClose);
  }
  refusalBox_->setText(message);
  refusalBox_->show();
  refusalBox_->raise();
}

ExportStamp QolvaApp::windowStamp() const {
  ExportStamp stamp;
  if (simulation_.spectrum.ready()) stamp.settings = shownSettings_;
  stamp.photons = simulation_.counters.incident;
  stamp.clock = clock_;
  // The counters, the histogram and the side view add up every beam since "Reset".
  if (tallies_.sampledPhotons() != stamp.photons)
    stamp.photonsOfThisBeam = tallies_.sampledPhotons();
  return stamp;
}

QString QolvaApp::writeStampedPng(const QString& path, const QImage& panel) const {
  QImage image = panel;
  stampImage(image, windowStamp());
  return writePng(path, image);
}

void QolvaApp::reportSave(QWidget* asker, const StatusMessage& message, bool failed) {
  analysis_->showStatus(message);
  if (asker == analysis_.get()) return;  // said in its status line
  if (!failed) {
    // A quiet word over the window that asked; it goes by itself.
    QToolTip::showText(asker->mapToGlobal(asker->rect().center()), message.text(), asker);
    return;
  }
  // Not modal, like the refusal: a run and every control go on working behind it.
  if (saveFailedBox_ == nullptr) {
    saveFailedBox_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Qolva"), QString(),
                                     QMessageBox::Ok, asker);
    saveFailedBox_->setObjectName(QStringLiteral("SaveFailed"));
    saveFailedBox_->setWindowModality(Qt::NonModal);
    saveFailedBox_->setAttribute(Qt::WA_DeleteOnClose);
  }
  saveFailedBox_->setText(message.text());
  saveFailedBox_->show();
  saveFailedBox_->raise();
}

void QolvaApp::exit() {
  if (!mayEnd(settingsWindow_.get())) return;
  simulationWindow_->hide();
  settingsWindow_->hide();
  endNow();
}

void QolvaApp::endNow() {
  // A fast study's threads end after the history each is following: no thread is cut off in the
  // middle of writing, whatever ending the process does.
  analysis_->endStudy();
  endProgram();
}

void QolvaApp::startRun() {
  // A press that arrives through the event pump of a run in progress is ignored: the running
  // history's photon, flight and coefficients stay its own.
  if (simulation_.runInProgress) {
    analysis_->showStatus(StatusMessage::said([] {
      return QCoreApplication::translate("QolvaApp", "照射中のため「Start」は無視されました");
    }));
    return;
  }
  simulation_.slowMode = simulationWindow_->slowBox->checkState() != Qt::Unchecked;
  const QString photons = simulationWindow_->photonsPerRunBox->text();
  const TypedReading reading = readTypedText(photons.toStdString());
  if (!reading.whole && simulation_.spectrum.ready()) {
    analysis_->showStatus(StatusMessage::said([photons, count = historyCount(reading.value)] {
      return QCoreApplication::translate("QolvaApp",
                                         "1 回の入射光子数 '%1' は %2 個として読みました。")
          .arg(photons)
          .arg(count);
    }));
  }
  runSimulation(simulation_, photons.toStdString(), view_);
  analysis_->samplesChanged();
  analysis_->runEnded();
}

void QolvaApp::end() {
  if (!mayEnd(simulationWindow_)) return;
  endNow();
}

bool QolvaApp::mayEnd(QWidget* over) {
  if (!analysis_->unsavedLessonWork()) return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Qolva"),
                  QCoreApplication::translate(
                      "QolvaApp",
                      "実習の答えを確認しましたが、ワークシートはまだ保存していません。答えと実行は"
                      "記録してあり、次に実習を開くと戻ります。このまま終了しますか?"),
                  QMessageBox::NoButton, over);
  box.setObjectName(QStringLiteral("unsavedLessonWork"));
  QPushButton* quit =
      box.addButton(QCoreApplication::translate("QolvaApp", "終了"), QMessageBox::AcceptRole);
  QPushButton* back = box.addButton(
      QCoreApplication::translate("QolvaApp", "戻ってワークシートを保存"), QMessageBox::RejectRole);
  box.setDefaultButton(back);
  box.exec();
  if (box.clickedButton() != quit) return false;
  // Asked once: closing the other window on the way out asks no more.
  settingsWindow_->mayClose = nullptr;
  simulationWindow_->mayClose = nullptr;
  return true;
}

void QolvaApp::reset() {
  simulationWindow_->projectionPanel->clear();
  simulationWindow_->spectrumPanel->clear();
  drawSpectrumFrame();
  tallies_.cleared();
  zeroCounterBoxes();
  simulationWindow_->hide();
  settingsWindow_->show();
  analysis_->samplesChanged();
}

void QolvaApp::experimentChanged() {
  settingsWindow_->showExperiment(simulation_.experiment);
  // Every tally is of one field and one focal spot; during a run the new ones begin with the next
  // photon, which is the first to start from them.
  tallies_.beamChanged();
  analysis_->samplesChanged();
  // The side view shows the new beam at once between runs; a run draws it as it starts and ends.
  if (!simulation_.runInProgress) {
    simulationWindow_->projectionPanel->clear();
    drawPhantomView(*simulationWindow_->projectionPanel, simulation_.experiment);
  }
}

void QolvaApp::clear() {
  view_.discardPendingEnergy();
  simulationWindow_->energyBox->clear();
  simulationWindow_->projectionPanel->clear();
  drawPhantomView(*simulationWindow_->projectionPanel, simulation_.experiment);
}

}  // namespace qolva
