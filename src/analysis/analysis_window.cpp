#include "analysis/analysis_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "analysis/beam_quality_pane.h"
#include "analysis/beam_tallies.h"
#include "analysis/dose_pane.h"
#include "analysis/experiment_control.h"
#include "analysis/exposure_pane.h"
#include "analysis/lessons_pane.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
#include "analysis/series_pane.h"
#include "display/fonts.h"

namespace qolva {
namespace {

constexpr int kRefreshIntervalMs = 250;

}  // namespace

QString describeSettings(const SpectrumSettings& s) {
  // The numbers the spectrum was made of, not the texts: "100kV" was read as 100, and its unit is
  // the line's own.
  const BeamSettings used = readBeamSettings(s).beam;
  const auto number = [](double v) { return QString::number(v, 'g', 10); };
  return AnalysisWindow::tr("管電圧 %1 kV、固有ろ過 %2 mmAl\nAl フィルタ %3 mm、銅フィルタ %4 mm")
      .arg(number(used.voltageKV), number(used.inherentMmAl), number(used.aluminiumMm),
           number(used.copperMm));
}

AnalysisWindow::AnalysisWindow(const AnalysisInputs& inputs)
    : QWidget(nullptr, Qt::Window),
      in_(inputs.panes),
      simulation_(inputs.simulation),
      tallies_(inputs.tallies) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  in_.asShown = [this](const std::function<void()>& f) { showingStudy(f); };
  setFont(japaneseFont(10.5));

  tabs_ = new QTabWidget(this);
  buildPanes();
  wirePanes();
  retranslateTitles();
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long message (a refusal names the box, its range and the value kept) wraps within the
  // window rather than widen it beyond the screen.
  status_->setWordWrap(true);

  // Smaller than its panes need (beside the simulation window on a small screen), the window
  // shrinks the plots down to their least sizes, then scrolls; the status line stays in view.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("paneScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(tabs_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  if (simulation_ != nullptr && tallies_ != nullptr && in_.receptor != nullptr &&
      in_.dose != nullptr) {
    study_ = new FastStudyBar(*simulation_, *tallies_, this);
    study_->report = [this](const StatusMessage& message) { showStatus(message); };
    study_->say = [this](const StatusMessage& message) { say(message); };
    connect(study_, &FastStudyBar::talliesAdded, this, [this] { samplesChanged(); });
    studyPhotonsBox = study_->photonsBox;
    studyButton = study_->button;
    studyProgress = study_->progress;
    layout->addWidget(study_);
  }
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
    auto* front = qobject_cast<AnalysisPane*>(tabs_->currentWidget());
    if (front != nullptr && front->showsStudy()) showingStudy([front] { front->refresh(); });
  });

  refresh_.setInterval(kRefreshIntervalMs);
  connect(&refresh_, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;
    // A study's blocks are taken at the pace the panes are redrawn at; unseen, none are copied.
    if (study_ != nullptr) study_->takeLeadingBlocks();
    samplesChanged();
  });
  refresh_.start();
}

void AnalysisWindow::buildPanes() {
  addPane(beamQuality_ = new BeamQualityPane(in_, tabs_));
  if (in_.receptor != nullptr && simulation_ != nullptr) {
    experimentControl_ = new ExperimentControl(*simulation_, tallies_, this);
    addPane(receptor_ = new ReceptorPane(in_, *experimentControl_, tabs_));
    addPane(scatter_ = new ScatterControlPane(in_, *experimentControl_, tabs_));
    connect(experimentControl_, &ExperimentControl::changed, this,
            &AnalysisWindow::receptorSettingsChanged);
    connect(experimentControl_, &ExperimentControl::experimentChanged, this,
            &AnalysisWindow::experimentChanged);
  }
  if (in_.dose != nullptr) addPane(dose_ = new DosePane(in_, tabs_));
  if (in_.backscatter != nullptr) addPane(exposure_ = new ExposurePane(in_, tabs_));
  if (in_.simulation != nullptr && in_.receptor != nullptr && in_.dose != nullptr &&
      in_.backscatter != nullptr)
    addPane(series_ = new SeriesPane(in_.simulation->tables, tabs_));
  if (in_.simulation != nullptr)
    addPane(lessons_ = new LessonsPane(in_, programLessonFolders(), tabs_));
}

void AnalysisWindow::wirePanes() {
  if (series_ != nullptr) {
    // The settings in use when "Run" is pressed: the beam of the spectrum, the field and the
    // distance, the receptor's gap and grid, the exposure pane's scale.
    series_->base = [this]() -> std::optional<SeriesBase> {
      if (!settings_ || !in_.spectrum->ready()) return std::nullopt;
      SeriesBase base;
      base.beam = readBeamSettings(*settings_).beam;
      base.experiment = in_.experiment != nullptr ? *in_.experiment : in_.simulation->experiment;
      base.gapCm = in_.receptor->gapCm();
      base.grid = in_.receptor->grid();
      if (exposure_ != nullptr) base.exposure = exposure_->settings();
      return base;
    };
  }
  if (lessons_ != nullptr) {
    lessons_->exposure = [this]() -> const ExposureSettings* {
      return exposure_ != nullptr ? &exposure_->settings() : nullptr;
    };
    if (series_ != nullptr) {
      lessons_->series = [this] { return series_->lastResult(); };
      // The lesson sets the series up; the student checks the other settings and runs it.
      lessons_->prepareSeries = [this](const SeriesStep& step, std::uint64_t photons) {
        series_->preparePlan(step.setting, step.values, photons);
        tabs_->setCurrentWidget(series_);
      };
      lessons_->retranslate();
    }
  }
}

