// The analysis window on the offscreen platform: opened as a student opens it, its figures after
// "OK", what it saves, and the run controls of the context menu.
#include "analysis_test_kit.h"

class AnalysisTest : public QObject {
  Q_OBJECT

 private slots:
  void dumpCsvs() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("12000"));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    // Into DUMP_DIR when it is set, to look at; else into a folder of its own that goes with it.
    QTemporaryDir scratch;
    const QString dir =
        qEnvironmentVariableIsEmpty("DUMP_DIR") ? scratch.path() : qEnvironmentVariable("DUMP_DIR");
    app->analysisWindow().beamQualityPane().exportData(dir + "/quality.csv");
    app->analysisWindow().receptorPane()->exportData(dir + "/receptor.csv");
    app->analysisWindow().dosePane()->exportData(dir + "/dose0.csv");
    app->analysisWindow().dosePane()->sliceBox->setCurrentIndex(1);
    app->analysisWindow().dosePane()->exportData(dir + "/dose1.csv");
    writeTextFile(dir + "/counts.csv", countsAndHistogramCsv(app->simulation()));
    app->analysisWindow().dosePane()->sliceBox->setCurrentIndex(0);
    auto grabAll = [&](const QString& tag) {
      AnalysisWindow& w = app->analysisWindow();
      w.resize(1100, 640);
      for (int i = 0; i < w.tabs().count(); ++i) {
        w.tabs().setCurrentIndex(i);
        QCoreApplication::processEvents();
        w.grab().save(dir + QStringLiteral("/%1-%2.png").arg(tag).arg(i));
      }
      w.tabs().setCurrentIndex(0);
    };
    grabAll("ja");
    app->setLanguage(QStringLiteral("en"), false);
    QCoreApplication::processEvents();
    app->analysisWindow().beamQualityPane().exportData(dir + "/quality_en.csv");
    grabAll("en");
    app->setLanguage(QStringLiteral("ja"), false);
    QCoreApplication::processEvents();
    grabAll("ja2");
  }
  // Every CSV the windows save is one table a script reads with pandas.read_csv(f, comment="#")
  // into typed columns: the counts, the beam quality, the receptor with and without a grid, the
  // scatter-control pane's, the dose map both ways and the exposure, each saved as a user saves
  // it.
  void everyCsvTheWindowsSaveIsOneTypedTable() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& w = app->analysisWindow();
    QTemporaryDir dir;
    std::vector<std::pair<std::string, std::string>> files;
    auto save = [&](QWidget* parent, QPushButton* button, const char* layout, const QString& name) {
      click(button);
      answerSaveDialog(parent, dir.filePath(name));
      QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
      files.emplace_back(layout, name.toStdString());
    };
    w.scatterControlPane()->gridBox->setChecked(true);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("12000"));
    click(app->simulationWindow().startButton);
    for (int i = 0; i < w.tabs().count(); ++i) {
      w.tabs().setCurrentIndex(i);
      QCoreApplication::processEvents();
    }
    menuAction(*app, "saveCounts")->trigger();
    answerSaveDialog(&app->simulationWindow(), dir.filePath(QStringLiteral("counts.csv")));
    files.emplace_back("counts", "counts.csv");
    save(&w.beamQualityPane(), w.beamQualityPane().exportDataButton, "beam-quality",
         QStringLiteral("beam-quality.csv"));
    save(w.receptorPane(), w.receptorPane()->exportDataButton, "receptor-grid",
         QStringLiteral("receptor-grid.csv"));
    save(w.scatterControlPane(), w.scatterControlPane()->exportDataButton, "receptor-grid",
         QStringLiteral("scatter-control.csv"));
    save(w.dosePane(), w.dosePane()->exportDataButton, "dose", QStringLiteral("dose-mean.csv"));
    w.dosePane()->sliceBox->setCurrentIndex(1);
    save(w.dosePane(), w.dosePane()->exportDataButton, "dose", QStringLiteral("dose-slice.csv"));
    w.exposurePane()->refresh();
    save(w.exposurePane(), w.exposurePane()->exportDataButton, "exposure",
         QStringLiteral("exposure-grid.csv"));
    w.scatterControlPane()->gridBox->setChecked(false);
    click(app->simulationWindow().startButton);
    w.receptorPane()->refresh(true);
    w.exposurePane()->refresh();
    save(w.receptorPane(), w.receptorPane()->exportDataButton, "receptor",
         QStringLiteral("receptor.csv"));
    save(w.exposurePane(), w.exposurePane()->exportDataButton, "exposure",
         QStringLiteral("exposure.csv"));
    const test::Outcome o = test::checkCsvTables(dir.path().toStdString(), files);
    QVERIFY2(o.status == 0, (o.out + o.err).c_str());

    // The README's example, as written, on the receptor's file.
    const std::string readme = test::slurp(QOLVA_README);
    const std::size_t section = readme.find("### CSV files");
    const std::size_t from = readme.find("```python\n", section);
    const std::size_t to = readme.find("```\n", from + 10);
    QVERIFY(section != std::string::npos && from != std::string::npos && to != std::string::npos);
    std::ofstream(dir.filePath(QStringLiteral("example.py")).toStdString())
        << readme.substr(from + 10, to - from - 10)
        << "assert image.shape == (80, 80), image.shape\n"
           "assert image.index[0] == 0.25 and image.columns[-1] == 39.75\n"
           "assert figures.loc['boneContrastTotal', 'uncertainty'] > 0\n";
    const test::Outcome example = test::runIn(
        dir.path().toStdString(), std::string("'") + QOLVA_PANDAS_PYTHON + "' example.py");
    QVERIFY2(example.status == 0, (example.out + example.err).c_str());
  }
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
    QCOMPARE(
        lines.mid(0, 8),
        (QStringList{"# software,Qolva " QOLVA_VERSION, "# voltageKV,100", "# inherentMmAl,2.5",
                     "# aluminiumMm,1", "# copperMm,0", "# photons,300", "# clock,00:00",
                     "kind,quantity,value,unit,uncertainty,energyKeV,photons"}));
    QCOMPARE(QImage(side).text(QStringLiteral("photons")), QStringLiteral("300"));
    QCOMPARE(QImage(spectrum).text(QStringLiteral("voltageKV")), QStringLiteral("100"));
    QCOMPARE(csvRow(lines, QStringLiteral("incident")).value(1).toULongLong(), c.incident);
    QCOMPARE(csvRow(lines, QStringLiteral("incoherent")).value(1).toULongLong(), c.incoherent);
    QCOMPARE(csvRow(lines, QStringLiteral("transmittedPrimary")).value(1).toULongLong(),
             c.transmittedPrimary);
    std::uint64_t sampled = 0;
    const QList<QStringList> bins = rowsOfKind(lines, QStringLiteral("histogram"));
    QCOMPARE(bins.size(), kEnergyBins);
    for (int k = 1; k <= kEnergyBins; ++k) {
      const QStringList& row = bins[k - 1];
      QCOMPARE(row.value(5), QString::number(0.5 * k, 'f', 1));
      QCOMPARE(row.value(6).toULongLong(), app->simulation().energyHistogram[k]);
      sampled += row.value(6).toULongLong();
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
    std::uint64_t pressedAt = 0;
    const auto watcher = once([&] { return app->simulation().counters.incident >= 200; },
                              [&] {
                                click(f1.startButton);
                                QApplication::setActiveWindow(&f1);
                                pressedAt = app->simulation().counters.incident;
                                QTest::keyClick(&f1, Qt::Key_Escape);
                              });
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

  // Another field or focus distance, set in the receptor pane, is what the next photons start
  // from: the analysis tallies start anew (the simulation window's counters go on), the side view
  // draws the beam from the new focal spot through the new field, and the settings window states
  // them, in either language, reading as it always did at the defaults.
  void aNewFieldOrDistanceStartsTheTalliesAnewAndIsShown() {
    auto app = makeApp();
    SettingsWindow& f2 = app->settingsWindow();
    SimulationWindow& f1 = app->simulationWindow();
    const Simulation& sim = app->simulation();
    auto* field = f2.findChild<QLabel*>(QStringLiteral("Label12"));
    auto* distance = f2.findChild<QLabel*>(QStringLiteral("Label13"));
    QVERIFY(field != nullptr && distance != nullptr);
    const QSize f2Size = f2.size();
    QCOMPARE(field->text(), QStringLiteral("照射野 25×25cm at FSD"));
    click(f2.okButton);
    app->showAnalysis();
    f1.photonsPerRunBox->setText(QStringLiteral("2000"));
    click(f1.startButton);
    QVERIFY(sim.observer<ImageReceptor>()->histories > 0);
    QVERIFY(sim.observer<DoseTally>()->incidentKeV > 0.0);
    ReceptorPane& pane = *app->analysisWindow().receptorPane();

    pane.fieldXBox->setValue(10.0);
    QCOMPARE(sim.experiment.fieldXCm, 10.0);
    QCOMPARE(sim.experiment.fieldYCm, 25.0);
    QCOMPARE(sim.observer<ImageReceptor>()->histories, std::uint64_t{0});
    QCOMPARE(sim.observer<DoseTally>()->incidentKeV, 0.0);
    QCOMPARE(sim.counters.incident, std::uint64_t{2000});
    QCOMPARE(field->text(), QStringLiteral("照射野 10×25cm at FSD"));
    QCOMPARE(distance->text(), QStringLiteral("焦点-被射体間距離 = 80cm"));
    pane.fsdBox->setValue(120.0);
    QCOMPARE(sim.experiment.fsdCm, 120.0);
    QCOMPARE(sim.observer<ImageReceptor>()->focusSurfaceDistanceCm(), 120.0);
    QCOMPARE(distance->text(), QStringLiteral("焦点-被射体間距離 = 120cm"));
    QCOMPARE(f2.size(), f2Size);
    // What the receptor's data file says of the run it comes from.
    const std::string stamp = csvStamp(pane.stamp());
    QVERIFY2(stamp.find("# gapCm,0\n# fieldXCm,10\n# fieldYCm,25\n# fsdCm,120\n# photons,0\n") !=
                 std::string::npos,
             stamp.c_str());

    // The left edge from (20, -120) through (15, 0) crosses z = -10 cm at x = 20 - 5 * 110 / 120;
    // the old one, from (20, -80) through (7.5, 0), at x = 20 - 12.5 * 70 / 80.
    const DrawingPanel& side = *f1.projectionPanel;
    QCOMPARE(test::pixelAt(side, 100.0 * (20.0 - 5.0 * 110.0 / 120.0), -1000.0), paletteColor(12));
    QVERIFY(test::pixelAt(side, 100.0 * (20.0 - 12.5 * 70.0 / 80.0), -1000.0) != paletteColor(12));

    // A side typed beyond its range is refused, and the status line says so.
    pane.fieldYBox->setFocus();
    pane.fieldYBox->selectAll();
    QTest::keyClicks(pane.fieldYBox, QStringLiteral("50"));
    QTest::keyClick(pane.fieldYBox, Qt::Key_Return);
    QCOMPARE(sim.experiment.fieldYCm, 25.0);
    QVERIFY2(app->analysisWindow().status().contains(QStringLiteral("50 cm は使わず、25.0 cm")),
             qPrintable(app->analysisWindow().status()));
    QCOMPARE(field->text(), QStringLiteral("照射野 10×25cm at FSD"));

    click(f1.startButton);
    QVERIFY(sim.observer<ImageReceptor>()->histories > 0);
    app->setLanguage(QStringLiteral("en"), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(field->text(), QStringLiteral("Field 10×25cm at FSD"));
    QCOMPARE(distance->text(), QStringLiteral("Focus-surface distance = 120cm"));
    pane.fieldXBox->setValue(25.0);
    pane.fsdBox->setValue(80.0);
    QCOMPARE(field->text(), QStringLiteral("Field 25×25cm at FSD"));
    QCOMPARE(distance->text(), QStringLiteral("Focus-surface distance = 80cm"));
    QCOMPARE(sim.experiment, geometry::ExperimentSettings{});
    QVERIFY(csvStamp(pane.stamp()).find("field") == std::string::npos);
    app->setLanguage(QStringLiteral("ja"), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(field->text(), QStringLiteral("照射野 25×25cm at FSD"));
  }

  // "OK" with another beam starts the analysis tallies anew; the simulation window's counters and
  // histogram go on. Pressed during a run, the photon being followed still belongs to the old beam
  // and the new tallies begin with the next one, so the dose's energy balance holds.
  void aNewBeamStartsTheAnalysisTalliesAnew_data() {
    QTest::addColumn<bool>("duringRun");
    QTest::newRow("after a run") << false;
    QTest::newRow("during a run") << true;
  }
  void aNewBeamStartsTheAnalysisTalliesAnew() {
    QFETCH(bool, duringRun);
    auto app = makeApp();
    SettingsWindow& f2 = app->settingsWindow();
    SimulationWindow& f1 = app->simulationWindow();
    const Simulation& sim = app->simulation();
    click(f2.okButton);
    app->showAnalysis();
    f1.photonsPerRunBox->setText(QStringLiteral("400"));
    std::uint64_t countedAtOk = 0;
    RunCounters countersAtOk;
    auto histogramAtOk = sim.energyHistogram;
    auto pressOkAt60 = [&] {
      countedAtOk = sim.counters.incident;
      countersAtOk = sim.counters;
      histogramAtOk = sim.energyHistogram;
      f2.voltageBox->setText(QStringLiteral("60"));
      click(f2.okButton);
    };
    std::unique_ptr<QTimer> watcher;
    if (duringRun)
      watcher = once([&] { return sim.counters.incident >= 150; },
                     [&] {
                       pressOkAt60();
                       // The photon in progress is the old beam's: nothing is started before the
                       // next one.
                       QVERIFY(app->beamTallies().restartPending());
                       QVERIFY(app->beamTallies().beamPhotons() > 0);
                     });
    click(f1.startButton);
    if (!duringRun) {
      pressOkAt60();
      // The simulation window's counters and histogram are untouched, the tallies empty.
      QCOMPARE(sim.counters.incident, countersAtOk.incident);
      QCOMPARE(sim.counters.photoelectric, countersAtOk.photoelectric);
      QCOMPARE(sim.energyHistogram, histogramAtOk);
      QCOMPARE(app->beamTallies().beamPhotons(), std::uint64_t{0});
      QCOMPARE(sim.observer<DoseTally>()->depositedKeV, 0.0);
      QCOMPARE(*std::max_element(sim.observer<ImageReceptor>()->primaryEnergyKeV.begin(),
                                 sim.observer<ImageReceptor>()->primaryEnergyKeV.end()),
               0.0);
      f1.photonsPerRunBox->setText(QStringLiteral("250"));
      click(f1.startButton);
    }
    QVERIFY(countedAtOk >= (duringRun ? 150u : 400u));
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("60 kV")));
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("新しく")));

    // The counters went on from where they were; the tallies hold only the 60 kV photons.
    const std::uint64_t after = sim.counters.incident - countedAtOk;
    QCOMPARE(sim.counters.incident, duringRun ? std::uint64_t{400} : countedAtOk + 250);
    QCOMPARE(app->beamTallies().beamPhotons(), after);
    const BeamTallies::Histogram samples = app->beamTallies().samples();
    std::uint64_t sampled = 0;
    std::uint64_t inProgress = 0;  // the photon followed at "OK", if its energy came after it
    double sampledKeV = 0.0;
    for (int k = 1; k <= kEnergyBins; ++k) {
      if (k > 120) QCOMPARE(samples[k], std::uint64_t{0});  // nothing above 60 keV
      QVERIFY(sim.energyHistogram[k] >= histogramAtOk[k] + samples[k]);
      inProgress += sim.energyHistogram[k] - histogramAtOk[k] - samples[k];
      sampled += samples[k];
      sampledKeV += kBinWidthKeV * k * static_cast<double>(samples[k]);
    }
    QCOMPARE(sampled, after);
    QVERIFY(inProgress <= (duringRun ? 1u : 0u));
    auto* plot = app->analysisWindow().findChild<SpectrumPlot*>();
    app->analysisWindow().samplesChanged();
    QCOMPARE(plot->sampleTotal(), after);
    // The dose saw exactly these photons, each whole.
    const DoseTally& dose = *sim.observer<DoseTally>();
    QCOMPARE(dose.incidentKeV, sampledKeV);
    QVERIFY(std::abs(dose.incidentKeV - dose.depositedKeV - dose.escapedKeV - dose.unfollowedKeV) <
            1e-9 * dose.incidentKeV);
    std::uint64_t landed = 0;
    for (int i = 0; i < ImageReceptor::kPixels; ++i)
      landed += sim.observer<ImageReceptor>()->primaryCount[i] +
                sim.observer<ImageReceptor>()->scatterCount[i];
    QVERIFY(landed > 0);
    QVERIFY(landed <= after);

    // The simulation window's counts hold both beams, and their file says how many are of 60 kV.
    QTemporaryDir dir;
    const QString counts = dir.filePath(QStringLiteral("counts.csv"));
    menuAction(*app, "saveCounts")->trigger();
    answerSaveDialog(&f1, counts);
    const QStringList lines = readLines(counts);
    QVERIFY(lines.contains(QStringLiteral("# voltageKV,60")));
    QVERIFY(lines.contains(QStringLiteral("# photons,%1").arg(sim.counters.incident)));
    QVERIFY(lines.contains(QStringLiteral("# photonsOfThisBeam,%1").arg(after)));

    // "OK" again with the same beam starts nothing anew.
    click(f2.okButton);
    QCOMPARE(app->beamTallies().beamPhotons(), after);
    QCOMPARE(sim.observer<DoseTally>()->incidentKeV, sampledKeV);
    // "Reset" empties everything, the record with it.
    click(f1.resetButton);
    QCOMPARE(app->beamTallies().beamPhotons(), std::uint64_t{0});
    QCOMPARE(app->beamTallies().samples(), BeamTallies::Histogram{});
  }

  // The analysis window has the focus right after F2: Esc and the context menu's entry stop the
  // run there too.
  void escapeInTheAnalysisWindowStopsTheRun() {
    auto app = makeApp();
    SimulationWindow& f1 = app->simulationWindow();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& analysis = app->analysisWindow();
    f1.photonsPerRunBox->setText(QStringLiteral("1000000"));
    std::uint64_t pressedAt = 0;
    const auto watcher = once([&] { return app->simulation().counters.incident >= 200; },
                              [&] {
                                QApplication::setActiveWindow(&analysis);
                                pressedAt = app->simulation().counters.incident;
                                QTest::keyClick(&analysis, Qt::Key_Escape);
                              });
    click(f1.startButton);
    QVERIFY(pressedAt >= 200);
    QCOMPARE(app->simulation().counters.incident, pressedAt);

    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(40, 40),
                                 analysis.mapToGlobal(QPoint(40, 40)));
    QApplication::sendEvent(&analysis, &rightClick);
    QVERIFY(app->contextMenu().isVisible());
    QAction* stop = menuAction(*app, "stopRun");
    QVERIFY(stop != nullptr);
    QVERIFY(app->contextMenu().actions().contains(stop));
    QVERIFY(analysis.actions().contains(stop));
    app->contextMenu().hide();
  }

  // A save asked for from the context menu of the simulation or the settings window is answered
  // there, also with the analysis window closed: a failure in a box that blocks nothing.
  void aSaveFromTheMenuIsAnsweredWhereItWasAsked_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Form1") << "Form1";
    QTest::newRow("Form2") << "Form2";
  }
  void aSaveFromTheMenuIsAnsweredWhereItWasAsked() {
    QFETCH(QString, window);
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->analysisWindow().close();
    QWidget* asker = window == QStringLiteral("Form1")
                         ? static_cast<QWidget*>(&app->simulationWindow())
                         : static_cast<QWidget*>(&app->settingsWindow());
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(30, 30),
                                 asker->mapToGlobal(QPoint(30, 30)));
    QApplication::sendEvent(asker, &rightClick);
    app->contextMenu().hide();
    menuAction(*app, "saveCounts")->trigger();
    answerSaveDialog(asker, QStringLiteral("/nonexistent/folder/counts.csv"));
    auto* box = asker->findChild<QMessageBox*>(QStringLiteral("SaveFailed"));
    QVERIFY(box != nullptr);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(box->text().contains(QStringLiteral("保存できませんでした")));
    QVERIFY(box->text().contains(QStringLiteral("/nonexistent/folder/counts.csv")));
    box->close();

    // Success is said there too, in a word that goes by itself.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("counts.csv"));
    QApplication::sendEvent(asker, &rightClick);
    app->contextMenu().hide();
    menuAction(*app, "saveCounts")->trigger();
    answerSaveDialog(asker, path);
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(QToolTip::text().contains(path));
  }

  // The photons per run too: "1,000" runs one photon, and the status line says so.
  void aPhotonCountThatIsNotWhollyANumberIsSaid() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("1,000"));
    click(app->simulationWindow().startButton);
    QCOMPARE(app->simulation().counters.incident, std::uint64_t{1});
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("'1,000'")));
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("２０"));
    app->analysisWindow().showStatus(QString());
    click(app->simulationWindow().startButton);
    QCOMPARE(app->simulation().counters.incident, std::uint64_t{21});
    QCOMPARE(app->analysisWindow().status(), QString());
  }

  // A language switch sets the analysis window's texts anew in place: what it shows stays (the
  // tab in front, its place, the status line, the gap, the slice), and every text, figure and
  // fitted size is that of a window built in the new language.
  void aLanguageSwitchRetranslatesTheWindowInPlace() {
    struct JapaneseAgain {
      ~JapaneseAgain() { useLanguage(QStringLiteral("ja")); }
    } japaneseAgain;
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    {
      // The field and the grid set in the scatter-control pane stay through the switch.
      ScatterControlPane& scatter = *app->analysisWindow().scatterControlPane();
      scatter.fieldXBox->setValue(20.0);
      scatter.gridBox->setChecked(true);
      scatter.gridChoiceBox->setCurrentIndex(3);
      scatter.upsideDownBox->setChecked(true);
    }
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("12000"));
    click(app->simulationWindow().startButton);
    app->showAnalysis();
    {
      AnalysisWindow& w = app->analysisWindow();
      w.receptorPane()->gapBox->setValue(10.0);
      w.dosePane()->sliceBox->setCurrentIndex(1);
      w.tabs().setCurrentWidget(w.dosePane());
      w.exposurePane()->refresh(true);  // it shows what the run gave, from behind the dose
    }
    AnalysisWindow* window = &app->analysisWindow();
    const QStringList japanese = shownTexts(*window);
    window->setGeometry(QRect(QPoint(40, 50), QSize(900, 560)));
    const QRect geometry = window->geometry();
    // The status line says what was saved, and says it again in the new language.
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("beam-quality.csv"));
    click(window->beamQualityPane().exportDataButton);
    answerSaveDialog(&window->beamQualityPane(), saved);
    QCOMPARE(window->status(), QStringLiteral("保存しました: %1").arg(saved));
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(&app->analysisWindow(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->geometry(), geometry);
    QCOMPARE(window->tabs().currentWidget(), window->dosePane());
    QCOMPARE(window->status(), QStringLiteral("Saved: %1").arg(saved));
    QCOMPARE(window->receptorPane()->gapBox->value(), 10.0);
    QCOMPARE(app->simulation().observer<ImageReceptor>()->gapCm(), 10.0);
    QCOMPARE(window->dosePane()->sliceBox->currentIndex(), 1);
    ScatterControlPane& scatter = *window->scatterControlPane();
    const ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
    QCOMPARE(window->tabs().tabText(window->tabs().indexOf(&scatter)),
             QStringLiteral("Scatter control"));
    QCOMPARE(scatter.gridChoiceBox->currentIndex(), 3);
    QCOMPARE(scatter.gridChoiceBox->currentText(), QStringLiteral("12:1"));
    QVERIFY(scatter.upsideDownBox->isChecked());
    QCOMPARE(receptor.grid()->ratio, 12.0);
    QVERIFY(receptor.grid()->upsideDown);
    QCOMPARE(scatter.fieldXBox->value(), 20.0);
    QCOMPARE(app->simulation().experiment.fieldXCm, 20.0);
    QCOMPARE(scatter.linesBox->suffix(), QStringLiteral(" lines/cm"));
    // A window built now, in English, on the same tallies, shows the same.
    AnalysisWindow built(analysisInputsOf(app->simulation(), &app->beamTallies()));
    built.spectrumChanged(SpectrumSettings{});
    built.dosePane()->sliceBox->setCurrentIndex(1);
    built.tabs().setCurrentWidget(built.dosePane());
    window->samplesChanged();
    window->receptorPane()->refresh(true);
    window->dosePane()->refresh(true);
    window->exposurePane()->refresh(true);
    QCOMPARE(shownTexts(*window), shownTexts(built));
    QCOMPARE(label(window->beamQualityPane(), "settings"),
             QStringLiteral("Tube voltage 100 kV, inherent filtration 2.5 mm Al\n"
                            "Al filter 1 mm, Cu filter 0 mm"));

    // A save asked for after the switch asks in the new language.
    BeamQualityPane& pane = window->beamQualityPane();
    click(pane.savePictureButton);
    QFileDialog* dialog = nullptr;
    for (QFileDialog* d : pane.findChildren<QFileDialog*>(QStringLiteral("SaveDialog"))) {
      if (d->isVisible()) dialog = d;
    }
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Save the beam-quality picture"));
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("PNG images (*.png)")});
    dialog->reject();

    app->setLanguage(QStringLiteral("ja"), false);
    QCOMPARE(shownTexts(*window), japanese);
    QCOMPARE(window->status(), QStringLiteral("保存しました: %1").arg(saved));
  }

  // A long message wraps in the status line: the window keeps the width it has beside the
  // simulation window and leaves the screen nowhere.
  void aLongStatusWrapsWithinTheWindow() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    window.resize(AnalysisWindow::kUsableSize.width() + 40, 500);
    QCoreApplication::processEvents();
    const int least = window.minimumSizeHint().width();
    const int width = window.width();
    typeInto(window.scatterControlPane()->fsdBox, QStringLiteral("1234"));
    window.showStatus(StatusMessage::lines({window.status(), window.status(), window.status()}));
    QCoreApplication::processEvents();
    QVERIFY2(window.status().size() > 150, qPrintable(window.status()));
    QCOMPARE(window.minimumSizeHint().width(), least);
    QCOMPARE(window.width(), width);
  }

  // Whatever the status line says, from a pane, from "OK" or from a refusal, a language switch
  // says again with the same numbers and names in the new language, and switching back gives the
  // very words said first. A text given as it is cannot be said again, and goes.
  void theStatusLineIsSaidAgainInTheNewLanguage() {
    struct JapaneseAgain {
      ~JapaneseAgain() { useLanguage(QStringLiteral("ja")); }
    } japaneseAgain;
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    ScatterControlPane& scatter = *window.scatterControlPane();
    // Kana and kanji: none is left in an English line.
    const auto japaneseIn = [](const QString& text) {
      return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) ||
               (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF);
      });
    };
    const struct {
      const char* what;
      std::function<void()> say;
      QStringList english;  // what the English line holds
    } cases[] = {
        {"a grid set",
         [&] { scatter.gridBox->setChecked(true); },
         {"Grid set to 10:1, 40 lines/cm", "focus"}},
        {"a box's refusal",
         [&] { typeInto(scatter.decentreBox, QStringLiteral("40")); },
         {"Decentring (x) takes -30 cm to 30 cm", "40 cm", "0.0 cm"}},
        {"a voltage beyond its range",
         [&] {
           app->settingsWindow().voltageBox->setText(QStringLiteral("200"));
           click(app->settingsWindow().okButton);
         },
         {"Voltage '200' is outside 30 to 150 kV: 150 kV was used."}},
        {"a refused spectrum and a note",
         [&] {
           app->settingsWindow().copperBox->setText(QStringLiteral("-1x"));
           click(app->settingsWindow().okButton);
           app->settingsWindow().copperBox->setText(QStringLiteral("0"));
         },
         {"copper filter has a negative thickness, −1 mm", "\nCu filter '-1x' was read as -1 mm."}},
    };
    for (const auto& c : cases) {
      c.say();
      const QString japanese = window.status();
      QVERIFY2(japaneseIn(japanese), c.what);
      app->setLanguage(QStringLiteral("en"), false);
      const QString english = window.status();
      QVERIFY2(!japaneseIn(english), qPrintable(english));
      for (const QString& part : c.english)
        QVERIFY2(english.contains(part), qPrintable(english));
      app->setLanguage(QStringLiteral("ja"), false);
      QCOMPARE(window.status(), japanese);
    }
    window.showStatus(QStringLiteral("テスト"));
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(window.status(), QString());
  }
};

QTEST_MAIN(AnalysisTest)
#include "analysis_gui_test.moc"
