#include "lessons/step_snapshot.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace qolva {
namespace {

// Settings are typed in boxes and read back as doubles; a difference below this is the same value.
bool same(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

SnapshotPoint pointOf(const RunSnapshot& run) {
  SnapshotPoint p;
  p.settings = settingsOf(run);
  for (const FigureEntry& entry : figureTable()) {
    const Measured m = entry.compute(run);
    if (std::isfinite(m.value)) p.figures.emplace(std::string(entry.name), m);
  }
  return p;
}

}  // namespace

RunSettings settingsOf(const RunSnapshot& run) {
  return {run.beam, run.experiment, run.histories, run.gapCm, run.gridRatio, run.mAs};
}

Measured SnapshotPoint::figure(const std::string& name) const {
  const auto found = figures.find(name);
  return found == figures.end() ? Measured{} : found->second;
}

const SnapshotPoint* StepSnapshot::pointAt(std::optional<double> at) const {
  if (!at) return !series && points.size() == 1 ? &points.front() : nullptr;
  if (!series) return nullptr;
  for (const SnapshotPoint& p : points)
    if (p.at && same(*p.at, *at)) return &p;
  return nullptr;
}

StepSnapshot stepSnapshot(const RunSnapshot& run) {
  StepSnapshot s;
  s.taken = utcNow();
  s.points.push_back(pointOf(run));
  return s;
}

StepSnapshot stepSnapshot(const SeriesResult& series) {
  StepSnapshot s;
  s.taken = utcNow();
  s.series = series.plan.setting;
  for (const SeriesPoint& point : series.points) {
    SnapshotPoint p = pointOf(point.run);
    p.at = point.value;
    s.points.push_back(std::move(p));
  }
  return s;
}

std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace qolva
