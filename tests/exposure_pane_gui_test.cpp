// The exposure pane: the core's figures for the exposure set, refused settings, the AEC and the
// detector's noise, its plot, and what it saves.
#include "analysis/console_pane.h"
#include "analysis_test_kit.h"
#include "hand_made_receptor.h"
#include "pane_fixture.h"

using test::HandMadeReceptor;
using test::PaneFixture;
namespace regions = test::regions;

class ExposurePaneTest : public QObject {
  Q_OBJECT

 private slots:
  // The pane alone, on a receptor made by hand behind a grid, every pixel different: the detector's
  // air kerma, EI, DI, the AEC's mAs, the photons an element counts and the bone shadow's CNR,
  // without and with the grid, are those worked out here from the pixels, the exposure's photons N
  // (which the tube's output and the field set) and the settings, and the pane shows them so.
  void aPaneAloneShowsTheDetectorFiguresOfAHandMadeReceptor() {
    PaneFixture& fixture = PaneFixture::shared();
    Simulation& sim = fixture.simulation();
    ImageReceptor handMade(sim.tables->grid.phantomDepth, 0.0);
    HandMadeReceptor::fill(handMade, ScatterControlPane::standardGrid(10.0));
    PaneInputs in = fixture.inputs();
    in.receptor = &handMade;
    ExposurePane pane(in, nullptr);
    pane.setBeam(BeamSettings{});
    const std::optional<ExposureFigures> f = pane.figures();
    QVERIFY(f.has_value());
    QVERIFY(f->hasDetector && f->hasGrid);

    using H = HandMadeReceptor;
    const ExposureSettings& set = pane.settings();
    const double photonsPerHistory = f->beam.photonsInExposure / double(H::kHistories);
    // keV/g per simulated photon over the centre's 4 cm², in µGy for the exposure.
    const auto kermaUGy = [&](auto image) {
      return test::sumOver(regions::kCentre, image) / 4.0 * photonsPerHistory * 1.602176634e-13 *
             1e6;
    };
    // The photons per pixel beside the rod, the mean of its two sides, in one element of the
    // pitch (mm, so a tenth of it in cm) for the exposure.
    const auto perElement = [&](auto counts) {
      const double perPixel = 0.5 * (test::meanOver(regions::kBoneWaterLeft, counts) +
                                     test::meanOver(regions::kBoneWaterRight, counts));
      const double pitchCm = 0.1 * set.detectorPitchMm;
      return perPixel / 0.25 * pitchCm * pitchCm * photonsPerHistory;
    };
    const auto counts = [](int c, int r) {
      return double(H::primaryCount(c, r) + H::scatterCount(c, r));
    };
    const double kd = kermaUGy(H::airKerma), kdGrid = kermaUGy(H::airKermaGrid);
    const double ei = 100.0 * kd, eiGrid = 100.0 * kdGrid;
    const double di = 10.0 * std::log10(ei / set.eiTarget);
    // The AEC stops where Kd reaches EIT / 100 µGy.
    const double aec = set.mAs * set.eiTarget / 100.0 / kd;
    const double aecGrid = set.mAs * set.eiTarget / 100.0 / kdGrid;
    const double n = perElement(counts), nGrid = perElement(H::countGrid);
    const double cnr = test::boneContrast(H::total) * std::sqrt(n);
    const double cnrGrid = test::boneContrast(H::totalGrid) * std::sqrt(nGrid);
    // CNR grows as √mAs.
    const double forCnr = set.mAs * (set.cnrTarget / cnr) * (set.cnrTarget / cnr);
    const double forCnrGrid = set.mAs * (set.cnrTarget / cnrGrid) * (set.cnrTarget / cnrGrid);
    const auto centre = [](auto image) { return test::sumOver(regions::kCentre, image); };
    const double bucky = centre(H::total) / centre(H::totalGrid);

    const struct {
      const char* name;
      double shown, expected;
    } figures[] = {
        {"Kd", f->detectorAirKermaUGy, kd},
        {"EI", f->exposureIndex, ei},
        {"DI", f->deviationIndex, di},
        {"AEC mAs", f->aecMAs, aec},
        {"photons per element", f->photonsPerDetectorElement, n},
        {"SNR", f->snrPerDetectorElement, std::sqrt(n)},
        {"CNR", f->cnrAtExposure, cnr},
        {"mAs for the CNR", f->mAsForCnrTarget, forCnr},
        {"Kd behind the grid", f->detectorAirKermaGridUGy, kdGrid},
        {"EI behind the grid", f->exposureIndexGrid, eiGrid},
        {"AEC mAs behind the grid", f->aecMAsGrid, aecGrid},
        {"AEC grid factor", f->aecGridFactor, kd / kdGrid},
        {"photons per element behind the grid", f->photonsPerDetectorElementGrid, nGrid},
        {"CNR behind the grid", f->cnrAtExposureGrid, cnrGrid},
        {"mAs for the CNR behind the grid", f->mAsForCnrTargetGrid, forCnrGrid},
    };
    for (const auto& x : figures) {
      QVERIFY2(std::abs(x.shown - x.expected) <= 1e-9 * std::abs(x.expected),
               qPrintable(QStringLiteral("%1: %2, worked out %3")
                              .arg(QString::fromLatin1(x.name))
                              .arg(x.shown, 0, 'g', 12)
                              .arg(x.expected, 0, 'g', 12)));
    }

    // What the labels say of them.
    const test::ShownNumber shownKd = test::shownNumber(label(pane, "detectorAirKerma"));
    QVERIFY2(std::abs(shownKd.value - kd) <= shownKd.rounding * (1 + 1e-9),
             qPrintable(label(pane, "detectorAirKerma") + QStringLiteral(" against %1").arg(kd)));
    QCOMPARE(label(pane, "exposureIndex"),
             QStringLiteral("EI %1 (EIT %2)、DI %3")
                 .arg(QString::number(ei, 'f', 0), QString::number(set.eiTarget),
                      QString::asprintf("%+.1f", di)));
    const test::ShownNumber shownAec = test::shownNumber(label(pane, "aecMAs"));
    QVERIFY2(std::abs(shownAec.value - aec) <= shownAec.rounding * (1 + 1e-9),
             qPrintable(label(pane, "aecMAs") + QStringLiteral(" against %1").arg(aec)));
    const test::ShownNumber shownCnr = test::shownNumber(label(pane, "cnrAtExposure"));
    QVERIFY2(std::abs(shownCnr.value - cnr) <= shownCnr.rounding * (1 + 1e-9),
             qPrintable(label(pane, "cnrAtExposure") + QStringLiteral(" against %1").arg(cnr)));
    QVERIFY2(label(pane, "cnrAtExposure")
                 .endsWith(QStringLiteral("には %1 mAs)").arg(significantText(forCnr, 3))),
             qPrintable(label(pane, "cnrAtExposure")));
    QCOMPARE(label(pane, "behindGrid"),
             QStringLiteral("AEC %1 mAs (グリッドなしの %2 倍)\nブッキー係数 %3、EI %4\n"
                            "CNR %5 (目標には %6 mAs)")
                 .arg(significantText(aecGrid, 3), significantText(kd / kdGrid, 3),
                      significantText(bucky, 3), QString::number(eiGrid, 'f', 0),
                      significantText(cnrGrid, 3), significantText(forCnrGrid, 3)));
    QCOMPARE(pane.deviationBar->deviationIndex(), f->deviationIndex);
  }

