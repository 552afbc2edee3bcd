#pragma once

// What the analysis window's tests and its panes' tests share: finding a pane's texts and
// boxes, answering its dialogs, reading its files, and the core's own figures to compare them to.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "analysis/analysis_window.h"
#include "analysis/beam_quality_pane.h"
#include "analysis/beam_tallies.h"
#include "analysis/dose_pane.h"
#include "analysis/exposure_pane.h"
#include "analysis/line_plot.h"
#include "analysis/pane_kit.h"
#include "analysis/radiograph_view.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
#include "analysis/spectrum_plot.h"
#include "app/language.h"
#include "common/csv_number.h"
#include "common/uncertainty_text.h"
#include "csv_tables.h"
#include "display/palette.h"
#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "exposure/exposure_figures.h"
#include "exposure/tube_output.h"
#include "gui_app.h"
#include "quality/beam_quality.h"
#include "quality/beam_quality_csv.h"
#include "receptor/grid_figures.h"
#include "receptor/receptor_profile.h"
#include "transport/export_stamp.h"

using namespace qolva;
using test::click;
using test::makeApp;
using test::once;

namespace {

inline QAction* menuAction(QolvaApp& app, const char* name) {
  auto* action = app.contextMenu().findChild<QAction*>(QString::fromLatin1(name));
  if (action == nullptr) {
    for (QAction* a : app.contextMenu().actions()) {
      if (a->objectName() == QLatin1String(name)) action = a;
    }
  }
  return action;
}

inline QString label(QWidget& pane, const char* name) {
  auto* l = pane.findChild<QLabel*>(QString::fromLatin1(name));
  return l != nullptr ? l->text() : QStringLiteral("(missing)");
}

// Accepts the save dialog that `parent` has just opened with `path`.
inline void answerSaveDialog(QWidget* parent, const QString& path) {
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

// The fields of the row of `key`: one that begins with it, or whose first field is the row's kind
// and second the key (the kind is then left out, so that field 1 is the value either way).
inline QStringList csvRow(const QStringList& lines, const QString& key) {
  for (const QString& line : lines) {
    if (line.startsWith(key + QLatin1Char(','))) return line.split(QLatin1Char(','));
    const QStringList fields = line.split(QLatin1Char(','));
    if (!line.startsWith(QLatin1Char('#')) && fields.size() > 2 && fields[1] == key)
      return fields.mid(1);
  }
  return {};
}

// The rows of one kind in a table whose first column names the kind, each as its fields.
inline QList<QStringList> rowsOfKind(const QStringList& lines, const QString& kind) {
  QList<QStringList> rows;
  for (const QString& line : lines) {
    if (line.startsWith(kind + QLatin1Char(','))) rows.append(line.split(QLatin1Char(',')));
  }
  return rows;
}

inline QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// What a window shows a person, widget by widget in the order they were made: each label's text
// and size, each button's text, each box's items and suffix, each tab's title.
inline QStringList shownTexts(QWidget& window) {
  QStringList texts{window.windowTitle()};
  for (QWidget* w : window.findChildren<QWidget*>()) {
    const QString name = w->objectName();
    if (name == QLatin1String("status")) continue;  // what was said, kept as said
    if (w->window() != &window) continue;           // a dialog it opened
    if (auto* l = qobject_cast<QLabel*>(w)) {
      texts << QStringLiteral("label %1 %2x%3: %4")
                   .arg(name)
                   .arg(l->minimumWidth())
                   .arg(l->minimumHeight())
                   .arg(l->text());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      texts << QStringLiteral("button %1: %2").arg(name, b->text());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < c->count(); ++i)
        texts << QStringLiteral("item %1 %2: %3").arg(name).arg(i).arg(c->itemText(i));
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
      texts << QStringLiteral("box %1: %2").arg(name, d->text());
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < t->count(); ++i)
        texts << QStringLiteral("tab %1: %2").arg(i).arg(t->tabText(i));
    }
  }
  return texts;
}

