// The analysis window's fast study on the offscreen platform, driven through its box and button:
// what it adds to the receptor and the dose (exactly the blocks the batch engine follows), what it
// leaves alone (the simulation window's counters, histogram and generator), and how it ends:
// run to its count, cancelled, dropped by a change of settings, or with the program.
#include <sched.h>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

#include "analysis/analysis_window.h"
#include "analysis/beam_tallies.h"
#include "analysis/dose_pane.h"
#include "analysis/pane_inputs.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
#include "common/typed_number.h"
#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "gui_app.h"
#include "receptor/image_receptor.h"
#include "transport/parallel_run.h"

using namespace qolva;
using test::click;
using test::makeApp;
using test::once;

namespace {

// Two whole blocks and part of a third.
constexpr std::uint64_t kStudyPhotons = 2 * kBlockHistories + 5003;
// More than any test waits for: cancelled or dropped long before its end.
constexpr std::uint64_t kLongStudy = 1000000000;

// The photons a study of `stream` follows, computed with the batch engine from a simulation of the
// same settings as `model`, with fresh tallies made here.
std::unique_ptr<Simulation> studiedDirectly(const Simulation& model, std::uint64_t photons,
                                            std::uint64_t stream, int threads) {
  auto s = std::make_unique<Simulation>(model.tables, LaggedFibonacci{});
  s->spectrum = model.spectrum;
  s->experiment = model.experiment;
  s->observers.add(std::make_unique<ImageReceptor>(model.tables->grid.phantomDepth,
                                                   model.observer<ImageReceptor>()->gapCm()));
  s->observers.add(std::make_unique<DoseTally>(*model.tables));
  s->observers.add(std::make_unique<BackscatterTally>(model.experiment));
  ParallelPlan plan;
  plan.threads = threads;
  plan.stream = stream;
  plan.clock = ClockTime{0, 0};
  plan.engine = Engine::Study;  // the analysis window's studies run on the study engine
  std::atomic<std::uint64_t> progress{0};
  BatchThreadView view(progress);
  runBlocks(*s, photons, 1, plan, view, progress);
  return s;
}

// Every pixel of every image, every cell and every sum of the dose.
bool sameTallies(const ImageReceptor& a, const ImageReceptor& b) {
  return a.histories == b.histories && a.primaryCount == b.primaryCount &&
         a.scatterCount == b.scatterCount && a.primaryEnergyKeV == b.primaryEnergyKeV &&
         a.scatterEnergyKeV == b.scatterEnergyKeV && a.primarySquaresKeV2 == b.primarySquaresKeV2 &&
         a.scatterSquaresKeV2 == b.scatterSquaresKeV2;
}
bool sameTallies(const DoseTally& a, const DoseTally& b) {
  return a.energyKeV == b.energyKeV && a.incidentKeV == b.incidentKeV &&
         a.escapedKeV == b.escapedKeV && a.depositedKeV == b.depositedKeV &&
         a.unfollowedKeV == b.unfollowedKeV && a.regionSquaresKeV2 == b.regionSquaresKeV2 &&
         a.entranceTimesExitKeV2 == b.entranceTimesExitKeV2;
}
bool sameTallies(const BackscatterTally& a, const BackscatterTally& b) {
  return a.histories == b.histories && a.incidentKermaSum == b.incidentKermaSum &&
         a.backscatterKermaSum == b.backscatterKermaSum &&
         a.incidentTimesBackscatter == b.incidentTimesBackscatter;
}

void startStudy(AnalysisWindow& w, std::uint64_t photons) {
  w.studyPhotonsBox->setText(QString::number(photons));
  click(w.studyButton);
  QVERIFY(w.studyRunning());
}

void waitForTheEnd(AnalysisWindow& w) {
  QTRY_VERIFY_WITH_TIMEOUT(!w.studyRunning(), 300000);
}

// What the simulation window shows and holds of its runs.
struct WindowState {
  std::array<std::uint64_t, kEnergyBins + 1> histogram;
  RunCounters counters;
  QStringList boxes;
  QImage sideView, spectrum;

