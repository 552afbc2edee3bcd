// The analysis window's series tab on the offscreen platform, driven through its boxes and
// buttons: the base it takes from the windows, the points it plots (the figures of its own runs),
// the CSV and PNG it saves, what it refuses, how it is cancelled, and what it leaves alone (the
// simulation window's counters, histogram, generator and tallies).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <set>

#include "analysis/analysis_window.h"
#include "analysis/exposure_pane.h"
#include "analysis/lessons_pane.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
#include "analysis/series_pane.h"
#include "common/csv_number.h"
#include "csv_tables.h"
#include "dose/dose_tally.h"
#include "gui_app.h"
#include "receptor/image_receptor.h"

using namespace qolva;
using test::click;
using test::makeApp;

namespace {

// Enough photons that every point's grid figures are defined: through 20 cm of water at 60 kV
// the grid images' 4 x 4 pixels at the centre see only a handful of photons per 20 000, and a
// stream that leaves them empty makes the Bucky factor infinite.
constexpr std::uint64_t kPointPhotons = 60000;

// Equal, or both NaN: a figure the run did not tally is NaN in the plot and in the result alike.
bool same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

void chooseFigure(SeriesPane& pane, const char* name) {
  const int index = pane.figureBox->findData(QString::fromLatin1(name));
  QVERIFY2(index >= 0, name);
  pane.figureBox->setCurrentIndex(index);
}

// The plot shows, point by point, the value and the figure with its sigma of the last result,
// each bar inside the axes.
void checkPlotted(const SeriesPane& pane, const char* figureName) {
  const SeriesResult* result = pane.lastResult();
  QVERIFY(result != nullptr);
  const FigureEntry* figure = findFigure(figureName);
  QVERIFY(figure != nullptr);
  const auto& points = pane.plot->points();
  QCOMPARE(points.size(), result->points.size());
  QCOMPARE(pane.pointTable->rowCount(), static_cast<int>(points.size()));
  const SeriesPlot::Range x = pane.plot->xRange(), y = pane.plot->yRange();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Measured m = figure->compute(result->points[i].run);
    QCOMPARE(points[i].x, result->points[i].value);
    QVERIFY2(same(points[i].y, m.value), figureName);
    QVERIFY2(same(points[i].sigma, m.sigma), figureName);
    QVERIFY(std::isfinite(m.value));
    QVERIFY(x.low < points[i].x && points[i].x < x.high);
    const double bar = std::isfinite(m.sigma) ? m.sigma : 0.0;
    QVERIFY2(y.low <= m.value - bar && m.value + bar <= y.high, figureName);
    QCOMPARE(pane.pointTable->item(static_cast<int>(i), 0)->text(),
             QString::number(result->points[i].value));
  }
}

void waitForTheEnd(const SeriesPane& pane) {
  QTRY_VERIFY_WITH_TIMEOUT(!pane.running(), 300000);
}

QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class SeriesTest : public QObject {
  Q_OBJECT

 private slots:
  // The series plot's value axis holds every point with its bar: a narrow spike of one point, the
  // top of the tallest bar (higher than any point) and the foot of the lowest.
  void theSeriesPlotHoldsItsHighestPointAndBar() {
    std::vector<SeriesPlot::Point> points;
    for (int i = 1; i <= 10; ++i)
      points.push_back({static_cast<double>(i), 5.0, 0.1});
    points[3] = {4.0, 9.0, std::nan("")};  // the spike, without a bar
    points[6] = {7.0, 7.5, 3.0};           // its bar reaches 10.5, above the spike
    points[8] = {9.0, 4.0, 2.5};           // and its foot 1.5, below every point
    SeriesPlot plot(nullptr);
    plot.resize(520, 320);
    plot.setPoints(points);
    plot.grab();
    const SeriesPlot::Range y = plot.yRange();
    QVERIFY2(y.high >= 10.5, qPrintable(QString::number(y.high)));
    QVERIFY2(y.low <= 1.5, qPrintable(QString::number(y.low)));
    // A spike alone, with no bar above it, is held too.
    points[6].sigma = 0.0;
    plot.setPoints(points);
    QVERIFY(plot.yRange().high >= 9.0);
  }

  // A series of three voltages from settings changed in every window (another voltage, a gap, a
  // grid, another mAs), after a run of the simulation window: the base is those settings, the
  // plot shows the figure chosen of each point and another figure of the same points without a
  // new run, the CSV and the PNG say what the series was, and the simulation window and its
  // tallies are as they were.
  void aSeriesPlotsItsPointsAndSavesThem() {
    auto app = makeApp();
    app->settingsWindow().aluminiumBox->setText(QStringLiteral("2"));
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("300"));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    w.receptorPane()->gapBox->setValue(10.0);
    w.scatterControlPane()->gridBox->setChecked(true);
    w.exposurePane()->mAsBox->setText(QStringLiteral("20"));
    emit w.exposurePane()->mAsBox->editingFinished();

    SeriesPane* pane = w.seriesPane();
    QVERIFY(pane != nullptr);
    // The tab stands just before the lessons.
    const int tab = w.tabs().indexOf(pane);
    QCOMPARE(w.tabs().tabText(tab), QStringLiteral("系列"));
    QCOMPARE(w.tabs().indexOf(w.lessonsPane()), tab + 1);
    w.tabs().setCurrentIndex(tab);
    QCOMPARE(pane->valuesBox->text(), QStringLiteral("60, 80, 100, 120"));
    QCOMPARE(pane->photonsBox->text(), QStringLiteral("1000000"));
    QCOMPARE(pane->figureBox->count(), static_cast<int>(figureTable().size()));
    QVERIFY(pane->figureBox->findData(QStringLiteral("cnrSquaredPerDose")) >= 0);
    QCOMPARE(pane->lastResult(), nullptr);

    const Simulation& sim = app->simulation();
    const auto histogram = sim.energyHistogram;
    const RunCounters counters = sim.counters;
    QStringList boxes;
    for (const CounterField& field : kCounterFields)
      boxes << app->simulationWindow().counterBox(field.counter)->text();
    QVERIFY(counters.incident == 300);
    const ImageReceptor receptor = *sim.observer<ImageReceptor>();
    const DoseTally dose = *sim.observer<DoseTally>();
    LaggedFibonacci generator = sim.random;

    QSignalSpy finished(pane, &SeriesPane::seriesFinished);
    // A full-width digit and a full-width comma, as a Japanese input method types them.
    pane->valuesBox->setText(QStringLiteral("60, ８０，100"));
    pane->photonsBox->setText(QString::number(kPointPhotons));
    chooseFigure(*pane, "hvl1MmAl");
    click(pane->runButton);
    QVERIFY(pane->running());
    QCOMPARE(pane->runButton->text(), QStringLiteral("中止"));
    QVERIFY(!pane->valuesBox->isEnabled());
    waitForTheEnd(*pane);
    QCOMPARE(pane->runButton->text(), QStringLiteral("実行"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(pane->progressBar->value(), static_cast<int>(3 * kPointPhotons));

    const SeriesResult* result = pane->lastResult();
    QVERIFY(result != nullptr);
    QVERIFY(!result->stopped);
    QVERIFY2(result->failure.empty(), result->failure.c_str());
    QCOMPARE(result->plan.setting, SeriesSetting::VoltageKV);
    QCOMPARE(result->plan.values, (std::vector<double>{60.0, 80.0, 100.0}));
    QCOMPARE(result->plan.photons, kPointPhotons);
    QCOMPARE(result->plan.firstStream, std::uint64_t{1000001});
    QCOMPARE(result->plan.clock.minutes, 0);
    QCOMPARE(result->points.size(), std::size_t{3});
    for (const SeriesPoint& point : result->points)
      QCOMPARE(point.run.histories, kPointPhotons);
    // The base is what the windows had in use.
    QCOMPARE(result->base.beam.voltageKV, 100.0);
    QCOMPARE(result->base.beam.aluminiumMm, 2.0);
    QCOMPARE(result->base.gapCm, 10.0);
    QVERIFY(result->base.grid.has_value());
    QCOMPARE(result->base.grid->ratio, 10.0);
    QCOMPARE(result->base.exposure.mAs, 20.0);
    QVERIFY(result->base.experiment == sim.experiment);

    checkPlotted(*pane, "hvl1MmAl");
    const std::vector<SeriesPlot::Point> hvl = pane->plot->points();
    // The first HVL grows with the voltage: the points are in the order of the values.
    QVERIFY(hvl[0].y < hvl[1].y && hvl[1].y < hvl[2].y);
    chooseFigure(*pane, "meanDoseMGy");
    QVERIFY(!pane->running());
    QCOMPARE(pane->lastResult(), result);
    checkPlotted(*pane, "meanDoseMGy");
    QVERIFY(pane->plot->points()[0].y != hvl[0].y);
    chooseFigure(*pane, "gridFigures.buckyFactor");
    checkPlotted(*pane, "gridFigures.buckyFactor");

    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("series.csv"));
    QCOMPARE(pane->saveCsv(csvPath), QString());
    const QStringList lines = readLines(csvPath);
    QStringList stamp, rows;
    for (const QString& line : lines)
      (line.startsWith(QLatin1Char('#')) ? stamp : rows) << line;
    QVERIFY(stamp.first().startsWith(QStringLiteral("# software,Qolva ")));
    for (const char* expected :
         {"# voltageKV,100", "# aluminiumMm,2", "# gapCm,10", "# photons,60000", "# clock,00:00",
          "# seriesSetting,voltageKV", "# seriesValues,60 80 100", "# photonsPerPoint,60000",
          "# firstStream,1000001", "# baseGapCm,10", "# baseGridRatio,10", "# baseMAs,20"}) {
      QVERIFY2(stamp.contains(QString::fromUtf8(expected)), expected);
    }
    QString header = QStringLiteral("voltageKV");
    for (const FigureEntry& figure : figureTable())
      header += QStringLiteral(",%1,%1.sigma")
                    .arg(QString::fromUtf8(figure.name.data(), figure.name.size()));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], header);
    std::set<QString> distinct;
    for (int i = 0; i < 3; ++i) {
      const QStringList fields = rows[i + 1].split(QLatin1Char(','));
      QCOMPARE(fields.size(), 1 + 2 * static_cast<int>(figureTable().size()));
      QCOMPARE(fields[0], QString::number(result->points[i].value));
      int column = 1;
      for (const FigureEntry& figure : figureTable()) {
        const Measured m = figure.compute(result->points[i].run);
        QCOMPARE(fields[column++], QString::fromStdString(csvNumber(m.value)));
        QCOMPARE(fields[column++], QString::fromStdString(csvNumber(m.sigma)));
      }
      distinct.insert(rows[i + 1].section(QLatin1Char(','), 1));
    }
    QCOMPARE(distinct.size(), std::size_t{3});
    // And pandas reads it as one table of numbers, a row per point.
    const test::Outcome typed =
        test::checkCsvTables(dir.path().toStdString(), {{"series", "series.csv"}});
    QVERIFY2(typed.status == 0, (typed.out + typed.err).c_str());

    const QString pngPath = dir.filePath(QStringLiteral("series.png"));
    QCOMPARE(pane->savePng(pngPath), QString());
    const QImage png(pngPath);
    QVERIFY(!png.isNull());
    QCOMPARE(png.width(), pane->plot->width());
    // The stamp's lines lie under the plot, and the same pairs are its text chunks.
    QVERIFY(png.height() > pane->plot->height());
    QCOMPARE(png.copy(0, 0, pane->plot->width(), pane->plot->height()),
             pane->plot->grab().toImage().convertToFormat(png.format()));
    QCOMPARE(png.text(QStringLiteral("seriesSetting")), QStringLiteral("voltageKV"));
    QCOMPARE(png.text(QStringLiteral("photonsPerPoint")), QStringLiteral("60000"));
    QVERIFY(png.text(QStringLiteral("software")).startsWith(QStringLiteral("Qolva ")));

    // Nothing of the simulation window's run changed.
    QVERIFY(sim.energyHistogram == histogram);
    for (const CounterField& field : kCounterFields) {
      QCOMPARE(sim.counters.*field.member, counters.*field.member);
      QCOMPARE(app->simulationWindow().counterBox(field.counter)->text(),
               boxes[static_cast<int>(counterIndex(field.counter))]);
    }
    QCOMPARE(sim.observer<ImageReceptor>()->histories, receptor.histories);
    QVERIFY(sim.observer<ImageReceptor>()->primaryEnergyKeV == receptor.primaryEnergyKeV);
    QCOMPARE(sim.observer<DoseTally>()->incidentKeV, dose.incidentKeV);
    LaggedFibonacci after = sim.random;
    for (int d = 0; d < 100; ++d)
      QCOMPARE(after.next(), generator.next());

    // The next series follows streams of its own.
    pane->preparePlan(SeriesSetting::MAs, {5.0}, 1000);
    click(pane->runButton);
    QVERIFY2(pane->running(), qPrintable(w.status()));
    waitForTheEnd(*pane);
    QCOMPARE(pane->lastResult()->plan.firstStream, std::uint64_t{1001001});
    QCOMPARE(pane->lastResult()->plan.setting, SeriesSetting::MAs);
    QCOMPARE(finished.count(), 2);
  }

  // What cannot be a series is refused in the status line naming what was typed, and nothing
  // runs.
  void whatCannotBeASeriesIsRefused_data() {
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("photons");
    QTest::addColumn<QString>("said");
    const int kV = static_cast<int>(SeriesSetting::VoltageKV);
    QTest::newRow("not a number") << kV << QStringLiteral("60, abc") << QStringLiteral("20000")
                                  << QStringLiteral("'abc' は数ではありません");
    QTest::newRow("a number and more")
        << kV << QStringLiteral("60, 80kV") << QStringLiteral("20000") << QStringLiteral("'80kV'");
    QTest::newRow("below the range")
        << kV << QStringLiteral("20") << QStringLiteral("20000")
        << QStringLiteral("'20' は使えません。管電圧 (kV) は 30 から 150 kV");
    QTest::newRow("a grid ratio between none and the least")
        << static_cast<int>(SeriesSetting::GridRatio) << QStringLiteral("0, 2")
        << QStringLiteral("20000") << QStringLiteral("'2' は使えません");
    QTest::newRow("an empty list") << kV << QStringLiteral(" , ") << QStringLiteral("20000")
                                   << QStringLiteral("系列の値がありません");
    QString many;
    for (int v = 0; v <= SeriesPane::kMostValues; ++v)
      many += QStringLiteral("%1, ").arg(40 + v);
    QTest::newRow("too many values")
        << kV << many << QStringLiteral("20000") << QStringLiteral("20 個までです (21 個あります)");
    QTest::newRow("too few photons") << kV << QStringLiteral("60") << QStringLiteral("999")
                                     << QStringLiteral("光子数 '999' は使えません");
    QTest::newRow("too many photons") << kV << QStringLiteral("60") << QStringLiteral("1e9")
                                      << QStringLiteral("光子数 '1e9' は使えません");
    QTest::newRow("photons not whole") << kV << QStringLiteral("60") << QStringLiteral("1500.5")
                                       << QStringLiteral("光子数 '1500.5' は使えません");
  }
  void whatCannotBeASeriesIsRefused() {
    QFETCH(int, setting);
    QFETCH(QString, values);
    QFETCH(QString, photons);
    QFETCH(QString, said);
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    AnalysisWindow& w = app->analysisWindow();
    SeriesPane& pane = *w.seriesPane();
    pane.settingBox->setCurrentIndex(pane.settingBox->findData(setting));
    pane.valuesBox->setText(values);
    pane.photonsBox->setText(photons);
    click(pane.runButton);
    QVERIFY(!pane.running());
    QVERIFY2(w.status().contains(said), qPrintable(w.status()));
    QCOMPARE(pane.lastResult(), nullptr);
    QCOMPARE(pane.runButton->text(), QStringLiteral("実行"));
  }

  // A point whose spectrum is refused (less than no aluminium: the inherent filtration typed below
  // zero, the added aluminium taken away) ends the series: the status line says why, and the
  // points before it are kept and plotted.
  void aRefusedPointEndsTheSeriesAndSaysWhy() {
    auto app = makeApp();
    app->settingsWindow().inherentBox->setText(QStringLiteral("-0.5"));
    click(app->settingsWindow().okButton);
    AnalysisWindow& w = app->analysisWindow();
    SeriesPane& pane = *w.seriesPane();
    QSignalSpy finished(&pane, &SeriesPane::seriesFinished);
    pane.preparePlan(SeriesSetting::AluminiumMm, {1.0, 0.0, 2.0}, 2000);
    click(pane.runButton);
    waitForTheEnd(pane);
    QCOMPARE(finished.count(), 1);
    const SeriesResult* result = pane.lastResult();
    QVERIFY(result != nullptr);
    QVERIFY(!result->failure.empty());
    QCOMPARE(result->points.size(), std::size_t{1});
    QCOMPARE(pane.plot->points().size(), std::size_t{1});
    QVERIFY2(w.status().contains(QStringLiteral("系列は失敗しました")), qPrintable(w.status()));
    QVERIFY2(w.status().contains(QString::fromStdString(result->failure)), qPrintable(w.status()));
  }

  // Before "OK" there is no spectrum to take the base from.
  void aSeriesNeedsASpectrum() {
    auto app = makeApp();
    SeriesPane& pane = *app->analysisWindow().seriesPane();
    pane.preparePlan(SeriesSetting::VoltageKV, {60.0}, 1000);
    click(pane.runButton);
    QVERIFY(!pane.running());
    QVERIFY2(app->analysisWindow().status().contains(QStringLiteral("スペクトルが必要です")),
             qPrintable(app->analysisWindow().status()));
  }

  // A plan set from outside fills the boxes and starts nothing; each setting chosen offers its
  // own values.
  void aPlanFillsTheBoxes() {
    auto app = makeApp();
    SeriesPane& pane = *app->analysisWindow().seriesPane();
    pane.preparePlan(SeriesSetting::GapCm, {0.0, 2.5, 15.0}, 5000);
    QCOMPARE(pane.settingBox->currentData().toInt(), static_cast<int>(SeriesSetting::GapCm));
    QCOMPARE(pane.valuesBox->text(), QStringLiteral("0, 2.5, 15"));
    QCOMPARE(pane.photonsBox->text(), QStringLiteral("5000"));
    QVERIFY(!pane.running());
    QCOMPARE(pane.plot->points().size(), std::size_t{0});
    std::set<QString> lists;
    for (const SeriesSettingInfo& info : seriesSettings()) {
      pane.settingBox->setCurrentIndex(pane.settingBox->findData(static_cast<int>(info.setting)));
      lists.insert(pane.valuesBox->text());
      // Every value offered is one a series takes.
      for (const QString& v : pane.valuesBox->text().split(QStringLiteral(", ")))
        QVERIFY2(seriesValueError(info.setting, v.toDouble()).empty(), qPrintable(v));
    }
    QCOMPARE(lists.size(), seriesSettings().size());
    // Both languages name every setting and figure: a figure added to the table without a name
    // here would show its bare key.
    QStringList japanese;
    for (int i = 0; i < pane.figureBox->count(); ++i)
      japanese << pane.figureBox->itemText(i);
    QStringList settingsJapanese;
    for (int i = 0; i < pane.settingBox->count(); ++i)
      settingsJapanese << pane.settingBox->itemText(i);
    app->setLanguage(QStringLiteral("en"), false);
    for (int i = 0; i < pane.figureBox->count(); ++i) {
      const QString key = pane.figureBox->itemData(i).toString();
      const QString english = pane.figureBox->itemText(i);
      QVERIFY2(!japanese[i].startsWith(key) && !english.startsWith(key), qPrintable(key));
      QVERIFY2(japanese[i] != english, qPrintable(key));
    }
    for (int i = 0; i < pane.settingBox->count(); ++i)
      QVERIFY(settingsJapanese[i] != pane.settingBox->itemText(i));
    QCOMPARE(pane.runButton->text(), QStringLiteral("Run"));
    QCOMPARE(pane.saveCsvButton->text(), QStringLiteral("Save CSV…"));
    QCOMPARE(
        pane.figureBox->itemText(pane.figureBox->findData(QStringLiteral("cnrSquaredPerDose"))),
        QStringLiteral("CNR² per mean dose (1/mGy)"));
    QCOMPARE(app->analysisWindow().tabs().tabText(app->analysisWindow().tabs().indexOf(&pane)),
             QStringLiteral("Series"));
  }

  // "Cancel", or Esc in the analysis window, stops the series after the histories being followed;
  // the points finished are kept with the series marked as stopped. A series still running when
  // the window goes is stopped and waited for.
  void cancelKeepsAStoppedSeries_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
  }
  void cancelKeepsAStoppedSeries() {
    QFETCH(bool, escape);
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    SeriesPane& pane = *w.seriesPane();
    w.tabs().setCurrentWidget(&pane);
    QSignalSpy finished(&pane, &SeriesPane::seriesFinished);
    pane.preparePlan(SeriesSetting::VoltageKV, {60.0, 80.0, 100.0}, SeriesPane::kMostPhotons);
    click(pane.runButton);
    QVERIFY(pane.running());
    QTRY_VERIFY_WITH_TIMEOUT(pane.progressBar->value() > 0, 120000);
    if (escape) {
      QApplication::setActiveWindow(&w);
      // The figure's box keeps working during a series, and may have the focus.
      QVERIFY(pane.figureBox->isEnabled());
      pane.figureBox->setFocus();
      QTest::keyClick(pane.figureBox, Qt::Key_Escape);
    } else {
      click(pane.runButton);
    }
    QVERIFY(!pane.running());
    QCOMPARE(pane.runButton->text(), QStringLiteral("実行"));
    QVERIFY(pane.valuesBox->isEnabled());
    QCOMPARE(finished.count(), 1);
    const SeriesResult* result = pane.lastResult();
    QVERIFY(result != nullptr);
    QVERIFY(result->stopped);
    QVERIFY(result->points.size() < 3);
    QCOMPARE(result->plan.stop, nullptr);
    QVERIFY2(w.status().contains(QStringLiteral("系列を中止しました")), qPrintable(w.status()));
    QTemporaryDir dir;
    QCOMPARE(pane.saveCsv(dir.filePath(QStringLiteral("stopped.csv"))), QString());
    QVERIFY(readLines(dir.filePath(QStringLiteral("stopped.csv")))
                .contains(QStringLiteral("# stopped,yes")));
    const test::Outcome typed =
        test::checkCsvTables(dir.path().toStdString(), {{"series", "stopped.csv"}});
    QVERIFY2(typed.status == 0, (typed.out + typed.err).c_str());

    click(pane.runButton);
    QVERIFY(pane.running());
    app.reset();
  }
};

QTEST_MAIN(SeriesTest)
#include "series_gui_test.moc"
