#include "analysis/analysis_window.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analysis/beam_quality_pane.h"
#include "analysis/beam_tallies.h"
#include "analysis/dose_pane.h"
#include "analysis/receptor_pane.h"
#include "display/fonts.h"
#include "dose/dose_tally.h"
#include "receptor/image_receptor.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

constexpr int kRefreshIntervalMs = 250;

}  // namespace

QString describeSettings(const SpectrumSettings& s) {
  return AnalysisWindow::tr("管電圧 %1 kV、固有ろ過 %2 mmAl\nAl フィルタ %3 mm、銅フィルタ %4 mm")
      .arg(QString::fromStdString(s.voltage), QString::fromStdString(s.inherent),
           QString::fromStdString(s.aluminium), QString::fromStdString(s.copper));
}

AnalysisWindow::AnalysisWindow(Simulation& simulation, BeamTallies* tallies)
    : QWidget(nullptr, Qt::Window), simulation_(simulation), tallies_(tallies) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  setWindowTitle(tr("Qolva 解析"));
  setFont(japaneseFont(10.5));

  tabs_ = new QTabWidget(this);
  beamQuality_ = new BeamQualityPane(simulation.energyHistogram, simulation.tables->filters, tabs_);
  beamQuality_->report = [this](const QString& message) { showStatus(message); };
  beamQuality_->tallies = tallies;
  addPane(beamQuality_, tr("線質"));
  if (simulation.receptor) {
    receptor_ = new ReceptorPane(*simulation.receptor, tabs_);
    receptor_->report = [this](const QString& message) { showStatus(message); };
    receptor_->tallies = tallies;
    addPane(receptor_, tr("受像面"));
  }
  if (simulation.dose) {
    dose_ = new DosePane(simulation, tabs_);
    dose_->report = [this](const QString& message) { showStatus(message); };
    dose_->tallies = tallies;
    addPane(dose_, tr("線量"));
  }
  // Each export states the run it comes from; the photons are those its tallies hold.
  auto beamPhotons = [this] {
    return tallies_ != nullptr ? tallies_->beamPhotons() : simulation_.counters.incident;
  };
  beamQuality_->stamp = [this, beamPhotons] { return stamp(beamPhotons(), false); };
  if (receptor_ != nullptr) {
    receptor_->stamp = [this] {
      return stamp(
          tallies_ != nullptr ? tallies_->receptorPhotons() : simulation_.counters.incident, true);
    };
  }
  if (dose_ != nullptr) dose_->stamp = [this, beamPhotons] { return stamp(beamPhotons(), true); };
  // The panes' first figures were drawn before they knew which photons the tallies hold.
  if (dose_ != nullptr) dose_->refresh(true);
  beamQuality_->samplesChanged();
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // Smaller than its panes need (beside the simulation window on a small screen), the window
  // shrinks the plots down to their least sizes, then scrolls; the status line stays in view.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("paneScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(tabs_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(status_);
  resize(kPreferredSize);
  // A newly shown receptor pane catches up with what landed while another tab was in front.
  // The window's least size is that of the pane in front, not of the largest pane: the others are
  // left out of the tab widget's reckoning.
  auto fitToFront = [this] {
    for (int i = 0; i < tabs_->count(); ++i) {
      const QSizePolicy::Policy policy =
          i == tabs_->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
      tabs_->widget(i)->setSizePolicy(policy, policy);
    }
  };
  fitToFront();
  connect(tabs_, &QTabWidget::currentChanged, this, fitToFront);
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    if (receptor_ != nullptr && tabs_->currentWidget() == receptor_) receptor_->refresh();
    if (dose_ != nullptr && tabs_->currentWidget() == dose_) dose_->refresh();
  });

  refresh_.setInterval(kRefreshIntervalMs);
  connect(&refresh_, &QTimer::timeout, this, [this] {
    if (isVisible()) samplesChanged();
  });
  refresh_.start();
}

void AnalysisWindow::addPane(QWidget* pane, const QString& title) {
  tabs_->addTab(pane, title);
}

ExportStamp AnalysisWindow::stamp(std::uint64_t photons, bool withGap) const {
  ExportStamp s;
  s.settings = settings_;
  s.photons = photons;
  s.clock = clock_;
  if (withGap && simulation_.receptor) s.gapCm = simulation_.receptor->gapCm();
  return s;
}

void AnalysisWindow::spectrumChanged(const SpectrumSettings& settings) {
  if (simulation_.spectrum.ready()) settings_ = settings;
  beamQuality_->setSpectrum(simulation_.spectrum, describeSettings(settings));
}

void AnalysisWindow::samplesChanged() {
  beamQuality_->samplesChanged();
  if (receptor_ != nullptr && receptor_->isVisible()) receptor_->refresh();
  if (dose_ != nullptr && dose_->isVisible()) dose_->refresh();
}

void AnalysisWindow::showStatus(const QString& message) {
  status_->setText(message);
}

QString AnalysisWindow::status() const {
  return status_->text();
}

}  // namespace qolva