  // The detector switched from the air kerma to CsI: the pane's EI, DI, the AEC's mAs and grid
  // factor are then the detector's, EI = 100 × its signal over the centre / its signal per µGy in
  // RQA5, worked out here from the hand-made detector images and the calibration, as qolva-batch
  // computes them; the console pane shows the same EI; the air kerma's EI stays beside them, and
  // the pane says which detector they are of. Back at the air kerma the pane shows what it did.
  void theFiguresAreTheDetectorsInUse() {
    PaneFixture& fixture = PaneFixture::shared();
    Simulation& sim = fixture.simulation();
    using H = HandMadeReceptor;
    const GridDesign grid = ScatterControlPane::standardGrid(10.0);
    ImageReceptor handMade(sim.tables->grid.phantomDepth, 0.0);
    H::fill(handMade, grid);
    PaneInputs in = fixture.inputs();
    in.receptor = &handMade;
    ExposurePane pane(in, nullptr);
    pane.setBeam(BeamSettings{});
    const QString airKermaEi = label(pane, "exposureIndex");
    const QString airKermaGrid = label(pane, "behindGrid");
    const double kermaEi = pane.figures()->exposureIndex;
    QVERIFY(!pane.findChild<QLabel*>(QStringLiteral("exposureDetector"))->isVisibleTo(pane.plots));

    // The detector images by hand, every pixel and image different: CsI keeps about half the
    // energy, more of the primary's than of the scatter's.
    handMade.setDetector(detectorOfKind(DetectorKind::CsI));  // starts new images
    H::fill(handMade, grid);
    const double spread = 200.0 / double(H::kHistories);
    const auto signal = [](int c, int r) {
      return 0.58 * H::primary(c, r) + 0.41 * H::scatter(c, r) + 0.002 * ImageReceptor::index(c, r);
    };
    const auto signalGrid = [](int c, int r) {
      return 0.58 * H::primaryWeight(c, r) * H::primary(c, r) +
             0.41 * H::scatterWeight(c, r) * H::scatter(c, r) + 0.001 * ImageReceptor::index(c, r);
    };
    for (int r = 0; r < ImageReceptor::kRows; ++r) {
      for (int c = 0; c < ImageReceptor::kColumns; ++c) {
        const int i = ImageReceptor::index(c, r);
        const double s = signal(c, r), g = signalGrid(c, r);
        const double q = 0.8 * double(H::primaryCount(c, r)) + 0.7 * double(H::scatterCount(c, r));
        handMade.detectorSignalKeV[i] = s;
        handMade.detectorSignalSquaresKeV2[i] = spread * s * s;
        handMade.detectorQuanta[i] = q;
        handMade.detectorQuantaSquares[i] = 0.9 * q;
        handMade.detectorSignalGridKeV[i] = g;
        handMade.detectorSignalGridSquaresKeV2[i] = spread * g * g;
        handMade.detectorSignalCrossKeV2[i] = spread * s * g;
        handMade.detectorQuantaGrid[i] = 0.3 * q;
        handMade.detectorQuantaGridSquares[i] = 0.2 * q;
      }
    }
    // The same photons, field and distance: the new detector alone makes the pane draw anew.
    pane.refresh();
    const std::optional<ExposureFigures> f = pane.figures();
    QVERIFY(f.has_value());
    QVERIFY(f->hasDetectorSignal && f->hasGrid);
    const DetectorCalibration calibration =
        calibrateDetector(*handMade.detectorResponse(), rqa5Beam(sim.tables->filters));
    QVERIFY(calibration.signalPerKerma > 0.0 && calibration.signalPerKerma != 1.0);
    const ExposureSettings& set = pane.settings();
    const double photonsPerHistory = f->beam.photonsInExposure / double(H::kHistories);
    // The centre's signal per cm² as the RQA5 air kerma that gives it, in µGy for the exposure.
    const auto readingUGy = [&](auto image) {
      return test::sumOver(regions::kCentre, image) / 4.0 * photonsPerHistory * 1.602176634e-13 *
             1e6 / calibration.signalPerKerma;
    };
    const double ei = 100.0 * readingUGy(signal), eiGrid = 100.0 * readingUGy(signalGrid);
    const double aec = set.mAs * set.eiTarget / ei, aecGrid = set.mAs * set.eiTarget / eiGrid;
    // The console's own figures at its mAs, which starts at the exposure pane's.
    ConsolePane console(in, nullptr, nullptr);
    console.exposure = [&pane] { return &pane.settings(); };
    console.setBeam(BeamSettings{});
    console.waitForImage();
    QVERIFY(console.figures().has_value());
    QCOMPARE(console.mAs(), set.mAs);
    const struct {
      const char* name;
      double shown, expected;
    } figures[] = {
        {"EI", f->exposureIndex, ei},
        {"DI", f->deviationIndex, 10.0 * std::log10(ei / set.eiTarget)},
        {"AEC mAs", f->aecMAs, aec},
        {"EI behind the grid", f->exposureIndexGrid, eiGrid},
        {"AEC mAs behind the grid", f->aecMAsGrid, aecGrid},
        {"AEC grid factor", f->aecGridFactor, aecGrid / aec},
        {"the air kerma's EI", f->exposureIndexAirKerma, kermaEi},
        {"the console's EI", console.figures()->exposureIndex, ei},
        {"the console's DI", console.figures()->deviationIndex, f->deviationIndex},
    };
    for (const auto& x : figures) {
      QVERIFY2(std::abs(x.shown - x.expected) <= 1e-9 * std::abs(x.expected),
               qPrintable(QStringLiteral("%1: %2, worked out %3")
                              .arg(QString::fromLatin1(x.name))
                              .arg(x.shown, 0, 'g', 12)
                              .arg(x.expected, 0, 'g', 12)));
    }
    QVERIFY(std::abs(ei / kermaEi - 1.0) > 0.05);  // the detector's EI is not the air kerma's
    QCOMPARE(label(pane, "exposureIndex"),
             QStringLiteral("EI %1 (EIT %2)、DI %3")
                 .arg(QString::number(ei, 'f', 0), QString::number(set.eiTarget),
                      QString::asprintf("%+.1f", f->deviationIndex)));
    const test::ShownNumber shownAec = test::shownNumber(label(pane, "aecMAs"));
    QVERIFY2(std::abs(shownAec.value - aec) <= shownAec.rounding * (1 + 1e-9),
             qPrintable(label(pane, "aecMAs") + QStringLiteral(" against %1").arg(aec)));
    QVERIFY2(label(pane, "behindGrid").contains(QStringLiteral("EI %1").arg(eiGrid, 0, 'f', 0)),
             qPrintable(label(pane, "behindGrid")));
    QLabel* used = pane.findChild<QLabel*>(QStringLiteral("exposureDetector"));
    QVERIFY(used->isVisibleTo(pane.plots));
    const QStringList usedLines = used->text().split(u'\n');
    QCOMPARE(usedLines.size(), 2);
    QCOMPARE(usedLines[0], QStringLiteral("CsI 216 mg/cm² の信号 (RQA5 で較正)"));
    QVERIFY2(usedLines[1].startsWith(QStringLiteral("空気カーマでは EI ")),
             qPrintable(usedLines[1]));
    const test::ShownNumber shownKermaEi =
        test::shownNumber(usedLines[1].section(QStringLiteral("EI "), 1));
    QVERIFY2(std::abs(shownKermaEi.value - kermaEi) <= shownKermaEi.rounding * (1 + 1e-9),
             qPrintable(usedLines[1] + QStringLiteral(" against %1").arg(kermaEi)));
    QCOMPARE(pane.deviationBar->deviationIndex(), f->deviationIndex);
    // The CSV holds the detector's figures and the air kerma's EI beside them.
    const std::string csv = pane.csv();
    QVERIFY(csv.find("\nexposureIndex," + csvNumber(f->exposureIndex) + ",") != std::string::npos);
    QVERIFY(csv.find("\nexposureIndexAirKerma," + csvNumber(kermaEi) + ",") != std::string::npos);

    // Back at the air kerma, the pane shows what it showed.
    handMade.setDetector(DetectorDesign{});
    H::fill(handMade, grid);
    pane.refresh();
    QCOMPARE(label(pane, "exposureIndex"), airKermaEi);
    QCOMPARE(label(pane, "behindGrid"), airKermaGrid);
    QCOMPARE(pane.figures()->exposureIndex, kermaEi);
    QVERIFY(!used->isVisibleTo(pane.plots));
  }

