// The receptor pane: its images during a run, its gap and the ranges of its boxes, its profile,
// and what it saves.
#include "analysis/experiment_control.h"
#include "analysis_test_kit.h"
#include "pane_fixture.h"

using test::PaneFixture;

namespace {

// The number a figure's text begins with ("0.338 ± 0.012" gives 0.338); NaN without one.
double leadingNumber(const QString& text) {
  bool ok = false;
  const double v = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
  return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

// The mean of `value(column, row)` over the 4 x 4 pixels from (column, row) on.
template <class F>
double squareMean(int column, int row, F value) {
  double sum = 0.0;
  for (int r = row; r < row + 4; ++r) {
    for (int c = column; c < column + 4; ++c)
      sum += value(c, r);
  }
  return sum / 16.0;
}

}  // namespace

class ReceptorPaneTest : public QObject {
  Q_OBJECT

 private slots:
  // The pane alone, on a receptor made by hand in which every pixel differs: the photons it says
  // landed are the counts' sums, and its scatter-to-primary ratio is that of the 4 x 4 pixels
  // around the centre, worked out here from the pixels themselves; a square one pixel off would
  // show a ratio that differs by more than the one shown.
  void aPaneAloneShowsTheFiguresOfAHandMadeReceptor() {
    PaneFixture& fixture = PaneFixture::shared();
    Simulation& sim = fixture.simulation();
    ImageReceptor handMade(sim.tables->grid.phantomDepth, 0.0);
    handMade.histories = 2 * kFewestPhotonsForFigures;
    auto primary = [](int c, int r) { return 50.0 * (1 + ImageReceptor::index(c, r)); };
    auto scatter = [](int c, int r) { return 10.0 * (c + 1) * (r + 1) * (r + 1); };
    for (int r = 0; r < ImageReceptor::kRows; ++r) {
      for (int c = 0; c < ImageReceptor::kColumns; ++c) {
        const int i = ImageReceptor::index(c, r);
        handMade.primaryCount[i] = 1 + i;
        handMade.scatterCount[i] = 7 + 3 * std::uint64_t(i);
        handMade.primaryEnergyKeV[i] = primary(c, r);
        handMade.scatterEnergyKeV[i] = scatter(c, r);
        // Each pixel's energy from many histories of a few photons each: a small spread.
        handMade.primarySquaresKeV2[i] = 2.0 * primary(c, r) * primary(c, r) / handMade.histories;
        handMade.scatterSquaresKeV2[i] = 2.0 * scatter(c, r) * scatter(c, r) / handMade.histories;
      }
    }
    PaneInputs in = fixture.inputs();
    in.receptor = &handMade;
    ExperimentControl settings(sim, &fixture.tallies(), nullptr);
    ReceptorPane pane(in, settings, nullptr);
    pane.refresh(true);

    // 1 + 2 + ... + 6400 primaries, 7 + 3 i scattered photons in pixel i.
    const std::uint64_t primaries = 6400ull * 6401 / 2,
                        scattered = 7ull * 6400 + 3ull * 6399 * 6400 / 2;
    QCOMPARE(label(pane, "landed"), QStringLiteral("%1\n(一次線 %2、散乱線 %3)")
                                        .arg(primaries + scattered)
                                        .arg(primaries)
                                        .arg(scattered));

    // The centre's 4 x 4 pixels from column and row 38, and the water's from column 32, row 38:
    // each shown as its own, and one pixel off either way would show another number.
    for (const auto& [name, column] :
         {std::pair{"scatterToPrimary", 38}, std::pair{"scatterToPrimaryWater", 32}}) {
      const double ratio = squareMean(column, 38, scatter) / squareMean(column, 38, primary);
      const QString shown = label(pane, name);
      QVERIFY2(shown.contains(u'±'), qPrintable(shown));
      const double tolerance = 2e-3 * ratio;
      QVERIFY2(std::abs(leadingNumber(shown) - ratio) < tolerance,
               qPrintable(QStringLiteral("%1: %2 against %3").arg(name, shown).arg(ratio)));
      for (const auto& [dc, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const double off =
            squareMean(column + dc, 38 + dr, scatter) / squareMean(column + dc, 38 + dr, primary);
        QVERIFY(std::abs(off - ratio) > 4 * tolerance);
      }
    }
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
    const ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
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
    const QImage picture(png);
    QCOMPARE(picture.size(), pane.plots->size() * pane.devicePixelRatioF());
    QVERIFY(pane.plots->findChildren<QAbstractButton*>().isEmpty());
    QVERIFY(pane.plots->findChildren<QAbstractSpinBox*>().isEmpty());
    QVERIFY(pane.plots->isAncestorOf(pane.scatterView));
    QCOMPARE(picture.text(QStringLiteral("photons")), QStringLiteral("3000"));
    QCOMPARE(picture.text(QStringLiteral("gapCm")), QStringLiteral("0"));

    const QString csv = dir.filePath(QStringLiteral("receptor.csv"));
    click(pane.exportDataButton);
    answerSaveDialog(&pane, csv);
    const QStringList lines = readLines(csv);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^# "))),
             (QStringList{"# software,Qolva " QOLVA_VERSION, "# voltageKV,100",
                          "# inherentMmAl,2.5", "# aluminiumMm,1", "# copperMm,0", "# gapCm,0",
                          "# photons,3000", "# clock,00:00"}));
    QCOMPARE(lines.indexOf(QStringLiteral("kind,quantity,value,unit,uncertainty,xCm,yCm,"
                                          "primaryEnergyKeV,scatterEnergyKeV,primaryCount,"
                                          "scatterCount,primaryKeV,totalKeV")),
             8);
    QCOMPARE(csvRow(lines, QStringLiteral("incidentPhotons")).value(1), QStringLiteral("3000"));
    QCOMPARE(csvRow(lines, QStringLiteral("gapCm")).value(1), QStringLiteral("0"));
    const ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
    // Each figure beside its uncertainty, the bone's total-image contrast as the core gives it.
    const ReceptorSummary summary = summarise(receptor);
    const QStringList bone = csvRow(lines, QStringLiteral("boneContrastTotal"));
    QCOMPARE(bone.value(1).toDouble(), summary.boneContrastTotal);
    QCOMPARE(bone.value(3).toDouble(), summary.boneContrastTotalUncertainty);
    QVERIFY(summary.boneContrastTotalUncertainty > 0.0);
    // A row per pixel, y outermost, at the pixel's centre.
    const QList<QStringList> pixels = rowsOfKind(lines, QStringLiteral("image"));
    QCOMPARE(pixels.size(), ImageReceptor::kPixels);
    for (int row = 0; row < ImageReceptor::kRows; ++row) {
      for (int column = 0; column < ImageReceptor::kColumns; ++column) {
        const int i = ImageReceptor::index(column, row);
        const QStringList& pixel = pixels[i];
        QCOMPARE(pixel.size(), 13);
        QCOMPARE(pixel[5].toDouble(), 0.5 * column + 0.25);
        QCOMPARE(pixel[6].toDouble(), 0.5 * row + 0.25);
        QCOMPARE(pixel[7], QString::fromStdString(csvNumber(receptor.primaryEnergyKeV[i])));
        QCOMPARE(pixel[10].toULongLong(), receptor.scatterCount[i]);
      }
    }
    QCOMPARE(rowsOfKind(lines, QStringLiteral("profile")).size(), ImageReceptor::kColumns);

    // "Reset" clears the images with the counters.
    click(app->simulationWindow().resetButton);
    QVERIFY(label(pane, "landed").startsWith(QStringLiteral("0")));
  }

