// The scatter-control pane: the grid chosen, made or refused, its figures and its cut-off in the
// profile, and a pane that fits or scrolls.
#include "analysis/experiment_control.h"
#include "analysis_test_kit.h"
#include "hand_made_receptor.h"
#include "pane_fixture.h"

using test::HandMadeReceptor;
using test::PaneFixture;
namespace regions = test::regions;

class ScatterControlPaneTest : public QObject {
  Q_OBJECT

 private slots:
  // The pane alone, on a receptor made by hand behind a grid, every pixel different: each figure
  // it shows, without and with the grid, is the one summed here straight from the pixels of the
  // regions, to the last decimal it shows. The spreads are small enough that a figure off by a
  // few thousandths, or taken over a region one pixel off, shows another number.
  void aPaneAloneShowsTheFiguresOfAHandMadeReceptor() {
    PaneFixture& fixture = PaneFixture::shared();
    Simulation& sim = fixture.simulation();
    ImageReceptor handMade(sim.tables->grid.phantomDepth, 0.0);
    HandMadeReceptor::fill(handMade, ScatterControlPane::standardGrid(10.0));
    PaneInputs in = fixture.inputs();
    in.receptor = &handMade;
    ExperimentControl settings(sim, &fixture.tallies(), nullptr);
    ScatterControlPane pane(in, settings, nullptr);
    pane.refresh(true);

    using H = HandMadeReceptor;
    const auto p = [](int c, int r) { return H::primary(c, r); };
    const auto s = [](int c, int r) { return H::scatter(c, r); };
    const auto gp = [](int c, int r) { return H::primaryWeight(c, r) * H::primary(c, r); };
    const auto gs = [](int c, int r) { return H::scatterWeight(c, r) * H::scatter(c, r); };
    const auto t = [](int c, int r) { return H::total(c, r); };
    const auto g = [](int c, int r) { return H::totalGrid(c, r); };
    const auto& centre = regions::kCentre;
    const double ep = test::sumOver(centre, p), es = test::sumOver(centre, s);
    const double egp = test::sumOver(centre, gp), egs = test::sumOver(centre, gs);
    const double tp = egp / ep, ts = egs / es, tt = (egp + egs) / (ep + es);
    const struct {
      const char* name;
      double expected;
    } figures[] = {
        {"scatterToPrimaryCentre", es / ep},
        {"boneContrastTotal", test::boneContrast(t)},
        {"lungContrastTotal", test::lungContrast(t)},
        {"primaryTransmission", tp},
        {"scatterTransmission", ts},
        {"totalTransmission", tt},
        {"buckyFactor", 1.0 / tt},
        {"contrastImprovement", tp / tt},
        {"selectivity", tp / ts},
        {"qFactor", tp * tp / tt},
        {"scatterToPrimaryCentreGrid", egs / egp},
        {"boneContrastTotalGrid", test::boneContrast(g)},
        {"lungContrastTotalGrid", test::lungContrast(g)},
    };
    for (const auto& f : figures) {
      const QString text = label(pane, f.name);
      const test::ShownNumber shown = test::shownNumber(text);
      const QString says =
          QStringLiteral("%1: %2, worked out %3").arg(f.name, text).arg(f.expected);
      QVERIFY2(text.contains(QStringLiteral(" ± ")), qPrintable(says));
      // Shown to a thousandth or finer, and within the rounding of its last decimal.
      QVERIFY2(shown.rounding <= 5e-4, qPrintable(says));
      QVERIFY2(std::abs(shown.value - f.expected) <= shown.rounding * (1 + 1e-9), qPrintable(says));
    }
    QCOMPARE(label(pane, "histories"), QString::number(H::kHistories));
    // The profile runs across the centre's rows, 19 to 21 cm, without and with the grid.
    const std::vector<LinePlot::Curve>& curves = pane.profile->curves();
    QCOMPARE(curves.size(), std::size_t{3});
    for (int c : {0, 20, 39, 79}) {
      const auto across = [c](auto image) {
        double sum = 0.0;
        for (int r = 38; r <= 41; ++r)
          sum += image(c, r);
        return sum / 4.0;
      };
      const std::size_t i = static_cast<std::size_t>(c);
      QVERIFY(std::abs(curves[0].y.at(i) - across(t)) < 1e-9 * across(t));
      QVERIFY(std::abs(curves[1].y.at(i) - across(g)) < 1e-9 * across(g));
      QVERIFY(std::abs(curves[2].y.at(i) - across(gp)) < 1e-9 * across(gp));
    }
  }

