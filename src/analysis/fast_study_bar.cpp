#include "analysis/fast_study_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "analysis/beam_tallies.h"
#include "common/typed_number.h"
#include "transport/background_study.h"
#include "transport/parallel_run.h"

namespace qolva {
namespace {

// A study's photons: as many as a teacher waits for; the bar counts them in an int.
constexpr double kMostStudyPhotons = 1e9;
constexpr const char* kDefaultStudyPhotons = "10000000";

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

FastStudyBar::FastStudyBar(Simulation& simulation, BeamTallies& tallies, QWidget* parent)
    : QWidget(parent), simulation_(simulation), tallies_(tallies) {
  setObjectName(QStringLiteral("fastStudyBar"));
  name_ = new QLabel(this);
  photonsBox = new QLineEdit(QString::fromLatin1(kDefaultStudyPhotons), this);
  photonsBox->setObjectName(QStringLiteral("studyPhotons"));
  photonsBox->setMaximumWidth(140);
  name_->setBuddy(photonsBox);
  button = new QPushButton(this);
  button->setObjectName(QStringLiteral("studyButton"));
  progress = new QProgressBar(this);
  progress->setObjectName(QStringLiteral("studyProgress"));
  progress->setTextVisible(true);
  progress->setValue(0);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(name_);
  row->addWidget(photonsBox);
  row->addWidget(button);
  row->addWidget(progress, 1);
  connect(button, &QPushButton::clicked, this, [this] {
    if (study_ != nullptr) {
      cancel();
    } else {
      start();
    }
  });
  connect(photonsBox, &QLineEdit::returnPressed, this, [this] {
    if (study_ == nullptr) start();
  });
  watch_ = new JobProgress(progress, this);
  // A study of settings left behind is dropped at the next look at its progress.
  watch_->stillWanted = [this] {
    if (!dropStale()) return true;
    say(dropped());
    return false;
  };
  connect(watch_, &JobProgress::finished, this, [this] { finish(); });
  showIdle();
}

FastStudyBar::~FastStudyBar() {
  end();
}

void FastStudyBar::retranslate() {
  name_->setText(tr("高速計算の光子数"));
  button->setText(study_ != nullptr ? tr("中止") : tr("高速計算"));
  button->setToolTip(
      tr("受像面と線量のために、今の設定の光子を全コアで追跡します"
         "（シミュレーションウィンドウの計数とヒストグラムは変わりません）"));
}

void FastStudyBar::start() {
  const QString typed = photonsBox->text();
  const TypedReading reading = readTypedText(typed.toStdString());
  if (!reading.whole || !(reading.value >= 1.0 && reading.value <= kMostStudyPhotons) ||
      reading.value != std::floor(reading.value)) {
    report(StatusMessage::said([typed] {
      return tr("高速計算の光子数 '%1' は使えません。1 から 10⁹ までの整数を入れてください。")
          .arg(typed);
    }));
    return;
  }
  if (!simulation_.spectrum.ready()) {
    report(StatusMessage::said([] {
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
    study_ = std::make_unique<BackgroundStudy>(simulation_, plan);
  } catch (const std::exception& e) {
    report(StatusMessage::said([why = QString::fromLocal8Bit(e.what())] {
      return tr("高速計算を始められませんでした (%1)。").arg(why);
    }));
    return;
  }
  // Counted once begun, so that a study dropped or stopped leaves its streams behind.
  ++studies_;
  restarts_ = tallies_.restarts();
  photonsBox->setEnabled(false);
  watch_->follow(
      plan.photons, [study = study_.get()] { return study->photonsDone(); },
      [study = study_.get()] { return study->finished(); });
  retranslate();
  report(StatusMessage::said([photons = plan.photons, threads = plan.threads] {
    return tr("高速計算: %1 個の光子を %2 コアで追跡しています。受像面と線量の集計に加えます。")
        .arg(photons)
        .arg(threads);
  }));
}

void FastStudyBar::cancel() {
  if (study_ == nullptr) return;
  if (dropStale()) {
    say(dropped());
    return;
  }
  study_->stop();
  finish();
}

void FastStudyBar::finish() {
  const std::unique_ptr<BackgroundStudy> study = std::move(study_);
  const std::string failure = study->failure();  // waits for the threads
  showIdle();
  if (!failure.empty()) {
    report(StatusMessage::said([why = QString::fromLocal8Bit(failure.c_str())] {
      return tr("高速計算は失敗しました (%1)。集計には何も加えていません。").arg(why);
    }));
    return;
  }
  const std::uint64_t asked = study->plan().photons;
  const std::uint64_t added = study->addTalliesTo(simulation_);
  tallies_.studyAdded(study->plan().stream, added);
  progress->setRange(0, static_cast<int>(asked));
  progress->setValue(static_cast<int>(added));
  emit talliesAdded();
  if (added < asked) {
    report(StatusMessage::said([added, asked] {
      return tr("高速計算を中止しました。それまでに追跡した %1 個の光子 (%2 個のうち) "
                "を受像面と線量の集計に加えました。")
          .arg(added)
          .arg(asked);
    }));
    return;
  }
  const double seconds = study->seconds();
  report(StatusMessage::said([added, threads = study->threadsStarted(), seconds] {
    return tr("高速計算: %1 個の光子を受像面と線量の集計に加えました (%2 コア、%3 秒、毎秒 %4 "
              "個)。")
        .arg(added)
        .arg(threads)
        .arg(seconds, 0, 'f', 1)
        .arg(seconds > 0.0 ? static_cast<double>(added) / seconds : 0.0, 0, 'f', 0);
  }));
}

bool FastStudyBar::dropStale() {
  if (study_ == nullptr || tallies_.restarts() == restarts_) return false;
  study_.reset();  // stops the threads and waits for them
  showIdle();
  return true;
}

StatusMessage FastStudyBar::dropped() {
  return StatusMessage::said([] {
    return tr(
        "設定が変わったので高速計算を中止しました。その光子は前の設定のものなので、"
        "集計に加えていません。");
  });
}

void FastStudyBar::end() {
  if (study_ == nullptr) return;
  study_.reset();
  showIdle();
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> FastStudyBar::shownStudy() const {
  if (study_ == nullptr || tallies_.studyShown() == 0) return std::nullopt;
  return std::pair{study_->plan().stream, tallies_.studyShown()};
}

void FastStudyBar::takeLeadingBlocks() {
  if (study_ == nullptr || tallies_.restarts() != restarts_) return;
  if (std::unique_ptr<Simulation> newer = study_->takeLeadingBlocks()) shown_ = std::move(newer);
}

void FastStudyBar::showing(const std::function<void()>& draw) {
  // The blocks are added for the panes to draw from, and taken out again before anything else can
  // look at the tallies: a run of the simulation window going on between two redraws, an export,
  // the study's own addition at its end. So whatever joins the tallies later joins exactly what
  // was there, and the study's blocks join once, in their order. The panes keep what they drew,
  // and paint from that.
  if (showing_ || shown_ == nullptr || tallies_.restarts() != restarts_) {
    draw();
    return;
  }
  showing_ = true;
  struct Showing {
    bool& flag;
    ~Showing() { flag = false; }
  } showingFlag{showing_};
  const Simulation& blocks = *shown_;
  const ShownInPlace shown(simulation_.observers, blocks.observers);
  struct Counted {
    BeamTallies& tallies;
    ~Counted() { tallies.setStudyShown(0); }
  } counted{tallies_};
  tallies_.setStudyShown(blocks.counters.incident);
  draw();
}

void FastStudyBar::showIdle() {
  shown_.reset();
  watch_->stop();
  photonsBox->setEnabled(true);
  retranslate();
}

}  // namespace qolva
