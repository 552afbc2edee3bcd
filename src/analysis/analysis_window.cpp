#include "analysis/analysis_window.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analysis/beam_quality_pane.h"
#include "analysis/beam_tallies.h"
#include "analysis/dose_pane.h"
#include "analysis/exposure_pane.h"
#include "analysis/receptor_pane.h"
#include "display/fonts.h"
#include "dose/dose_tally.h"
#include "receptor/image_receptor.h"

namespace qolva {
namespace {

constexpr int kRefreshIntervalMs = 250;

}  // namespace

QString describeSettings(const SpectrumSettings& s) {
  return AnalysisWindow::tr("管電圧 %1 kV、固有ろ過 %2 mmAl\nAl フィルタ %3 mm、銅フィルタ %4 mm")
      .arg(QString::fromStdString(s.voltage), QString::fromStdString(s.inherent),
           QString::fromStdString(s.aluminium), QString::fromStdString(s.copper));
}

AnalysisWindow::AnalysisWindow(const PaneInputs& inputs)
    : QWidget(nullptr, Qt::Window), in_(inputs) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  setFont(japaneseFont(10.5));

  tabs_ = new QTabWidget(this);
  beamQuality_ = new BeamQualityPane(in_, tabs_);
  beamQuality_->report = [this](const QString& message) { showStatus(message); };
  addPane(beamQuality_, QString());
  if (in_.receptor != nullptr) {
    receptor_ = new ReceptorPane(in_, tabs_);
    receptor_->report = [this](const QString& message) { showStatus(message); };
    addPane(receptor_, QString());
  }
  if (in_.dose != nullptr) {
    dose_ = new DosePane(in_, tabs_);
    dose_->report = [this](const QString& message) { showStatus(message); };
    addPane(dose_, QString());
  }
  if (in_.backscatter != nullptr) {
    exposure_ = new ExposurePane(in_, tabs_);
    exposure_->report = [this](const QString& message) { showStatus(message); };
    addPane(exposure_, QString());
  }
  // Each export states the run it comes from; the photons are those its tallies hold.
  beamQuality_->stamp = [this] { return stamp(in_.beamPhotons(), false); };
  if (receptor_ != nullptr)
    receptor_->stamp = [this] { return stamp(in_.receptorPhotons(), true); };
  if (dose_ != nullptr) dose_->stamp = [this] { return stamp(in_.beamPhotons(), true); };
  if (exposure_ != nullptr) exposure_->stamp = [this] { return stamp(in_.beamPhotons(), true); };
  retranslateTitles();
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
    if (exposure_ != nullptr && tabs_->currentWidget() == exposure_) exposure_->refresh();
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

void AnalysisWindow::retranslateTitles() {
  setWindowTitle(tr("Qolva 解析"));
  const std::pair<QWidget*, QString> titles[] = {{beamQuality_, tr("線質")},
                                                 {receptor_, tr("受像面")},
                                                 {dose_, tr("線量")},
                                                 {exposure_, tr("照射条件と線量")}};
  for (const auto& [pane, title] : titles) {
    const int tab = pane != nullptr ? tabs_->indexOf(pane) : -1;
    if (tab >= 0) tabs_->setTabText(tab, title);
  }
}

void AnalysisWindow::retranslate() {
  retranslateTitles();
  beamQuality_->retranslate();
  if (described_) beamQuality_->setSettingsText(describeSettings(*described_));
  if (receptor_ != nullptr) receptor_->retranslate();
  if (dose_ != nullptr) dose_->retranslate();
  if (exposure_ != nullptr) exposure_->retranslate();
}

ExportStamp AnalysisWindow::stamp(std::uint64_t photons, bool withGap) const {
  ExportStamp s;
  s.settings = settings_;
  s.photons = photons;
  s.clock = clock_;
  if (withGap && in_.receptor != nullptr) s.gapCm = in_.receptor->gapCm();
  if (withGap && in_.experiment != nullptr) s.experiment = *in_.experiment;
  return s;
}

void AnalysisWindow::spectrumChanged(const SpectrumSettings& settings) {
  if (in_.spectrum->ready()) settings_ = settings;
  described_ = settings;
  beamQuality_->setSpectrum(*in_.spectrum, describeSettings(settings));
  // The settings as the boxes show them read as the numbers the spectrum was computed from.
  if (exposure_ != nullptr && in_.spectrum->ready())
    exposure_->setBeam(readBeamSettings(settings).beam);
}

void AnalysisWindow::samplesChanged() {
  beamQuality_->samplesChanged();
  if (receptor_ != nullptr && receptor_->isVisible()) receptor_->refresh();
  if (dose_ != nullptr && dose_->isVisible()) dose_->refresh();
  if (exposure_ != nullptr && exposure_->isVisible()) exposure_->refresh();
}

void AnalysisWindow::showStatus(const QString& message) {
  status_->setText(message);
}

QString AnalysisWindow::status() const {
  return status_->text();
}

}  // namespace qolva