  // The exposure pane's log-log plot holds a spike of one point in its decades, and gives a curve
  // that would end behind the legend (top right) a decade more.
  void theLogLogPlotHoldsItsHighestPoint() {
    for (const double spikeX : {1.0, 800.0}) {
      LogLogPlot plot(nullptr);
      plot.resize(420, 240);
      plot.setXRange(0.1, 1000.0);
      plot.setLegend({{QStringLiteral("骨陰影の CNR (∝ √mAs)"), Qt::blue},
                      {QStringLiteral("ESAK (µGy, ∝ mAs)"), Qt::red}});
      LogLogPlot::Curve curve;
      for (int i = 0; i <= 40; ++i) {
        const double x = std::pow(10.0, -1.0 + 0.1 * i);
        curve.x.push_back(x);
        curve.y.push_back(std::fabs(x - spikeX) < 1e-9 * spikeX ? 52000.0 : 30.0);
      }
      curve.x.push_back(spikeX);  // the spike exactly where it is asked for
      curve.y.push_back(52000.0);
      curve.colour = Qt::red;
      plot.setCurves({curve});
      plot.grab();
      const auto [low, high] = plot.shownDecades();
      QVERIFY(std::pow(10.0, high) >= 52000.0);
      QVERIFY(std::pow(10.0, low) <= 30.0);
      const QRectF area = plot.shownArea();
      const double across = (std::log10(spikeX) + 1.0) / 4.0;
      const double up = (std::log10(52000.0) - low) / (high - low);
      const QPointF spike(area.left() + area.width() * across, area.bottom() - area.height() * up);
      QVERIFY2(standsClear(spike, spike, area, plot.shownLegend()),
               qPrintable(QStringLiteral("%1: decades %2 to %3").arg(spikeX).arg(low).arg(high)));
    }
  }

