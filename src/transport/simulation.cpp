#include "transport/simulation.h"

#include <algorithm>
#include <cmath>

#include "common/typed_number.h"
#include "physics/flight.h"
#include "physics/geometry.h"
#include "transport/cell_traversal.h"
#include "transport/draw_tables.h"
#include "transport/energy_coefficients.h"
#include "transport/exit_track.h"
#include "transport/interaction.h"
#include "transport/rotation.h"

namespace qolva {

Simulation::Simulation(std::shared_ptr<const PhysicsTables> loadedTables, ClockTime clock)
    : tables(std::move(loadedTables)) {
  random.warmUp(clock);
}

Simulation::Simulation(std::shared_ptr<const PhysicsTables> loadedTables, LaggedFibonacci stream)
    : tables(std::move(loadedTables)), random(stream) {}

void Simulation::clearHistogramAndCounters() {
  energyHistogram.fill(0);
  counters = RunCounters{};
  observers.clear();
}

void Simulation::add(const Simulation& other) {
  for (int k = 1; k <= kEnergyBins; ++k)
    energyHistogram[k] += other.energyHistogram[k];
  counters.add(other.counters);
  observers.addFrom(other.observers);
}

bool Simulation::addSpectrumSample(int bin, RunView& view) {
  const std::uint64_t n = ++energyHistogram[bin];
  if (n > kTallestBar) return false;
  view.drawSpectrumBar(bin, n);
  return true;
}

namespace {

// One run's following of photons. A history, in the order of its steps:
//   startHistory   count the photon, sample its energy from the spectrum, show both
//   enterPhantom   the entry point in the field, the direction from the focal spot, the start cell
//   then, flight after flight:
//   prepareFlight  the energy cut, the coefficients at the photon's energy, the free path
//   walkCells      the flight through the cells, the path used up in units of attenuation
//   leavePhantom   a flight that ends outside the phantom box: tallied, counted, its exit drawn
//   interact       a flight that ends inside: drawn, and the interaction at its end sampled
//   scatter        a scattered photon that keeps 5 keV or more: its new direction
// The working values (the photon, its flight, the coefficients of its energy) are kept by the
// run, so that nothing a window handler does inside the event pump can change them.
class Run {
 public:
  Run(Simulation& simulation, RunView& view)
      : sim_(simulation),
        tables_(*simulation.tables),
        view_(view),
        draws_(DrawTables::get()),
        coefficients_(tables_) {}

  // One history, with the tallies told where it starts and ends.
  void followPhoton() {
    sim_.observers.startHistory();
    followHistory();
    sim_.observers.endHistory();
  }

 private:
  void followHistory();
  void startHistory();
  int sampleEnergyBin();
  bool enterPhantom();
  bool prepareFlight();
  void walkCells();
  bool flightEndsInside() const {
    return geometry::insideBox(flight_.xEnd, flight_.yEnd, flight_.zEnd, tables_.grid.phantomDepth);
  }
  void leavePhantom();
  InteractionOutcome interact();
  void scatter(const InteractionOutcome& scattering);

  void pause() {
    if (sim_.slowMode) view_.slowModePause();
  }
  void show(Counter counter, std::uint64_t value) {
    view_.showCount(counter, value);
    view_.pumpEvents();
  }

