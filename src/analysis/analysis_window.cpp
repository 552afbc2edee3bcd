#include "analysis/analysis_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "analysis/beam_quality_pane.h"
#include "analysis/beam_tallies.h"
#include "analysis/dose_pane.h"
#include "analysis/exposure_pane.h"
#include "analysis/lessons_pane.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
#include "analysis/series_pane.h"
#include "common/typed_number.h"
#include "display/fonts.h"
#include "transport/background_study.h"
#include "transport/parallel_run.h"

namespace qolva {
namespace {

constexpr int kRefreshIntervalMs = 250;
constexpr int kStudyPollMs = 100;
// A study's photons: as many as a teacher waits for; the bar counts them in an int.
constexpr double kMostStudyPhotons = 1e9;
constexpr const char* kDefaultStudyPhotons = "10000000";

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

AnalysisWindow::AnalysisWindow(const PaneInputs& inputs)
    : QWidget(nullptr, Qt::Window), in_(inputs) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  in_.asShown = [this](const std::function<void()>& f) { showingStudy(f); };
  setFont(japaneseFont(10.5));

  tabs_ = new QTabWidget(this);
  beamQuality_ = new BeamQualityPane(in_, tabs_);
  beamQuality_->report = [this](const StatusMessage& message) { showStatus(message); };
  addPane(beamQuality_, QString());
  if (in_.receptor != nullptr) {
    receptor_ = new ReceptorPane(in_, tabs_);
    receptor_->report = [this](const StatusMessage& message) { showStatus(message); };
    addPane(receptor_, QString());
    scatter_ = new ScatterControlPane(in_, tabs_);
    scatter_->report = [this](const StatusMessage& message) { showStatus(message); };
    // The field and the distance are set through the receptor pane's one path, so that both
    // panes' boxes and everything that follows a new beam stay in step.
    if (in_.experiment != nullptr) {
      scatter_->changeExperiment = [this](double x, double y, double fsd) {
        receptor_->setExperiment(x, y, fsd);
      };
    }
    addPane(scatter_, QString());
    auto changed = [this] {
      receptor_->showSettings();
      scatter_->showSettings();
      emit receptorSettingsChanged();
    };
    connect(receptor_, &ReceptorPane::receptorSettingsChanged, this, changed);
    connect(scatter_, &ScatterControlPane::receptorSettingsChanged, this, changed);
  }
  if (in_.dose != nullptr) {
    dose_ = new DosePane(in_, tabs_);
    dose_->report = [this](const StatusMessage& message) { showStatus(message); };
    addPane(dose_, QString());
  }
  if (in_.backscatter != nullptr) {
    exposure_ = new ExposurePane(in_, tabs_);
    exposure_->report = [this](const StatusMessage& message) { showStatus(message); };
    addPane(exposure_, QString());
  }
  if (in_.simulation != nullptr && in_.receptor != nullptr && in_.dose != nullptr &&
      in_.backscatter != nullptr) {
    series_ = new SeriesPane(in_.simulation->tables, tabs_);
    series_->report = [this](const StatusMessage& message) { showStatus(message); };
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
    series_->stamp = [this] { return stamp(0, true); };
    addPane(series_, QString());
  }
  if (in_.simulation != nullptr) {
    lessons_ = new LessonsPane(in_, programLessonFolders(), tabs_);
    lessons_->exposure = [this]() -> const ExposureSettings* {
      return exposure_ != nullptr ? &exposure_->settings() : nullptr;
    };
    lessons_->report = [this](const StatusMessage& message) { showStatus(message); };
    if (series_ != nullptr) {
      lessons_->series = [this] { return series_->lastResult(); };
      // The lesson sets the series up; the student checks the other settings and runs it.
      lessons_->prepareSeries = [this](const SeriesStep& step, std::uint64_t photons) {
        series_->preparePlan(step.setting, step.values, photons);
        tabs_->setCurrentWidget(series_);
      };
      lessons_->retranslate();
    }
    addPane(lessons_, QString());
  }
  // Each export states the run it comes from; the photons are those its tallies hold.
  // The receptor's images and the dose name the fast studies among their photons.
  // A study in progress is named among them with the histories of its blocks a pane shows.
  const auto studies = [this](bool receptor) {
    if (in_.tallies == nullptr) return BeamTallies::Studies{};
    BeamTallies::Studies done =
        receptor ? in_.tallies->receptorStudies() : in_.tallies->beamStudies();
    if (study_ != nullptr && in_.tallies->studyShown() > 0)
      done.emplace_back(study_->plan().stream, in_.tallies->studyShown());
    return done;
  };
  beamQuality_->stamp = [this] { return stamp(in_.sampledPhotons(), false); };
  const auto receptorStamp = [this, studies] {
    ExportStamp s = stamp(in_.receptorPhotons(), true);
    s.fastStudies = studies(true);
    return s;
  };
  const auto doseStamp = [this, studies] {
    ExportStamp s = stamp(in_.beamPhotons(), true);
    s.fastStudies = studies(false);
    return s;
  };
  if (receptor_ != nullptr) receptor_->stamp = receptorStamp;
  if (scatter_ != nullptr) scatter_->stamp = receptorStamp;
  if (dose_ != nullptr) dose_->stamp = doseStamp;
  if (exposure_ != nullptr) exposure_->stamp = doseStamp;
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
  if (in_.simulation != nullptr && in_.tallies != nullptr && in_.receptor != nullptr &&
      in_.dose != nullptr) {
    studyName_ = new QLabel(this);
    studyPhotonsBox = new QLineEdit(QString::fromLatin1(kDefaultStudyPhotons), this);
    studyPhotonsBox->setObjectName(QStringLiteral("studyPhotons"));
    studyPhotonsBox->setMaximumWidth(140);
    studyName_->setBuddy(studyPhotonsBox);
    studyButton = new QPushButton(this);
    studyButton->setObjectName(QStringLiteral("studyButton"));
    studyProgress = new QProgressBar(this);
    studyProgress->setObjectName(QStringLiteral("studyProgress"));
    studyProgress->setTextVisible(true);
    studyProgress->setValue(0);
    auto* row = new QHBoxLayout;
    row->addWidget(studyName_);
    row->addWidget(studyPhotonsBox);
    row->addWidget(studyButton);
    row->addWidget(studyProgress, 1);
    layout->addLayout(row);
    connect(studyButton, &QPushButton::clicked, this, [this] {
      if (study_ != nullptr) {
        cancelStudy();
      } else {
        startStudy();
      }
    });
    connect(studyPhotonsBox, &QLineEdit::returnPressed, this, [this] {
      if (study_ == nullptr) startStudy();
    });
    studyPoll_.setInterval(kStudyPollMs);
    connect(&studyPoll_, &QTimer::timeout, this, [this] { pollStudy(); });
    showStudyIdle();
    retranslateStudy();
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
    showingStudy([this] {
      if (receptor_ != nullptr && tabs_->currentWidget() == receptor_) receptor_->refresh();
      if (scatter_ != nullptr && tabs_->currentWidget() == scatter_) scatter_->refresh();
      if (dose_ != nullptr && tabs_->currentWidget() == dose_) dose_->refresh();
      if (exposure_ != nullptr && tabs_->currentWidget() == exposure_) exposure_->refresh();
    });
  });