  // The receptor pane's profile holds the brightest pixel of its central rows, under the legend.
  void theReceptorProfileHoldsItsBrightestPixel() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ReceptorPane& pane = *app->analysisWindow().receptorPane();
    app->analysisWindow().tabs().setCurrentWidget(&pane);
    // One bright pixel in the central rows, under the legend's corner, and a dim image.
    ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
    for (double& e : receptor.primaryEnergyKeV)
      e = 40.0;
    receptor.primaryEnergyKeV[ImageReceptor::index(76, 39)] = 90000.0;
    receptor.primaryCount[ImageReceptor::index(76, 39)] = 1;
    pane.refresh(true);
    auto* profile = pane.findChild<LinePlot*>(QStringLiteral("profilePlot"));
    QVERIFY(profile != nullptr);
    profile->grab();
    double highest = 0.0;
    std::size_t at = 0;
    const LinePlot::Curve& total = profile->curves().front();
    for (std::size_t i = 0; i < total.y.size(); ++i) {
      if (total.y[i] > highest) {
        highest = total.y[i];
        at = i;
      }
    }
    QVERIFY(highest > 10000.0);
    const PlotAxes axes = profile->shownAxes();
    QVERIFY(axes.y.top >= highest);
    const QPointF spike = axes.at(total.x[at], highest);
    QVERIFY(standsClear(spike, spike, axes.area, profile->shownLegend()));
  }