  explicit WindowState(QolvaApp& app)
      : histogram(app.simulation().energyHistogram), counters(app.simulation().counters) {
    SimulationWindow& f1 = app.simulationWindow();
    for (const CounterField& field : kCounterFields)
      boxes << f1.counterBox(field.counter)->text();
    boxes << f1.energyBox->text();
    sideView = f1.projectionPanel->image();
    spectrum = f1.spectrumPanel->image();
  }
  bool operator==(const WindowState& o) const {
    bool same = histogram == o.histogram && boxes == o.boxes && sideView == o.sideView &&
                spectrum == o.spectrum;
    for (const CounterField& field : kCounterFields)
      same = same && counters.*field.member == o.counters.*field.member;
    return same;
  }
};

QString label(const QWidget& pane, const char* name) {
  const auto* l = pane.findChild<QLabel*>(QString::fromLatin1(name));
  return l != nullptr ? l->text() : QStringLiteral("(missing)");
}

// The pane of the analysis window a test looks at, by its object name.
QWidget* paneNamed(AnalysisWindow& w, const QString& name) {
  for (int i = 0; i < w.tabs().count(); ++i) {
    if (w.tabs().widget(i)->objectName() == name) return w.tabs().widget(i);
  }
  return nullptr;
}

// The texts a label has shown, each once, in order: read whenever asked.
struct Shown {
  const QWidget& pane;
  const char* name;
  QStringList texts;
  int read() {
    const QString now = label(pane, name);
    if (texts.isEmpty() || texts.back() != now) texts << now;
    return static_cast<int>(texts.size());
  }
};

// Keeps the threads this process starts to `cores` processors while it lives: a study then
// spreads over the panes' redraws on any machine (its photons do not depend on the threads).
class CoresKept {
 public:
  explicit CoresKept(int cores) {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < cores; ++cpu) {
      if (!CPU_ISSET(cpu, &before_)) continue;
      CPU_SET(cpu, &kept);
      ++n;
    }
    sched_setaffinity(0, sizeof kept, &kept);
  }
  ~CoresKept() { sched_setaffinity(0, sizeof before_, &before_); }
  CoresKept(const CoresKept&) = delete;
  CoresKept& operator=(const CoresKept&) = delete;

 private:
  cpu_set_t before_;
};

bool sameDraws(LaggedFibonacci a, LaggedFibonacci b) {
  for (int d = 0; d < 200; ++d) {
    if (a.next() != b.next()) return false;
  }
  return true;
}

}  // namespace

class FastStudyTest : public QObject {
  Q_OBJECT

 private slots:
  // After a run of the simulation window, two studies: each adds exactly its photons to the
  // receptor and the dose, and what it adds is, to the last bit of every pixel, what the batch
  // engine follows for the program's clock and the study's number (1, then 2) on one thread or on
  // three. The simulation window, its counters, its histogram and the generator are untouched.
  void aStudyAddsTheBatchEnginesBlocksToTheReceptorAndTheDoseOnly() {
    auto app = makeApp();
    Simulation& sim = app->simulation();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("300"));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    QCOMPARE(w.studyPhotonsBox->text(), QStringLiteral("10000000"));
    QCOMPARE(w.studyButton->text(), QStringLiteral("高速計算"));

    ImageReceptor expectedImages = *sim.observer<ImageReceptor>();
    DoseTally expectedDose = *sim.observer<DoseTally>();
    BackscatterTally expectedBackscatter = *sim.observer<BackscatterTally>();
    const WindowState windowBefore(*app);
    const LaggedFibonacci generatorBefore = sim.random;