  // The exposure pane shows the core's figures for the beam in use, formatted as the panes format
  // every figure: the tube output and the beam as soon as there is a spectrum, the backscatter and
  // the doses from enough photons, and the same figures in either language.
  void theExposurePaneShowsTheCoresFigures() {
    struct JapaneseAgain {
      ~JapaneseAgain() { useLanguage(QStringLiteral("ja")); }
    } japaneseAgain;
    auto app = makeApp();
    ExposurePane* pane = app->analysisWindow().exposurePane();
    QVERIFY(pane != nullptr);
    QCOMPARE(label(*pane, "tubeOutput"), QStringLiteral("—"));
    app->settingsWindow().voltageBox->setText(QStringLiteral("80"));
    app->settingsWindow().aluminiumBox->setText(QStringLiteral("2"));
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    app->analysisWindow().tabs().setCurrentWidget(pane);
    const BeamSettings beam{80.0, 2.5, 2.0, 0.0};
    // Too few photons for the backscatter and the doses; the beam needs none.
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("3000"));
    click(app->simulationWindow().startButton);
    pane->refresh();
    const QString tooFew = QStringLiteral("光子が少なすぎます");
    QCOMPARE(label(*pane, "backscatterFactor"), tooFew);
    QCOMPARE(label(*pane, "esak"), tooFew);
    QCOMPARE(label(*pane, "meanDoseMGy"), tooFew);
    QCOMPARE(label(*pane, "organDosesMGy"), QStringLiteral("骨 %1\n肺 %1").arg(tooFew));
    QCOMPARE(exposureLabels(*pane), tooFewForTheDetector(shownExposure(*app, beam)));
    QVERIFY(std::isnan(pane->deviationBar->deviationIndex()));
    QVERIFY(pane->mAsPlot->curves().empty());

    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("12000"));
    click(app->simulationWindow().startButton);
    pane->refresh();
    const Simulation& sim = app->simulation();
    QCOMPARE(sim.observer<BackscatterTally>()->histories, sim.counters.incident);
    const QStringList shown = exposureLabels(*pane);
    QCOMPARE(shown, shownExposure(*app, beam));
    QVERIFY2(label(*pane, "backscatterFactor").endsWith(QStringLiteral(" (15000 個の履歴から)")),
             qPrintable(label(*pane, "backscatterFactor")));
    // What the run gave: backscatter from the water, the bone above the mean.
    const ExposureFigures f = *pane->figures();
    QVERIFY2(f.backscatterFactor > 1.1 && f.backscatterFactor < 1.6,
             qPrintable(QString::number(f.backscatterFactor)));
    QVERIFY(f.boneDoseMGy > f.meanDoseMGy);
    // The reference beam's output at another filtration: Y_ref times F, F below 1 for the added
    // aluminium.
    QVERIFY(f.beam.tubeOutputUGyPerMAs < 50.0 && f.beam.tubeOutputUGyPerMAs > 20.0);
    // The deviation index on its bar, and the square-root law and the proportion on the plot:
    // at ten times the mAs, √10 times the CNR and ten times the ESAK.
    QCOMPARE(pane->deviationBar->deviationIndex(), f.deviationIndex);
    const std::vector<LogLogPlot::Curve>& curves = pane->mAsPlot->curves();
    QCOMPARE(curves.size(), std::size_t{2});
    for (const LogLogPlot::Curve& c : curves) {
      QCOMPARE(c.x.front(), 0.1);
      QVERIFY(std::abs(c.x.back() - 1000.0) < 1e-9);
      QCOMPARE(c.x.size(), std::size_t{41});
    }
    const auto at10 = [](const LogLogPlot::Curve& c) {
      return c.y[static_cast<std::size_t>(
          std::find_if(c.x.begin(), c.x.end(), [](double x) { return std::abs(x - 10.0) < 1e-9; }) -
          c.x.begin())];
    };
    QVERIFY(std::abs(at10(curves[0]) - f.cnrAtExposure) < 1e-9 * f.cnrAtExposure);
    QVERIFY(std::abs(at10(curves[1]) - f.esakUGy) < 1e-9 * f.esakUGy);
    QVERIFY(std::abs(curves[0].y[40] / curves[0].y[30] - std::sqrt(10.0)) < 1e-9);
    QVERIFY(std::abs(curves[1].y[40] / curves[1].y[30] - 10.0) < 1e-9);

    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(label(*pane, "tubeOutput"), shown[0]);
    QCOMPARE(label(*pane, "backscatterFactor"),
             QString(shown[5]).replace(QStringLiteral(" (15000 個の履歴から)"),
                                       QStringLiteral(" (from 15000 histories)")));
    QCOMPARE(label(*pane, "organDosesMGy"),
             QString(shown[8])
                 .replace(QStringLiteral("骨"), QStringLiteral("bone"))
                 .replace(QStringLiteral("肺"), QStringLiteral("lung")));
    app->setLanguage(QStringLiteral("ja"), false);
    QCOMPARE(exposureLabels(*pane), shown);
  }

  // The mAs and the output calibration scale the figures: the photons and the tallies stay as they
  // were, and the status line says so.
  void theMAsAndTheCalibrationOnlyScale_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("outputFactor");  // of the tube output
    QTest::addColumn<double>("factor");        // of Ki, the ESAK, the KAP and every dose
    QTest::newRow("twice the mAs") << "mAs"
                                   << "20" << 1.0 << 2.0;
    QTest::newRow("twice the output") << "outputRef"
                                      << "100" << 2.0 << 2.0;
    // 100 kV: the output grows by (100 / 80)^(3 - 2) with the exponent 3 in place of 2.
    QTest::newRow("another exponent") << "outputExponent"
                                      << "3" << 1.25 << 1.25;
  }
  void theMAsAndTheCalibrationOnlyScale() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(double, outputFactor);
    QFETCH(double, factor);
    auto app = makeApp();
    ExposurePane* pane = &exposurePaneAfter(*app, QStringLiteral("11000"));
    const Simulation& sim = app->simulation();
    const BackscatterTally backscatter = *sim.observer<BackscatterTally>();
    const double deposited = sim.observer<DoseTally>()->depositedKeV;
    const RunCounters counters = sim.counters;
    const ExposureFigures before = *pane->figures();

    auto* edit = pane->findChild<QLineEdit*>(box);
    QVERIFY(edit != nullptr);
    type(edit, typed);
    QCOMPARE(edit->text(), typed);
    const ExposureFigures after = *pane->figures();
    auto same = [](double a, double b) { return std::abs(a - b) <= 1e-12 * std::abs(b); };
    QVERIFY(same(after.beam.tubeOutputUGyPerMAs, outputFactor * before.beam.tubeOutputUGyPerMAs));
    const std::pair<double, double> scaled[] = {
        {after.beam.incidentAirKermaUGy, before.beam.incidentAirKermaUGy},
        {after.beam.kapUGyCm2, before.beam.kapUGyCm2},
        {after.beam.photonsInExposure, before.beam.photonsInExposure},
        {after.esakUGy, before.esakUGy},
        {after.esakUGyUncertainty, before.esakUGyUncertainty},
        {after.meanDoseMGy, before.meanDoseMGy},
        {after.meanDoseMGyUncertainty, before.meanDoseMGyUncertainty},
        {after.boneDoseMGy, before.boneDoseMGy},
        {after.lungDoseMGy, before.lungDoseMGy},
        {after.entranceDoseMGy, before.entranceDoseMGy},
        {after.entranceDoseMGyUncertainty, before.entranceDoseMGyUncertainty},
        {after.detectorAirKermaUGy, before.detectorAirKermaUGy},
        {after.exposureIndex, before.exposureIndex}};
    for (const auto& [now, was] : scaled) {
      QVERIFY(was > 0.0);
      QVERIFY2(same(now, factor * was), qPrintable(QStringLiteral("%1 against %2 x %3")
                                                       .arg(now, 0, 'g', 17)
                                                       .arg(was, 0, 'g', 17)
                                                       .arg(factor)));
    }
    QCOMPARE(after.backscatterFactor, before.backscatterFactor);
    // The CNR grows as the square root of the photons; the AEC's mAs and the mAs for the CNR
    // wanted are those that give the same detector kerma and the same photons as before.
    QVERIFY(same(after.cnrAtExposure, std::sqrt(factor) * before.cnrAtExposure));
    const double mAsFactor = pane->settings().mAs / 10.0;
    QVERIFY(same(after.aecMAs, before.aecMAs * mAsFactor / factor));
    QVERIFY(same(after.mAsForCnrTarget, before.mAsForCnrTarget * mAsFactor / factor));
    QVERIFY(same(after.esakAtAecUGy, before.esakAtAecUGy));
    QVERIFY(same(after.meanDoseAtAecMGy, before.meanDoseAtAecMGy));
    // Shown as the core's figures at the new setting.
    ExposureSettings settings;
    if (box == QLatin1String("mAs")) settings.mAs = typed.toDouble();
    if (box == QLatin1String("outputRef")) settings.outputRefUGyPerMAs = typed.toDouble();
    if (box == QLatin1String("outputExponent")) settings.outputExponent = typed.toDouble();
    QCOMPARE(exposureLabels(*pane), shownExposure(*app, BeamSettings{}, settings));
    // Nothing of the run changed, and nothing started anew.
    QCOMPARE(sim.observer<BackscatterTally>()->incidentKermaSum, backscatter.incidentKermaSum);
    QCOMPARE(sim.observer<BackscatterTally>()->backscatterKermaSum,
             backscatter.backscatterKermaSum);
    QCOMPARE(sim.observer<BackscatterTally>()->histories, backscatter.histories);
    QCOMPARE(sim.observer<DoseTally>()->depositedKeV, deposited);
    QCOMPARE(sim.counters.incident, counters.incident);
    QCOMPARE(app->beamTallies().beamPhotons(), std::uint64_t{11000});
    const QString status = app->analysisWindow().status();
    QVERIFY2(status.contains(typed) && status.contains(QStringLiteral("光子と集計はそのまま")),
             qPrintable(status));
  }

  // A setting that is no number, or lies beyond its range, is refused: the box shows the value in
  // use again, the figures stay, and the status line names the box and its range.
  // With a grid on the receptor the exposure pane gives the AEC's mAs behind it, by how many
  // times it exceeds the mAs without (the grid's transmission in air kerma) beside the Bucky
  // factor (its transmission in energy), and the bone shadow's CNR behind it: the core's figures
  // for the same tallies, as the pane writes them.
  void theExposurePaneShowsTheAecAndTheNoiseBehindTheGrid() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ExposurePane* pane = app->analysisWindow().exposurePane();
    app->analysisWindow().scatterControlPane()->gridBox->setChecked(true);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("20000"));
    click(app->simulationWindow().startButton);
    pane->refresh();
    const Simulation& sim = app->simulation();
    const BeamSettings beam{100.0, 2.5, 1.0, 0.0};
    const ExposureSettings settings;
    const double factor = filtrationFactor(sim.tables->filters, beam, sim.spectrum);
    const BeamExposure b = beamExposure(settings, 100.0, factor, sim.spectrum, sim.experiment);
    const DoseSummary dose =
        summariseDose(*sim.observer<DoseTally>(), *sim.tables, app->beamTallies().beamPhotons());
    const ExposureFigures e = exposureFigures(settings, b, *sim.observer<BackscatterTally>(), &dose,
                                              sim.observer<ImageReceptor>());
    QVERIFY(e.hasGrid);
    // The grid takes more of the scatter's kerma than of its energy.
    const double bucky = gridFigures(*sim.observer<ImageReceptor>()).buckyFactor.value;
    QVERIFY2(e.aecGridFactor > bucky && bucky > 1.0,
             qPrintable(QStringLiteral("%1 %2").arg(e.aecGridFactor).arg(bucky)));
    const QString shown = label(*pane, "behindGrid");
    for (const QString& part :
         {QStringLiteral("AEC %1 mAs").arg(significantText(e.aecMAsGrid, 3)),
          QStringLiteral("グリッドなしの %1 倍").arg(significantText(e.aecGridFactor, 3)),
          QStringLiteral("ブッキー係数 %1").arg(significantText(bucky, 3)),
          QStringLiteral("EI %1").arg(QString::number(e.exposureIndexGrid, 'f', 0)),
          QStringLiteral("CNR %1").arg(significantText(e.cnrAtExposureGrid, 3))})
      QVERIFY2(shown.contains(part), qPrintable(shown + QStringLiteral(" lacks ") + part));
    const std::string csv = pane->csv();
    QVERIFY(csv.find("aecGridFactor," + csvNumber(e.aecGridFactor) + ",,") != std::string::npos);
    QVERIFY(csv.find("cnrAtExposureGrid," + csvNumber(e.cnrAtExposureGrid) + ",,") !=
            std::string::npos);

    app->analysisWindow().scatterControlPane()->gridBox->setChecked(false);
    click(app->simulationWindow().startButton);
    pane->refresh();
    QCOMPARE(label(*pane, "behindGrid"), QStringLiteral("グリッドなし"));
    QVERIFY(pane->csv().find("aecGridFactor") == std::string::npos);
  }

  void aRefusedExposureSettingLeavesTheFigures_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");
    const QString mAs = QStringLiteral("管電流時間積 (mAs) は 0.1 から 1000 までの数です。");
    QTest::newRow("below the least mAs")
        << "mAs"
        << "0.05" << mAs + "「0.05」は使わず、10 のままにしました。";
    QTest::newRow("above the most mAs") << "mAs"
                                        << "1001" << mAs;
    QTest::newRow("no number") << "mAs"
                               << "ten" << mAs + "「ten」は使わず";
    QTest::newRow("partly a number") << "mAs"
                                     << "20 mAs" << mAs;
    QTest::newRow("empty") << "mAs"
                           << "" << mAs;
    const QString output = QStringLiteral("出力 Y_ref (µGy/mAs) は 0.1 から 10000 までの数です。");
    QTest::newRow("no output") << "outputRef"
                               << "0" << output;
    // So small that every figure of the exposure would be 0.
    QTest::newRow("a vanishing output") << "outputRef"
                                        << "1e-320" << output;
    QTest::newRow("exponent") << "outputExponent"
                              << "5.5"
                              << "出力の電圧の指数 n は 0 から 5 までの数です。";
    QTest::newRow("target") << "eiTarget"
                            << "0.5"
                            << "目標の到達線量指標 EIT は 1 から 100000 までの数です。";
    QTest::newRow("pitch") << "detectorPitch"
                           << "6"
                           << "検出器の画素ピッチ (mm) は 0.01 から 5 までの数です。";
    QTest::newRow("CNR") << "cnrTarget"
                         << "0"
                         << "目標の CNR は 0.1 から 1000 までの数です。";
  }
  void aRefusedExposureSettingLeavesTheFigures() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, said);
    auto app = makeApp();
    ExposurePane* pane = &exposurePaneAfter(*app, QStringLiteral("10000"));
    const QStringList before = exposureLabels(*pane);
    const ExposureSettings settings = pane->settings();
    auto* edit = pane->findChild<QLineEdit*>(box);
    QVERIFY(edit != nullptr);
    const QString inUse = edit->text();
    type(edit, typed);
    QCOMPARE(edit->text(), inUse);
    QVERIFY(pane->settings() == settings);
    QCOMPARE(exposureLabels(*pane), before);
    QVERIFY2(app->analysisWindow().status().contains(said),
             qPrintable(app->analysisWindow().status()));
  }

  // Figures that are set, not sampled, to four significant digits, with a power of ten from 10⁴
  // up and below 10⁻³; a figure that rounds up into the next power is written in that power.
  void setFiguresShowFourSignificantDigits_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("tens") << 60.6225 << 4 << "60.62";
    QTest::newRow("hundreds, negative") << -947.16 << 4 << "-947.2";
    QTest::newRow("rounds to 10^4") << 9999.6 << 4 << "1.000·10⁴";
    QTest::newRow("below 10^4") << 9999.4 << 4 << "9999";
    QTest::newRow("giga") << 2.0943e9 << 4 << "2.094·10⁹";
    QTest::newRow("rounds to 10^10") << 9.99996e9 << 4 << "1.000·10¹⁰";
    QTest::newRow("tera, three digits") << 1.3094e12 << 3 << "1.31·10¹²";
    QTest::newRow("thousandth") << 0.0012344 << 4 << "0.001234";
    QTest::newRow("below a thousandth") << 0.00056789 << 4 << "5.679·10⁻⁴";
    QTest::newRow("rounds to a thousandth") << 0.00099996 << 4 << "0.001000";
    QTest::newRow("zero") << 0.0 << 4 << "0";
    QTest::newRow("none") << std::nan("") << 4 << "—";
  }
  void setFiguresShowFourSignificantDigits() {
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(significantText(value, digits), text);
  }

  // The deviation index's mark is green within one of the target, amber up to three away, red
  // beyond, on either side; a mark beyond the bar's ends stands at the end, in its colour.
  void theDeviationIndexIsColouredAsADigitalSystemShowsIt_data() {
    QTest::addColumn<double>("di");
    QTest::addColumn<QString>("colour");
    QTest::newRow("on target") << 0.0 << "green";
    QTest::newRow("one over") << 1.0 << "green";
    QTest::newRow("one under") << -1.0 << "green";
    QTest::newRow("just over one") << 1.05 << "amber";
    QTest::newRow("under") << -2.5 << "amber";
    QTest::newRow("three over") << 3.0 << "amber";
    QTest::newRow("just over three") << 3.05 << "red";
    QTest::newRow("far under") << -12.0 << "red";
  }
  void theDeviationIndexIsColouredAsADigitalSystemShowsIt() {
    QFETCH(double, di);
    QFETCH(QString, colour);
    const QColor green = DeviationBar::colourOf(0.0);
    const QColor amber = DeviationBar::colourOf(2.0);
    const QColor red = DeviationBar::colourOf(5.0);
    QVERIFY(green != amber && amber != red && red != green);
    QVERIFY(green.green() > green.red() && red.red() > red.green());
    const QColor expected = colour == QLatin1String("green")   ? green
                            : colour == QLatin1String("amber") ? amber
                                                               : red;
    QCOMPARE(DeviationBar::colourOf(di), expected);
    // Drawn: the mark's colour stands where the DI falls on the bar (or at its end).
    DeviationBar bar(nullptr);
    bar.resize(400, 40);
    bar.setDeviationIndex(di);
    const QImage image = bar.grab().toImage();
    const double line = QFontMetricsF(bar.font()).height();
    const double left = line;
    const double width = 400.0 - 2.0 * line;
    const double shown = std::clamp(di, -DeviationBar::kEnd, DeviationBar::kEnd);
    const int x = static_cast<int>(
        std::lround((left + width * (shown + 4.0) / 8.0) * image.devicePixelRatio()));
    QCOMPARE(image.pixelColor(x, static_cast<int>(8 * image.devicePixelRatio())), expected);
  }

  // The figures follow the run while it goes on, and the field and the distance set in the
  // receptor pane: its text, the beam's figures and a backscatter tally started anew.
  void theExposurePaneFollowsTheRunAndTheField() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ExposurePane* pane = app->analysisWindow().exposurePane();
    app->analysisWindow().tabs().setCurrentWidget(pane);
    const Simulation& sim = app->simulation();
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("10000000"));
    // Read once the refresh timer has shown enough photons, whatever the machine's speed.
    std::optional<QElapsedTimer> enough;
    QString during;
    const auto poll = once(
        [&] {
          if (!enough && sim.counters.incident >= 12000) enough.emplace().start();
          return enough && enough->elapsed() > 600;
        },
        [&] {
          during = label(*pane, "esak");
          app->stopRun();
        },
        50);
    click(app->simulationWindow().startButton);
    QVERIFY2(during.contains(QStringLiteral(" ± ")) && during.endsWith(QStringLiteral(" µGy")),
             qPrintable(during));

    QCOMPARE(label(*pane, "experiment"), QStringLiteral("FSD 80 cm、照射野 25 × 25 cm"));
    const ExposureFigures wide = *pane->figures();
    ReceptorPane& receptor = *app->analysisWindow().receptorPane();
    receptor.fieldXBox->setValue(10.0);
    receptor.fsdBox->setValue(100.0);
    QCOMPARE(label(*pane, "experiment"), QStringLiteral("FSD 100 cm、照射野 10 × 25 cm"));
    QCOMPARE(sim.observer<BackscatterTally>()->histories, std::uint64_t{0});
    QCOMPARE(label(*pane, "backscatterFactor"), QStringLiteral("光子が少なすぎます"));
    const ExposureFigures narrow = *pane->figures();
    // The inverse square law from 80 to 100 cm, and the field's area.
    const double square = (80.0 / 100.0) * (80.0 / 100.0);
    QVERIFY(std::abs(narrow.beam.incidentAirKermaUGy - wide.beam.incidentAirKermaUGy * square) <=
            1e-12 * wide.beam.incidentAirKermaUGy);
    QVERIFY(std::abs(narrow.beam.kapUGyCm2 - wide.beam.kapUGyCm2 * square * 10.0 / 25.0) <=
            1e-12 * wide.beam.kapUGyCm2);
    QCOMPARE(exposureLabels(*pane), tooFewForTheDetector(shownExposure(*app, BeamSettings{})));
  }

  // Its picture is the figures without the controls, and its data every figure with its unit and
  // uncertainty, both stamped with the run they come from.
  void theExposurePaneSavesItsPictureAndData() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ExposurePane* pane = app->analysisWindow().exposurePane();
    app->analysisWindow().tabs().setCurrentWidget(pane);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("10000"));
    click(app->simulationWindow().startButton);
    type(pane->mAsBox, QStringLiteral("12.5"));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("exposure.png"));
    click(pane->savePictureButton);
    answerSaveDialog(pane, png);
    const QImage picture(png);
    QCOMPARE(picture.size(), pane->plots->size() * pane->devicePixelRatioF());
    QVERIFY(pane->plots->findChildren<QLineEdit*>().isEmpty());
    QVERIFY(pane->plots->findChildren<QAbstractButton*>().isEmpty());
    QCOMPARE(picture.text(QStringLiteral("photons")), QStringLiteral("10000"));

    const QString csv = dir.filePath(QStringLiteral("exposure.csv"));
    click(pane->exportDataButton);
    answerSaveDialog(pane, csv);
    const QStringList lines = readLines(csv);
    QVERIFY(lines.first().startsWith(QStringLiteral("# software,Qolva")));
    QVERIFY(lines.contains(QStringLiteral("# photons,10000")));
    QVERIFY(lines.contains(QStringLiteral("quantity,value,unit,uncertainty")));
    const ExposureFigures f = *pane->figures();
    const BeamExposure& b = f.beam;
    const auto n = [](double v) { return QString::fromStdString(csvNumber(v)); };
    const struct {
      const char* quantity;
      QString value, unit, uncertainty;
    } rows[] = {
        {"mAs", "12.5", "mAs", ""},
        {"outputRef", "50", "uGy per mAs at 80 kV and 1 m", ""},
        {"outputExponent", "2", "", ""},
        {"eiTarget", "250", "", ""},
        {"detectorPitch", "0.15", "mm", ""},
        {"cnrTarget", "5", "", ""},
        {"fsd", "80", "cm", ""},
        {"fieldX", "25", "cm", ""},
        {"fieldY", "25", "cm", ""},
        {"simulatedPhotons", "10000", "", ""},
        {"backscatterHistories", "10000", "", ""},
        {"receptorHistories", "10000", "", ""},
        {"filtrationFactor", n(b.filtrationFactor), "", ""},
        {"tubeOutputUGyPerMAs", n(b.tubeOutputUGyPerMAs), "uGy/mAs", ""},
        {"incidentAirKermaUGy", n(b.incidentAirKermaUGy), "uGy", ""},
        {"kermaPerFluenceKeVCm2PerG", n(b.kermaPerFluenceKeVCm2PerG), "keV cm2/g", ""},
        {"fluencePerCm2", n(b.fluencePerCm2), "1/cm2", ""},
        {"photonsInExposure", n(b.photonsInExposure), "", ""},
        {"kapUGyCm2", n(b.kapUGyCm2), "uGy cm2", ""},
        {"kapGyCm2", n(b.kapUGyCm2 / 1e6), "Gy cm2", ""},
        {"backscatterFactor", n(f.backscatterFactor), "", n(f.backscatterFactorSigma)},
        {"esakUGy", n(f.esakUGy), "uGy", n(f.esakUGyUncertainty)},
        {"meanDoseMGy", n(f.meanDoseMGy), "mGy", n(f.meanDoseMGyUncertainty)},
        {"boneDoseMGy", n(f.boneDoseMGy), "mGy", n(f.boneDoseMGyUncertainty)},
        {"lungDoseMGy", n(f.lungDoseMGy), "mGy", n(f.lungDoseMGyUncertainty)},
        {"entranceDoseMGy", n(f.entranceDoseMGy), "mGy", n(f.entranceDoseMGyUncertainty)},
        {"detectorAirKermaUGy", n(f.detectorAirKermaUGy), "uGy",
         n(f.detectorAirKermaUGyUncertainty)},
        {"exposureIndex", n(f.exposureIndex), "", n(f.exposureIndexUncertainty)},
        {"deviationIndex", n(f.deviationIndex), "", ""},
        {"aecMAs", n(f.aecMAs), "mAs", n(f.aecMAsUncertainty)},
        {"esakAtAecUGy", n(f.esakAtAecUGy), "uGy", ""},
        {"meanDoseAtAecMGy", n(f.meanDoseAtAecMGy), "mGy", ""},
        {"photonsPerDetectorElement", n(f.photonsPerDetectorElement), "", ""},
        {"snrPerDetectorElement", n(f.snrPerDetectorElement), "", ""},
        {"cnrAtExposure", n(f.cnrAtExposure), "", n(f.cnrAtExposureUncertainty)},
        {"cnrSquaredPerDose", n(f.cnrAtExposure * f.cnrAtExposure / f.meanDoseMGy), "1/mGy",
         n(std::fabs(f.cnrAtExposure * f.cnrAtExposure / f.meanDoseMGy) *
           std::hypot(2.0 * f.cnrAtExposureUncertainty / f.cnrAtExposure,
                      f.meanDoseMGyUncertainty / f.meanDoseMGy))},
        {"mAsForCnrTarget", n(f.mAsForCnrTarget), "mAs", ""},
    };
    for (const auto& r : rows) {
      const QString q = QString::fromLatin1(r.quantity);
      QCOMPARE(csvRow(lines, q), (QStringList{q, r.value, r.unit, r.uncertainty}));
    }
    // The figures are those shown, to the digits shown.
    QCOMPARE(QStringLiteral("%1 µGy").arg(measuredText(f.esakUGy, f.esakUGyUncertainty, 10000)),
             label(*pane, "esak"));
    QVERIFY(f.esakUGyUncertainty > 0.0 && f.meanDoseMGyUncertainty > 0.0);
    // Kd and the AEC's mAs with the uncertainties the pane shows them with.
    QVERIFY(f.detectorAirKermaUGyUncertainty > 0.0 && f.aecMAsUncertainty > 0.0);
    QVERIFY(label(*pane, "detectorAirKerma")
                .startsWith(
                    measuredText(f.detectorAirKermaUGy, f.detectorAirKermaUGyUncertainty, 10000)));
    QVERIFY(label(*pane, "aecMAs").startsWith(measuredText(f.aecMAs, f.aecMAsUncertainty, 10000)));
    const int header = lines.indexOf(QStringLiteral("quantity,value,unit,uncertainty"));
    QCOMPARE(lines.mid(header + 1).filter(QRegularExpression(QStringLiteral("^[a-zA-Z]"))).size(),
             static_cast<int>(std::size(rows)));
  }
};

QTEST_MAIN(ExposurePaneTest)
#include "exposure_pane_gui_test.moc"