AnalysisWindow::~AnalysisWindow() {
  endStudy();
}

void AnalysisWindow::addPane(AnalysisPane* pane) {
  panes_.push_back(pane);
  pane->report = [this](const StatusMessage& message) { showStatus(message); };
  // Each export states the run it comes from; the photons are those its tallies hold.
  pane->stamp = [this, photons = pane->stampedPhotons()] { return stamp(photons); };
  tabs_->addTab(pane, pane->title());
}

void AnalysisWindow::retranslateTitles() {
  setWindowTitle(tr("Qolva 解析"));
  for (AnalysisPane* pane : panes_)
    tabs_->setTabText(tabs_->indexOf(pane), pane->title());
}

void AnalysisWindow::drawPane(AnalysisPane* pane, const std::function<void()>& draw) {
  if (pane->showsStudy()) {
    showingStudy(draw);
  } else {
    draw();
  }
}

void AnalysisWindow::retranslate() {
  retranslateTitles();
  for (AnalysisPane* pane : panes_) {
    drawPane(pane, [pane] { pane->retranslate(); });
    if (pane == beamQuality_ && described_)
      beamQuality_->setSettingsText(describeSettings(*described_));
  }
  if (study_ != nullptr) study_->retranslate();
  // Said again in the new language, after the panes whose names it may quote; a text given as it
  // is cannot be, and would stand in the language left behind.
  if (!statusMessage_.sayable()) statusMessage_ = StatusMessage();
  status_->setText(statusMessage_.text());
}

void AnalysisWindow::endStudy() {
  if (series_ != nullptr) series_->endSeries();
  if (study_ != nullptr) study_->end();
}

bool AnalysisWindow::runsSomething() const {
  return studyRunning() || (series_ != nullptr && series_->running());
}

bool AnalysisWindow::stopWhatRuns() {
  QStringList said;
  if (studyRunning()) {
    study_->cancel();
    said << status();
  }
  if (series_ != nullptr && series_->running()) {
    series_->cancel();
    said << status();
  }
  if (said.size() > 1) status_->setText(said.join(QLatin1Char('\n')));
  return !said.isEmpty();
}

bool AnalysisWindow::event(QEvent* event) {
  // Esc is also the shortcut that stops the simulation window's run, which this window carries for
  // after F2; while a study or a series runs here, the key is this window's own.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && runsSomething()) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void AnalysisWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && stopWhatRuns()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AnalysisWindow::showingStudy(const std::function<void()>& draw) {
  if (study_ != nullptr) {
    study_->showing(draw);
  } else {
    draw();
  }
}

ExportStamp AnalysisWindow::stamp(AnalysisPane::Photons photons) const {
  using Photons = AnalysisPane::Photons;
  ExportStamp s;
  s.settings = settings_;
  s.clock = clock_;
  const bool withGap = photons != Photons::Sampled;
  if (withGap && in_.receptor != nullptr) s.gapCm = in_.receptor->gapCm();
  if (withGap && in_.experiment != nullptr) s.experiment = *in_.experiment;
  if (photons == Photons::Sampled) s.photons = in_.sampledPhotons();
  if (photons == Photons::Receptor) s.photons = in_.receptorPhotons();
  if (photons == Photons::Beam) s.photons = in_.beamPhotons();
  // The receptor's images and the dose name the fast studies among their photons, a study in
  // progress with the histories of its blocks a pane shows.
  if ((photons == Photons::Receptor || photons == Photons::Beam) && in_.tallies != nullptr) {
    s.fastStudies =
        photons == Photons::Receptor ? in_.tallies->receptorStudies() : in_.tallies->beamStudies();
    if (study_ != nullptr) {
      if (const auto shown = study_->shownStudy()) s.fastStudies.emplace_back(*shown);
    }
  }
  return s;
}

void AnalysisWindow::spectrumChanged(const SpectrumSettings& settings) {
  if (in_.spectrum->ready()) settings_ = settings;
  described_ = settings;
  beamQuality_->setSpectrum(*in_.spectrum, describeSettings(settings));
  // The settings as the boxes show them read as the numbers the spectrum was computed from.
  if (exposure_ != nullptr && in_.spectrum->ready())
    exposure_->setBeam(readBeamSettings(settings).beam);
  if (lessons_ != nullptr && in_.spectrum->ready())
    lessons_->setBeam(readBeamSettings(settings).beam);
}

void AnalysisWindow::samplesChanged() {
  // A pane that shows a study's blocks is redrawn only while in view, and catches up when shown.
  for (AnalysisPane* pane : panes_) {
    if (!pane->showsStudy()) pane->refresh();
  }
  for (AnalysisPane* pane : panes_) {
    if (pane->showsStudy() && pane->isVisible()) showingStudy([pane] { pane->refresh(); });
  }
}

void AnalysisWindow::showStatus(const StatusMessage& message) {
  // A change that starts the tallies anew mostly says so here, at once; the study it ends is said
  // first. The others (Form1's "Reset") are found at the study's next look at its progress.
  if (study_ != nullptr && study_->dropStale()) {
    say(StatusMessage::lines({FastStudyBar::dropped(), message}));
    return;
  }
  say(message);
}

void AnalysisWindow::say(const StatusMessage& message) {
  statusMessage_ = message;
  status_->setText(message.text());
}

QString AnalysisWindow::status() const {
  return status_->text();
}

}  // namespace qolva