  refresh_.setInterval(kRefreshIntervalMs);
  connect(&refresh_, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;
    // A study's blocks are taken at the pace the panes are redrawn at; unseen, none are copied.
    takeStudyBlocks();
    samplesChanged();
  });
  refresh_.start();
}

AnalysisWindow::~AnalysisWindow() {
  endStudy();
}

void AnalysisWindow::addPane(QWidget* pane, const QString& title) {
  tabs_->addTab(pane, title);
}

void AnalysisWindow::retranslateTitles() {
  setWindowTitle(tr("Qolva 解析"));
  const std::pair<QWidget*, QString> titles[] = {
      {beamQuality_, tr("線質")}, {receptor_, tr("受像面")},         {scatter_, tr("散乱線除去")},
      {dose_, tr("線量")},        {exposure_, tr("照射条件と線量")}, {series_, tr("系列")},
      {lessons_, tr("実習")}};
  for (const auto& [pane, title] : titles) {
    const int tab = pane != nullptr ? tabs_->indexOf(pane) : -1;
    if (tab >= 0) tabs_->setTabText(tab, title);
  }
}

void AnalysisWindow::retranslate() {
  retranslateTitles();
  beamQuality_->retranslate();
  if (described_) beamQuality_->setSettingsText(describeSettings(*described_));
  showingStudy([this] {
    if (receptor_ != nullptr) receptor_->retranslate();
    if (scatter_ != nullptr) scatter_->retranslate();
    if (dose_ != nullptr) dose_->retranslate();
    if (exposure_ != nullptr) exposure_->retranslate();
  });
  if (series_ != nullptr) series_->retranslate();
  if (lessons_ != nullptr) lessons_->retranslate();
  if (studyButton != nullptr) retranslateStudy();
  // Said again in the new language, after the panes whose names it may quote; a text given as it
  // is cannot be, and would stand in the language left behind.
  if (!statusMessage_.sayable()) statusMessage_ = StatusMessage();
  status_->setText(statusMessage_.text());
}