  // Each standard grid is exactly its design: ratio 6, 8, 10 or 12 at 40 lines/cm, 36 µm of lead
  // in aluminium, focused at 100 cm; decentring and turning over apply to it too. Every change of
  // the grid starts new images, and the status line says so.
  void aStandardGridIsExactlyItsDesignAndEachChangeStartsNewImages() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ScatterControlPane& pane = *app->analysisWindow().scatterControlPane();
    app->analysisWindow().tabs().setCurrentWidget(&pane);
    const ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
    SimulationWindow& f1 = app->simulationWindow();
    f1.photonsPerRunBox->setText(QStringLiteral("300"));
    auto runThenExpectNewImages = [&](auto change) {
      click(f1.startButton);
      QVERIFY(receptor.histories > 0);
      app->analysisWindow().showStatus(QString());
      change();
      QCOMPARE(receptor.histories, std::uint64_t{0});
      QVERIFY2(app->analysisWindow().status().contains(QStringLiteral("新しく始まります")),
               qPrintable(app->analysisWindow().status()));
    };
    QVERIFY(!receptor.grid());
    QVERIFY(!pane.gridChoiceBox->isEnabled());
    runThenExpectNewImages([&] { pane.gridBox->setChecked(true); });
    QVERIFY(receptor.grid());
    QCOMPARE(receptor.grid()->ratio, 10.0);  // the grid offered first
    const double ratios[] = {6.0, 8.0, 10.0, 12.0};
    for (int choice : {3, 0, 1, 2}) {
      if (choice != pane.gridChoiceBox->currentIndex()) {
        runThenExpectNewImages([&] { pane.gridChoiceBox->setCurrentIndex(choice); });
      }
      const GridDesign& d = *receptor.grid();
      QCOMPARE(d.ratio, ratios[choice]);
      QCOMPARE(d.linesPerCm, 40.0);
      QCOMPARE(d.stripUm, 36.0);
      QCOMPARE(d.interspace, GridInterspace::Aluminium);
      QVERIFY(!d.parallel);
      QCOMPARE(d.focusCm, 100.0);
      QCOMPARE(d.decentreCm, 0.0);
      QVERIFY(!d.upsideDown);
      // Its boxes show it and are not to be typed in.
      QCOMPARE(pane.ratioBox->value(), ratios[choice]);
      QVERIFY(!pane.ratioBox->isEnabled());
      QVERIFY(pane.decentreBox->isEnabled());
      QVERIFY(app->analysisWindow().status().contains(
          QStringLiteral("%1:1、40 本/cm、鉛箔 36 µm").arg(ratios[choice])));
    }
    runThenExpectNewImages([&] { pane.decentreBox->setValue(2.5); });
    runThenExpectNewImages([&] { pane.upsideDownBox->setChecked(true); });
    runThenExpectNewImages([&] { pane.gridChoiceBox->setCurrentIndex(3); });
    QCOMPARE(receptor.grid()->ratio, 12.0);
    QCOMPARE(receptor.grid()->decentreCm, 2.5);  // kept from the grid before
    QVERIFY(receptor.grid()->upsideDown);
    // One's own grid starts as the one shown, focused at 80 + 20 + 0 cm: the same grid, and the
    // images go on.
    click(f1.startButton);
    const std::uint64_t imaged = receptor.histories;
    pane.gridChoiceBox->setCurrentIndex(ScatterControlPane::kCustomChoice);
    QCOMPARE(receptor.histories, imaged);
    QCOMPARE(receptor.grid()->ratio, 12.0);
    QVERIFY(pane.ratioBox->isEnabled());
    runThenExpectNewImages([&] { pane.gridBox->setChecked(false); });
    QVERIFY(!receptor.grid());
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("外しました")));
    QCOMPARE(label(pane, "primaryTransmission"), QStringLiteral("—"));
  }

  // One's own grid takes its boxes, focused at first on the focal spot (FSD + depth + gap); a
  // value out of the grid's ranges is refused by name and leaves the grid and its images as they
  // were. The field and the distance set here are those of the receptor pane, and every change
  // tells the window once that the receptor's settings changed.
  void aCustomGridTakesItsBoxesAndARefusedOneChangesNothing() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    ScatterControlPane& pane = *window.scatterControlPane();
    ReceptorPane& receptorPane = *window.receptorPane();
    window.tabs().setCurrentWidget(&pane);
    Simulation& sim = app->simulation();
    const ImageReceptor& receptor = *sim.observer<ImageReceptor>();
    QSignalSpy changed(&window, &AnalysisWindow::receptorSettingsChanged);

    receptorPane.gapBox->setValue(10.0);
    QCOMPARE(changed.count(), 1);
    pane.fsdBox->setValue(120.0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(sim.experiment.fsdCm, 120.0);
    QCOMPARE(receptorPane.fsdBox->value(), 120.0);
    QCOMPARE(receptor.focusSurfaceDistanceCm(), 120.0);
    // Everything that follows a new distance follows it from here too: the settings window's facts.
    auto* distance = app->settingsWindow().findChild<QLabel*>(QStringLiteral("Label13"));
    QVERIFY(distance != nullptr);
    QCOMPARE(distance->text(), QStringLiteral("焦点-被射体間距離 = 120cm"));
    receptorPane.fieldXBox->setValue(15.0);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(pane.fieldXBox->value(), 15.0);
    QCOMPARE(sim.experiment.fieldXCm, 15.0);
    // A side typed beyond its range here is refused and said, as in the receptor pane.
    const int beforeRefusal = changed.count();
    typeInto(pane.fieldYBox, QStringLiteral("50"));
    QCOMPARE(sim.experiment.fieldYCm, 25.0);
    QCOMPARE(pane.fieldYBox->value(), 25.0);
    QCOMPARE(receptorPane.fieldYBox->value(), 25.0);
    QCOMPARE(changed.count(), beforeRefusal);
    QVERIFY2(window.status().contains(QStringLiteral("2 cm から 34 cm までです。50 cm は使わず")),
             qPrintable(window.status()));

    pane.gridBox->setChecked(true);
    pane.gridChoiceBox->setCurrentIndex(ScatterControlPane::kCustomChoice);
    QCOMPARE(pane.focusBox->value(), 120.0 + 20.0 + 10.0);
    QVERIFY(pane.ratioBox->isEnabled());
    QCOMPARE(receptor.grid()->focusCm, 150.0);
    const int beforeBoxes = changed.count();
    pane.ratioBox->setValue(13.0);
    pane.linesBox->setValue(60.0);
    pane.stripBox->setValue(50.0);
    pane.interspaceBox->setCurrentIndex(1);
    pane.decentreBox->setValue(-1.5);
    pane.upsideDownBox->setChecked(true);
    QCOMPARE(changed.count(), beforeBoxes + 6);
    const GridDesign custom = *receptor.grid();
    QCOMPARE(custom.ratio, 13.0);
    QCOMPARE(custom.linesPerCm, 60.0);
    QCOMPARE(custom.stripUm, 50.0);
    QCOMPARE(custom.interspace, GridInterspace::Fibre);
    QCOMPARE(custom.focusCm, 150.0);
    QCOMPARE(custom.decentreCm, -1.5);
    QVERIFY(custom.upsideDown);
    QVERIFY(!custom.parallel);

    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("200"));
    click(app->simulationWindow().startButton);
    const std::uint64_t imaged = receptor.histories;
    QVERIFY(imaged > 0);
    const struct {
      QDoubleSpinBox* box;
      const char* typed;
      const char* said;
    } refused[] = {
        {pane.ratioBox, "20", "グリッド比 は 4 : 1 から 16 : 1 までです。20 : 1 は使わず"},
        {pane.ratioBox, "3.5", "グリッド比 は 4 : 1 から 16 : 1 までです。3.5 : 1"},
        {pane.linesBox, "90", "格子密度 は 20 本/cm から 80 本/cm までです。90 本/cm"},
        {pane.stripBox, "5", "鉛箔の厚さ は 10 µm から 100 µm までです。5 µm"},
        {pane.stripBox, "800", "鉛箔の厚さ は 10 µm から 100 µm までです。800 µm"},
        // Not read as 5: the minus sign stays while it is typed.
        {pane.stripBox, "-5", "鉛箔の厚さ は 10 µm から 100 µm までです。-5 µm"}};
    for (const auto& r : refused) {
      const int emitted = changed.count();
      const double shown = r.box->value();
      typeInto(r.box, QString::fromUtf8(r.typed));
      QVERIFY2(window.status().contains(QString::fromUtf8(r.said)), qPrintable(window.status()));
      QVERIFY(window.status().contains(QStringLiteral("のままにしました")));
      QCOMPARE(receptor.grid()->ratio, custom.ratio);
      QCOMPARE(receptor.grid()->linesPerCm, custom.linesPerCm);
      QCOMPARE(receptor.grid()->stripUm, custom.stripUm);
      QCOMPARE(receptor.histories, imaged);
      QCOMPARE(r.box->value(), shown);  // the box shows the grid in use again
      QCOMPARE(changed.count(), emitted);
    }

    // A parallel grid has no focus to set, nor a focal line to move or turn over.
    pane.parallelBox->setChecked(true);
    QVERIFY(receptor.grid()->parallel);
    QVERIFY(!receptor.grid()->upsideDown);
    QCOMPARE(receptor.grid()->decentreCm, 0.0);
    QVERIFY(!pane.focusBox->isEnabled());
    QVERIFY(!pane.decentreBox->isEnabled());
    QVERIFY(window.status().contains(QStringLiteral("平行")));
  }

  // The covers go with any grid, a standard one too, and stay through a change of grid; the
  // thickness is refused by name beyond the chosen material's range (the box takes up to 10 mm),
  // leaving the grid and its images as they were. The picture and the data carry the covers, and
  // the status line says them in either language.
  void aGridsCoversAreChosenHereRefusedByNameAndSaved() {
    struct JapaneseAgain {
      ~JapaneseAgain() { useLanguage(QStringLiteral("ja")); }
    } japaneseAgain;
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    ScatterControlPane& pane = *window.scatterControlPane();
    window.tabs().setCurrentWidget(&pane);
    const ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
    QVERIFY(!pane.coverBox->isEnabled());
    pane.gridBox->setChecked(true);
    QVERIFY(receptor.grid().has_value());
    QCOMPARE(receptor.grid()->cover, GridCover::None);
    QCOMPARE(receptor.grid()->coverMm, 0.0);
    QVERIFY(pane.coverBox->isEnabled());
    QVERIFY(!pane.coverMmBox->isEnabled());  // no cover, no thickness

    pane.coverBox->setCurrentIndex(2);
    QCOMPARE(receptor.grid()->cover, GridCover::Aluminium);
    QCOMPARE(receptor.grid()->coverMm, 0.5);  // the thickness the box starts at
    QVERIFY(pane.coverMmBox->isEnabled());
    QVERIFY2(window.status().contains(QStringLiteral("カバー アルミニウム 0.5 mm × 2")),
             qPrintable(window.status()));
    QVERIFY(window.status().contains(QStringLiteral("新しく始まります")));
    pane.coverMmBox->setValue(1.5);
    QCOMPARE(receptor.grid()->coverMm, 1.5);
    pane.gridChoiceBox->setCurrentIndex(3);  // 12:1, with the same covers
    QCOMPARE(receptor.grid()->ratio, 12.0);
    QCOMPARE(receptor.grid()->cover, GridCover::Aluminium);
    QCOMPARE(receptor.grid()->coverMm, 1.5);

    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("300"));
    click(app->simulationWindow().startButton);
    const std::uint64_t imaged = receptor.histories;
    QVERIFY(imaged > 0);
    const GridDesign kept = *receptor.grid();
    // A thickness beyond the material's range is refused by the box, with that range.
    for (const char* typed : {"2.01", "12"}) {
      typeInto(pane.coverMmBox, QString::fromUtf8(typed));
      const QString said =
          QStringLiteral("カバーの厚さ は 0 mm から 2 mm までです。%1 mm は使わず、1.50 mm のまま")
              .arg(QString::fromUtf8(typed));
      QVERIFY2(window.status().contains(said), qPrintable(window.status()));
      QVERIFY(*receptor.grid() == kept);
      QCOMPARE(receptor.histories, imaged);
      QCOMPARE(pane.coverBox->currentIndex(), 2);
      QCOMPARE(pane.coverMmBox->value(), kept.coverMm);
    }
    // Carbon fibre may be thicker; aluminium as thick is refused, the fibre kept.
    pane.coverBox->setCurrentIndex(1);
    QCOMPARE(receptor.grid()->cover, GridCover::CarbonFibre);
    QVERIFY(window.status().contains(QStringLiteral("カバー カーボンファイバー 1.5 mm × 2")));
    typeInto(pane.coverMmBox, QStringLiteral("5"));
    QCOMPARE(receptor.grid()->coverMm, 5.0);
    pane.coverBox->setCurrentIndex(2);
    QVERIFY2(window.status().contains(QStringLiteral("カバーの厚さ 5.00 mm は 0 から 2")),
             qPrintable(window.status()));
    QCOMPARE(receptor.grid()->cover, GridCover::CarbonFibre);
    QCOMPARE(pane.coverBox->currentIndex(), 1);

    // Saved with the covers in the picture's text chunks and the data's rows.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("covered.png"));
    click(pane.savePictureButton);
    answerSaveDialog(&pane, png);
    const QImage picture(png);
    QCOMPARE(picture.text(QStringLiteral("gridCover")), QStringLiteral("fibre"));
    QCOMPARE(picture.text(QStringLiteral("gridCoverMm")), QStringLiteral("5"));
    const QString csv = dir.filePath(QStringLiteral("covered.csv"));
    click(pane.exportDataButton);
    answerSaveDialog(&pane, csv);
    const QStringList lines = readLines(csv);
    QVERIFY(lines.contains(QStringLiteral("# gridCover,fibre")));
    QVERIFY(lines.contains(QStringLiteral("# gridCoverMm,5")));

    // In English the list and the status line read so too.
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(pane.coverBox->currentText(), QStringLiteral("Carbon fibre"));
    QCOMPARE(pane.coverBox->itemText(0), QStringLiteral("None"));
    QCOMPARE(pane.coverBox->itemText(2), QStringLiteral("Aluminium"));
    typeInto(pane.coverMmBox, QStringLiteral("0.75"));
    QVERIFY2(window.status().contains(QStringLiteral("carbon fibre covers 2 × 0.75 mm")),
             qPrintable(window.status()));
    pane.coverBox->setCurrentIndex(0);
    QCOMPARE(receptor.grid()->cover, GridCover::None);
    QCOMPARE(receptor.grid()->coverMm, 0.0);
    QVERIFY(!pane.coverMmBox->isEnabled());
    QCOMPARE(pane.coverMmBox->value(), 0.75);  // kept for a cover chosen again
    QVERIFY2(!window.status().contains(QStringLiteral("cover")), qPrintable(window.status()));
  }

  // After a run the pane's figures are the core's, to the digits the uncertainty gives them; the
  // profile holds the plain total and the grid's total and primary, and the pane saves its picture
  // and data with the grid in them.
  void theScatterControlPaneShowsTheCoresFiguresAndSavesThem() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ScatterControlPane& pane = *app->analysisWindow().scatterControlPane();
    app->analysisWindow().tabs().setCurrentWidget(&pane);
    pane.gridBox->setChecked(true);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("12000"));
    click(app->simulationWindow().startButton);
    pane.refresh(true);
    const ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
    const std::uint64_t n = receptor.histories;
    QCOMPARE(n, std::uint64_t{12000});
    const GridFigures f = gridFigures(receptor);
    for (const GridFigureField& field : kGridFigureFields) {
      const Measured m = f.*field.member;
      QCOMPARE(label(pane, field.key), measuredText(m.value, m.sigma, n));
    }
    // Few primaries reach the centre at 12 000 photons; the scatter makes the total measurable.
    QVERIFY2(label(pane, "totalTransmission").contains(QStringLiteral(" ± ")),
             qPrintable(label(pane, "totalTransmission")));
    const ReceptorSummary s = summarise(receptor);
    QCOMPARE(label(pane, "scatterToPrimaryCentre"),
             measuredText(s.scatterToPrimaryCentre, s.scatterToPrimaryCentreUncertainty, n));
    QCOMPARE(label(pane, "scatterToPrimaryWater"),
             measuredText(s.scatterToPrimaryWater, s.scatterToPrimaryWaterUncertainty, n));
    QCOMPARE(label(pane, "boneContrastTotal"),
             measuredText(s.boneContrastTotal, s.boneContrastTotalUncertainty, n));
    QCOMPARE(label(pane, "lungContrastTotal"),
             measuredText(s.lungContrastTotal, s.lungContrastTotalUncertainty, n));
    QCOMPARE(label(pane, "histories"), QStringLiteral("12000"));
    const std::vector<LinePlot::Curve>& curves = pane.profile->curves();
    QCOMPARE(curves.size(), std::size_t{3});
    QCOMPARE(curves[0].y, centralProfile(receptor.totalEnergyKeV()));
    QCOMPARE(curves[1].y, centralProfile(receptor.totalEnergyGridKeV()));
    QCOMPARE(curves[2].y, centralProfile(receptor.primaryEnergyGridKeV));

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("scatter.png"));
    click(pane.savePictureButton);
    answerSaveDialog(&pane, png);
    const QImage picture(png);
    QCOMPARE(picture.size(), pane.plots->size() * pane.devicePixelRatioF());
    QVERIFY(pane.plots->findChildren<QAbstractSpinBox*>().isEmpty());
    QCOMPARE(picture.text(QStringLiteral("photons")), QStringLiteral("12000"));
    QCOMPARE(picture.text(QStringLiteral("gridRatio")), QStringLiteral("10"));
    QCOMPARE(picture.text(QStringLiteral("gridFocusCm")), QStringLiteral("100"));
    const QString csv = dir.filePath(QStringLiteral("scatter.csv"));
    click(pane.exportDataButton);
    answerSaveDialog(&pane, csv);
    const QStringList lines = readLines(csv);
    QVERIFY(lines.contains(QStringLiteral("# photons,12000")));
    QVERIFY(!csvRow(lines, QStringLiteral("totalTransmission")).value(3).isEmpty());
    QVERIFY(lines.contains(QStringLiteral("# gridRatio,10")));
    for (const GridFigureField& field : kGridFigureFields) {
      const QStringList row = csvRow(lines, QString::fromLatin1(field.key));
      QCOMPARE(row.value(1), QString::fromStdString(csvNumber((f.*field.member).value)));
      QCOMPARE(row.value(3), QString::fromStdString(csvNumber((f.*field.member).sigma)));
    }
    QVERIFY(lines.contains(QStringLiteral(
        "kind,quantity,value,unit,uncertainty,xCm,yCm,primaryEnergyKeV,scatterEnergyKeV,"
        "primaryCount,scatterCount,primaryEnergyGridKeV,scatterEnergyGridKeV,primaryKeV,totalKeV,"
        "primaryGridKeV,totalGridKeV")));
  }

  // In the least window and at the size the window opens at, the pane scrolls rather than
  // crushing its controls, and never across.
  void theScatterControlPaneFitsOrScrolls() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    ScatterControlPane& pane = *window.scatterControlPane();
    window.tabs().setCurrentWidget(&pane);
    auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("paneScroll"));
    QVERIFY(scroll != nullptr);
    for (const QSize size : {AnalysisWindow::kPreferredSize, AnalysisWindow::kUsableSize}) {
      window.resize(size);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      // Its columns one below the other where they do not fit side by side: it may scroll up and
      // down, never across.
      QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
      for (QWidget* w : std::initializer_list<QWidget*>{
               pane.fieldXBox, pane.fsdBox, pane.gridChoiceBox, pane.ratioBox, pane.focusBox,
               pane.decentreBox, pane.upsideDownBox, pane.savePictureButton, pane.plainView,
               pane.gridView, pane.profile}) {
        QVERIFY2(w->width() >= w->minimumSizeHint().width() &&
                     w->height() >= w->minimumSizeHint().height(),
                 qPrintable(w->objectName()));
      }
    }
  }

  // Cut-off, on primaries laid by hand along the centre row, each straight from the focal spot:
  // a grid focused on the spot passes the same share at every x, while one turned over or focused
  // too near passes less at the sides than at the centre; moved sideways it passes less
  // everywhere alike. The two images share one grey scale, so the grid's is the lighter.
  void aGridsCutOffShowsInTheProfile_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<double>("focusCm");  // for one's own grid
    QTest::addColumn<double>("decentreCm");
    QTest::addColumn<bool>("upsideDown");
    QTest::addColumn<double>("mostAtTheSides");   // of the centre's share
    QTest::addColumn<double>("leastAtTheSides");  // of the centre's share
    // Beside the slope, a side's photon crosses the grid a little more obliquely (12 cm over 80).
    QTest::newRow("focused on the spot") << 2 << 0.0 << 0.0 << false << 1.0 << 0.99;
    QTest::newRow("upside down") << 2 << 0.0 << 0.0 << true << 0.5 << 0.0;
    QTest::newRow("focused at 60 cm")
        << ScatterControlPane::kCustomChoice << 60.0 << 0.0 << false << 0.9 << 0.0;
    QTest::newRow("decentred 3 cm") << 2 << 0.0 << 3.0 << false << 1.0 << 0.99;
  }
  void aGridsCutOffShowsInTheProfile() {
    QFETCH(int, choice);
    QFETCH(double, focusCm);
    QFETCH(double, decentreCm);
    QFETCH(bool, upsideDown);
    QFETCH(double, mostAtTheSides);
    QFETCH(double, leastAtTheSides);
    auto app = makeApp();
    ScatterControlPane& pane = *app->analysisWindow().scatterControlPane();
    pane.gridBox->setChecked(true);
    pane.gridChoiceBox->setCurrentIndex(choice);
    if (focusCm > 0.0) pane.focusBox->setValue(focusCm);
    pane.decentreBox->setValue(decentreCm);
    pane.upsideDownBox->setChecked(upsideDown);
    ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
    QCOMPARE(receptor.grid()->upsideDown, upsideDown);
    // Entering at x = 8, 20 and 32 cm, they land at 5, 20 and 35 cm: columns 10, 40 and 70.
    for (double x : {8.0, 20.0, 32.0}) {
      receptor.countHistory();
      receptor.tally(primaryFromTheFocalSpot(x, 20.2, 80.0, 60.0));
    }
    pane.refresh(true);
    const std::vector<LinePlot::Curve>& curves = pane.profile->curves();
    QCOMPARE(curves.size(), std::size_t{3});
    auto share = [&](int column) { return curves[2].y[column] / curves[0].y[column]; };
    const double centre = share(40);
    QVERIFY(centre > 0.3 && centre < 1.0);
    for (int side : {10, 70}) {
      const double relative = share(side) / centre;
      QVERIFY2(relative <= mostAtTheSides + 1e-9 && relative >= leastAtTheSides - 1e-9,
               qPrintable(QStringLiteral("column %1: %2").arg(side).arg(relative)));
    }
    if (decentreCm != 0.0) {
      // The same grid in its place passes more, at the centre as everywhere.
      GridDesign centred = *receptor.grid();
      centred.decentreCm = 0.0;
      ImageReceptor inPlace(20.0, 0.0);
      inPlace.setGrid(centred);
      QVERIFY(centre <
              0.95 * inPlace.gridWeight(primaryFromTheFocalSpot(20.0, 20.2, 80.0, 60.0), 20.0));
    }
    // The same grey scale: where the plain film is blackest, the grid's is lighter.
    const QImage plain = pane.plainView->image();
    const QImage gridded = pane.gridView->image();
    QCOMPARE(qGray(plain.pixel(40, 40)), 0);
    QVERIFY(qGray(gridded.pixel(40, 40)) > 0);
  }
};

QTEST_MAIN(ScatterControlPaneTest)
#include "scatter_control_pane_gui_test.moc"