    std::uint64_t added = 0;
    for (const auto& [stream, photons] : {std::pair<std::uint64_t, std::uint64_t>{1, kStudyPhotons},
                                          std::pair<std::uint64_t, std::uint64_t>{2, 1000}}) {
      startStudy(w, photons);
      QCOMPARE(w.studyButton->text(), QStringLiteral("中止"));
      QVERIFY(!w.studyPhotonsBox->isEnabled());
      waitForTheEnd(w);
      QCOMPARE(w.studyButton->text(), QStringLiteral("高速計算"));
      QCOMPARE(w.studyProgress->value(), static_cast<int>(photons));
      QVERIFY2(w.status().contains(
                   QStringLiteral("%1 個の光子を受像面と線量の集計に加えました").arg(photons)),
               qPrintable(w.status()));
      added += photons;
      const auto one = studiedDirectly(sim, photons, stream, 1);
      const auto three = studiedDirectly(sim, photons, stream, 3);
      QVERIFY(sameTallies(*one->observer<ImageReceptor>(), *three->observer<ImageReceptor>()));
      QVERIFY(sameTallies(*one->observer<DoseTally>(), *three->observer<DoseTally>()));
      expectedImages.add(*one->observer<ImageReceptor>());
      expectedDose.add(*one->observer<DoseTally>());
      expectedBackscatter.add(*one->observer<BackscatterTally>());
      QCOMPARE(sim.observer<ImageReceptor>()->histories, 300 + added);
      QVERIFY(sameTallies(*sim.observer<ImageReceptor>(), expectedImages));
      QVERIFY(sameTallies(*sim.observer<DoseTally>(), expectedDose));
      // The backscatter at the entrance surface, for the exposure pane.
      QCOMPARE(sim.observer<BackscatterTally>()->histories, 300 + added);
      QVERIFY(sameTallies(*sim.observer<BackscatterTally>(), expectedBackscatter));
    }
    // The panes count the study's photons as theirs; the samples of the beam are the windows'.
    QCOMPARE(app->beamTallies().receptorPhotons(), 300 + added);
    QCOMPARE(app->beamTallies().beamPhotons(), 300 + added);
    QCOMPARE(app->beamTallies().sampledPhotons(), std::uint64_t{300});
    QVERIFY(WindowState(*app) == windowBefore);
    QVERIFY(sameDraws(sim.random, generatorBefore));