void AnalysisWindow::retranslateStudy() {
  studyName_->setText(tr("高速計算の光子数"));
  studyButton->setText(study_ != nullptr ? tr("中止") : tr("高速計算"));
  studyButton->setToolTip(
      tr("受像面と線量のために、今の設定の光子を全コアで追跡します"
         "（シミュレーションウィンドウの計数とヒストグラムは変わりません）"));
}

void AnalysisWindow::startStudy() {
  const QString typed = studyPhotonsBox->text();
  const TypedReading reading = readTypedText(typed.toStdString());
  if (!reading.whole || !(reading.value >= 1.0 && reading.value <= kMostStudyPhotons) ||
      reading.value != std::floor(reading.value)) {
    showStatus(StatusMessage::said([typed] {
      return tr("高速計算の光子数 '%1' は使えません。1 から 10⁹ までの整数を入れてください。")
          .arg(typed);
    }));
    return;
  }
  if (!in_.spectrum->ready()) {
    showStatus(StatusMessage::said([] {
      return tr("高速計算にはスペクトルが必要です。設定ウィンドウで「OK」を押してください。");
    }));
    return;
  }
  BackgroundStudy::Plan plan;
  plan.photons = static_cast<std::uint64_t>(reading.value);
  plan.stream = studies_ + 1;
  plan.clock = clock_;
  plan.threads = usableCores();
  plan.engine = Engine::Study;
  try {
    study_ = std::make_unique<BackgroundStudy>(*in_.simulation, plan);
  } catch (const std::exception& e) {
    showStatus(StatusMessage::said([why = QString::fromLocal8Bit(e.what())] {
      return tr("高速計算を始められませんでした (%1)。").arg(why);
    }));
    return;
  }
  // Counted once begun, so that a study dropped or stopped leaves its streams behind.
  ++studies_;
  studyRestarts_ = in_.tallies->restarts();
  studyPhotonsBox->setEnabled(false);
  studyProgress->setRange(0, static_cast<int>(plan.photons));
  studyProgress->setValue(0);
  retranslateStudy();
  studyPoll_.start();
  showStatus(StatusMessage::said([photons = plan.photons, threads = plan.threads] {
    return tr("高速計算: %1 個の光子を %2 コアで追跡しています。受像面と線量の集計に加えます。")
        .arg(photons)
        .arg(threads);
  }));
}

void AnalysisWindow::pollStudy() {
  if (study_ == nullptr) return;
  if (dropStaleStudy()) {
    say(studyDropped());
    return;
  }
  studyProgress->setValue(
      static_cast<int>(std::min(study_->photonsDone(), study_->plan().photons)));
  if (study_->finished()) finishStudy();
}

void AnalysisWindow::cancelStudy() {
  if (study_ == nullptr) return;
  if (dropStaleStudy()) {
    say(studyDropped());
    return;
  }
  study_->stop();
  finishStudy();
}

void AnalysisWindow::finishStudy() {
  const std::unique_ptr<BackgroundStudy> study = std::move(study_);
  const std::string failure = study->failure();  // waits for the threads
  showStudyIdle();
  if (!failure.empty()) {
    showStatus(StatusMessage::said([why = QString::fromLocal8Bit(failure.c_str())] {
      return tr("高速計算は失敗しました (%1)。集計には何も加えていません。").arg(why);
    }));
    return;
  }
  const std::uint64_t asked = study->plan().photons;
  const std::uint64_t added = study->addTalliesTo(*in_.simulation);
  in_.tallies->studyAdded(study->plan().stream, added);
  studyProgress->setRange(0, static_cast<int>(asked));
  studyProgress->setValue(static_cast<int>(added));
  samplesChanged();
  if (added < asked) {
    showStatus(StatusMessage::said([added, asked] {
      return tr("高速計算を中止しました。それまでに追跡した %1 個の光子 (%2 個のうち) "
                "を受像面と線量の集計に加えました。")
          .arg(added)
          .arg(asked);
    }));
    return;
  }
  const double seconds = study->seconds();
  showStatus(StatusMessage::said([added, threads = study->threadsStarted(), seconds] {
    return tr("高速計算: %1 個の光子を受像面と線量の集計に加えました (%2 コア、%3 秒、毎秒 %4 "
              "個)。")
        .arg(added)
        .arg(threads)
        .arg(seconds, 0, 'f', 1)
        .arg(seconds > 0.0 ? static_cast<double>(added) / seconds : 0.0, 0, 'f', 0);
  }));
}

