// The beam-quality pane: the half-value layers of each accepted spectrum, its plot's samples
// during a run, its heading of the values used, and what it saves.
#include "analysis_test_kit.h"
#include "lessons/run_figures.h"
#include "pane_fixture.h"
#include "physics/physics_tables.h"
#include "quality/air_kerma.h"

using test::PaneFixture;

class BeamQualityPaneTest : public QObject {
  Q_OBJECT

 private slots:
  // The pane alone, given a spectrum of three lines of different strengths and filter metals
  // whose attenuation falls as a power of the energy (a different power for each): its mean
  // energy, half-value layers and homogeneity are those worked out here from the three lines, and
  // its effective energy is the one at which aluminium's power law gives ln 2 / HVL1.
  void aPaneAloneShowsTheQualityOfAHandMadeBeam() {
    PaneFixture& fixture = PaneFixture::shared();
    constexpr double kAluminium = 600.0, kAluminiumPower = 1.9;  // μ = a E^-p, per cm, E in keV
    constexpr double kCopper = 9.0e5, kCopperPower = 2.7;
    auto tables = std::make_unique<PhysicsTables>();
    for (int i = 1; i <= kEnergyBins; ++i) {
      const double e = 0.5 * i;
      tables->filters.aluminiumAttenuation[static_cast<std::size_t>(i)] =
          kAluminium * std::pow(e, -kAluminiumPower);
      tables->filters.copperAttenuation[static_cast<std::size_t>(i)] =
          kCopper * std::pow(e, -kCopperPower);
    }
    const struct Line {
      int bin;
      double share;
    } lines[] = {{80, 0.5}, {130, 0.3}, {170, 0.2}};  // 40, 65 and 85 keV
    TubeSpectrum spectrum;
    spectrum.lastBin = 180;
    for (const Line& l : lines)
      spectrum.table[static_cast<std::size_t>(l.bin)] = l.share;
    PaneInputs in = fixture.inputs();
    in.tables = tables.get();
    BeamQualityPane pane(in, nullptr);
    pane.setSpectrum(spectrum, QStringLiteral("by hand"));

    // Air kerma behind t cm of a metal: each line's photons × energy × (μen/ρ)air, attenuated.
    const auto kermaBehind = [&](double a, double power, double tCm) {
      double k = 0.0;
      for (const Line& l : lines) {
        const double e = 0.5 * l.bin;
        k += l.share * e * airMassEnergyAbsorption(e) * std::exp(-a * std::pow(e, -power) * tCm);
      }
      return k;
    };
    // The thickness that leaves `fraction` of it, by Newton's steps from 0: the kerma falls and is
    // convex in t, so the steps rise to it without passing it.
    const auto thicknessMm = [&](double a, double power, double fraction) {
      const double wanted = fraction * kermaBehind(a, power, 0.0);
      double t = 0.0;
      for (int step = 0; step < 100; ++step) {
        const double h = 1e-7;
        const double k = kermaBehind(a, power, t);
        const double slope =
            (kermaBehind(a, power, t + h) - kermaBehind(a, power, t - h)) / (2 * h);
        t -= (k - wanted) / slope;
      }
      return 10.0 * t;
    };
    double mean = 0.0;
    for (const Line& l : lines)
      mean += l.share * 0.5 * l.bin;  // the shares add up to 1
    QCOMPARE(label(pane, "meanEnergy"), QString::number(mean, 'f', 2) + QStringLiteral(" keV"));

    const struct {
      const char* metal;
      double a, power;
      QString unit;
    } metals[] = {{"Al", kAluminium, kAluminiumPower, QStringLiteral(" mmAl")},
                  {"Cu", kCopper, kCopperPower, QStringLiteral(" mmCu")}};
    double hvl1Al = 0.0;
    for (const auto& m : metals) {
      const double first = thicknessMm(m.a, m.power, 0.5);
      const double second = thicknessMm(m.a, m.power, 0.25) - first;
      if (QLatin1String(m.metal) == QLatin1String("Al")) hvl1Al = first;
      const struct {
        QString name;
        double expected;
        QString unit;
      } figures[] = {{QStringLiteral("hvl1"), first, m.unit},
                     {QStringLiteral("hvl2"), second, m.unit},
                     {QStringLiteral("homogeneity"), first / second, QString()}};
      for (const auto& x : figures) {
        const QString name = x.name + QLatin1String(m.metal);
        const QString text = label(pane, qPrintable(name));
        const QString says =
            QStringLiteral("%1: %2, worked out %3").arg(name, text).arg(x.expected);
        QVERIFY2(text.endsWith(x.unit), qPrintable(says));
        // Three decimals, the last rounded: a bisection's tolerance is far below it.
        QVERIFY2(std::abs(text.section(QLatin1Char(' '), 0, 0).toDouble() - x.expected) <= 5.001e-4,
                 qPrintable(says));
      }
    }
    // A power law is a straight line in log-log, so interpolating the table finds its energy.
    const double muWanted = std::log(2.0) / (0.1 * hvl1Al);
    const double effective = std::pow(kAluminium / muWanted, 1.0 / kAluminiumPower);
    const QString shownEffective = label(pane, "effectiveEnergy");
    QVERIFY2(
        std::abs(shownEffective.section(QLatin1Char(' '), 0, 0).toDouble() - effective) <= 5.001e-3,
        qPrintable(shownEffective + QStringLiteral(" against %1").arg(effective)));
    QVERIFY(effective > 40.0 && effective < 85.0);
    QCOMPARE(label(pane, "settings"), QStringLiteral("by hand"));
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
    // The plot alone, without the buttons, and stamped with the run it comes from.
    auto* plot = pane.findChild<SpectrumPlot*>();
    QCOMPARE(picture.size(), plot->size() * pane.devicePixelRatioF());
    QCOMPARE(picture.text(QStringLiteral("software")), QStringLiteral("Qolva " QOLVA_VERSION));
    QCOMPARE(picture.text(QStringLiteral("voltageKV")), QStringLiteral("100"));
    QCOMPARE(picture.text(QStringLiteral("inherentMmAl")), QStringLiteral("2.5"));
    QCOMPARE(picture.text(QStringLiteral("photons")), QStringLiteral("500"));
    QCOMPARE(picture.text(QStringLiteral("clock")), QStringLiteral("00:00"));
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
    QCOMPARE(
        lines.mid(0, 8),
        (QStringList{
            "# software,Qolva " QOLVA_VERSION, "# voltageKV,100", "# inherentMmAl,2.5",
            "# aluminiumMm,1", "# copperMm,0", "# photons,500", "# clock,00:00",
            "# settings,管電圧 100 kV、固有ろ過 2.5 mmAl / Al フィルタ 1 mm、銅フィルタ 0 mm"}));
    QCOMPARE(lines.value(8),
             QStringLiteral("kind,quantity,value,unit,uncertainty,energyKeV,relativePhotons"));
    const BeamQuality& q = pane.quality();
    QCOMPARE(csvRow(lines, QStringLiteral("hvl1MmAl")).value(1).toDouble(), q.aluminium.firstMm);
    QCOMPARE(csvRow(lines, QStringLiteral("homogeneityCu")).value(1).toDouble(),
             q.copper.homogeneity);
    // The spectrum's rows: 1 to 100 keV, bins 2 to 200, and their photon shares add up to 1.
    double sum = 0.0;
    int rows = 0;
    for (const QStringList& row : rowsOfKind(lines, QStringLiteral("spectrum"))) {
      QCOMPARE(row.size(), 7);
      QCOMPARE(row[5].toDouble(), 0.5 * (rows + 2));
      sum += row[6].toDouble();
      ++rows;
    }
    QCOMPARE(rows, 199);
    QVERIFY(std::abs(sum - 1.0) < 1e-9);

    // A place that cannot be written is reported, not ignored.
    click(pane.exportDataButton);
    answerSaveDialog(&pane, QStringLiteral("/nonexistent/folder/quality.csv"));
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("保存できませんでした")));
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

  // The spectrum plot's value axis holds its highest point, a narrow line one bin wide as the K
  // lines are, or the samples' tallest bar, and keeps it clear of the legend (top right) at the
  // sizes the window gives it.
  void theSpectrumPlotHoldsItsHighestPoint_data() {
    QTest::addColumn<int>("spikeBin");   // the spectrum's spike, 0.5 keV a bin
    QTest::addColumn<int>("sampleBin");  // every sample in one bin, or none (0)
    QTest::addColumn<QSize>("size");
    QTest::newRow("line at 59.5 keV, narrow") << 119 << 0 << QSize(300, 420);
    QTest::newRow("line at 59.5 keV, wide") << 119 << 0 << QSize(620, 380);
    QTest::newRow("line under the legend") << 260 << 0 << QSize(620, 380);
    QTest::newRow("line on the left") << 40 << 0 << QSize(620, 380);
    QTest::newRow("samples above the line") << 119 << 250 << QSize(620, 380);
  }
  void theSpectrumPlotHoldsItsHighestPoint() {
    QFETCH(int, spikeBin);
    QFETCH(int, sampleBin);
    QFETCH(QSize, size);
    SpectrumPlot::Histogram samples{};
    if (sampleBin > 0) samples[static_cast<std::size_t>(sampleBin)] = 40;
    TubeSpectrum spectrum;
    spectrum.lastBin = 300;
    for (int i = 2; i <= spectrum.lastBin; ++i)
      spectrum.table[static_cast<std::size_t>(i)] = 0.002;
    spectrum.table[static_cast<std::size_t>(spikeBin)] = 0.0573;
    SpectrumPlot plot(samples, nullptr);
    plot.resize(size);
    plot.setSpectrum(spectrum);
    plot.grab();  // paints
    const PlotAxes axes = plot.shownAxes();
    QVERIFY(!axes.area.isEmpty());
    const int highestBin = sampleBin > 0 ? sampleBin : spikeBin;
    const double highest = sampleBin > 0 ? 1.0 : 0.0573;
    QVERIFY2(axes.y.top >= highest, qPrintable(QString::number(axes.y.top)));
    const QPointF low = axes.at(0.5 * (highestBin - 1), highest);
    const QPointF high = axes.at(0.5 * highestBin, highest);
    QVERIFY2(standsClear(low, high, axes.area, plot.shownLegend()),
             qPrintable(QStringLiteral("top %1 at (%2, %3), legend bottom %4")
                            .arg(axes.y.top)
                            .arg(low.x())
                            .arg(low.y())
                            .arg(plot.shownLegend().bottom())));
    // Where the legend leaves it be, the axis is the round number just above it.
    if (high.x() < plot.shownLegend().left()) QCOMPARE(axes.y.top, niceAxis(highest).top);
  }

  // A settings text that is not wholly a number is read as ever, and the status line says which
  // value was used; full-width digits are numbers. A voltage beyond 30 to 150 kV is taken to the
  // nearer end, as the settings window shows it, and the status line says that too.
  void aSettingReadAsAnotherValueIsSaid_data() {
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("copper");
    QTest::addColumn<int>("lastBin");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("heading");  // the beam-quality pane's, of the values used
    const QString defaults = QStringLiteral("固有ろ過 2.5 mmAl\nAl フィルタ 1 mm");
    QTest::newRow("100kv") << "100kv"
                           << "0" << 200 << QStringList{"'100kv'", "100 kV"}
                           << "管電圧 100 kV、" + defaults + "、銅フィルタ 0 mm";
    QTest::newRow("abc") << "abc"
                         << "0" << 60 << QStringList{"'abc'", "30 kV"}
                         << "管電圧 30 kV、" + defaults + "、銅フィルタ 0 mm";
    QTest::newRow("copper 0,1") << "100"
                                << "0,1" << 200 << QStringList{"'0,1'", "0 mm"}
                                << "管電圧 100 kV、" + defaults + "、銅フィルタ 0 mm";
    QTest::newRow("full-width 60")
        << "６０"
        << "０．１" << 120 << QStringList{} << "管電圧 60 kV、" + defaults + "、銅フィルタ 0.1 mm";
    QTest::newRow("200") << "200"
                         << "0" << 300
                         << QStringList{"管電圧 '200' は 30 から 150 kV の範囲の外なので、150 kV"}
                         << "管電圧 150 kV、" + defaults + "、銅フィルタ 0 mm";
    QTest::newRow("10") << "10"
                        << "0" << 60 << QStringList{"'10' は 30 から 150 kV", "30 kV にしました"}
                        << "管電圧 30 kV、" + defaults + "、銅フィルタ 0 mm";
    QTest::newRow("１ｅ３") << "１ｅ３"
                            << "0" << 300 << QStringList{"'１ｅ３'", "150 kV にしました"}
                            << "管電圧 150 kV、" + defaults + "、銅フィルタ 0 mm";
    QTest::newRow("150") << "150"
                         << "0" << 300 << QStringList{}
                         << "管電圧 150 kV、" + defaults + "、銅フィルタ 0 mm";
    QTest::newRow("30") << "30"
                        << "0" << 60 << QStringList{}
                        << "管電圧 30 kV、" + defaults + "、銅フィルタ 0 mm";
  }
  // The beam-quality pane states the values used, each with its unit once, whatever was typed.
  void aSettingReadAsAnotherValueIsSaid() {
    QFETCH(QString, voltage);
    QFETCH(QString, copper);
    QFETCH(int, lastBin);
    QFETCH(QStringList, said);
    QFETCH(QString, heading);
    auto app = makeApp();
    app->settingsWindow().voltageBox->setText(voltage);
    app->settingsWindow().copperBox->setText(copper);
    click(app->settingsWindow().okButton);
    QCOMPARE(app->simulation().spectrum.lastBin, lastBin);
    const QString status = app->analysisWindow().status();
    for (const QString& part : said)
      QVERIFY2(status.contains(part), qPrintable(status));
    if (said.isEmpty()) QCOMPARE(status, QString());
    QCOMPARE(label(app->analysisWindow().beamQualityPane(), "settings"), heading);
  }

  // "100kV" is stated as the 100 kV it was read as, in English too.
  void theBeamQualityHeadingStatesTheValuesUsedInEitherLanguage() {
    struct JapaneseAgain {
      ~JapaneseAgain() { useLanguage(QStringLiteral("ja")); }
    } japaneseAgain;
    auto app = makeApp();
    app->settingsWindow().voltageBox->setText(QStringLiteral("100kV"));
    app->settingsWindow().inherentBox->setText(QStringLiteral("2.5mm"));
    click(app->settingsWindow().okButton);
    BeamQualityPane& pane = app->analysisWindow().beamQualityPane();
    QCOMPARE(label(pane, "settings"),
             QStringLiteral("管電圧 100 kV、固有ろ過 2.5 mmAl\nAl フィルタ 1 mm、銅フィルタ 0 mm"));
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(label(pane, "settings"),
             QStringLiteral("Tube voltage 100 kV, inherent filtration 2.5 mm Al\n"
                            "Al filter 1 mm, Cu filter 0 mm"));
  }

  // Before the first "OK" the beam-quality pane says that no spectrum is computed yet, in either
  // language, and its data say so too.
  void noSpectrumYetIsSaidInEitherLanguage() {
    struct JapaneseAgain {
      ~JapaneseAgain() { useLanguage(QStringLiteral("ja")); }
    } japaneseAgain;
    auto app = makeApp();
    BeamQualityPane& pane = app->analysisWindow().beamQualityPane();
    QCOMPARE(label(pane, "settings"), QStringLiteral("スペクトルはまだ計算されていません"));
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(label(pane, "settings"), QStringLiteral("No spectrum has been computed yet"));
    QVERIFY(pane.csv().starts_with("# settings,No spectrum has been computed yet\n"));
  }

  // The settings text stands before the table in a line of its own, its line breaks (of any
  // system) written " / " and its quotes as they are; the figures and the spectrum follow as one
  // table, a kind to each row.
  void theBeamQualityCsvStatesTheSettingsBeforeItsTable() {
    TubeSpectrum spectrum;
    spectrum.lastBin = 4;
    spectrum.table[2] = 0.25;
    spectrum.table[3] = 0.375;
    spectrum.table[4] = 0.375;
    BeamQuality q;
    q.meanEnergyKeV = 1.5;
    RunSnapshot beam;
    beam.quality = q;
    const std::string csv = beamQualityCsv(csvFigures(FigureSection::BeamQuality, beam), spectrum,
                                           "管電圧 \"100\" kV\nAl 1 mm\r\nCu 0 mm");
    QVERIFY2(csv.starts_with("# settings,管電圧 \"100\" kV / Al 1 mm / Cu 0 mm\n"
                             "kind,quantity,value,unit,uncertainty,energyKeV,relativePhotons\n"
                             "figure,meanEnergyKeV,1.5,keV,,,\n"),
             csv.c_str());
    QVERIFY2(
        csv.ends_with("\nspectrum,,,,,1.0,0.25\nspectrum,,,,,1.5,0.375\nspectrum,,,,,2.0,0.375\n"),
        csv.c_str());
  }
};

QTEST_MAIN(BeamQualityPaneTest)
#include "beam_quality_pane_gui_test.moc"
