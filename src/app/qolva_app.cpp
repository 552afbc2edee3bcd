#include "app/qolva_app.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
#include "receptor/image_receptor.h"

// The figures live in a static library, whose resources must be registered by hand.
static void registerResources() {
  Q_INIT_RESOURCE(resources);
}

namespace qolva {

QolvaApp::QolvaApp(std::unique_ptr<const PhysicsTables> tables, ClockTime clock)
    : simulation_(std::move(tables), clock),
      clock_(clock),
      form2_((registerResources(), std::make_unique<SettingsWindow>())),
      form1_(new SimulationWindow(form2_.get())),
      view_(*form1_) {
  // The windows always tally the receptor and the dose; they cost the run next to nothing.
  simulation_.receptor =
      std::make_unique<ImageReceptor>(simulation_.tables->grid.phantomDepth, 0.0);
  simulation_.dose = std::make_unique<DoseTally>(*simulation_.tables);
  useLanguage(language_);
  endProgram = [] {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  };
  QObject::connect(form2_->okButton, &QPushButton::clicked, [this] { ok(); });
  QObject::connect(form2_->exitButton, &QPushButton::clicked, [this] { exit(); });
  QObject::connect(form1_->startButton, &QPushButton::clicked, [this] { startRun(); });
  QObject::connect(form1_->endButton, &QPushButton::clicked, [this] { end(); });
  QObject::connect(form1_->resetButton, &QPushButton::clicked, [this] { reset(); });
  QObject::connect(form1_->clearButton, &QPushButton::clicked, [this] { clear(); });
  form2_->onClose = [this] {
    form1_->hide();
    endProgram();
  };
  form1_->onClose = [this] {
    form2_->hide();
    endProgram();
  };
  buildContextMenu();
  buildAnalysisWindow();
  view_.historyStarted = [this] {
    if (!tallies_.historyStarted()) return;
    analysis_->samplesChanged();
    analysis_->showStatus(beamRestartedText());
  };
}

void QolvaApp::buildAnalysisWindow() {
  analysis_ = std::make_unique<AnalysisWindow>(simulation_, &tallies_);
  analysis_->setClock(clock_);
  if (analysisOverlaps_) keepAnalysisAbove();
  // The run's stop, its Esc and the context menu also here: the window has the focus after F2.
  analysis_->addAction(stopAction_);
  analysis_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(analysis_.get(), &QWidget::customContextMenuRequested, contextMenu_,
                   [this, window = analysis_.get()](const QPoint& at) {
                     menuWindow_ = window;
                     contextMenu_->popup(window->mapToGlobal(at));
                   });
}

void QolvaApp::buildContextMenu() {
  contextMenu_ = new QMenu(form2_.get());
  contextMenu_->setObjectName(QStringLiteral("ContextMenu"));
  auto add = [this](const char* source, const QKeySequence& shortcut, auto handler) {
    QAction* action = contextMenu_->addAction(QString());
    setSourceText(action, "QolvaApp", source);
    action->setShortcut(shortcut);
    action->setShortcutVisibleInContextMenu(true);
    QObject::connect(action, &QAction::triggered, handler);
    // Added to both windows, so that the shortcut works in either.
    form1_->addAction(action);
    form2_->addAction(action);
    return action;
  };
  add(QT_TRANSLATE_NOOP("QolvaApp", "解析ウィンドウ"), QKeySequence(Qt::Key_F2), [this] {
    showAnalysis();
  })->setObjectName(QStringLiteral("showAnalysis"));
  contextMenu_->addSeparator();
  // Each save asks where when it is chosen, in the language of that moment.
  // The dialog opens over the window whose menu asked, and the outcome is said there.
  auto save = [this](const char* caption, const char* fileName, QString (*filter)(),
                     std::function<QString(const QString&)> write) {
    return [=, this] {
      QWidget* asker = menuWindow_ != nullptr && menuWindow_->isVisible()
                           ? menuWindow_.data()
                           : static_cast<QWidget*>(form1_);
      requestSave(
          asker,
          {QCoreApplication::translate("QolvaApp", caption), QString::fromLatin1(fileName),
           filter(), write},
          [this, asker](const QString& message) { reportSave(asker, message, false); },
          [this, asker](const QString& message) { reportSave(asker, message, true); });
    };
  };
  add(QT_TRANSLATE_NOOP("QolvaApp", "側面投影図を PNG で保存…"), {},
      save(QT_TRANSLATE_NOOP("QolvaApp", "側面投影図を保存"), "side-view.png", pngFilter,
           [this](const QString& path) {
             return writeStampedPng(path, form1_->projectionPanel->image());
           }))
      ->setObjectName(QStringLiteral("saveSideView"));
  add(QT_TRANSLATE_NOOP("QolvaApp", "スペクトル図を PNG で保存…"), {},
      save(QT_TRANSLATE_NOOP("QolvaApp", "スペクトル図を保存"), "spectrum.png", pngFilter,
           [this](const QString& path) {
             return writeStampedPng(path, form1_->spectrumPanel->image());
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

  for (QWidget* window : {static_cast<QWidget*>(form2_.get()), static_cast<QWidget*>(form1_)}) {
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
  // The two windows set their texts anew when the change reaches them; the analysis window, whose
  // panes build their texts as they go, is built again with what it showed.
  const bool shown = analysis_->isVisible();
  const QRect geometry = analysis_->geometry();
  const int tab = analysis_->tabs().currentIndex();
  QString status = analysis_->status();
  if (refusal_ && status == refusalBefore) status = refusalNow;
  buildAnalysisWindow();
  analysis_->spectrumChanged(shownSettings_);
  analysis_->tabs().setCurrentIndex(tab);
  analysis_->showStatus(status);
  if (shown) {
    analysis_->setGeometry(geometry);
    analysis_->show();
  }
}

QString QolvaApp::savedLanguage() {
  return QSettings().value(QStringLiteral("language"), QStringLiteral("ja")).toString();
}

void QolvaApp::showAnalysis() {
  analysis_->samplesChanged();
  if (!analysisPlaced_) placeAnalysisWindow();
  analysis_->show();
  analysis_->raise();
  analysis_->activateWindow();
}

void QolvaApp::placeAnalysisWindow() {
  // The first time it opens, beside the windows shown where the screen has room, else where it
  // hides least of the side view (of the settings window before "OK"); later where it was left.
  analysisPlaced_ = true;
  QWidget* main = form1_->isVisible() ? static_cast<QWidget*>(form1_) : form2_.get();
  const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr || !main->isVisible()) return;
  QRect occupied;
  for (QWidget* w : {static_cast<QWidget*>(form2_.get()), static_cast<QWidget*>(form1_)}) {
    if (w->isVisible()) occupied |= w->frameGeometry();
  }
  std::vector<QRect> keepVisible{main->frameGeometry()};
  if (main == form1_) {
    // The side view with its legend above it, then what a run is started with: the photons per
    // run and the row of "Slow", "Start" ... "END".
    const DrawingPanel& side = *form1_->projectionPanel;
    const auto global = [](const QWidget* w) {
      return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    };
    keepVisible = {
        QRect(form1_->mapToGlobal(QPoint(0, 0)),
              side.mapToGlobal(QPoint(side.width() - 1, side.height() - 1))),
        global(form1_->photonsPerRunBox) | global(form1_->slowBox) | global(form1_->endButton)};
  }
  // The frame the window manager adds, as it added it to the window shown; guessed before it has.
  QMargins frame(main->geometry().left() - main->frameGeometry().left(),
                 main->geometry().top() - main->frameGeometry().top(),
                 main->frameGeometry().right() - main->geometry().right(),
                 main->frameGeometry().bottom() - main->geometry().bottom());
  if (frame.isNull()) frame = QMargins(4, kFrameAllowanceHeight - 4, 4, 4);
  const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QRect place = placeBeside(screen->availableGeometry(), occupied, keepVisible,
                                  analysis_->size() + extra, AnalysisWindow::kUsableSize + extra);
  analysis_->resize(place.size() - extra);
  analysis_->move(place.topLeft());
  analysisOverlaps_ = main == form1_ && place.intersects(occupied);
  if (analysisOverlaps_) keepAnalysisAbove();
}

void QolvaApp::keepAnalysisAbove() {
  // Over the simulation window on a small screen, it stays above it: a click on "Start" must not
  // bury it. Window managers keep a dialog above the window it belongs to; it stays resizable.
  analysis_->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinMaxButtonsHint);
  analysis_->winId();
  form1_->winId();
  analysis_->windowHandle()->setTransientParent(form1_->windowHandle());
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
  qolva::drawSpectrumFrame(*form1_->spectrumPanel);
  simulation_.clearHistogramAndCounters();
}

void QolvaApp::zeroCounterBoxes() {
  view_.discardPendingCounts();
  for (const CounterField& field : kCounterFields)
    form1_->counterBox(field.counter)->setText(QStringLiteral("0"));
}

void QolvaApp::start() {
  drawSpectrumFrame();
  form2_->voltageBox->setText(QStringLiteral("100"));
  form2_->inherentBox->setText(QStringLiteral("2.5"));
  form2_->aluminiumBox->setText(QStringLiteral("1"));
  form2_->copperBox->setText(QStringLiteral("0"));
  zeroCounterBoxes();
  form1_->photonsPerRunBox->setText(QStringLiteral("100"));
  form1_->slowBox->setChecked(false);
  simulation_.slowMode = false;
  centreOnScreen(form2_.get());
  form2_->show();
}

void QolvaApp::ok() {
  SpectrumSettings settings{
      form2_->voltageBox->text().toStdString(), form2_->inherentBox->text().toStdString(),
      form2_->aluminiumBox->text().toStdString(), form2_->copperBox->text().toStdString()};
  const TubeSpectrum before = simulation_.spectrum;
  const SpectrumOutcome outcome =
      computeSpectrum(simulation_.tables->filters, settings, simulation_.spectrum);
  typedVoltage_ = form2_->voltageBox->text();
  form2_->voltageBox->setText(QString::fromStdString(settings.voltage));
  const QStringList notes = readingNotes(settings);
  if (!outcome.ok) {
    refusal_ = outcome.refusal;
    const QString message = spectrumRefusalText(outcome.refusal);
    showRefusal(message);
    // The spectrum in use stays shown.
    analysis_->showStatus((QStringList(message) + notes).join(QLatin1Char('\n')));
    return;
  }
  refusal_.reset();
  shownSettings_ = settings;
  const TubeSpectrum& now = simulation_.spectrum;
  const bool sameBeam =
      before.ready() && now.lastBin == before.lastBin &&
      std::equal(now.table.begin(), now.table.begin() + now.lastBin + 1, before.table.begin());
  QStringList status = notes;
  if (!sameBeam && tallies_.beamChanged()) status.prepend(beamRestartedText());
  analysis_->spectrumChanged(shownSettings_);
  analysis_->samplesChanged();
  analysis_->showStatus(status.join(QLatin1Char('\n')));
  drawPhantomView(*form1_->projectionPanel);
  view_.discardPendingEnergy();
  form1_->energyBox->clear();
  form1_->photonsPerRunBox->setText(QStringLiteral("100"));
  if (!form1_->isVisible()) centreOnScreen(form1_);
  form1_->show();
}

QString QolvaApp::beamRestartedText() const {
  return QCoreApplication::translate(
             "QolvaApp",
             "ビームが変わりました (%1 kV)。受像面・線量・線質のヒストグラムは新しく始めました"
             "（シミュレーションウィンドウの計数とヒストグラムは続けて数えます）。")
      .arg(QString::number(readTypedNumber(shownSettings_.voltage), 'g', 10));
}

QStringList QolvaApp::readingNotes(const SpectrumSettings& settings) const {
  struct Box {
    const QLineEdit* box;
    const std::string& used;  // the text the spectrum was computed from
    const char* note;
  };
  const Box boxes[] = {
      {form2_->voltageBox, settings.voltage,
       QT_TRANSLATE_NOOP("QolvaApp", "管電圧 '%1' は %2 kV として読みました。")},
      {form2_->inherentBox, settings.inherent,
       QT_TRANSLATE_NOOP("QolvaApp", "固有ろ過 '%1' は %2 mmAl として読みました。")},
      {form2_->aluminiumBox, settings.aluminium,
       QT_TRANSLATE_NOOP("QolvaApp", "Al フィルタ '%1' は %2 mm として読みました。")},
      {form2_->copperBox, settings.copper,
       QT_TRANSLATE_NOOP("QolvaApp", "銅フィルタ '%1' は %2 mm として読みました。")},
  };
  QStringList notes;
  for (const Box& b : boxes) {
    const QString typed = b.box == form2_->voltageBox ? typedVoltage_ : b.box->text();
    if (readTypedText(typed.toStdString()).whole) continue;
    notes << QCoreApplication::translate("QolvaApp", b.note)
                 .arg(typed, QString::number(readTypedNumber(b.used), 'g', 10));
  }
  return notes;
}

void QolvaApp::showRefusal(const QString& message) {
  // Not modal at all: "END", "Reset", the close boxes and a run behind it all go on working. One
  // box at a time; a newer refusal replaces the older one's text.
  if (refusalBox_ == nullptr) {
    refusalBox_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Qolva"), QString(),
                                  QMessageBox::Ok, form2_.get());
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
  if (tallies_.beamPhotons() != stamp.photons) stamp.photonsOfThisBeam = tallies_.beamPhotons();
  return stamp;
}

QString QolvaApp::writeStampedPng(const QString& path, const QImage& panel) const {
  QImage image = panel;
  stampImage(image, windowStamp());
  return writePng(path, image);
}

void QolvaApp::reportSave(QWidget* asker, const QString& message, bool failed) {
  analysis_->showStatus(message);
  if (asker == analysis_.get()) return;  // said in its status line
  if (!failed) {
    // A quiet word over the window that asked; it goes by itself.
    QToolTip::showText(asker->mapToGlobal(asker->rect().center()), message, asker);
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
  saveFailedBox_->setText(message);
  saveFailedBox_->show();
  saveFailedBox_->raise();
}

void QolvaApp::exit() {
  form1_->hide();
  form2_->hide();
  endProgram();
}

void QolvaApp::startRun() {
  // A press that arrives through the event pump of a run in progress is ignored: the running
  // history's photon, flight and coefficients stay its own.
  if (simulation_.runInProgress) {
    analysis_->showStatus(
        QCoreApplication::translate("QolvaApp", "照射中のため「Start」は無視されました"));
    return;
  }
  simulation_.slowMode = form1_->slowBox->checkState() != Qt::Unchecked;
  const QString photons = form1_->photonsPerRunBox->text();
  const TypedReading reading = readTypedText(photons.toStdString());
  if (!reading.whole && simulation_.spectrum.ready()) {
    analysis_->showStatus(
        QCoreApplication::translate("QolvaApp", "1 回の入射光子数 '%1' は %2 個として読みました。")
            .arg(photons)
            .arg(historyCount(reading.value)));
  }
  runSimulation(simulation_, photons.toStdString(), view_);
  analysis_->samplesChanged();
}

void QolvaApp::end() {
  endProgram();
}

void QolvaApp::reset() {
  form1_->projectionPanel->clear();
  form1_->spectrumPanel->clear();
  drawSpectrumFrame();
  tallies_.cleared();
  zeroCounterBoxes();
  form1_->hide();
  form2_->show();
  analysis_->samplesChanged();
}

void QolvaApp::clear() {
  view_.discardPendingEnergy();
  form1_->energyBox->clear();
  form1_->projectionPanel->clear();
  drawPhantomView(*form1_->projectionPanel);
}

}  // namespace qolva