  Simulation& sim_;
  const PhysicsTables& tables_;
  RunView& view_;
  const DrawTables& draws_;
  PhotonState photon_;
  FlightSegment flight_;
  EnergyCoefficients coefficients_;
};

void Run::followHistory() {
  startHistory();
  if (!enterPhantom()) {
    sim_.observers.unfollowed(photon_.energy);
    return;
  }
  sim_.observers.entered(photon_);
  // Flights and interactions until the photon is absorbed, too soft or out of the phantom.
  while (prepareFlight()) {
    walkCells();
    if (!flightEndsInside()) {
      leavePhantom();
      return;
    }
    const InteractionOutcome outcome = interact();
    if (outcome.scattered) scatter(outcome);
  }
}

// Counted however the history ends; a new photon is primary and draws in the primary colour.
void Run::startHistory() {
  PhotonState& p = photon_;
  show(Counter::Incident, sim_.counters.increment(&RunCounters::incident));
  p.trackColor = kPrimaryTrackColor;
  p.isPrimary = true;
  pause();

  const int bin = sampleEnergyBin();
  p.energy = kBinWidthKeV * bin;
  view_.showPhotonEnergy(p.energy);
  view_.pumpEvents();
  if (sim_.addSpectrumSample(bin, view_)) {
    pause();
    view_.pumpEvents();
  }
  sim_.observers.incident(p.energy);
}

int Run::sampleEnergyBin() {
  // The first bin whose running sum is not below the draw, looked up for the draw's entry;
  // energies below 5 keV are drawn again.
  const TubeSpectrum& spectrum = sim_.spectrum;
  int k;
  do {
    k = spectrum.binOfDraw[sim_.random.nextEntry()];
  } while (kBinWidthKeV * k < kLowestEnergyKeV);
  return k;
}

// Entry point in the field and direction from the focal spot. False for the one entry point on
// the beam axis, which has no azimuth.
bool Run::enterPhantom() {
  PhotonState& p = photon_;
  const double r1 = sim_.random.next();
  const double r2 = sim_.random.next();
  const geometry::ExperimentSettings& e = sim_.experiment;
  const double dx = e.fieldXCm * (0.5 - r1);
  const double dy = e.fieldYCm * (0.5 - r2);
  p.x = geometry::kFieldCentre + dx;
  p.y = geometry::kFieldCentre + dy;
  p.z = 0.0;
  // The entry point's squared distance from the beam axis.
  const double offAxisSquared = dx * dx + dy * dy;
  if (offAxisSquared == 0.0) return false;

  const double d = e.fsdCm;
  const double length = std::sqrt(offAxisSquared + d * d);  // from the focal spot
  const double offAxis = std::sqrt(offAxisSquared);
  p.cosTheta = d / length;
  p.sinTheta = offAxis / length;
  p.cosPhi = dx / offAxis;
  p.sinPhi = dy / offAxis;

  // The grid covers the field on every axis (the data file's y cells reach 37 cm), so the entry
  // point always has a cell; were it beyond, the photon would have nowhere to start.
  const VoxelGrid& g = tables_.grid;
  p.cellX = g.x.locate(p.x);
  p.cellY = g.y.locate(p.y);
  p.cellZ = g.z.locate(p.z);
  return !g.x.isBeyond(p.cellX) && !g.y.isBeyond(p.cellY) && !g.z.isBeyond(p.cellZ);
}

// False when the history ends here: below 5 keV (an absorbed photon has 0), or a flight that would
// not move the photon along one of the axes.
bool Run::prepareFlight() {
  const PhotonState& p = photon_;
  return p.energy >= kLowestEnergyKeV &&
         prepareFlightWith(p, sim_.random, coefficients_.setEnergy(p.energy),
                           draws_.minusLog.data(), flight_);
}

void Run::walkCells() {
  IgnoreCrossings ignore;
  traverseFlightRelative(
      tables_.grid, tables_.materialMap,
      [this](int code) { return coefficients_.relativeToWater(code); }, flight_, ignore);
}

void Run::leavePhantom() {
  const PhotonState& p = photon_;
  // Still where its last flight started, in the direction it left.
  sim_.observers.escape(p);
  if (p.isPrimary) {
    show(Counter::TransmittedPrimary, sim_.counters.increment(&RunCounters::transmittedPrimary));
  }
  // A direction component of exactly 0 leaves the exit line without slope.
  if (p.sinTheta * p.cosPhi * p.cosTheta * p.sinPhi == 0.0) return;
  view_.pumpEvents();
  pause();
  view_.drawExitTrack(ExitTrack{p.x, p.z, flight_.xEnd, flight_.zEnd, p.sinTheta, p.cosTheta,
                                p.cosPhi, p.isPrimary, p.trackColor, sim_.experiment.focalSpotZ()});
  view_.pumpEvents();
  pause();
}

// The flight is drawn (a primary's from the focal spot), the photon moved to its end, and the
// interaction there sampled, counted and shown.
InteractionOutcome Run::interact() {
  PhotonState& p = photon_;
  if (p.isPrimary) {
    view_.drawTrackSegment(geometry::kFocalSpotX, sim_.experiment.focalSpotZ(), flight_.xEnd,
                           flight_.zEnd, p.trackColor);
  } else {
    view_.drawTrackSegment(p.x, p.z, flight_.xEnd, flight_.zEnd, p.trackColor);
  }
  view_.pumpEvents();
  pause();
  p.x = flight_.xEnd;
  p.y = flight_.yEnd;
  p.z = flight_.zEnd;
  return sampleInteraction(
      tables_, coefficients_.water(),
      [this]() -> const MaterialCoefficients& { return coefficients_.bone(); }, flight_, p,
      sim_.random, sim_.counters, view_, &sim_.observers);
}

// The azimuth's one draw, its cosine and sine looked up for the draw's entry.
void Run::scatter(const InteractionOutcome& scattering) {
  const int azimuth = sim_.random.nextEntry();
  rotateDirectionBy(photon_, scattering.cosTheta, scattering.sinTheta, draws_.cosAzimuth[azimuth],
                    draws_.sinAzimuth[azimuth]);
}

}  // namespace

std::uint64_t historyCount(double n) {
  if (!(n >= 1.0)) return 0;
  constexpr double kMost = 18446744073709549568.0;  // the largest double below 2^64
  return n >= kMost ? static_cast<std::uint64_t>(kMost) : static_cast<std::uint64_t>(std::floor(n));
}

void runHistories(Simulation& simulation, std::uint64_t histories, RunView& view) {
  // A run entered from inside another run's event pump would share its generator and drawings;
  // it is ignored.
  if (simulation.runInProgress || !simulation.spectrum.ready()) return;
  simulation.runInProgress = true;
  simulation.stopRequested = false;
  view.drawBeamEdges(simulation.experiment);
  view.pumpEvents();
  Run run(simulation, view);
  for (std::uint64_t h = 0; h < histories && !simulation.stopRequested; ++h)
    run.followPhoton();
  simulation.stopRequested = false;
  view.drawRunOverlay(simulation.experiment);
  view.redrawSpectrumOutline();
  simulation.runInProgress = false;
}

void runSimulation(Simulation& simulation, std::string_view photonsText, RunView& view) {
  runHistories(simulation, historyCount(readTypedNumber(photonsText)), view);
}

}  // namespace qolva