  // A gap typed beyond 0 to 100 cm is refused, and said so; the box used to drop the last
  // keystroke and read "150" as 15.
  void aGapTypedBeyondTheRangeIsRefusedAndSaid() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ReceptorPane& pane = *app->analysisWindow().receptorPane();
    app->analysisWindow().tabs().setCurrentWidget(&pane);
    typeInto(pane.gapBox, QStringLiteral("150"));
    QCOMPARE(pane.gapBox->value(), 0.0);
    QCOMPARE(app->simulation().observer<ImageReceptor>()->gapCm(), 0.0);
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("150 cm は使わず")));
    typeInto(pane.gapBox, QStringLiteral("35"));
    QCOMPARE(app->simulation().observer<ImageReceptor>()->gapCm(), 35.0);
    QVERIFY(!app->analysisWindow().status().contains(QStringLiteral("150")));
    // Typing 150 again at 100 cm changes nothing, and still says why.
    pane.gapBox->setValue(100.0);
    typeInto(pane.gapBox, QStringLiteral("150"));
    QCOMPARE(app->simulation().observer<ImageReceptor>()->gapCm(), 100.0);
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("150 cm は使わず、100.0 cm")));
  }

  // Every number box of the receptor and scatter-control panes takes the value at each end of its
  // range, and refuses one just beyond either end: the box keeps the value in use, the setting and
  // the tallies stay as they were, and the status line names the box and its range, in the
  // window's language.
  void everyBoxOfTheReceptorPanesRefusesAValueBeyondItsRange_data() {
    QTest::addColumn<QString>("box");  // its object name; a "scatter." one is that pane's
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("below");
    QTest::addColumn<QString>("above");
    QTest::addColumn<QString>("said");  // the name and range the status line gives
    const struct {
      const char* box;
      double low, high;
      const char *below, *above, *japanese, *english;
    } boxes[] = {
        {"gap", 0.0, 100.0, "-0.1", "100.1", "エアギャップ は 0 cm から 100 cm まで",
         "Air gap takes 0 cm to 100 cm"},
        {"fieldX", 2.0, 34.0, "1.9", "34.1", "照射野 (x × y) は 2 cm から 34 cm まで",
         "Field (x × y) takes 2 cm to 34 cm"},
        {"fieldY", 2.0, 34.0, "1.9", "34.1", "照射野 (x × y) は 2 cm から 34 cm まで",
         "Field (x × y) takes 2 cm to 34 cm"},
        {"fsd", 40.0, 200.0, "39.9", "200.1", "焦点-表面間距離 は 40 cm から 200 cm まで",
         "Focus-surface distance takes 40 cm to 200 cm"},
        {"scatter.fieldX", 2.0, 34.0, "1.9", "34.1", "照射野 (x × y) は 2 cm から 34 cm まで",
         "Field (x × y) takes 2 cm to 34 cm"},
        {"scatter.fieldY", 2.0, 34.0, "1.9", "34.1", "照射野 (x × y) は 2 cm から 34 cm まで",
         "Field (x × y) takes 2 cm to 34 cm"},
        {"scatter.fsd", 40.0, 200.0, "39.9", "200.1", "焦点-表面間距離 は 40 cm から 200 cm まで",
         "Focus-surface distance takes 40 cm to 200 cm"},
        {"scatter.gridRatio", 4.0, 16.0, "3.9", "16.1", "グリッド比 は 4 : 1 から 16 : 1 まで",
         "Grid ratio takes 4 : 1 to 16 : 1"},
        {"scatter.gridLines", 20.0, 80.0, "19.9", "80.1", "格子密度 は 20 本/cm から 80 本/cm まで",
         "Strip density takes 20 lines/cm to 80 lines/cm"},
        {"scatter.gridStrip", 10.0, 100.0, "9.9", "100.1", "鉛箔の厚さ は 10 µm から 100 µm まで",
         "Strip thickness takes 10 µm to 100 µm"},
        {"scatter.gridFocus", 10.0, 1000.0, "9.9", "1000.1", "集束距離 は 10 cm から 1000 cm まで",
         "Focus distance takes 10 cm to 1000 cm"},
        {"scatter.gridDecentre", -30.0, 30.0, "-30.1", "30.1",
         "偏位 (横) は -30 cm から 30 cm まで", "Decentring (x) takes -30 cm to 30 cm"},
    };
    for (const auto& b : boxes) {
      for (const char* language : {"ja", "en"}) {
        QTest::newRow(qPrintable(
            QStringLiteral("%1 %2").arg(QString::fromLatin1(b.box), QString::fromLatin1(language))))
            << QString::fromLatin1(b.box) << QString::fromLatin1(language) << b.low << b.high
            << b.below << b.above
            << QString::fromUtf8(language == std::string("ja") ? b.japanese : b.english);
      }
    }
  }
  void everyBoxOfTheReceptorPanesRefusesAValueBeyondItsRange() {
    QFETCH(QString, box);
    QFETCH(QString, language);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, below);
    QFETCH(QString, above);
    QFETCH(QString, said);
    struct JapaneseAgain {
      ~JapaneseAgain() { useLanguage(QStringLiteral("ja")); }
    } japaneseAgain;
    auto app = makeApp();
    app->setLanguage(language, false);
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    const Simulation& sim = app->simulation();
    const bool scatter = box.startsWith(QStringLiteral("scatter."));
    QWidget* pane = scatter ? static_cast<QWidget*>(window.scatterControlPane())
                            : static_cast<QWidget*>(window.receptorPane());
    window.tabs().setCurrentWidget(pane);
    const QString name = scatter ? box.mid(8) : box;
    if (name.startsWith(QStringLiteral("grid"))) {
      // One's own grid, so that every box of it is open.
      window.scatterControlPane()->gridBox->setChecked(true);
      window.scatterControlPane()->gridChoiceBox->setCurrentIndex(
          ScatterControlPane::kCustomChoice);
    }
    auto* spin = pane->findChild<QDoubleSpinBox*>(name);
    QVERIFY(spin != nullptr);
    QVERIFY(spin->isEnabled());
    // What the box sets, as the simulation holds it.
    const auto setting = [&]() -> double {
      const std::optional<GridDesign>& grid = sim.observer<ImageReceptor>()->grid();
      if (name == QLatin1String("gap")) return sim.observer<ImageReceptor>()->gapCm();
      if (name == QLatin1String("fieldX")) return sim.experiment.fieldXCm;
      if (name == QLatin1String("fieldY")) return sim.experiment.fieldYCm;
      if (name == QLatin1String("fsd")) return sim.experiment.fsdCm;
      if (!grid) return std::nan("");
      if (name == QLatin1String("gridRatio")) return grid->ratio;
      if (name == QLatin1String("gridLines")) return grid->linesPerCm;
      if (name == QLatin1String("gridStrip")) return grid->stripUm;
      if (name == QLatin1String("gridFocus")) return grid->focusCm;
      return grid->decentreCm;
    };

    for (double end : {low, high}) {
      typeInto(spin, QString::number(end));
      QCOMPARE(spin->value(), end);
      QCOMPARE(setting(), end);
    }
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("50"));
    click(app->simulationWindow().startButton);
    const std::uint64_t imaged = sim.observer<ImageReceptor>()->histories;
    QVERIFY(imaged > 0);
    const std::uint64_t restarts = app->beamTallies().restarts();
    const QString shown = spin->text();
    for (const QString& beyond : {below, above}) {
      window.showStatus(QString());
      typeInto(spin, beyond);
      QCOMPARE(spin->value(), high);
      QCOMPARE(spin->text(), shown);
      QCOMPARE(setting(), high);
      QCOMPARE(sim.observer<ImageReceptor>()->histories, imaged);
      QCOMPARE(app->beamTallies().restarts(), restarts);
      QVERIFY2(window.status().startsWith(said), qPrintable(window.status()));
      QVERIFY2(window.status().contains(beyond), qPrintable(window.status()));
    }
  }

  // The profile across the centre averages each column over the rows of y 19 to 21 cm, 38 to 41:
  // on an image whose every pixel differs, a row or a column off shows.
  void theProfileAveragesTheCentralRows() {
    std::vector<double> image(ImageReceptor::kPixels);
    for (int row = 0; row < ImageReceptor::kRows; ++row) {
      for (int column = 0; column < ImageReceptor::kColumns; ++column)
        image[ImageReceptor::index(column, row)] = 1000.0 * column + row * row;
    }
    const std::vector<double> profile = centralProfile(image);
    QCOMPARE(profile.size(), std::size_t(ImageReceptor::kColumns));
    const double rows = (38.0 * 38 + 39 * 39 + 40 * 40 + 41 * 41) / 4.0;
    for (int column = 0; column < ImageReceptor::kColumns; ++column)
      QCOMPARE(profile[column], 1000.0 * column + rows);
    // Each value at the middle of its column: 0.25 cm to 39.75 cm across.
    const std::vector<double> x = profileColumnsCm();
    QCOMPARE(x.size(), std::size_t(ImageReceptor::kColumns));
    QCOMPARE(x.front(), 0.25);
    QCOMPARE(x[1], 0.75);
    QCOMPARE(x.back(), 39.75);
  }
};

QTEST_MAIN(ReceptorPaneTest)
#include "receptor_pane_gui_test.moc"
