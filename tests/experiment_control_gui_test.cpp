// The receptor's two panes built alone, from the simulation's inputs and one owner of the
// experiment's settings: a change asked for in either is applied once, to the simulation and its
// receptor, and shown in the boxes of both.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QtTest>

#include "analysis/beam_tallies.h"
#include "analysis/experiment_control.h"
#include "analysis/pane_inputs.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
#include "gui_app.h"
#include "receptor/image_receptor.h"

using namespace qolva;
using test::makeApp;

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
};

QTEST_MAIN(ExperimentControlTest)
#include "experiment_control_gui_test.moc"
