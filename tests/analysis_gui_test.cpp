// The analysis window on the offscreen platform: opened as a student opens it, its figures after
// "OK", what it saves, and the run controls of the context menu.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "analysis/analysis_window.h"
#include "analysis/beam_quality_pane.h"
#include "analysis/dose_pane.h"
#include "analysis/receptor_pane.h"
#include "analysis/spectrum_plot.h"
#include "display/palette.h"
#include "gui_app.h"
#include "quality/beam_quality.h"

using namespace qolva;
using test::click;
using test::makeApp;

namespace {

QAction* menuAction(QolvaApp& app, const char* name) {
  auto* action = app.contextMenu().findChild<QAction*>(QString::fromLatin1(name));
  if (action == nullptr) {
    for (QAction* a : app.contextMenu().actions()) {
      if (a->objectName() == QLatin1String(name)) action = a;
    }
  }
  return action;
}

QString label(QWidget& pane, const char* name) {
  auto* l = pane.findChild<QLabel*>(QString::fromLatin1(name));
  return l != nullptr ? l->text() : QStringLiteral("(missing)");
}

// Accepts the save dialog that `parent` has just opened with `path`.
void answerSaveDialog(QWidget* parent, const QString& path) {
  // Dialogs answered before are closed, and deleted only later.
  QFileDialog* dialog = nullptr;
  for (QFileDialog* d : parent->findChildren<QFileDialog*>(QStringLiteral("SaveDialog"))) {
    if (d->isVisible()) dialog = d;
  }
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->windowModality(), Qt::NonModal);
  dialog->selectFile(path);
  static_cast<QDialog*>(dialog)->accept();
}

QStringList csvRow(const QStringList& lines, const QString& key) {
  for (const QString& line : lines) {
    if (line.startsWith(key + QLatin1Char(','))) return line.split(QLatin1Char(','));
  }
  return {};
}

QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

}  // namespace

class AnalysisTest : public QObject {
  Q_OBJECT

