#include "analysis/analysis_window.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/beam_quality_pane.h"
#include "analysis/beam_tallies.h"
#include "analysis/console_pane.h"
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
  // Tabs that do not fit in the window's width scroll, each title in full.
  tabs_->setUsesScrollButtons(true);
  tabs_->setElideMode(Qt::ElideNone);
  buildPanes();
  wirePanes();
  retranslateTitles();
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long message (a refusal names the box, its range and the value kept) wraps within the
  // window rather than widen it beyond the screen.
  status_->setWordWrap(true);
  QSizePolicy wraps(QSizePolicy::Ignored, QSizePolicy::Preferred);
  wraps.setHeightForWidth(true);
  status_->setSizePolicy(wraps);

  // Smaller than its panes need (beside the simulation window on a small screen), the window
  // shrinks the plots down to their least sizes, then scrolls; the status line stays in view.
  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  scroll->setObjectName(QStringLiteral("paneScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(tabs_);
  // The room the panes have is the scroll area's, which its layout resizes after the window's
  // own resize: the panes are laid out anew when it has.
  scroll->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(scroll, 1);
  if (simulation_ != nullptr && tallies_ != nullptr && in_.receptor != nullptr &&
      in_.dose != nullptr) {
    study_ = new FastStudyBar(*simulation_, *tallies_, this);
    study_->report = [this](const StatusMessage& message) { showStatus(message); };
    study_->say = [this](const StatusMessage& message) { say(message); };
    connect(study_, &FastStudyBar::talliesAdded, this, [this] {
      samplesChanged();
      runEnded();
    });
    studyPhotonsBox = study_->photonsBox;
    studyButton = study_->button;
    studyProgress = study_->progress;
    layout->addWidget(study_);
  }
  layout->addWidget(status_);
  resize(wantedSize());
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
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { reflowPanes(); });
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
  if (in_.backscatter != nullptr && in_.receptor != nullptr)
    addPane(console_ = new ConsolePane(in_, experimentControl_, tabs_));
  if (in_.simulation != nullptr && in_.receptor != nullptr && in_.dose != nullptr &&
      in_.backscatter != nullptr)
    addPane(series_ = new SeriesPane(in_.simulation->tables, tabs_));
  if (in_.simulation != nullptr)
    addPane(lessons_ = new LessonsPane(in_, programLessonFolders(), tabs_));
}

void AnalysisWindow::wirePanes() {
  if (console_ != nullptr) {
    console_->exposure = [this]() -> const ExposureSettings* {
      return exposure_ != nullptr ? &exposure_->settings() : nullptr;
    };
  }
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
      connect(series_, &SeriesPane::seriesFinished, lessons_, &LessonsPane::seriesEnded);
      // The lesson sets the series up; the student checks the other settings and runs it.
      lessons_->prepareSeries = [this](const SeriesStep& step, std::uint64_t photons) {
        series_->preparePlan(step.setting, step.values, photons);
        tabs_->setCurrentWidget(series_);
      };
      lessons_->retranslate();
    }
  }
}

