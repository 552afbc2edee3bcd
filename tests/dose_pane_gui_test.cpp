// The dose pane during and after a run, and the uncertainty the panes' figures come with.
#include "analysis_test_kit.h"
#include "pane_fixture.h"

using test::PaneFixture;

class DosePaneTest : public QObject {
  Q_OBJECT

 private slots:
  // The pane alone, on a dose tally made by hand: its energy balance states the tally's incident,
  // absorbed and escaped energy each in its place, and the energy not followed only when there is
  // some.
  void aPaneAloneStatesTheBalanceOfAHandMadeTally() {
    PaneFixture& fixture = PaneFixture::shared();
    DoseTally handMade(*fixture.simulation().tables);
    handMade.incidentKeV = 98765.4;
    handMade.depositedKeV = 12345.6;
    handMade.escapedKeV = 86419.8;
    PaneInputs in = fixture.inputs();
    in.dose = &handMade;
    DosePane pane(in, nullptr);
    pane.refresh(true);
    const QString balance =
        QStringLiteral("入射 98765 keV\n= 吸収 12346 keV\n+ 透過・散乱で出た 86420 keV");
    QCOMPARE(label(pane, "balance"), balance);
    handMade.unfollowedKeV = 1.4;
    pane.refresh(true);
    QCOMPARE(label(pane, "balance"), balance + QStringLiteral("\n+ 追跡しなかった 1 keV"));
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
    // Stopped once the receptor holds enough photons for its figures, however slow the machine.
    QString during;
    const auto watch = once(
        [&] {
          return app->simulation().observer<ImageReceptor>()->histories >=
                 2 * kFewestPhotonsForFigures;
        },
        [&] {
          during = label(*pane, "balance");
          app->stopRun();
        },
        50);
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
    const QImage picture(png);
    QCOMPARE(picture.size(), pane->plots->size() * pane->devicePixelRatioF());
    QVERIFY(pane->plots->findChildren<QComboBox*>().isEmpty());
    QVERIFY(pane->plots->findChildren<QAbstractButton*>().isEmpty());
    const QString photons = QString::number(app->simulation().counters.incident);
    QCOMPARE(picture.text(QStringLiteral("photons")), photons);
    QCOMPARE(picture.text(QStringLiteral("voltageKV")), QStringLiteral("100"));
    const QString csv = dir.filePath(QStringLiteral("dose.csv"));
    pane->sliceBox->setCurrentIndex(1);  // the central slice
    click(pane->exportDataButton);
    answerSaveDialog(pane, csv);
    const QStringList lines = readLines(csv);
    QVERIFY(lines.contains(QStringLiteral("# doseMap,central slice")));
    QCOMPARE(rowsOfKind(lines, QStringLiteral("map")).size(), 36 * 20);
    // The central axis beside the pane's depth-dose curve, each depth with its uncertainty.
    const QList<QStringList> axis = rowsOfKind(lines, QStringLiteral("centralAxis"));
    QCOMPARE(axis.size(), 20);
    const DoseSummary summary =
        summariseDose(*app->simulation().observer<DoseTally>(), *app->simulation().tables,
                      app->simulation().counters.incident);
    for (int k = 0; k < 20; ++k) {
      QCOMPARE(axis[k].value(9).toDouble(), summary.axisDepthCm[k]);
      QCOMPARE(axis[k].value(10), QString::fromStdString(csvNumber(summary.axisGyPerPhoton[k])));
      QCOMPARE(axis[k].value(11),
               QString::fromStdString(csvNumber(summary.axisGyPerPhotonUncertainty[k])));
    }
    QCOMPARE(csvRow(lines, QStringLiteral("incidentPhotons")).value(1).toULongLong(),
             app->simulation().counters.incident);
    QVERIFY(lines.contains(QStringLiteral("# photons,") + photons));
    QVERIFY(lines.contains(QStringLiteral("# copperMm,0")));
    QVERIFY(lines.first().startsWith(QStringLiteral("# software,Qolva")));
    // The figures the pane shows beside the dose, to the digits it shows them.
    const QStringList cnr = csvRow(lines, QStringLiteral("boneCnr"));
    QVERIFY(!cnr.value(1).isEmpty());
    const std::uint64_t imaged = app->simulation().observer<ImageReceptor>()->histories;
    QCOMPARE(measuredText(cnr.value(1).toDouble(), cnr.value(3).toDouble(), imaged),
             label(*pane, "boneCnr"));
    const QStringList merit = csvRow(lines, QStringLiteral("figureOfMeritPerGy"));
    QVERIFY(merit.value(1).toDouble() > 0.0);
    QCOMPARE(QStringLiteral("%1 / Gy").arg(
                 measuredText(merit.value(1).toDouble(), merit.value(3).toDouble(), imaged)),
             label(*pane, "figureOfMerit"));
    const QStringList mean = csvRow(lines, QStringLiteral("meanDoseGyPerPhoton"));
    QVERIFY(mean.value(3).toDouble() > 0.0);
    QVERIFY(mean.value(3).toDouble() < mean.value(1).toDouble());
    // The bone's dose and the lung's, each in its own place in the pane and in the file: nGy per
    // 10^6 photons in the pane, Gy per photon in the file.
    const std::uint64_t photonsOfDose =
        csvRow(lines, QStringLiteral("incidentPhotons")).value(1).toULongLong();
    auto shownDose = [&](const char* row) {
      const QStringList dose = csvRow(lines, QString::fromLatin1(row));
      return measuredText(dose.value(1).toDouble() * kShownPerGyPerPhoton,
                          dose.value(3).toDouble() * kShownPerGyPerPhoton, photonsOfDose);
    };
    QCOMPARE(label(*pane, "meanDose"), shownDose("meanDoseGyPerPhoton"));
    const QStringList organs = label(*pane, "organDoses").split(QLatin1Char('\n'));
    QCOMPARE(organs.size(), 2);
    QVERIFY2(organs[0].endsWith(QLatin1Char(' ') + shownDose("boneDoseGyPerPhoton")),
             qPrintable(organs[0]));
    QVERIFY2(organs[1].endsWith(QLatin1Char(' ') + shownDose("lungDoseGyPerPhoton")),
             qPrintable(organs[1]));
    QVERIFY(shownDose("boneDoseGyPerPhoton") != shownDose("lungDoseGyPerPhoton"));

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
};

QTEST_MAIN(DosePaneTest)
#include "dose_pane_gui_test.moc"
