// The console pane: the radiograph of the exposure at its mAs, the buttons that change the mAs,
// the noise and the window, and what it shows of the image on the screen.
#include <dcmtk/config/osconfig.h>
// osconfig.h first: it configures every DCMTK header after it.
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QTemporaryDir>

#include "analysis/console_pane.h"
#include "analysis/console_view.h"
#include "analysis/exposure_plots.h"
#include "analysis_test_kit.h"
#include "exposure/dicom_radiograph.h"
#include "pane_fixture.h"
#include "transport/parallel_run.h"

using test::PaneFixture;

namespace {

struct Patch {
  double mean = 0.0, sd = 0.0;
};
// The elements of a patch of water between the bone's shadow and the lung's, x 16.5 to 19.5 cm
// and y 15 to 25 cm on the plane: ten times the AEC's exposure burns out the lung's shadow, not
// this.
struct Elements {
  int firstColumn, lastColumn, firstRow, lastRow;
};
Elements water(const ConsoleRadiograph& r) {
  auto at = [&](double cm, int first) { return static_cast<int>(cm / r.lattice.pitchCm) - first; };
  return {at(16.5, r.lattice.firstColumn), at(19.5, r.lattice.firstColumn),
          at(15.0, r.lattice.firstRow), at(25.0, r.lattice.firstRow)};
}
Patch middle(const ConsoleRadiograph& r) {
  double sum = 0.0, squares = 0.0;
  int n = 0;
  const Elements e = water(r);
  for (int row = e.firstRow; row < e.lastRow; ++row) {
    for (int column = e.firstColumn; column < e.lastColumn; ++column) {
      const double g = r.grey[r.lattice.index(column, row)];
      sum += g;
      squares += g * g;
      ++n;
    }
  }
  return {sum / n, std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)))};
}

// The spread of the greys between neighbouring elements along a row, over the water's patch: the
// mottle, which the water's smooth shadow hardly adds to.
double mottle(const ConsoleRadiograph& r) {
  double squares = 0.0;
  int n = 0;
  const Elements e = water(r);
  for (int row = e.firstRow; row < e.lastRow; ++row) {
    for (int column = e.firstColumn; column < e.lastColumn; ++column) {
      const double d =
          r.grey[r.lattice.index(column + 1, row)] - r.grey[r.lattice.index(column, row)];
      squares += d * d;
      ++n;
    }
  }
  return std::sqrt(squares / (2.0 * n));
}

// A run of its own, of photons enough for the exposure index over the centre's 2 × 2 cm: the
// default beam on the shipped phantom, the receptor at gap 0 and the backscatter tallied.
struct LongerRun {
  std::unique_ptr<Simulation> simulation;
  LongerRun() {
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    if (!data.ok()) qFatal("%s", data.error.c_str());
    simulation = std::make_unique<Simulation>(std::move(data.tables), ClockTime{0, 0});
    Simulation& sim = *simulation;
    sim.observers.add(std::make_unique<ImageReceptor>(sim.tables->grid.phantomDepth, 0.0));
    sim.observers.add(std::make_unique<BackscatterTally>(sim.experiment));
    if (!computeSpectrum(sim.tables->filters, BeamSettings{}, sim.spectrum).ok)
      qFatal("the default beam has no spectrum");
    ParallelPlan plan;
    plan.threads = std::min(4, usableCores());
    std::atomic<std::uint64_t> progress{0};
    BatchThreadView view(progress);
    runBlocks(sim, 400000, 1, plan, view, progress);
  }
  PaneInputs inputs() const { return paneInputsOf(*simulation, nullptr); }
};

}  // namespace

class ConsolePaneTest : public QObject {
  Q_OBJECT