 private slots:
  void opensFromTheContextMenuOfBothWindows() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    for (QWidget* window : {static_cast<QWidget*>(&app->settingsWindow()),
                            static_cast<QWidget*>(&app->simulationWindow())}) {
      app->analysisWindow().hide();
      QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(30, 30),
                                   window->mapToGlobal(QPoint(30, 30)));
      QApplication::sendEvent(window, &rightClick);
      QVERIFY(app->contextMenu().isVisible());
      QAction* open = menuAction(*app, "showAnalysis");
      QVERIFY(open != nullptr);
      QCOMPARE(open->shortcut(), QKeySequence(Qt::Key_F2));
      app->contextMenu().hide();
      open->trigger();
      QVERIFY(app->analysisWindow().isVisible());
    }
    // The two specified windows are as they were.
    QCOMPARE(app->settingsWindow().size(), QSize(863, 709));
    QCOMPARE(app->simulationWindow().size(), QSize(1160, 737));
    // Closing it ends nothing.
    app->analysisWindow().close();
    QVERIFY(app->simulationWindow().isVisible());
  }

  void theF2KeyOpensIt() {
    auto app = makeApp();
    QApplication::setActiveWindow(&app->settingsWindow());
    QTest::keyClick(&app->settingsWindow(), Qt::Key_F2);
    QVERIFY(app->analysisWindow().isVisible());
  }

  void showsTheQualityOfEachAcceptedSpectrum() {
    auto app = makeApp();
    BeamQualityPane& pane = app->analysisWindow().beamQualityPane();
    QCOMPARE(label(pane, "hvl1Al"), QStringLiteral("—"));
    click(app->settingsWindow().okButton);
    const BeamQuality q =
        beamQuality(app->simulation().spectrum, app->simulation().tables->filters);
    QCOMPARE(label(pane, "hvl1Al"),
             QString::fromStdString(fixedText(q.aluminium.firstMm, 3)) + QStringLiteral(" mmAl"));
    QCOMPARE(label(pane, "hvl2Cu"),
             QString::fromStdString(fixedText(q.copper.secondMm, 3)) + QStringLiteral(" mmCu"));
    QCOMPARE(label(pane, "meanEnergy"),
             QString::fromStdString(fixedText(q.meanEnergyKeV, 2)) + QStringLiteral(" keV"));
    QVERIFY(label(pane, "settings").contains(QStringLiteral("100 kV")));

    app->settingsWindow().voltageBox->setText(QStringLiteral("60"));
    click(app->settingsWindow().okButton);
    const QString at60 = label(pane, "hvl1Al");
    QVERIFY(at60 != QString::fromStdString(fixedText(q.aluminium.firstMm, 3)) + " mmAl");
    QVERIFY(label(pane, "settings").contains(QStringLiteral("60 kV")));

    // A refused "OK" leaves the 60 kV spectrum in use, and the window says so.
    app->settingsWindow().voltageBox->setText(QStringLiteral("120"));
    app->settingsWindow().copperBox->setText(QStringLiteral("-1"));
    click(app->settingsWindow().okButton);
    QCOMPARE(label(pane, "hvl1Al"), at60);
    QVERIFY(label(pane, "settings").contains(QStringLiteral("60 kV")));
    QVERIFY(
        app->analysisWindow().status().contains(QStringLiteral("銅フィルタが負の厚さ (−1 mm)")));
  }

  void savesItsPictureAndDataThroughTheButtons() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("500"));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    BeamQualityPane& pane = app->analysisWindow().beamQualityPane();
    QTemporaryDir dir;

    const QString png = dir.filePath(QStringLiteral("quality.png"));
    click(pane.savePictureButton);
    answerSaveDialog(&pane, png);
    const QImage picture(png);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), pane.size() * pane.devicePixelRatioF());
    QVERIFY(app->analysisWindow().status().contains(png));

    // Saving again over it asks first, in a box that blocks nothing.
    QFile::resize(png, 0);
    click(pane.savePictureButton);
    answerSaveDialog(&pane, png);
    auto* question = pane.findChild<QMessageBox*>(QStringLiteral("OverwriteQuestion"));
    QVERIFY(question != nullptr);
    QCOMPARE(question->windowModality(), Qt::NonModal);
    QCOMPARE(QFileInfo(png).size(), 0);
    click(static_cast<QPushButton*>(question->button(QMessageBox::Yes)));
    QVERIFY(!QImage(png).isNull());

    const QString csv = dir.filePath(QStringLiteral("quality.csv"));
    click(pane.exportDataButton);
    answerSaveDialog(&pane, csv);
    const QStringList lines = readLines(csv);
    const BeamQuality& q = pane.quality();
    QCOMPARE(csvRow(lines, QStringLiteral("hvl1Al")).value(1).toDouble(), q.aluminium.firstMm);
    QCOMPARE(csvRow(lines, QStringLiteral("homogeneityCu")).value(1).toDouble(),
             q.copper.homogeneity);
    // The spectrum's rows: 1 to 100 keV, bins 2 to 200, and their photon shares add up to 1.
    double sum = 0.0;
    int rows = 0;
    for (const QString& line :
         lines.mid(lines.indexOf(QStringLiteral("energyKeV,relativePhotons")) + 1)) {
      if (line.isEmpty()) continue;
      sum += line.section(QLatin1Char(','), 1, 1).toDouble();
      ++rows;
    }
    QCOMPARE(rows, 199);
    QVERIFY(std::abs(sum - 1.0) < 1e-9);

    // A place that cannot be written is reported, not ignored.
    click(pane.exportDataButton);
    answerSaveDialog(&pane, QStringLiteral("/nonexistent/folder/quality.csv"));
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("保存できませんでした")));
  }

  void theContextMenuSavesThePanelsAndTheCounts() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("300"));
    click(app->simulationWindow().startButton);
    QTemporaryDir dir;

    const QString side = dir.filePath(QStringLiteral("side.png"));
    menuAction(*app, "saveSideView")->trigger();
    answerSaveDialog(&app->simulationWindow(), side);
    QCOMPARE(QImage(side).convertToFormat(QImage::Format_RGB32),
             app->simulationWindow().projectionPanel->image());

    const QString spectrum = dir.filePath(QStringLiteral("spectrum.png"));
    menuAction(*app, "saveSpectrumPanel")->trigger();
    answerSaveDialog(&app->simulationWindow(), spectrum);
    QCOMPARE(QImage(spectrum).convertToFormat(QImage::Format_RGB32),
             app->simulationWindow().spectrumPanel->image());

    const QString counts = dir.filePath(QStringLiteral("counts.csv"));
    menuAction(*app, "saveCounts")->trigger();
    answerSaveDialog(&app->simulationWindow(), counts);
    const QStringList lines = readLines(counts);
    const RunCounters& c = app->simulation().counters;
    QCOMPARE(csvRow(lines, QStringLiteral("incident")).value(1).toULongLong(), c.incident);
    QCOMPARE(csvRow(lines, QStringLiteral("incoherent")).value(1).toULongLong(), c.incoherent);
    QCOMPARE(csvRow(lines, QStringLiteral("transmittedPrimary")).value(1).toULongLong(),
             c.transmittedPrimary);
    std::uint64_t sampled = 0;
    for (int k = 1; k <= kEnergyBins; ++k) {
      const QStringList row = csvRow(lines, QString::number(0.5 * k, 'f', 1));
      QCOMPARE(row.value(1).toULongLong(), app->simulation().energyHistogram[k]);
      sampled += row.value(1).toULongLong();
    }
    QCOMPARE(sampled, std::uint64_t{300});
  }

  // Esc ends a long run after the photon in progress; the end-of-run drawing follows, and a
  // "Start" pressed in the run is reported as ignored.
  void escapeStopsARunAndStartInsideOneIsReported() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    f1.photonsPerRunBox->setText(QStringLiteral("1000000"));
    QTimer watcher;
    std::uint64_t pressedAt = 0;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (app->simulation().counters.incident < 200) return;
      watcher.stop();
      click(f1.startButton);
      QApplication::setActiveWindow(&f1);
      pressedAt = app->simulation().counters.incident;
      QTest::keyClick(&f1, Qt::Key_Escape);
    });
    watcher.start(0);
    click(f1.startButton);
    QVERIFY(pressedAt >= 200);
    QCOMPARE(app->simulation().counters.incident, pressedAt);
    QCOMPARE(f1.incidentBox->text(), QString::number(pressedAt));
    QVERIFY(!app->simulation().runInProgress);
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("Start")));
    // The phantom's outline of the end-of-run overlay.
    QCOMPARE(test::pixelAt(*f1.projectionPanel, 300.0, 1000.0), paletteColor(11));
    // The next run is whole again.
    f1.photonsPerRunBox->setText(QStringLiteral("10"));
    click(f1.startButton);
    QCOMPARE(app->simulation().counters.incident, pressedAt + 10);
  }

  // During a run the plot's samples follow the histogram a few times a second.
  void theSamplesFollowTheRun() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    auto* plot = app->analysisWindow().findChild<SpectrumPlot*>();
    QVERIFY(plot != nullptr);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("100000"));
    std::uint64_t seenInRun = 0;
    QTimer::singleShot(600, [&] {
      seenInRun = plot->sampleTotal();
      app->stopRun();
    });
    click(app->simulationWindow().startButton);
    QVERIFY(seenInRun > 0);
    QVERIFY(seenInRun < 100000);
  }

  // The receptor pane follows a run while it goes on, and its gap starts new images.
  void theReceptorPaneFollowsTheRun() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ReceptorPane* pane = app->analysisWindow().receptorPane();
    QVERIFY(pane != nullptr);
    app->analysisWindow().tabs().setCurrentWidget(pane);
    const QString before = label(*pane, "landed");
    const QImage emptyFilm = pane->totalView->image().copy();
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("1000000"));
    QString during;
    QTimer::singleShot(700, [&] {
      during = label(*pane, "landed");
      app->stopRun();
    });
    click(app->simulationWindow().startButton);
    QVERIFY(during != before);
    QVERIFY(pane->totalView->image() != emptyFilm);
    const ImageReceptor& receptor = *app->simulation().receptor;
    std::uint64_t primaries = 0;
    for (auto n : receptor.primaryCount)
      primaries += n;
    QCOMPARE(primaries, app->simulation().counters.transmittedPrimary);

    pane->gapBox->setValue(10.0);
    QCOMPARE(receptor.gapCm(), 10.0);
    QCOMPARE(*std::max_element(receptor.scatterCount.begin(), receptor.scatterCount.end()),
             std::uint64_t{0});
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("10.0 cm")));
    QVERIFY(label(*pane, "landed").startsWith(QStringLiteral("0")));
  }

  void theReceptorPaneSavesItsPictureAndData() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("3000"));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    ReceptorPane& pane = *app->analysisWindow().receptorPane();
    app->analysisWindow().tabs().setCurrentWidget(&pane);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("receptor.png"));
    click(pane.savePictureButton);
    answerSaveDialog(&pane, png);
    QCOMPARE(QImage(png).size(), pane.size() * pane.devicePixelRatioF());

    const QString csv = dir.filePath(QStringLiteral("receptor.csv"));
    click(pane.exportDataButton);
    answerSaveDialog(&pane, csv);
    const QStringList lines = readLines(csv);
    QCOMPARE(csvRow(lines, QStringLiteral("gapCm")).value(1), QStringLiteral("0"));
    const ImageReceptor& receptor = *app->simulation().receptor;
    const int images = lines.indexOf(QRegularExpression(QStringLiteral("^image,scatterCount,.*")));
    QVERIFY(images > 0);
    for (int row = 0; row < ImageReceptor::kRows; ++row) {
      const QStringList values = lines[images + 1 + row].split(QLatin1Char(','));
      QCOMPARE(values.size(), ImageReceptor::kColumns);
      for (int column = 0; column < ImageReceptor::kColumns; ++column) {
        QCOMPARE(values[column].toULongLong(),
                 receptor.scatterCount[ImageReceptor::index(column, row)]);
      }
    }
    const int profile = lines.indexOf(QStringLiteral("xCm,primaryKeV,totalKeV"));
    QVERIFY(profile > 0);
    QCOMPARE(lines.mid(profile + 1).filter(QRegularExpression(QStringLiteral("^[0-9]"))).size(),
             ImageReceptor::kColumns);

    // "Reset" clears the images with the counters.
    click(app->simulationWindow().resetButton);
    QVERIFY(label(pane, "landed").startsWith(QStringLiteral("0")));
  }

  // The dose pane follows the run, its energy balance adds up, and it saves what it shows.
  void theDosePaneFollowsTheRunAndSavesIt() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    DosePane* pane = app->analysisWindow().dosePane();
    QVERIFY(pane != nullptr);
    app->analysisWindow().tabs().setCurrentWidget(pane);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("1000000"));
    QString during;
    QTimer::singleShot(700, [&] {
      during = label(*pane, "balance");
      app->stopRun();
    });
    click(app->simulationWindow().startButton);
    QVERIFY(during.contains(QStringLiteral("keV")));
    QVERIFY(!during.startsWith(QStringLiteral("入射 0 keV")));
    // The three numbers of the balance add up, to the keV they are shown in.
    app->analysisWindow().samplesChanged();
    const QRegularExpression number(QStringLiteral("([0-9]+) keV"));
    std::vector<double> values;
    for (auto it = number.globalMatch(label(*pane, "balance")); it.hasNext();)
      values.push_back(it.next().captured(1).toDouble());
    QCOMPARE(values.size(), std::size_t{3});
    QVERIFY(std::abs(values[0] - values[1] - values[2]) <= 1.0);

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("dose.png"));
    click(pane->savePictureButton);
    answerSaveDialog(pane, png);
    QVERIFY(!QImage(png).isNull());
    const QString csv = dir.filePath(QStringLiteral("dose.csv"));
    pane->sliceBox->setCurrentIndex(1);  // the central slice
    click(pane->exportDataButton);
    answerSaveDialog(pane, csv);
    const QStringList lines = readLines(csv);
    QVERIFY(
        lines.contains(QStringLiteral("map,central slice,Gy per photon; one row per depth "
                                      "cell, one column per x cell")));
    const int axis = lines.indexOf(QStringLiteral("depthCm,doseGyPerPhoton"));
    QVERIFY(axis > 0);
    QCOMPARE(lines.mid(axis + 1).filter(QRegularExpression(QStringLiteral("^[0-9]"))).size(), 20);
    QCOMPARE(csvRow(lines, QStringLiteral("incidentPhotons")).value(1).toULongLong(),
             app->simulation().counters.incident);

    click(app->simulationWindow().resetButton);
    QVERIFY(label(*pane, "balance").startsWith(QStringLiteral("入射 0 keV")));
  }

  // The panes' figures come with their uncertainty, and none is shown from too few photons: below
  // 10 000, and again at a new gap, whose images start afresh.
  void figuresShowTheirUncertaintyOnlyFromEnoughPhotons() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ReceptorPane& receptor = *app->analysisWindow().receptorPane();
    DosePane& dose = *app->analysisWindow().dosePane();
    const QString tooFew = QStringLiteral("光子が少なすぎます");
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("3000"));
    click(app->simulationWindow().startButton);
    receptor.refresh(true);
    dose.refresh(true);
    QCOMPARE(label(receptor, "boneContrast"),
             QStringLiteral("一次線のみ %1\n散乱線を含む %1").arg(tooFew));
    QCOMPARE(label(dose, "meanDose"), tooFew);
    QCOMPARE(label(dose, "figureOfMerit"), tooFew);

    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("9000"));
    click(app->simulationWindow().startButton);
    receptor.refresh(true);
    dose.refresh(true);
    const QRegularExpression measured(QStringLiteral("^-?[0-9.]+ ± [0-9.]+$"));
    for (const QString& line : label(receptor, "boneContrast").split(QLatin1Char('\n'))) {
      const QString figure = line.section(QLatin1Char(' '), 1);
      QVERIFY2(measured.match(figure).hasMatch(), qPrintable(line));
    }
    QVERIFY2(measured.match(label(dose, "meanDose")).hasMatch(),
             qPrintable(label(dose, "meanDose")));
    QVERIFY2(label(dose, "figureOfMerit").contains(QStringLiteral(" ± ")),
             qPrintable(label(dose, "figureOfMerit")));

    receptor.gapBox->setValue(10.0);
    receptor.refresh(true);
    dose.refresh(true);
    QCOMPARE(label(receptor, "scatterToPrimary"), tooFew);
    QCOMPARE(label(dose, "boneCnr"), tooFew);
    QVERIFY(measured.match(label(dose, "meanDose")).hasMatch());  // the dose goes on
  }

  void axisTopsAreRoundNumbers_data() {
    QTest::addColumn<double>("largest");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::newRow("0.0245") << 0.0245 << 0.025 << 0.005;
    QTest::newRow("0.011") << 0.011 << 0.015 << 0.0025;
    QTest::newRow("0.01") << 0.01 << 0.01 << 0.002;
    QTest::newRow("7") << 7.0 << 8.0 << 2.0;
    QTest::newRow("0") << 0.0 << 1.0 << 0.2;
  }
  void axisTopsAreRoundNumbers() {
    QFETCH(double, largest);
    QFETCH(double, top);
    QFETCH(double, step);
    const AxisScale axis = niceAxis(largest);
    QVERIFY(std::abs(axis.top - top) < 1e-12);
    QVERIFY(std::abs(axis.step - step) < 1e-12);
  }
};

QTEST_MAIN(AnalysisTest)
#include "analysis_gui_test.moc"