bool AnalysisWindow::dropStaleStudy() {
  if (study_ == nullptr || in_.tallies->restarts() == studyRestarts_) return false;
  study_.reset();  // stops the threads and waits for them
  showStudyIdle();
  return true;
}

StatusMessage AnalysisWindow::studyDropped() {
  return StatusMessage::said([] {
    return tr(
        "設定が変わったので高速計算を中止しました。その光子は前の設定のものなので、"
        "集計に加えていません。");
  });
}

void AnalysisWindow::endStudy() {
  if (series_ != nullptr) series_->endSeries();
  if (study_ == nullptr) return;
  study_.reset();
  showStudyIdle();
}

bool AnalysisWindow::runsSomething() const {
  return study_ != nullptr || (series_ != nullptr && series_->running());
}

bool AnalysisWindow::stopWhatRuns() {
  QStringList said;
  if (study_ != nullptr) {
    cancelStudy();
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

void AnalysisWindow::takeStudyBlocks() {
  if (study_ == nullptr || in_.tallies->restarts() != studyRestarts_) return;
  if (std::unique_ptr<Simulation> newer = study_->takeLeadingBlocks())
    studyShown_ = std::move(newer);
}

namespace {

// The simulation's tallies with a study's leading blocks added, put in the place of its own for as
// long as it lives. The two trade places by moving, never copying: the simulation's own tallies
// are not written to at all, and a run paused in the middle of a history finds each tally, to the
// address of every array, as it left it.
class ShownInPlace {
 public:
  ShownInPlace(const ObserverList& own, const ObserverList& blocks) {
    for (std::size_t i = 0; i < own.size(); ++i) {
      const HistoryObserver* studied = blocks.sameKindAs(own[i], i);
      if (studied == nullptr) continue;
      // Nothing tallied, then the tally's own sums, then the blocks': each sum as own + blocks.
      std::unique_ptr<HistoryObserver> shown = own[i].emptyCopy();
      shown->addFrom(own[i]);
      shown->addFrom(*studied);
      own[i].swapTallies(*shown);
      traded_.emplace_back(&own[i], std::move(shown));
    }
  }
  ~ShownInPlace() {
    for (auto& [own, shown] : traded_)
      own->swapTallies(*shown);
  }
  ShownInPlace(const ShownInPlace&) = delete;
  ShownInPlace& operator=(const ShownInPlace&) = delete;

 private:
  std::vector<std::pair<HistoryObserver*, std::unique_ptr<HistoryObserver>>> traded_;
};

}  // namespace

void AnalysisWindow::showingStudy(const std::function<void()>& refresh) {
  // The blocks are added for the panes to draw from, and taken out again before anything else can
  // look at the tallies: a run of the simulation window going on between two redraws, an export,
  // the study's own addition at its end. So whatever joins the tallies later joins exactly what
  // was there, and the study's blocks join once, in their order. The panes keep what they drew,
  // and paint from that.
  Simulation* sim = in_.simulation;
  if (showingStudy_ || studyShown_ == nullptr || sim == nullptr ||
      in_.tallies->restarts() != studyRestarts_) {
    refresh();
    return;
  }
  showingStudy_ = true;
  struct Showing {
    bool& flag;
    ~Showing() { flag = false; }
  } showing{showingStudy_};
  const Simulation& blocks = *studyShown_;
  const ShownInPlace shown(sim->observers, blocks.observers);
  struct Counted {
    BeamTallies& tallies;
    ~Counted() { tallies.setStudyShown(0); }
  } counted{*in_.tallies};
  in_.tallies->setStudyShown(blocks.counters.incident);
  refresh();
}

void AnalysisWindow::showStudyIdle() {
  studyShown_.reset();
  studyPoll_.stop();
  studyPhotonsBox->setEnabled(true);
  retranslateStudy();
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
  if (lessons_ != nullptr && in_.spectrum->ready())
    lessons_->setBeam(readBeamSettings(settings).beam);
}

void AnalysisWindow::samplesChanged() {
  beamQuality_->samplesChanged();
  showingStudy([this] {
    if (receptor_ != nullptr && receptor_->isVisible()) receptor_->refresh();
    if (scatter_ != nullptr && scatter_->isVisible()) scatter_->refresh();
    if (dose_ != nullptr && dose_->isVisible()) dose_->refresh();
    if (exposure_ != nullptr && exposure_->isVisible()) exposure_->refresh();
  });
}

void AnalysisWindow::showStatus(const StatusMessage& message) {
  // A change that starts the tallies anew mostly says so here, at once; the study it ends is said
  // first. The others (Form1's "Reset") are found at the study's next look at its progress.
  if (dropStaleStudy()) {
    say(StatusMessage::lines({studyDropped(), message}));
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