 private slots:
  // The pane alone at the fixture's run: ×2 and ×½ move DI by 10·log10 2 each way, the AEC
  // brings it to 0; a tenth and ten times the AEC's mAs are DI −10 and +10 and look alike but
  // for the mottle, √10 apart (within a tenth, the shadows' own share of the neighbours' spread
  // and the Swank factor's variation being small).
  void theButtonsChangeTheExposureNotTheLook() {
    const LongerRun run;
    ConsolePane pane(run.inputs(), nullptr, nullptr);
    pane.resize(1000, 700);
    pane.setBeam(BeamSettings{});
    pane.waitForImage();
    const ConsoleRadiograph& r = pane.radiograph();
    QVERIFY(!r.grey.empty());
    const ImageReceptor& receptor = *run.inputs().receptor;
    QCOMPARE(r.lattice, latticeOverField(run.simulation->experiment, receptor.planeDepthCm(),
                                         kDefaultElementPitchMm));
    QVERIFY(pane.figures().has_value());
    const double di = pane.figures()->deviationIndex;
    QVERIFY2(std::isfinite(di), qPrintable(QString::number(di)));
    QTest::mouseClick(pane.doubleButton, Qt::LeftButton);
    QCOMPARE(pane.mAs(), 20.0);
    QVERIFY(std::abs(pane.figures()->deviationIndex - (di + 10.0 * std::log10(2.0))) < 1e-9);
    QTest::mouseClick(pane.halfButton, Qt::LeftButton);
    QTest::mouseClick(pane.halfButton, Qt::LeftButton);
    QCOMPARE(pane.mAs(), 5.0);
    QTest::mouseClick(pane.aecButton, Qt::LeftButton);
    QVERIFY(std::abs(pane.figures()->deviationIndex) < 1e-9);
    const double aec = pane.mAs();
    const Patch atAec = middle(r);
    const double mottleAtAec = mottle(r);

    pane.setMAs(aec / 10.0);
    QVERIFY2(std::abs(pane.figures()->deviationIndex + 10.0) < 1e-9,
             qPrintable(
                 QStringLiteral("AEC %1 mAs, DI %2").arg(aec).arg(pane.figures()->deviationIndex)));
    const Patch low = middle(pane.radiograph());
    const double mottleLow = mottle(pane.radiograph());
    pane.setMAs(aec * 10.0);
    QVERIFY(std::abs(pane.figures()->deviationIndex - 10.0) < 1e-9);
    const Patch high = middle(pane.radiograph());
    const double mottleHigh = mottle(pane.radiograph());
    QVERIFY2(std::abs(low.mean - atAec.mean) < 0.03 && std::abs(high.mean - atAec.mean) < 0.03,
             qPrintable(QStringLiteral("%1 %2 %3").arg(low.mean).arg(atAec.mean).arg(high.mean)));
    const double lowOverAec = mottleLow / mottleAtAec;
    const double aecOverHigh = mottleAtAec / mottleHigh;
    QVERIFY2(std::abs(lowOverAec / std::sqrt(10.0) - 1.0) < 0.1,
             qPrintable(QString::number(lowOverAec)));
    QVERIFY2(aecOverHigh > 2.0, qPrintable(QString::number(aecOverHigh)));
  }

  // "New noise" draws another picture of the same exposure: the figures stay, the greys change;
  // the same draw again gives the same picture. Window and level change the greys only, and the
  // reset brings them back to the recognised map.
  void newNoiseAndTheWindowChangeOnlyThePicture() {
    PaneFixture& fixture = PaneFixture::shared();
    ConsolePane pane(fixture.inputs(), nullptr, nullptr);
    pane.setBeam(BeamSettings{});
    pane.waitForImage();
    const std::vector<double> first = pane.radiograph().grey;
    const double ei = pane.figures()->exposureIndex;
    QTest::mouseClick(pane.newNoiseButton, Qt::LeftButton);
    QCOMPARE(pane.noiseDraw(), std::uint64_t{1});
    QVERIFY(pane.radiograph().grey != first);
    QCOMPARE(pane.figures()->exposureIndex, ei);
    const std::vector<double> second = pane.radiograph().grey;
    const std::vector<double> logs = pane.radiograph().logValues;
    pane.windowBox->setValue(0.4);
    pane.levelBox->setValue(0.6);
    QCOMPARE(pane.radiograph().logValues, logs);
    QCOMPARE(pane.radiograph().grey,
             displayGrey(logs, pane.radiograph().recognition, WindowLevel{0.4, 0.6}));
    QTest::mouseClick(pane.resetButton, Qt::LeftButton);
    QCOMPARE(pane.windowBox->value(), 1.0);
    QCOMPARE(pane.levelBox->value(), 0.5);
    QCOMPARE(pane.radiograph().grey, second);
  }

