#include "batch/parallel_run.h"

#include <sched.h>

#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "common/typed_number.h"
#include "dose/dose_tally.h"
#include "receptor/image_receptor.h"

namespace qolva {
namespace {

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

bool stopped(const ParallelPlan& plan) {
  return plan.stop != nullptr && plan.stop->load(std::memory_order_relaxed);
}

}  // namespace

std::uint64_t shareOf(std::uint64_t perRun, int threads, int thread) {
  const auto n = static_cast<std::uint64_t>(threads);
  return perRun / n + (static_cast<std::uint64_t>(thread) < perRun % n ? 1 : 0);
}

ThreadsStarted runParallel(Simulation& simulation, const std::string& photonsText, int runs,
                           const ParallelPlan& plan, BatchThreadView& view0,
                           std::atomic<std::uint64_t>& progress) {
  const int threads = std::max(1, plan.threads);
  if (plan.stream != 0) {
    simulation.random =
        LaggedFibonacci::independent(LaggedFibonacci::streamSeed(plan.clock, plan.stream, 0));
  }
  view0.watch(simulation, plan.stop);
  if (threads == 1) {
    for (int r = 0; r < runs && !stopped(plan); ++r)
      runSimulation(simulation, photonsText, view0);
    return {};
  }
  const std::uint64_t perRun = historyCount(readTypedNumber(photonsText));
  std::vector<std::unique_ptr<Simulation>> others;
  for (int k = 1; k < threads; ++k) {
    others.push_back(copyWithStream(
        simulation,
        LaggedFibonacci::independent(LaggedFibonacci::streamSeed(plan.clock, plan.stream, k))));
  }
  auto work = [&](Simulation& sim, int k, BatchThreadView& view) {
    view.watch(sim, plan.stop);
    const std::string share = std::to_string(shareOf(perRun, threads, k));
    for (int r = 0; r < runs && !stopped(plan); ++r)
      runSimulation(sim, share, view);
  };
  // The shares of threads that could not be started, taken in turn by those that could.
  std::vector<int> unstarted;
  std::atomic<bool> listed{false};  // set once `unstarted` is complete; read only after that
  std::atomic<std::size_t> nextUnstarted{0};
  auto takeUnstarted = [&] {
    listed.wait(false);
    for (std::size_t i = nextUnstarted++; i < unstarted.size(); i = nextUnstarted++) {
      BatchThreadView view(progress);
      work(*others[unstarted[i] - 1], unstarted[i], view);
    }
  };
  ThreadsStarted outcome;
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads - 1));
  for (int k = 1; k < threads; ++k) {
    if (!unstarted.empty()) {
      unstarted.push_back(k);
      continue;
    }
    try {
      workers.emplace_back([&, k] {
        {
          BatchThreadView view(progress);
          work(*others[k - 1], k, view);
        }
        takeUnstarted();
      });
    } catch (const std::system_error& e) {
      outcome.failure = e.what();
      unstarted.push_back(k);
    }
  }
  outcome.started = threads - static_cast<int>(unstarted.size());
  listed = true;
  listed.notify_all();
  if (!unstarted.empty() && plan.onThreadsRefused) plan.onThreadsRefused(outcome);
  work(simulation, 0, view0);
  takeUnstarted();
  for (std::thread& w : workers)
    w.join();
  for (const auto& other : others)
    simulation.add(*other);
  return outcome;
}

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qolva
