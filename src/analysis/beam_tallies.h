#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "physics/constants.h"

namespace qolva {

struct Simulation;

// Which photons the analysis window's tallies hold. The simulation window's counters and
// histogram add up every photon since "Reset", whatever the beam; the receptor's images, the dose
// and the sampled energies of the beam-quality pane describe one beam, so they start anew when
// "OK" changes it. The photon being followed when the beam changes was drawn from the old beam:
// during a run the new tallies begin with the next photon.
class BeamTallies {
 public:
  using Histogram = std::array<std::uint64_t, kEnergyBins + 1>;

  explicit BeamTallies(Simulation& simulation) : sim_(simulation) {}

  // "OK" made a different spectrum. Outside a run the tallies start anew at once (returns whether
  // they held photons); during one the restart waits for historyStarted() (returns false).
  bool beamChanged();
  // A history has begun: its photon is counted, nothing of it tallied yet. A restart that waits
  // takes effect here; returns whether one did and the tallies then held photons.
  bool historyStarted();
  // "Reset" zeroed the counters, the histogram and the tallies.
  void cleared();
  // The receptor's images started anew (a new gap).
  void receptorRestarted();
  // A fast study of stream `stream` added `photons` histories to the receptor's images and the
  // dose (not to the counters, the histogram or the samples).
  void studyAdded(std::uint64_t stream, std::uint64_t photons);
  // While the panes are shown a fast study in progress, the histories of its blocks they are shown
  // with; 0 otherwise. Counted among the photons the dose and the receptor's images hold.
  void setStudyShown(std::uint64_t photons) { studyShown_ = photons; }
  std::uint64_t studyShown() const { return studyShown_; }
  // The fast studies the dose and the receptor's images hold, each (stream, histories).
  using Studies = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  const Studies& beamStudies() const { return beamStudies_; }
  const Studies& receptorStudies() const { return receptorStudies_; }
  // How often the tallies have started anew (beamChanged(), cleared(), receptorRestarted()): a
  // fast study begun at another count followed settings that are no longer tallied.
  std::uint64_t restarts() const { return restarts_; }

  // Photons the dose holds: since the dose and the beam-quality samples began, the one being
  // followed included, and those fast studies added.
  std::uint64_t beamPhotons() const;
  // Photons the receptor's images hold: since they began, and those fast studies added.
  std::uint64_t receptorPhotons() const;
  // Photons whose energies the samples hold: those of the windows' runs since the beam's tallies
  // began.
  std::uint64_t sampledPhotons() const;
  // The energies sampled since the beam's tallies began, bins 1 to 300.
  Histogram samples() const;
  bool restartPending() const { return pending_; }

 private:
  // Starts the tallies anew with the photons counted after the first `photonsBefore`.
  bool restart(std::uint64_t photonsBefore);
  std::uint64_t since(std::uint64_t start) const;

  Simulation& sim_;
  std::uint64_t beamStart_ = 0;      // the incident count when the beam's tallies began
  std::uint64_t receptorStart_ = 0;  // and when the receptor's images did
  Histogram histogramStart_{};
  std::uint64_t beamStudied_ = 0;      // fast studies' photons in the dose
  std::uint64_t receptorStudied_ = 0;  // and in the receptor's images
  Studies beamStudies_, receptorStudies_;
  std::uint64_t restarts_ = 0;
  std::uint64_t studyShown_ = 0;
  bool pending_ = false;
};

}  // namespace qolva