// Sets a number box as typing does: the text, then Return.
inline void typeInto(QDoubleSpinBox* box, const QString& text) {
  QApplication::setActiveWindow(box->window());
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

// Types `text` into a box, as a person does, and ends the typing with Return.
inline void type(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

// A primary photon entering the phantom at (x, y, 0) from the focal spot (20, 20, -fsd), as the
// receptor sees it when it leaves: the start of its last flight, its direction and energy.
inline PhotonState primaryFromTheFocalSpot(double x, double y, double fsd, double keV) {
  const double dx = x - 20.0, dy = y - 20.0;
  const double rho = std::sqrt(dx * dx + dy * dy);
  PhotonState p;
  p.x = x;
  p.y = y;
  p.z = 0.0;
  p.cosTheta = fsd / std::sqrt(rho * rho + fsd * fsd);
  p.sinTheta = rho / std::sqrt(rho * rho + fsd * fsd);
  p.cosPhi = rho > 0.0 ? dx / rho : 1.0;
  p.sinPhi = rho > 0.0 ? dy / rho : 0.0;
  p.energy = keV;
  p.isPrimary = true;
  return p;
}

// Whether a plot's highest point, the top of a line from `low` to `high` (one point where they
// are the same), stands inside the frame `area` and clear of the legend's box: its value axis
// holds it where it can be read.
inline bool standsClear(const QPointF& low, const QPointF& high, const QRectF& area,
                        const QRectF& legend) {
  const bool inFrame =
      low.y() >= area.top() - 0.5 && low.x() >= area.left() - 0.5 && high.x() <= area.right() + 0.5;
  const bool behindLegend = !legend.isEmpty() && high.x() >= legend.left() &&
                            low.x() <= legend.right() && low.y() <= legend.bottom();
  return inFrame && !behindLegend;
}

inline constexpr const char* kExposureFigures[] = {"tubeOutput",
                                                   "incidentAirKerma",
                                                   "fluence",
                                                   "photonsInExposure",
                                                   "kap",
                                                   "backscatterFactor",
                                                   "esak",
                                                   "meanDoseMGy",
                                                   "organDosesMGy",
                                                   "entranceDoseMGy",
                                                   "detectorAirKerma",
                                                   "exposureIndex",
                                                   "aecMAs",
                                                   "atAec",
                                                   "detectorElement",
                                                   "cnrAtExposure"};

// The exposure pane in front after "OK" at the defaults and a run of `photons`, its figures shown.
inline ExposurePane& exposurePaneAfter(QolvaApp& app, const QString& photons) {
  click(app.settingsWindow().okButton);
  app.showAnalysis();
  ExposurePane* pane = app.analysisWindow().exposurePane();
  app.analysisWindow().tabs().setCurrentWidget(pane);
  app.simulationWindow().photonsPerRunBox->setText(photons);
  click(app.simulationWindow().startButton);
  pane->refresh();
  return *pane;
}

inline QStringList exposureLabels(QWidget& pane) {
  QStringList texts;
  for (const char* name : kExposureFigures)
    texts << label(pane, name);
  return texts;
}

// The exposure pane's figures as the core computes them for the simulation's beam and tallies,
// in the order of kExposureFigures, in Japanese.
inline QStringList shownExposure(QolvaApp& app, const BeamSettings& beam,
                                 const ExposureSettings& settings = {}) {
  const Simulation& sim = app.simulation();
  const double f = filtrationFactor(sim.tables->filters, beam, sim.spectrum);
  const BeamExposure b = beamExposure(settings, beam.voltageKV, f, sim.spectrum, sim.experiment);
  const std::uint64_t photons = app.beamTallies().beamPhotons();
  const DoseSummary dose = summariseDose(*sim.observer<DoseTally>(), *sim.tables, photons);
  const ExposureFigures e = exposureFigures(settings, b, *sim.observer<BackscatterTally>(), &dose,
                                            sim.observer<ImageReceptor>());
  const std::uint64_t histories = sim.observer<BackscatterTally>()->histories;
  auto unit = [](const QString& measured, const char* u) {
    return measured.contains(u'±') ? measured + QLatin1Char(' ') + QString::fromUtf8(u) : measured;
  };
  auto mGy = [&](double v, double sigma) { return unit(measuredText(v, sigma, photons), "mGy"); };
  const QString bsf = measuredText(e.backscatterFactor, e.backscatterFactorSigma, histories);
  return {
      significantText(b.tubeOutputUGyPerMAs) + QStringLiteral(" µGy/mAs"),
      significantText(b.incidentAirKermaUGy) + QStringLiteral(" µGy"),
      significantText(b.fluencePerCm2) + QStringLiteral(" 光子/cm²"),
      significantText(b.photonsInExposure) + QStringLiteral(" 光子"),
      QStringLiteral("%1 µGy·cm²\n(%2 Gy·cm²)")
          .arg(significantText(b.kapUGyCm2), significantText(b.kapUGyCm2 / 1e6)),
      bsf.contains(u'±') ? QStringLiteral("%1 (%2 個の履歴から)").arg(bsf).arg(histories) : bsf,
      unit(measuredText(e.esakUGy, e.esakUGyUncertainty, histories), "µGy"),
      mGy(e.meanDoseMGy, e.meanDoseMGyUncertainty),
      QStringLiteral("骨 %1\n肺 %2")
          .arg(mGy(e.boneDoseMGy, e.boneDoseMGyUncertainty),
               mGy(e.lungDoseMGy, e.lungDoseMGyUncertainty)),
      mGy(e.entranceDoseMGy, e.entranceDoseMGyUncertainty),
      // The detector's figures, from the photons on the receptor.
      unit(measuredText(e.detectorAirKermaUGy, e.detectorAirKermaUGyUncertainty,
                        sim.observer<ImageReceptor>()->histories),
           "µGy"),
      QStringLiteral("EI %1 (EIT %2)、DI %3")
          .arg(QString::number(e.exposureIndex, 'f', 0), QString::number(settings.eiTarget),
               QString::asprintf("%+.1f", e.deviationIndex)),
      unit(measuredText(e.aecMAs, e.aecMAsUncertainty, sim.observer<ImageReceptor>()->histories),
           "mAs"),
      QStringLiteral("ESAK %1 µGy\n平均線量 %2 mGy")
          .arg(significantText(e.esakAtAecUGy), significantText(e.meanDoseAtAecMGy)),
      QStringLiteral("%1 光子 (%2 mm 角)、SNR %3")
          .arg(significantText(e.photonsPerDetectorElement),
               QString::number(settings.detectorPitchMm),
               significantText(e.snrPerDetectorElement, 3)),
      QStringLiteral("%1 (CNR %2 には %3 mAs)")
          .arg(measuredText(e.cnrAtExposure, e.cnrAtExposureUncertainty,
                            sim.observer<ImageReceptor>()->histories),
               QString::number(settings.cnrTarget), significantText(e.mAsForCnrTarget, 3))};
}

// What the pane shows of the detector below enough photons.
inline QStringList tooFewForTheDetector(QStringList shown) {
  for (int i = 10; i < shown.size(); ++i)
    shown[i] = QStringLiteral("光子が少なすぎます");
  return shown;
}
}  // namespace
