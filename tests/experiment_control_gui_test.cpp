// Panes built alone, from the simulation's inputs (read-only) and, for the receptor's two, one
// owner of the experiment's settings: a change asked for in either is applied once, to the
// simulation and its receptor, and shown in the boxes of both; and a pane alone shows what the
// window's shows.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "analysis/analysis_window.h"
#include "analysis/beam_tallies.h"
#include "analysis/dose_pane.h"
#include "analysis/experiment_control.h"
#include "analysis/pane_inputs.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
#include "gui_app.h"
#include "receptor/image_receptor.h"

using namespace qolva;
using test::click;
using test::makeApp;

namespace {

// Each named figure a pane shows, redrawn from the tallies as they are now.
QStringList figures(AnalysisPane& pane) {
  pane.refresh(true);
  QStringList shown;
  for (const QLabel* l : pane.findChildren<QLabel*>()) {
    if (!l->objectName().isEmpty()) shown << l->objectName() + QLatin1Char('=') + l->text();
  }
  return shown;
}

}  // namespace

class ExperimentControlTest : public QObject {
  Q_OBJECT

 private slots:
  void bothPanesAskOneOwnerAndShowWhatEitherChanged() {
    auto app = makeApp();
    Simulation& sim = app->simulation();
    BeamTallies tallies(sim);
    const PaneInputs in = paneInputsOf(sim, &tallies);
    ExperimentControl settings(sim, &tallies, nullptr);
    ReceptorPane receptor(in, settings, nullptr);
    ScatterControlPane scatter(in, settings, nullptr);
    QSignalSpy changed(&settings, &ExperimentControl::changed);
    QSignalSpy experiment(&settings, &ExperimentControl::experimentChanged);

    // A field asked for in the scatter-control pane: the simulation's, and the receptor pane's box.
    scatter.fieldXBox->setValue(18.0);
    QCOMPARE(sim.experiment.fieldXCm, 18.0);
    QCOMPARE(receptor.fieldXBox->value(), 18.0);
    QCOMPARE(experiment.count(), 1);
    // A distance asked for in the receptor pane: the receptor's projection and the other box.
    receptor.fsdBox->setValue(100.0);
    QCOMPARE(sim.experiment.fsdCm, 100.0);
    QCOMPARE(sim.observer<ImageReceptor>()->focusSurfaceDistanceCm(), 100.0);
    QCOMPARE(scatter.fsdBox->value(), 100.0);
    QCOMPARE(experiment.count(), 2);

    // A gap starts the receptor anew and counts as a restart of its tallies; the grid likewise.
    const std::uint64_t restarts = tallies.restarts();
    receptor.gapBox->setValue(10.0);
    QCOMPARE(sim.observer<ImageReceptor>()->gapCm(), 10.0);
    QCOMPARE(tallies.restarts(), restarts + 1);
    scatter.gridBox->setChecked(true);
    QVERIFY(sim.observer<ImageReceptor>()->grid().has_value());
    QCOMPARE(tallies.restarts(), restarts + 2);
    QCOMPARE(changed.count(), 4);
    QCOMPARE(experiment.count(), 2);

    // Set where no pane asked (a lesson, the window): both panes' boxes show it.
    QVERIFY(settings.setExperiment(20.0, 15.0, 90.0));
    for (const auto* boxes : {&receptor.fieldYBox, &scatter.fieldYBox})
      QCOMPARE((*boxes)->value(), 15.0);
    QCOMPARE(receptor.fsdBox->value(), 90.0);
    QCOMPARE(scatter.fsdBox->value(), 90.0);
    // The same values again change nothing and tell no one.
    QVERIFY(!settings.setExperiment(20.0, 15.0, 90.0));
    QVERIFY(!settings.setGap(10.0));
    QCOMPARE(changed.count(), 5);
  }

  void aPaneBuiltAloneShowsAndSavesWhatTheWindowsPaneDoes() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->simulationWindow().photonsPerRunBox->setText(QStringLiteral("3000"));
    click(app->simulationWindow().startButton);
    AnalysisWindow& w = app->analysisWindow();
    // A grid and a gap of the window's, which the panes alone read from the receptor.
    w.scatterControlPane()->gridBox->setChecked(true);
    w.receptorPane()->gapBox->setValue(5.0);
    click(app->simulationWindow().startButton);

    const PaneInputs in = paneInputsOf(app->simulation(), &app->beamTallies());
    ExperimentControl settings(app->simulation(), &app->beamTallies(), nullptr);
    ReceptorPane receptor(in, settings, nullptr);
    ScatterControlPane scatter(in, settings, nullptr);
    DosePane dose(in, nullptr);
    QVERIFY(!receptor.csv().empty());
    QCOMPARE(receptor.csv(), w.receptorPane()->csv());
    QCOMPARE(scatter.csv(), w.scatterControlPane()->csv());
    QCOMPARE(receptor.gapBox->value(), 5.0);
    QVERIFY(scatter.gridBox->isChecked());
    QCOMPARE(dose.csv(), w.dosePane()->csv());
    QVERIFY(figures(receptor).size() >= 4);
    QCOMPARE(figures(receptor), figures(*w.receptorPane()));
    QCOMPARE(figures(scatter), figures(*w.scatterControlPane()));
    QCOMPARE(figures(dose), figures(*w.dosePane()));
    dose.sliceBox->setCurrentIndex(1);
    w.dosePane()->sliceBox->setCurrentIndex(1);
    QCOMPARE(dose.csv(), w.dosePane()->csv());
  }
};

QTEST_MAIN(ExperimentControlTest)
#include "experiment_control_gui_test.moc"