    // What the panes save names the studies among its photons, stream and histories, so that a
    // teacher can repeat them; the receptor's images start anew with a new gap, the dose does not.
    QTemporaryDir dir;
    const auto stampOf = [&](auto& pane) {
      const QString path = dir.filePath(QStringLiteral("saved.csv"));
      if (!pane.exportData(path).isEmpty()) return QStringList{QStringLiteral("not saved")};
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      return QString::fromUtf8(file.readAll())
          .split(QLatin1Char('\n'))
          .filter(QStringLiteral("# "));
    };
    const QString both = QStringLiteral("# fastStudies,1:%1 2:1000").arg(kStudyPhotons);
    QVERIFY(stampOf(*w.receptorPane()).contains(both));
    QVERIFY(stampOf(*w.dosePane()).contains(both));
    QVERIFY(stampOf(*w.receptorPane()).contains(QStringLiteral("# photons,%1").arg(300 + added)));
    w.receptorPane()->gapBox->setValue(5.0);
    QVERIFY(stampOf(*w.receptorPane()).filter(QStringLiteral("fastStudies")).isEmpty());
    QVERIFY(stampOf(*w.dosePane()).contains(both));
    app->settingsWindow().voltageBox->setText(QStringLiteral("90"));
    click(app->settingsWindow().okButton);
    QVERIFY(stampOf(*w.dosePane()).filter(QStringLiteral("fastStudies")).isEmpty());
  }

  // While a study runs, the pane in front shows the blocks it has finished so far, as far as they
  // lead, added to the tallies of the windows' runs, and more of them at each redraw; the tallies
  // themselves stay as they were until the study ends.
  void aStudyInProgressShowsItsLeadingBlocks_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("figure");
    QTest::newRow("scatter control: histories") << "scatterControlPane"
                                                << "histories";
    QTest::newRow("receptor: photons landed") << "receptorPane"
                                              << "landed";
    QTest::newRow("dose: energy balance") << "dosePane"
                                          << "balance";
    QTest::newRow("exposure: backscatter factor") << "exposurePane"
                                                  << "backscatterFactor";
  }
  void aStudyInProgressShowsItsLeadingBlocks() {
    QFETCH(QString, pane);
    QFETCH(QString, figure);
    constexpr std::uint64_t kRun = 300;
    auto app = makeApp();
    const Simulation& sim = app->simulation();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QString::number(kRun));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    QWidget* front = paneNamed(w, pane);
    QVERIFY(front != nullptr);
    w.tabs().setCurrentWidget(front);
    const ImageReceptor ownImages = *sim.observer<ImageReceptor>();
    const DoseTally ownDose = *sim.observer<DoseTally>();
    const BackscatterTally ownBackscatter = *sim.observer<BackscatterTally>();
    const QByteArray name = figure.toLatin1();
    Shown shown{*front, name.constData(), {}};
    shown.read();
    Shown histories{*w.scatterControlPane(), "histories", {}};
    histories.read();
    startStudy(w, kLongStudy);
    // The figure changes twice, the study still running.
    QTRY_VERIFY_WITH_TIMEOUT((histories.read(), shown.read() >= 3), 60000);
    QVERIFY(w.studyRunning());
    QVERIFY2(!shown.texts.contains(QStringLiteral("(missing)")), qPrintable(figure));
    // What the tallies hold is still the run's alone.
    QCOMPARE(sim.observer<ImageReceptor>()->histories, kRun);
    QVERIFY(sameTallies(*sim.observer<ImageReceptor>(), ownImages));
    QVERIFY(sameTallies(*sim.observer<DoseTally>(), ownDose));
    QCOMPARE(sim.observer<BackscatterTally>()->histories, kRun);
    QCOMPARE(sim.observer<BackscatterTally>()->incidentKermaSum, ownBackscatter.incidentKermaSum);
    QCOMPARE(app->beamTallies().beamPhotons(), kRun);
    // The photons shown are the run's and whole blocks of the study, more at each redraw.
    if (pane == QLatin1String("scatterControlPane")) {
      QVERIFY(histories.texts.size() >= 3);
      std::uint64_t last = kRun;
      for (const QString& text : histories.texts.mid(1)) {
        const std::uint64_t n = text.toULongLong();
        QVERIFY2(n > last && (n - kRun) % kBlockHistories == 0, qPrintable(text));
        last = n;
      }
    }
    // Saved now, the data and the picture are of the photons shown, and name the study's blocks.
    if (pane == QLatin1String("scatterControlPane")) {
      QTemporaryDir dir;
      ScatterControlPane& scatter = *w.scatterControlPane();
      const QString csvPath = dir.filePath(QStringLiteral("live.csv"));
      const QString pngPath = dir.filePath(QStringLiteral("live.png"));
      QCOMPARE(scatter.exportData(csvPath), QString());
      QCOMPARE(scatter.savePicture(pngPath), QString());
      const std::uint64_t shownNow = label(scatter, "histories").toULongLong();
      QVERIFY(shownNow > kRun);
      QFile file(csvPath);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
      QVERIFY(lines.contains(QStringLiteral("# photons,%1").arg(shownNow)));
      QVERIFY(lines.contains(QStringLiteral("# fastStudies,1:%1").arg(shownNow - kRun)));
      const QImage picture(pngPath);
      QCOMPARE(picture.text(QStringLiteral("photons")), QString::number(shownNow));
      QCOMPARE(picture.text(QStringLiteral("fastStudies")),
               QStringLiteral("1:%1").arg(shownNow - kRun));
      QCOMPARE(sim.observer<ImageReceptor>()->histories, kRun);
      QVERIFY(sameTallies(*sim.observer<ImageReceptor>(), ownImages));
    }
    click(w.studyButton);
    QVERIFY(!w.studyRunning());
    QVERIFY(sim.observer<ImageReceptor>()->histories > kRun);
  }

  // A study shown as it goes ends with the tallies it ends with unseen: to the last bit, the
  // windows' run and then the batch engine's blocks of the study's stream, in their order.
  void aStudyShownAsItGoesAddsTheSameBlocks() {
    constexpr std::uint64_t kRun = 300;
    // Enough blocks that two threads of the study engine take some seconds over them, so that the
    // pane is redrawn on the way (once a second) even on a quiet machine.
    constexpr std::uint64_t kPhotons = 320 * kBlockHistories + 777;
    auto app = makeApp();
    Simulation& sim = app->simulation();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QString::number(kRun));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    w.tabs().setCurrentWidget(w.scatterControlPane());
    ImageReceptor expectedImages = *sim.observer<ImageReceptor>();
    DoseTally expectedDose = *sim.observer<DoseTally>();
    BackscatterTally expectedBackscatter = *sim.observer<BackscatterTally>();
    Shown histories{*w.scatterControlPane(), "histories", {}};
    histories.read();
    {
      const CoresKept two(2);
      startStudy(w, kPhotons);
      QTRY_VERIFY_WITH_TIMEOUT((histories.read(), !w.studyRunning()), 300000);
    }
    const QString final = QString::number(kRun + kPhotons);
    QCOMPARE(histories.texts.back(), final);
    // Shown on the way: at least one redraw between the start and the end.
    QVERIFY2(histories.texts.size() >= 3, qPrintable(histories.texts.join(QLatin1Char(' '))));
    const auto direct = studiedDirectly(sim, kPhotons, 1, 3);
    expectedImages.add(*direct->observer<ImageReceptor>());
    expectedDose.add(*direct->observer<DoseTally>());
    expectedBackscatter.add(*direct->observer<BackscatterTally>());
    QVERIFY(sameTallies(*sim.observer<ImageReceptor>(), expectedImages));
    QVERIFY(sameTallies(*sim.observer<DoseTally>(), expectedDose));
    QVERIFY(sameTallies(*sim.observer<BackscatterTally>(), expectedBackscatter));
    QCOMPARE(app->beamTallies().receptorPhotons(), kRun + kPhotons);
    qInfo("%s", qPrintable(w.status()));
  }

  // "Start" after a study, or during one, follows the very photons it follows without one; the
  // study's photons join the receptor beside the run's whenever it ends.
  void aRunWithAStudyIsTheRunWithoutOne() {
    enum Study { kNone, kBefore, kDuring };
    constexpr std::uint64_t kRun = 20000, kStudied = 30000;
    std::unique_ptr<QolvaApp> apps[3];
    for (Study study : {kNone, kBefore, kDuring}) {
      apps[study] = makeApp();
      QolvaApp& app = *apps[study];
      AnalysisWindow& w = app.analysisWindow();
      click(app.settingsWindow().okButton);
      if (study != kNone) startStudy(w, kStudied);
      if (study == kBefore) waitForTheEnd(w);
      app.simulationWindow().photonsPerRunBox->setText(QString::number(kRun));
      click(app.simulationWindow().startButton);
      waitForTheEnd(w);
      QCOMPARE(app.simulation().counters.incident, kRun);
      QCOMPARE(app.simulation().observer<ImageReceptor>()->histories,
               kRun + (study != kNone ? kStudied : 0));
      QCOMPARE(app.beamTallies().receptorPhotons(),
               app.simulation().observer<ImageReceptor>()->histories);
    }
    for (Study study : {kBefore, kDuring}) {
      QVERIFY(WindowState(*apps[kNone]) == WindowState(*apps[study]));
      QVERIFY(sameDraws(apps[kNone]->simulation().random, apps[study]->simulation().random));
    }
  }

  // "Cancel", or Esc in the analysis window wherever its focus is, ends the study after the
  // histories in progress and keeps what was followed: whole histories of the same settings, as
  // many in the receptor as in the count the status line gives, the dose's energy balanced.
  void cancelKeepsTheHistoriesFollowed_data() {
    QTest::addColumn<std::function<void(AnalysisWindow&)>>("cancel");
    QTest::newRow("Cancel") << std::function<void(AnalysisWindow&)>(
        [](AnalysisWindow& w) { click(w.studyButton); });
    QTest::newRow("Esc") << std::function<void(AnalysisWindow&)>([](AnalysisWindow& w) {
      QApplication::setActiveWindow(&w);
      QTest::keyClick(&w, Qt::Key_Escape);
    });
    QTest::newRow("Esc in the gap box")
        << std::function<void(AnalysisWindow&)>([](AnalysisWindow& w) {
             w.tabs().setCurrentWidget(w.receptorPane());
             QApplication::setActiveWindow(&w);
             w.receptorPane()->gapBox->setFocus();
             QTest::keyClick(w.receptorPane()->gapBox, Qt::Key_Escape);
           });
  }
  void cancelKeepsTheHistoriesFollowed() {
    QFETCH(std::function<void(AnalysisWindow&)>, cancel);
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    startStudy(w, kLongStudy);
    QTRY_VERIFY_WITH_TIMEOUT(w.studyProgress->value() > 0, 120000);
    // The button says what it does now, in either language.
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(w.studyButton->text(), QStringLiteral("Cancel"));
    app->setLanguage(QStringLiteral("ja"), false);
    QCOMPARE(w.studyButton->text(), QStringLiteral("中止"));
    cancel(w);
    QVERIFY(!w.studyRunning());
    QCOMPARE(w.studyButton->text(), QStringLiteral("高速計算"));
    QVERIFY(w.studyPhotonsBox->isEnabled());
    const Simulation& sim = app->simulation();
    const std::uint64_t kept = sim.observer<ImageReceptor>()->histories;
    QVERIFY(kept >= static_cast<std::uint64_t>(w.studyProgress->value()) && kept < kLongStudy);
    QCOMPARE(w.studyProgress->value(), static_cast<int>(kept));
    QVERIFY2(
        w.status().contains(
            QStringLiteral("高速計算を中止しました。それまでに追跡した %1 個の光子").arg(kept)),
        qPrintable(w.status()));
    QCOMPARE(app->beamTallies().beamPhotons(), kept);
    QCOMPARE(sim.counters.incident, std::uint64_t{0});
    const DoseTally& dose = *sim.observer<DoseTally>();
    QVERIFY(dose.incidentKeV > 0.0);
    QVERIFY(std::abs(dose.incidentKeV - (dose.depositedKeV + dose.escapedKeV +
                                         dose.unfollowedKeV)) <= 1e-9 * dose.incidentKeV);
    std::uint64_t landed = 0;
    for (int i = 0; i < ImageReceptor::kPixels; ++i)
      landed += sim.observer<ImageReceptor>()->primaryCount[i] +
                sim.observer<ImageReceptor>()->scatterCount[i];
    QVERIFY(landed > 0 && landed <= kept);
  }

  // Esc stops what runs in the window it is pressed in: in the simulation window the run, the
  // study going on; in the analysis window the study, the run going on. In either order.
  void escapeStopsWhatRunsInItsWindow_data() {
    QTest::addColumn<bool>("analysisFirst");
    QTest::newRow("the analysis window first") << true;
    QTest::newRow("the simulation window first") << false;
  }
  void escapeStopsWhatRunsInItsWindow() {
    QFETCH(bool, analysisFirst);
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    const Simulation& sim = app->simulation();
    startStudy(w, kLongStudy);
    QTRY_VERIFY_WITH_TIMEOUT(w.studyProgress->value() > 0, 120000);
    f1.photonsPerRunBox->setText(QStringLiteral("100000000"));
    const auto escapeIn = [](QWidget& window) {
      QApplication::setActiveWindow(&window);
      QTest::keyClick(&window, Qt::Key_Escape);
    };
    std::uint64_t runStoppedAt = 0;
    bool studyWentOn = false, runWentOn = false;
    const auto watcher = once([&] { return sim.counters.incident >= 200; },
                              [&] {
                                if (analysisFirst) {
                                  escapeIn(w);
                                  runWentOn = !w.studyRunning() && sim.runInProgress;
                                }
                                runStoppedAt = sim.counters.incident;
                                escapeIn(f1);
                                studyWentOn = w.studyRunning();
                              });
    click(f1.startButton);
    QVERIFY(!sim.runInProgress);
    QVERIFY(runStoppedAt >= 200);
    QCOMPARE(sim.counters.incident, runStoppedAt);
    if (analysisFirst) {
      QVERIFY(runWentOn);
      QVERIFY(!studyWentOn);
    } else {
      QVERIFY(studyWentOn);
      QVERIFY(w.studyRunning());
      escapeIn(w);
      QVERIFY(!w.studyRunning());
    }
    // The study's photons joined the run's in the receptor, as its status line says.
    const std::uint64_t studied = sim.observer<ImageReceptor>()->histories - runStoppedAt;
    QVERIFY(studied > 0);
    QVERIFY2(
        w.status().contains(
            QStringLiteral("高速計算を中止しました。それまでに追跡した %1 個の光子").arg(studied)),
        qPrintable(w.status()));
    // With nothing of its own running, Esc in the analysis window is the run's stop, and stops
    // nothing when there is no run.
    escapeIn(w);
    QVERIFY(!w.studyRunning());
    QCOMPARE(sim.counters.incident, runStoppedAt);
  }

  // What starts the analysis tallies anew cancels the study and drops its photons, which are of
  // the settings before, and the status line says so beside what the change says; "OK" with the
  // same spectrum starts nothing anew and the study goes on.
  void aNewStartOfTheTalliesDropsTheStudy_data() {
    QTest::addColumn<std::function<void(QolvaApp&)>>("change");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("saidToo");
    // A new gap starts the receptor's images anew, and leaves the dose of the windows' runs.
    QTest::addColumn<bool>("doseKept");
    QTest::newRow("a new spectrum") << std::function<void(QolvaApp&)>([](QolvaApp& app) {
      app.settingsWindow().voltageBox->setText(QStringLiteral("80"));
      click(app.settingsWindow().okButton);
    }) << true << QStringLiteral("ビームが変わりました (80 kV)")
                                    << false;
    QTest::newRow("the gap") << std::function<void(QolvaApp&)>([](QolvaApp& app) {
      app.analysisWindow().receptorPane()->gapBox->setValue(10.0);
    }) << true << QStringLiteral("エアギャップを 10.0 cm にしました")
                             << true;
    QTest::newRow("the field") << std::function<void(QolvaApp&)>([](QolvaApp& app) {
      app.analysisWindow().receptorPane()->fieldYBox->setValue(15.0);
    }) << true << QStringLiteral("照射野を 25 × 15 cm")
                               << false;
    QTest::newRow("the focus distance") << std::function<void(QolvaApp&)>([](QolvaApp& app) {
      app.analysisWindow().receptorPane()->fsdBox->setValue(100.0);
    }) << true << QStringLiteral("焦点-表面間距離を 100 cm")
                                        << false;
    QTest::newRow("the grid") << std::function<void(QolvaApp&)>([](QolvaApp& app) {
      app.analysisWindow().scatterControlPane()->gridBox->setChecked(true);
    }) << true << QStringLiteral("グリッドを 10:1")
                              << true;
    QTest::newRow("Reset") << std::function<void(QolvaApp&)>([](QolvaApp& app) {
      click(app.simulationWindow().resetButton);
    }) << true << QString() << false;
    QTest::newRow("the same spectrum") << std::function<void(QolvaApp&)>([](QolvaApp& app) {
      click(app.settingsWindow().okButton);
    }) << false << QString() << true;
  }
  void aNewStartOfTheTalliesDropsTheStudy() {
    QFETCH(std::function<void(QolvaApp&)>, change);
    QFETCH(bool, dropped);
    QFETCH(QString, saidToo);
    QFETCH(bool, doseKept);
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("200"));
    click(app->simulationWindow().startButton);
    const Simulation& sim = app->simulation();
    const DoseTally doseOfTheRun = *sim.observer<DoseTally>();
    AnalysisWindow& w = app->analysisWindow();
    startStudy(w, kLongStudy);
    QTRY_VERIFY_WITH_TIMEOUT(w.studyProgress->value() > 0, 120000);
    change(*app);
    if (!dropped) {
      // Long enough for the study to look at its progress twice.
      QTest::qWait(300);
      QVERIFY(w.studyRunning());
      click(w.studyButton);
      QVERIFY(sim.observer<ImageReceptor>()->histories > 200);
      return;
    }
    // At once, or (where the change says nothing) at the study's next look at its progress.
    QTRY_VERIFY(!w.studyRunning());
    QCOMPARE(w.studyButton->text(), QStringLiteral("高速計算"));
    const QString note = QStringLiteral("設定が変わったので高速計算を中止しました");
    QVERIFY2(w.status().startsWith(note), qPrintable(w.status()));
    QVERIFY2(w.status().contains(saidToo), qPrintable(w.status()));
    // Nothing of the study joined the new tallies, then or later.
    QTest::qWait(250);
    QCOMPARE(sim.observer<ImageReceptor>()->histories, std::uint64_t{0});
    QCOMPARE(app->beamTallies().receptorPhotons(), std::uint64_t{0});
    QCOMPARE(sim.observer<DoseTally>()->incidentKeV, doseKept ? doseOfTheRun.incidentKeV : 0.0);
    QCOMPARE(app->beamTallies().beamPhotons(), std::uint64_t{doseKept ? 200u : 0u});
    // The note is said once, not before what the next message says.
    w.showStatus(QStringLiteral("next"));
    QCOMPARE(w.status(), QStringLiteral("next"));
  }

  // A photon count outside 1 to 10^9, or not a whole number, is refused naming the box and what
  // was typed; the ends of the range are taken. Before "OK" there is no spectrum to follow.
  void aCountOutsideTheRangeIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    for (const char* refused : {"0", "-5", "1000000001", "1e10", "2.5", "abc", "12abc", ""})
      QTest::newRow(refused) << QString::fromLatin1(refused) << false;
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("1e9") << QStringLiteral("1e9") << true;
  }
  void aCountOutsideTheRangeIsRefused() {
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    auto app = makeApp();
    AnalysisWindow& w = app->analysisWindow();
    w.studyPhotonsBox->setText(QStringLiteral("1000"));
    click(w.studyButton);
    QVERIFY(!w.studyRunning());
    QCOMPARE(w.status(),
             QStringLiteral(
                 "高速計算にはスペクトルが必要です。設定ウィンドウで「OK」を押してください。"));
    click(app->settingsWindow().okButton);
    w.studyPhotonsBox->setText(typed);
    QTest::keyClick(w.studyPhotonsBox, Qt::Key_Return);
    QCOMPARE(w.studyRunning(), taken);
    if (!taken) {
      QCOMPARE(w.status(),
               QStringLiteral(
                   "高速計算の光子数 '%1' は使えません。1 から 10⁹ までの整数を入れてください。")
                   .arg(typed));
      return;
    }
    QCOMPARE(w.studyProgress->maximum(),
             static_cast<int>(readTypedText(typed.toStdString()).value));
    w.endStudy();
    QVERIFY(!w.studyRunning());
    QCOMPARE(w.studyButton->text(), QStringLiteral("高速計算"));
    QCOMPARE(app->simulation().observer<ImageReceptor>()->histories, std::uint64_t{0});
  }

  // The study needs a simulation with a receptor and a dose to add to, and tallies that count its
  // photons; without them there is none.
  void withoutAReceptorAndADoseThereIsNoStudy() {
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    QVERIFY(data.ok());
    Simulation sim(std::move(data.tables), ClockTime{0, 0});
    BeamTallies tallies(sim);
    for (int kinds = 0; kinds < 4; ++kinds) {
      sim.observers.remove<ImageReceptor>();
      sim.observers.remove<DoseTally>();
      if (kinds & 1)
        sim.observers.add(std::make_unique<ImageReceptor>(sim.tables->grid.phantomDepth, 0.0));
      if (kinds & 2) sim.observers.add(std::make_unique<DoseTally>(*sim.tables));
      AnalysisWindow w(analysisInputsOf(sim, &tallies));
      QCOMPARE(w.studyButton != nullptr, kinds == 3);
      AnalysisWindow untallied(analysisInputsOf(sim, nullptr));
      QVERIFY(untallied.studyButton == nullptr);
    }
  }

  // "END" during a study stops its threads and waits for them before the program ends; the study
  // adds nothing. And a program closed during a study ends cleanly (the sanitizers watch).
  void theProgramEndsDuringAStudy() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    AnalysisWindow& w = app->analysisWindow();
    startStudy(w, kLongStudy);
    QTRY_VERIFY_WITH_TIMEOUT(w.studyProgress->value() > 0, 120000);
    bool ended = false;
    app->endProgram = [&] {
      QVERIFY(!w.studyRunning());
      ended = true;
    };
    click(app->simulationWindow().endButton);
    QVERIFY(ended);
    QCOMPARE(app->simulation().observer<ImageReceptor>()->histories, std::uint64_t{0});

    startStudy(w, kLongStudy);
    app.reset();
  }
};

QTEST_MAIN(FastStudyTest)
#include "fast_study_gui_test.moc"
