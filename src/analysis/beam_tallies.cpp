#include "analysis/beam_tallies.h"
#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "receptor/image_receptor.h"

#include "transport/simulation.h"

namespace qolva {

bool BeamTallies::beamChanged() {
  // Counted even when the restart has to wait, because the settings are already different.
  ++restarts_;
  if (sim_.runInProgress) {
    pending_ = true;
    return false;
  }
  return restart(sim_.counters.incident);
}

bool BeamTallies::historyStarted() {
  if (!pending_) return false;
  const std::uint64_t counted = sim_.counters.incident;
  // The new photon is already counted but belongs to the new beam: at a count of 501 the start
  // becomes 500 and one photon is held. The test for zero keeps the unsigned subtraction from
  // wrapping.
  return restart(counted > 0 ? counted - 1 : 0);
}

bool BeamTallies::restart(std::uint64_t photonsBefore) {
  pending_ = false;
  const bool held = photonsBefore > beamStart_;
  beamStart_ = receptorStart_ = photonsBefore;
  beamStudied_ = receptorStudied_ = 0;
  beamStudies_.clear();
  receptorStudies_.clear();
  histogramStart_ = sim_.energyHistogram;
  sim_.observers.clear();
  if (BackscatterTally* backscatter = sim_.observer<BackscatterTally>()) {
    // Its square follows the field, which may be the change that started the tallies anew.
    backscatter->setField(sim_.experiment);
  }
  return held;
}

void BeamTallies::cleared() {
  ++restarts_;
  pending_ = false;
  beamStart_ = receptorStart_ = 0;
  beamStudied_ = receptorStudied_ = 0;
  beamStudies_.clear();
  receptorStudies_.clear();
  histogramStart_.fill(0);
}

void BeamTallies::receptorRestarted() {
  ++restarts_;
  receptorStart_ = sim_.counters.incident;
  receptorStudied_ = 0;
  receptorStudies_.clear();
}

void BeamTallies::studyAdded(std::uint64_t stream, std::uint64_t photons) {
  beamStudied_ += photons;
  receptorStudied_ += photons;
  beamStudies_.emplace_back(stream, photons);
  receptorStudies_.emplace_back(stream, photons);
}

std::uint64_t BeamTallies::since(std::uint64_t start) const {
  // "Reset" zeroes the counters and then this record; between the two nothing is shown.
  const std::uint64_t counted = sim_.counters.incident;
  // With a start of 500 and a counter just zeroed this gives 0, not a huge wrapped number.
  return counted >= start ? counted - start : counted;
}

std::uint64_t BeamTallies::beamPhotons() const {
  return since(beamStart_) + beamStudied_ + studyShown_;
}

std::uint64_t BeamTallies::receptorPhotons() const {
  return since(receptorStart_) + receptorStudied_ + studyShown_;
}

std::uint64_t BeamTallies::sampledPhotons() const {
  return since(beamStart_);
}

BeamTallies::Histogram BeamTallies::samples() const {
  Histogram samples{};
  for (int k = 1; k <= kEnergyBins; ++k) {
    const std::uint64_t now = sim_.energyHistogram[k];
    samples[k] = now >= histogramStart_[k] ? now - histogramStart_[k] : now;
  }
  return samples;
}

}  // namespace qolva
