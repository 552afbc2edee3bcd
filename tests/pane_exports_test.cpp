// What every pane of the analysis window saves, at the fixed clock the widget tests run on: the
// pictures and the data files of each pane after a run, after a fast study has joined it, and a
// series. Each save must succeed and write something; with PANE_EXPORTS_DIR set the files are
// kept there, so that two builds can be compared byte for byte (scripts/compare-pane-exports).
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "analysis/analysis_window.h"
#include "analysis/beam_quality_pane.h"
#include "analysis/dose_pane.h"
#include "analysis/exposure_pane.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
#include "analysis/series_pane.h"
#include "gui_app.h"
#include "transport/parallel_run.h"

using namespace qolva;
using test::click;
using test::makeApp;

namespace {

// Saves with `save` into `dir`/`name` and checks that it said nothing went wrong and wrote a file.
void saved(const QString& dir, const QString& name, const std::function<QString(QString)>& save) {
  const QString path = dir + QLatin1Char('/') + name;
  const QString outcome = save(path);
  QVERIFY2(outcome.isEmpty(), qPrintable(name + QStringLiteral(": ") + outcome));
  QVERIFY2(QFileInfo(path).size() > 0, qPrintable(name));
}

// Every pane's picture and data, under names that begin with `tag`.
void saveEveryPane(AnalysisWindow& w, const QString& dir, const QString& tag) {
  const auto pair = [&](const QString& pane, auto* p) {
    w.tabs().setCurrentWidget(p);
    QCoreApplication::processEvents();
    saved(dir, tag + pane + QStringLiteral(".png"),
          [p](const QString& f) { return p->savePicture(f); });
    saved(dir, tag + pane + QStringLiteral(".csv"),
          [p](const QString& f) { return p->exportData(f); });
  };
  pair(QStringLiteral("quality"), &w.beamQualityPane());
  pair(QStringLiteral("receptor"), w.receptorPane());
  pair(QStringLiteral("scatter"), w.scatterControlPane());
  pair(QStringLiteral("dose"), w.dosePane());
  pair(QStringLiteral("exposure"), w.exposurePane());
}

}  // namespace

class PaneExportsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyPaneSavesItsPictureAndDataAfterARunAStudyAndASeries() {
    QTemporaryDir scratch;
    const QString dir = qEnvironmentVariableIsEmpty("PANE_EXPORTS_DIR")
                            ? scratch.path()
                            : qEnvironmentVariable("PANE_EXPORTS_DIR");
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("6000"));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    w.resize(1100, 640);
    saveEveryPane(w, dir, QStringLiteral("run-"));
    if (QTest::currentTestFailed()) return;

    // The grid on: the scatter-control pane's figures of the grid, and a receptor started anew.
    w.scatterControlPane()->gridBox->setChecked(true);
    click(app->simulationWindow().startButton);
    saveEveryPane(w, dir, QStringLiteral("grid-"));
    if (QTest::currentTestFailed()) return;

    // A fast study of two blocks and a part joins the receptor's and the dose's tallies.
    w.studyPhotonsBox->setText(QString::number(2 * kBlockHistories + 1234));
    click(w.studyButton);
    QVERIFY(w.studyRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!w.studyRunning(), 300000);
    saveEveryPane(w, dir, QStringLiteral("study-"));
    if (QTest::currentTestFailed()) return;

    SeriesPane* series = w.seriesPane();
    QVERIFY(series != nullptr);
    w.tabs().setCurrentWidget(series);
    QSignalSpy finished(series, &SeriesPane::seriesFinished);
    series->valuesBox->setText(QStringLiteral("60, 90"));
    series->photonsBox->setText(QStringLiteral("3000"));
    click(series->runButton);
    QVERIFY2(series->running(), qPrintable(w.status()));
    QTRY_VERIFY_WITH_TIMEOUT(!series->running(), 300000);
    QCOMPARE(finished.count(), 1);
    saved(dir, QStringLiteral("series.csv"),
          [series](const QString& f) { return series->saveCsv(f); });
    saved(dir, QStringLiteral("series.png"),
          [series](const QString& f) { return series->savePng(f); });
  }
};

QTEST_MAIN(PaneExportsTest)

#include "pane_exports_test.moc"