namespace {

const char* const kFlowName = "paneFlow";        // the plots beside or above the columns
const char* const kColumnsName = "paneColumns";  // the other columns, beside or above each other

// The least width of a row of items side by side; the plots as wide as they ask to be, so that
// the images are drawn at their size.
int sideBySideWidth(const QBoxLayout& row) {
  int width = 0;
  int shown = 0;
  for (int i = 0; i < row.count(); ++i) {
    QLayoutItem* item = row.itemAt(i);
    if (item->isEmpty()) continue;
    const QWidget* w = item->widget();
    const bool plots = w != nullptr && w->objectName() == QLatin1String("plots");
    width += plots ? std::max(item->minimumSize().width(), w->sizeHint().width())
                   : item->minimumSize().width();
    ++shown;
  }
  const QMargins margins = row.contentsMargins();
  return width + std::max(0, shown - 1) * std::max(0, row.spacing()) + margins.left() +
         margins.right();
}

// A pane laid out as a row, its plots first and its other columns after them, becomes a row of
// two: the plots, and a row of the other columns. Each row then stands side by side or one below
// the other on its own, as the window's width allows.
void makeFlowing(QWidget* pane) {
  auto* row = qobject_cast<QHBoxLayout*>(pane->layout());
  if (row == nullptr) return;
  QWidget* plots = pane->findChild<QWidget*>(QStringLiteral("plots"), Qt::FindDirectChildrenOnly);
  if (plots == nullptr || row->indexOf(plots) < 0) {
    row->setObjectName(QString::fromLatin1(kColumnsName));
    return;
  }
  const QMargins margins = row->contentsMargins();
  std::vector<std::pair<QLayoutItem*, int>> items;
  while (row->count() > 0) {
    const int stretch = row->stretch(0);
    items.emplace_back(row->takeAt(0), stretch);
  }
  delete row;
  auto* flow = new QBoxLayout(QBoxLayout::LeftToRight, pane);
  flow->setObjectName(QString::fromLatin1(kFlowName));
  flow->setContentsMargins(margins);
  auto* columns = new QBoxLayout(QBoxLayout::LeftToRight);
  columns->setObjectName(QString::fromLatin1(kColumnsName));
  columns->setContentsMargins(0, 0, 0, 0);
  flow->addWidget(plots, 1);
  flow->addLayout(columns);
  for (auto [item, stretch] : items) {
    if (item->widget() == plots) {
      delete item;
    } else if (item->widget() != nullptr) {
      columns->addWidget(item->widget(), stretch);
      delete item;
    } else if (item->layout() != nullptr) {
      columns->addLayout(item->layout(), stretch);
    } else {
      columns->addItem(item);
    }
  }
}

QBoxLayout* namedLayout(QWidget* pane, const char* name) {
  auto* layout = qobject_cast<QBoxLayout*>(pane->layout());
  if (layout != nullptr && layout->objectName() == QLatin1String(name)) return layout;
  return pane->findChild<QBoxLayout*>(QString::fromLatin1(name));
}

}  // namespace

QSize AnalysisWindow::wantedSize() {
  // What the largest pane asks for with everything side by side, or with its plots below the
  // other columns, whichever is the larger, with the tab bar, the fast study's row and the status
  // line around it; never less than the size it was designed at. The screen's room bounds it.
  QSize panes;
  for (int i = 0; i < tabs_->count(); ++i) {
    QWidget* pane = tabs_->widget(i);
    QBoxLayout* flow = namedLayout(pane, kFlowName);
    QBoxLayout* columns = namedLayout(pane, kColumnsName);
    if (columns != nullptr) columns->setDirection(QBoxLayout::LeftToRight);
    if (flow != nullptr) flow->setDirection(QBoxLayout::LeftToRight);
    panes = panes.expandedTo(pane->sizeHint());
    if (flow != nullptr) {
      flow->setDirection(QBoxLayout::BottomToTop);
      panes = panes.expandedTo(pane->sizeHint());
      flow->setDirection(QBoxLayout::LeftToRight);
    }
  }
  const QSize chrome = layout() != nullptr ? sizeHint() - tabs_->sizeHint() : QSize(24, 90);
  return (panes + chrome.expandedTo(QSize(0, 0)) + QSize(16, 48)).expandedTo(kPreferredSize);
}