  // What the screen shows: each pixel of the whole field the mean grey of the elements it covers
  // (every pixel checked: a binning one element off, or rows for columns, changes some), and
  // the magnifier the elements around its centre one to one; a click moves it there.
  void theViewsShowTheElements() {
    PaneFixture& fixture = PaneFixture::shared();
    ConsolePane pane(fixture.inputs(), nullptr, nullptr);
    pane.resize(1100, 700);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.setBeam(BeamSettings{});
    pane.waitForImage();
    const ConsoleRadiograph& r = pane.radiograph();
    const QImage& binned = pane.imageView->image();
    QVERIFY(!binned.isNull());
    const int per =
        (std::max(r.lattice.columns, r.lattice.rows) + binned.width() - 1) / binned.width();
    QVERIFY(per >= 2);
    int differing = 0;
    for (int y = 0; y < binned.height(); ++y) {
      for (int x = 0; x < binned.width(); ++x) {
        double sum = 0.0;
        int n = 0;
        for (int row = y * per; row < std::min(r.lattice.rows, (y + 1) * per); ++row) {
          for (int column = x * per; column < std::min(r.lattice.columns, (x + 1) * per);
               ++column) {
            sum += r.grey[r.lattice.index(column, row)];
            ++n;
          }
        }
        differing += qGray(binned.pixel(x, y)) != static_cast<int>(std::lround(255.0 * sum / n));
      }
    }
    QCOMPARE(differing, 0);
    const QPoint target = pane.imageView->rect().center() + QPoint(40, -30);
    const QPoint element = pane.imageView->elementAt(target);
    QTest::mouseClick(pane.imageView, Qt::LeftButton, {}, target);
    QCOMPARE(pane.imageView->magnifiedCentre(), element);
    const QImage& magnified = pane.magnifier->image();
    QCOMPARE(magnified.width(), ConsoleMagnifier::kSide);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{80, 80}, std::pair{159, 17}}) {
      const int column = element.x() - ConsoleMagnifier::kSide / 2 + x;
      const int row = element.y() - ConsoleMagnifier::kSide / 2 + y;
      QCOMPARE(qGray(magnified.pixel(x, y)),
               static_cast<int>(std::lround(255.0 * r.grey[r.lattice.index(column, row)])));
    }
  }

  // In the analysis window, the tab follows "OK": its primary is computed in the background, the
  // window answering meanwhile, and its tab has its name in both languages.
  void theConsoleTabComputesInTheBackground() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    ConsolePane* pane = app->analysisWindow().consolePane();
    QVERIFY(pane != nullptr);
    app->analysisWindow().tabs().setCurrentWidget(pane);
    QCOMPARE(app->analysisWindow().tabs().tabText(app->analysisWindow().tabs().indexOf(pane)),
             QStringLiteral("コンソール"));
    QVERIFY(pane->computing());
    QElapsedTimer waited;
    waited.start();
    QTRY_VERIFY_WITH_TIMEOUT(!pane->computing(), 30000);
    QVERIFY(!pane->radiograph().grey.empty());
    QCOMPARE(pane->detectorBox->currentIndex(), 0);  // the air kerma, the receptor's default

    // Another detector from the list: the receptor's images start anew with it, and its primary
    // is computed again; per element a CsI panel's signal is the energy it keeps, not a kerma.
    const ImageReceptor& receptor = *app->simulation().observer<ImageReceptor>();
    const double kermaSignal = pane->radiograph().signal[pane->radiograph().lattice.index(
        pane->radiograph().lattice.columns / 2, pane->radiograph().lattice.rows / 2)];
    pane->detectorBox->setCurrentIndex(2);
    QCOMPARE(receptor.detector(), detectorOfKind(DetectorKind::CsI));
    QCOMPARE(receptor.histories, std::uint64_t{0});
    QVERIFY(app->analysisWindow().status().contains(QStringLiteral("検出器")));
    QVERIFY(pane->computing());
    QTRY_VERIFY_WITH_TIMEOUT(!pane->computing(), 30000);
    const ConsoleRadiograph& csi = pane->radiograph();
    QVERIFY(csi.signal[csi.lattice.index(csi.lattice.columns / 2, csi.lattice.rows / 2)] !=
            kermaSignal);
  }

  // "Save DICOM…" writes the picture as it is shown, its noise draw, window and level included:
  // every element's stored value is its grey's, and the file states the pane's own mAs and EI. A
  // folder that does not exist is reported with the path, and nothing is written.
  void saveDicomWritesThePictureShown() {
    const LongerRun run;
    ConsolePane pane(run.inputs(), nullptr, nullptr);
    pane.resize(1000, 700);
    QString said;
    pane.report = [&said](const StatusMessage& message) { said = message.text(); };
    QVERIFY(!pane.dicomButton->isEnabled());
    pane.setBeam(BeamSettings{});
    pane.waitForImage();
    pane.setMAs(12.5);
    QTest::mouseClick(pane.newNoiseButton, Qt::LeftButton);
    pane.windowBox->setValue(0.6);
    QVERIFY(pane.dicomButton->isEnabled());
    const ConsoleRadiograph& shown = pane.radiograph();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("console.dcm"));
    QTest::mouseClick(pane.dicomButton, Qt::LeftButton);
    answerSaveDialog(&pane, path);
    QVERIFY2(said.contains(path), qPrintable(said));
    DcmFileFormat file;
    QVERIFY(file.loadFile(path.toStdString().c_str()).good());
    DcmDataset& set = *file.getDataset();
    Uint16 rows = 0, columns = 0;
    QVERIFY(set.findAndGetUint16(DCM_Rows, rows).good());
    QVERIFY(set.findAndGetUint16(DCM_Columns, columns).good());
    QCOMPARE(int(columns), shown.lattice.columns);
    QCOMPARE(int(rows), shown.lattice.rows);
    const Uint16* pixels = nullptr;
    unsigned long count = 0;
    QVERIFY(set.findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
    QCOMPARE(count, static_cast<unsigned long>(shown.grey.size()));
    int differing = 0;
    for (std::size_t i = 0; i < shown.grey.size(); ++i)
      differing += pixels[i] != dicomPixelValue(shown.grey[i]);
    QCOMPARE(differing, 0);
    const auto text = [&set](const DcmTagKey& tag) {
      OFString value;
      set.findAndGetOFStringArray(tag, value);
      return std::string(value.c_str());
    };
    QCOMPARE(text(DCM_ExposureInuAs), std::string("12500"));
    QCOMPARE(text(DCM_ExposureIndex), dicomDecimal(pane.figures()->exposureIndex));
    QCOMPARE(text(DCM_DeviationIndex), dicomDecimal(pane.figures()->deviationIndex));
    QCOMPARE(text(DCM_ManufacturerModelName), std::string("Qolva"));

    const QString nowhere = dir.filePath(QStringLiteral("no-such-folder/console.dcm"));
    QTest::mouseClick(pane.dicomButton, Qt::LeftButton);
    answerSaveDialog(&pane, nowhere);
    QVERIFY2(said.contains(nowhere) && !said.contains(QStringLiteral("保存しました")),
             qPrintable(said));
    QVERIFY(!QFileInfo::exists(nowhere));
  }
};

QTEST_MAIN(ConsolePaneTest)
#include "console_pane_gui_test.moc"
