#include "batch/parallel_run.h"

#include <sched.h>

#include <memory>
#include <thread>
#include <vector>

#include "common/typed_number.h"

namespace qolva {
namespace {

// Adds its photons to the shared progress in batches, so that threads seldom meet on it.
class CountingView final : public NullRunView {
 public:
  explicit CountingView(std::atomic<std::uint64_t>& progress) : progress_(progress) {}
  ~CountingView() override { progress_ += pending_; }
  void showCount(Counter counter, std::uint64_t) override {
    if (counter != Counter::Incident || ++pending_ < kBatch) return;
    progress_ += pending_;
    pending_ = 0;
  }

 private:
  static constexpr std::uint64_t kBatch = 4096;
  std::atomic<std::uint64_t>& progress_;
  std::uint64_t pending_ = 0;
};

std::unique_ptr<Simulation> copyWithStream(const Simulation& model, LaggedFibonacci stream) {
  auto copy = std::make_unique<Simulation>(model.tables, stream);
  copy->spectrum = model.spectrum;
  if (model.receptor) {
    copy->receptor =
        std::make_unique<ImageReceptor>(model.receptor->phantomDepthCm(), model.receptor->gapCm());
  }
  if (model.dose) copy->dose = std::make_unique<DoseTally>(*model.tables);
  return copy;
}

}  // namespace

std::uint64_t shareOf(std::uint64_t perRun, int threads, int thread) {
  const auto n = static_cast<std::uint64_t>(threads);
  return perRun / n + (static_cast<std::uint64_t>(thread) < perRun % n ? 1 : 0);
}

void runParallel(Simulation& simulation, const std::string& photonsText, int runs,
                 const ParallelPlan& plan, RunView& view0, std::atomic<std::uint64_t>& progress) {
  const int threads = std::max(1, plan.threads);
  if (plan.stream != 0) {
    simulation.random =
        LaggedFibonacci::independent(LaggedFibonacci::streamSeed(plan.clock, plan.stream, 0));
  }
  if (threads == 1) {
    for (int r = 0; r < runs; ++r)
      runSimulation(simulation, photonsText, view0);
    return;
  }
  const std::uint64_t perRun = historyCount(readTypedNumber(photonsText));
  std::vector<std::unique_ptr<Simulation>> others;
  for (int k = 1; k < threads; ++k) {
    others.push_back(copyWithStream(
        simulation,
        LaggedFibonacci::independent(LaggedFibonacci::streamSeed(plan.clock, plan.stream, k))));
  }
  auto work = [&](Simulation& sim, int k, RunView& view) {
    const std::string share = std::to_string(shareOf(perRun, threads, k));
    for (int r = 0; r < runs; ++r)
      runSimulation(sim, share, view);
  };
  std::vector<std::thread> workers;
  for (int k = 1; k < threads; ++k) {
    workers.emplace_back([&, k] {
      CountingView view(progress);
      work(*others[k - 1], k, view);
    });
  }
  work(simulation, 0, view0);
  for (std::thread& w : workers)
    w.join();
  for (const auto& other : others)
    simulation.add(*other);
}

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qolva
