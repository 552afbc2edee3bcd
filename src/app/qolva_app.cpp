#include "app/qolva_app.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

#include "app/window_kit.h"
#include "display/drawing_panel.h"
#include "display/projection_panel.h"
#include "display/spectrum_panel.h"

// The figures live in a static library, whose resources must be registered by hand.
static void registerResources() {
  Q_INIT_RESOURCE(resources);
}

namespace qolva {

QolvaApp::QolvaApp(std::unique_ptr<const PhysicsTables> tables, ClockTime clock)
    : simulation_(std::move(tables), clock),
      form2_((registerResources(), std::make_unique<SettingsWindow>())),
      form1_(new SimulationWindow(form2_.get())),
      view_(*form1_) {
  endProgram = [] {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  };
  QObject::connect(form2_->okButton, &QPushButton::clicked, [this] { ok(); });
  QObject::connect(form2_->exitButton, &QPushButton::clicked, [this] { exit(); });
  QObject::connect(form1_->startButton, &QPushButton::clicked, [this] { startRun(); });
  QObject::connect(form1_->endButton, &QPushButton::clicked, [this] { end(); });
  QObject::connect(form1_->resetButton, &QPushButton::clicked, [this] { reset(); });
  QObject::connect(form1_->clearButton, &QPushButton::clicked, [this] { clear(); });
  form2_->onClose = [this] {
    form1_->hide();
    endProgram();
  };
  form1_->onClose = [this] {
    form2_->hide();
    endProgram();
  };
}

QolvaApp::~QolvaApp() = default;

void QolvaApp::drawSpectrumFrame() {
  qolva::drawSpectrumFrame(*form1_->spectrumPanel);
  simulation_.clearHistogramAndCounters();
}

void QolvaApp::zeroCounterBoxes() {
  view_.discardPendingCounts();
  for (QLineEdit* box : {form1_->incidentBox, form1_->photoelectricBox, form1_->coherentBox,
                         form1_->incoherentBox, form1_->transmittedBox}) {
    box->setText(QStringLiteral("0"));
  }
}

void QolvaApp::start() {
  drawSpectrumFrame();
  form2_->voltageBox->setText(QStringLiteral("100"));
  form2_->inherentBox->setText(QStringLiteral("2.5"));
  form2_->aluminiumBox->setText(QStringLiteral("1"));
  form2_->copperBox->setText(QStringLiteral("0"));
  zeroCounterBoxes();
  form1_->photonsPerRunBox->setText(QStringLiteral("100"));
  form1_->slowBox->setChecked(false);
  simulation_.slowMode = false;
  centreOnScreen(form2_.get());
  form2_->show();
}

void QolvaApp::ok() {
  SpectrumSettings settings{
      form2_->voltageBox->text().toStdString(), form2_->inherentBox->text().toStdString(),
      form2_->aluminiumBox->text().toStdString(), form2_->copperBox->text().toStdString()};
  const SpectrumOutcome outcome =
      computeSpectrum(simulation_.tables->filters, settings, simulation_.spectrum);
  form2_->voltageBox->setText(QString::fromStdString(settings.voltage));
  if (!outcome.ok) {
    showRefusal(QString::fromStdString("The spectrum cannot be computed: " + outcome.error + "."));
    return;
  }
  drawPhantomView(*form1_->projectionPanel);
  view_.discardPendingEnergy();
  form1_->energyBox->clear();
  form1_->photonsPerRunBox->setText(QStringLiteral("100"));
  if (!form1_->isVisible()) centreOnScreen(form1_);
  form1_->show();
}

void QolvaApp::showRefusal(const QString& message) {
  // Not modal at all: "END", "Reset", the close boxes and a run behind it all go on working. One
  // box at a time; a newer refusal replaces the older one's text.
  if (refusalBox_ == nullptr) {
    refusalBox_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Qolva"), QString(),
                                  QMessageBox::Ok, form2_.get());
    refusalBox_->setObjectName(QStringLiteral("SpectrumRefused"));
    refusalBox_->setWindowModality(Qt::NonModal);
    refusalBox_->setAttribute(Qt::WA_DeleteOnClose);
  }
  refusalBox_->setText(message);
  refusalBox_->show();
  refusalBox_->raise();
}

void QolvaApp::exit() {
  form1_->hide();
  form2_->hide();
  endProgram();
}

void QolvaApp::startRun() {
  // A press that arrives through the event pump of a run in progress is ignored: the running
  // history's photon, flight and coefficients stay its own.
  if (simulation_.runInProgress) return;
  simulation_.slowMode = form1_->slowBox->checkState() != Qt::Unchecked;
  runSimulation(simulation_, form1_->photonsPerRunBox->text().toStdString(), view_);
}

void QolvaApp::end() {
  endProgram();
}

void QolvaApp::reset() {
  form1_->projectionPanel->clear();
  form1_->spectrumPanel->clear();
  drawSpectrumFrame();
  zeroCounterBoxes();
  form1_->hide();
  form2_->show();
}

void QolvaApp::clear() {
  view_.discardPendingEnergy();
  form1_->energyBox->clear();
  form1_->projectionPanel->clear();
  drawPhantomView(*form1_->projectionPanel);
}

}  // namespace qolva
