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
#include "lessons/run_figures.h"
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

// The cells of the row of `quantity` among a figure CSV's rows (those of kind `figure` where the
// file has kinds), from the quantity on; empty when no row has it.
QStringList figureRow(const QString& path, const std::string& quantity) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString key = QString::fromStdString(quantity);
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    QStringList cells = line.split(QLatin1Char(','));
    if (cells.value(0) == QLatin1String("figure")) cells.removeFirst();
    if (cells.value(0) == key) return cells;
  }
  return {};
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

  // Every figure of the figure table, walked row by row, is in the CSV of the pane that shows its
  // tallies (under its key, in its unit, with an uncertainty where it is measured), among the
  // series' figures (by its label in either language, and as two columns of the series' CSV), and
  // is a figure a lesson may name.
  void everyFigureOfTheTableIsInEachOutput() {
    QTemporaryDir dir;
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("20000"));
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    w.resize(1100, 640);
    w.scatterControlPane()->gridBox->setChecked(true);
    click(app->simulationWindow().startButton);
    const auto csvOf = [&](const QString& name, auto* pane) {
      const QString path = dir.filePath(name);
      saved(dir.path(), name, [pane](const QString& f) { return pane->exportData(f); });
      return path;
    };
    const QString quality = csvOf(QStringLiteral("quality.csv"), &w.beamQualityPane());
    const QString receptor = csvOf(QStringLiteral("receptor.csv"), w.receptorPane());
    const QString scatter = csvOf(QStringLiteral("scatter.csv"), w.scatterControlPane());
    const QString dose = csvOf(QStringLiteral("dose.csv"), w.dosePane());
    const QString exposure = csvOf(QStringLiteral("exposure.csv"), w.exposurePane());
    if (QTest::currentTestFailed()) return;

    SeriesPane* series = w.seriesPane();
    QVERIFY(series != nullptr);
    series->valuesBox->setText(QStringLiteral("60"));
    series->photonsBox->setText(QStringLiteral("2000"));
    click(series->runButton);
    QTRY_VERIFY_WITH_TIMEOUT(!series->running(), 300000);
    const QString seriesPath = dir.filePath(QStringLiteral("series.csv"));
    saved(dir.path(), QStringLiteral("series.csv"),
          [series](const QString& f) { return series->saveCsv(f); });
    QFile seriesFile(seriesPath);
    QVERIFY(seriesFile.open(QIODevice::ReadOnly));
    QStringList seriesColumns;
    for (const QString& line : QString::fromUtf8(seriesFile.readAll()).split(QLatin1Char('\n'))) {
      if (!line.startsWith(QLatin1Char('#'))) {
        seriesColumns = line.split(QLatin1Char(','));
        break;
      }
    }

    auto choices = [&] {
      QStringList texts;
      for (int i = 0; i < series->figureBox->count(); ++i)
        texts << series->figureBox->itemText(i);
      return texts;
    };
    const QStringList japanese = choices();
    app->setLanguage(QStringLiteral("en"), false);
    const QStringList english = choices();
    app->setLanguage(QStringLiteral("ja"), false);

    for (const FigureEntry& figure : figureTable()) {
      const std::string name(figure.name);
      const QString where = QString::fromStdString(name);
      QVERIFY2(findFigure(figure.name) == &figure, qPrintable(where));
      std::vector<QString> files;
      switch (figure.section) {
        case FigureSection::BeamQuality:
          files = {quality};
          break;
        case FigureSection::Receptor:
        case FigureSection::Grid:
          files = {receptor, scatter};
          break;
        case FigureSection::Dose:
          files = {dose};
          break;
        case FigureSection::Exposure:
          files = {exposure};
          break;
      }
      for (const QString& file : files) {
        const QStringList row = figureRow(file, std::string(figure.key()));
        QVERIFY2(row.size() >= 4, qPrintable(where + QStringLiteral(" in ") + file));
        bool number = false;
        row[1].toDouble(&number);
        QVERIFY2(number, qPrintable(where + QStringLiteral(": ") + row.join(QLatin1Char(','))));
        QCOMPARE(row[2], QString::fromStdString(figure.asciiUnit()));
        QCOMPARE(row[3].isEmpty(), figure.spread != FigureSpread::Measured);
      }
      const QString unit = figure.unit.empty()
                               ? QString()
                               : QString::fromUtf8(figure.unit.data(), figure.unit.size());
      auto offered = [&](const QStringList& texts, const QString& label) {
        return texts.contains(
            unit.isEmpty() ? label : label + QStringLiteral(" (") + unit + QLatin1Char(')'));
      };
      QVERIFY2(offered(japanese, QString::fromUtf8(figure.label.japanese)), qPrintable(where));
      QVERIFY2(offered(english, QString::fromUtf8(figure.label.english)), qPrintable(where));
      QVERIFY2(seriesColumns.contains(where) && seriesColumns.contains(where + ".sigma"),
               qPrintable(where));
    }
    QCOMPARE(series->figureBox->count(), static_cast<int>(figureTable().size()));
  }
};

QTEST_MAIN(PaneExportsTest)

#include "pane_exports_test.moc"
