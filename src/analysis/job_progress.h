#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class QProgressBar;

namespace qolva {

// How the analysis window follows work on other threads (a fast study, a series) from its own: a
// few times a second it asks how far the work has got and shows it in a progress bar, and once the
// work has finished it says so, once. The work itself is never touched from here.
class JobProgress : public QObject {
  Q_OBJECT

 public:
  static constexpr int kIntervalMs = 100;

  JobProgress(QProgressBar* bar, QObject* parent);

  // Begins following work of `total` units: `done` says how many are done, `finished` whether
  // the work has ended. The bar runs from 0 to `total`.
  void follow(std::uint64_t total, std::function<std::uint64_t()> done,
              std::function<bool()> finished);
  // Stops following: the work has been taken, dropped or ended.
  void stop();
  bool following() const { return timer_.isActive(); }
  // Shows in the bar how far the work has got (never beyond its total).
  void show();

  // Asked before each look; false ends the look (the work is no longer to be followed).
  std::function<bool()> stillWanted;

 signals:
  // The work followed has finished; the bar shows how far it got.
  void finished();

 private:
  void look();

  QProgressBar* bar_;
  QTimer timer_;
  std::uint64_t total_ = 0;
  std::function<std::uint64_t()> done_;
  std::function<bool()> finished_;
};

}  // namespace qolva