void AnalysisWindow::reflowPanes() {
  // Each pane's plots stand beside its other columns where the window is wide enough for the
  // plots at the size they ask for and the columns at their least widths, else above them; the
  // other columns side by side where they fit, else one below the other; so that nothing is cut
  // or squeezed below its text. One below the other, the last (the boxes a lesson names) comes
  // first, in sight, unless the pane puts its plots first.
  if (scroll_ == nullptr) return;
  const int frame = tabs_->currentWidget() != nullptr && tabs_->width() > 0
                        ? std::max(0, tabs_->width() - tabs_->currentWidget()->width())
                        : 8;
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int room = scroll_->width() - scrollBar - frame - 2;
  const auto set = [](QBoxLayout* row, QBoxLayout::Direction direction) {
    if (row != nullptr && row->direction() != direction) row->setDirection(direction);
  };
  // What the scroll area shows of a pane without scrolling: its height less the tab bar's.
  const QWidget* inFront = tabs_->currentWidget();
  const int above =
      inFront != nullptr && inFront->height() > 0 && tabs_->height() > inFront->height()
          ? tabs_->height() - inFront->height()
          : tabs_->tabBar()->sizeHint().height() + frame;
  const QSize inSight(room, std::max(0, scroll_->height() - above - 2));
  for (int i = 0; i < tabs_->count(); ++i) {
    QWidget* pane = tabs_->widget(i);
    auto* analysisPane = qobject_cast<AnalysisPane*>(pane);
    if (analysisPane != nullptr) analysisPane->fitRoom(inSight);
    const QBoxLayout::Direction stacked = analysisPane != nullptr && analysisPane->plotsFirst()
                                              ? QBoxLayout::TopToBottom
                                              : QBoxLayout::BottomToTop;
    // Plots side by side within the plots column first: that sets the column's least width.
    for (QWidget* plots : pane->findChildren<QWidget*>(QStringLiteral("plots"))) {
      auto* across = qobject_cast<QBoxLayout*>(plots->layout());
      if (across == nullptr) continue;
      if (!across->property("qolvaAcross").isValid())
        across->setProperty("qolvaAcross", across->direction() == QBoxLayout::LeftToRight);
      if (!across->property("qolvaAcross").toBool()) continue;
      set(across, QBoxLayout::LeftToRight);
      set(across,
          sideBySideWidth(*across) <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    QBoxLayout* flow = namedLayout(pane, kFlowName);
    QBoxLayout* columns = namedLayout(pane, kColumnsName);
    if (columns != nullptr) {
      set(columns, QBoxLayout::LeftToRight);
      const bool across = sideBySideWidth(*columns) <= room;
      if (flow != nullptr) {
        set(flow, QBoxLayout::LeftToRight);
        set(flow, across && sideBySideWidth(*flow) <= room ? QBoxLayout::LeftToRight : stacked);
      }
      set(columns, across ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
      // One below the other, the columns take the whole width, up to the window's own margin.
      QBoxLayout* outer = flow != nullptr ? flow : columns;
      const int side = outer->direction() == QBoxLayout::LeftToRight ? 9 : 0;
      const QMargins margins = outer->contentsMargins();
      if (margins.left() != side)
        outer->setContentsMargins(side, margins.top(), side, margins.bottom());
    }
    // The pane in front as high as it needs at that width, its explanations wrapped: the scroll
    // area then scrolls rather than squeezing its rows below their text. (The tab widget would
    // ask for the height the tallest of all the panes needs.)
    // Its plots keep their shape, so they are the higher the wider the pane: the pane is as wide
    // as `room` while the scroll bar shows, and as wide as the bar besides while it does not,
    // which is while the pane is no higher than the scroll area leaves it.
    QLayout* layout = pane->layout();
    const bool front = pane == tabs_->currentWidget();
    int least = 0;
    if (front && layout != nullptr && layout->hasHeightForWidth()) {
      const int tabBar = std::max(0, tabs_->height() - pane->height());
      const int unscrolled = layout->totalHeightForWidth(room + scrollBar);
      least = unscrolled <= scroll_->height() - tabBar - 2 ? unscrolled
                                                           : layout->totalHeightForWidth(room);
    }
    pane->setMinimumHeight(least);
  }
}

void AnalysisWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reflowPanes();
}

bool AnalysisWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_ && event->type() == QEvent::Resize) reflowPanes();
  return QWidget::eventFilter(watched, event);
}

// Done in the destructor's body because endStudy() touches the series pane and the study's
// widgets, which Qt deletes only afterwards, in the base class's destructor.
AnalysisWindow::~AnalysisWindow() {
  endStudy();
}

void AnalysisWindow::addPane(AnalysisPane* pane) {
  panes_.push_back(pane);
  pane->report = [this](const StatusMessage& message) { showStatus(message); };
  // Each export states the run it comes from; the photons are those its tallies hold.
  pane->stamp = [this, photons = pane->stampedPhotons()] { return stamp(photons); };
  pane->showHelp = [this](const QString& section) {
    if (showHelp) showHelp(section);
  };
  makeFlowing(pane);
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
  reflowPanes();
}

void AnalysisWindow::runEnded() {
  if (lessons_ != nullptr) lessons_->runEnded();
}

bool AnalysisWindow::unsavedLessonWork() const {
  return lessons_ != nullptr && lessons_->unsavedWork();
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
  if (console_ != nullptr && in_.spectrum->ready())
    console_->setBeam(readBeamSettings(settings).beam);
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
