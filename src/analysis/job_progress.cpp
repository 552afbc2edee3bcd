#include "analysis/job_progress.h"

#include <QProgressBar>
#include <algorithm>
#include <utility>

namespace qolva {

JobProgress::JobProgress(QProgressBar* bar, QObject* parent) : QObject(parent), bar_(bar) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { look(); });
}

void JobProgress::follow(std::uint64_t total, std::function<std::uint64_t()> done,
                         std::function<bool()> finished) {
  total_ = total;
  done_ = std::move(done);
  finished_ = std::move(finished);
  // The bar counts in an int: the callers keep their totals within it.
  bar_->setRange(0, static_cast<int>(total));
  bar_->setValue(0);
  timer_.start();
}

void JobProgress::stop() {
  timer_.stop();
  done_ = nullptr;
  finished_ = nullptr;
}

void JobProgress::show() {
  if (done_) bar_->setValue(static_cast<int>(std::min(done_(), total_)));
}

void JobProgress::look() {
  if (stillWanted && !stillWanted()) return;
  if (!timer_.isActive()) return;
  show();
  if (finished_()) emit finished();
}

}  // namespace qolva
