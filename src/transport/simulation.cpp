#include "transport/simulation.h"

#include <algorithm>
#include <cmath>

#include "common/typed_number.h"
#include "physics/flight.h"
#include "transport/cell_traversal.h"
#include "transport/draw_tables.h"
#include "transport/exit_track.h"
#include "transport/geometry.h"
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
  if (receptor) receptor->clear();
  if (dose) dose->clear();
}

void Simulation::add(const Simulation& other) {
  for (int k = 1; k <= kEnergyBins; ++k)
    energyHistogram[k] += other.energyHistogram[k];
  counters.incident += other.counters.incident;
  counters.photoelectric += other.counters.photoelectric;
  counters.coherent += other.counters.coherent;
  counters.incoherent += other.counters.incoherent;
  counters.transmittedPrimary += other.counters.transmittedPrimary;
  if (receptor && other.receptor) receptor->add(*other.receptor);
  if (dose && other.dose) dose->add(*other.dose);
}

bool Simulation::addSpectrumSample(int bin, RunView& view) {
  const std::uint64_t n = ++energyHistogram[bin];
  if (n > kTallestBar) return false;
  view.drawSpectrumBar(bin, n);
  return true;
}

namespace {

// The working values of one history, kept by the run so that nothing a window handler does
// inside the event pump can change them.
struct History {
  PhotonState photon;
  FlightSegment flight;
  FlightCoefficients coefficients;
};

class Run {
 public:
  Run(Simulation& simulation, RunView& view)
      : sim_(simulation), tables_(*simulation.tables), view_(view), draws_(DrawTables::get()) {}

  // One history, with the tallies told where it starts and ends.
  void followPhoton() {
    if (sim_.receptor) sim_.receptor->countHistory();
    followHistory();
    if (sim_.dose) sim_.dose->endHistory();
  }

 private:
  void followHistory();
  void pause() {
    if (sim_.slowMode) view_.slowModePause();
  }
  void show(Counter counter, std::uint64_t value) {
    view_.showCount(counter, value);
    view_.pumpEvents();
  }
  int sampleEnergyBin();
  bool enterPhantom();
  void escape();

  // The coefficients at the photon's energy. A primary's energy is one of the 300 bin energies,
  // and a coherent scattering keeps the energy: both are looked up instead of interpolated again,
  // the same doubles either way. At any other energy bone's are left until a flight meets bone.
  const FlightCoefficients& coefficientsAt(double energyKeV);
  void completeBone() {
    if (!boneKnown_) {
      interpolateBoneCoefficients(tables_, lastEnergyKeV_, h_.coefficients);
      boneKnown_ = true;
    }
  }
  // Each code's coefficient relative to water's, for the cell walk.
  struct RelativeAttenuation {
    Run& run;
    double operator[](int code) const {
      if (code == kBoneCode) run.completeBone();
      return run.h_.coefficients.relativeAttenuation[code];
    }
  };

  Simulation& sim_;
  const PhysicsTables& tables_;
  RunView& view_;
  const DrawTables& draws_;
  History h_;
  std::array<FlightCoefficients, kEnergyBins + 1> byBin_{};
  std::array<bool, kEnergyBins + 1> binKnown_{};
  double lastEnergyKeV_ = -1.0;
  bool boneKnown_ = true;  // whether h_.coefficients holds bone's at lastEnergyKeV_
};

const FlightCoefficients& Run::coefficientsAt(double energyKeV) {
  if (energyKeV == lastEnergyKeV_) return h_.coefficients;
  lastEnergyKeV_ = energyKeV;
  const double bins = energyKeV / kBinWidthKeV;  // exact: the width is a power of two
  const int bin = static_cast<int>(bins);
  if (bin >= 1 && bin <= kEnergyBins && bin == bins) {
    if (!binKnown_[bin]) {
      interpolateCoefficients(tables_, energyKeV, byBin_[bin]);
      binKnown_[bin] = true;
    }
    h_.coefficients = byBin_[bin];
    boneKnown_ = true;
  } else {
    interpolateWaterCoefficients(tables_, energyKeV, h_.coefficients);
    boneKnown_ = false;
  }
  return h_.coefficients;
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
  PhotonState& p = h_.photon;
  const double r1 = sim_.random.next();
  const double r2 = sim_.random.next();
  const double dx = geometry::kFieldSize * (0.5 - r1);
  const double dy = geometry::kFieldSize * (0.5 - r2);
  p.x = geometry::kFieldCentre + dx;
  p.y = geometry::kFieldCentre + dy;
  p.z = 0.0;
  const double rho2 = dx * dx + dy * dy;
  if (rho2 == 0.0) return false;

  const double d = geometry::kFocusSurfaceDistance;
  const double length = std::sqrt(rho2 + d * d);
  const double rho = std::sqrt(rho2);
  p.cosTheta = d / length;
  p.sinTheta = rho / length;
  p.cosPhi = dx / rho;
  p.sinPhi = dy / rho;

  // The grid covers the field on every axis (the data file's y cells reach 37 cm), so the entry
  // point always has a cell; were it beyond, the photon would have nowhere to start.
  const VoxelGrid& g = tables_.grid;
  p.cellX = g.x.locate(p.x);
  p.cellY = g.y.locate(p.y);
  p.cellZ = g.z.locate(p.z);
  return !g.x.isBeyond(p.cellX) && !g.y.isBeyond(p.cellY) && !g.z.isBeyond(p.cellZ);
}

void Run::escape() {
  const PhotonState& p = h_.photon;
  // Still where its last flight started, in the direction it left.
  if (sim_.receptor) sim_.receptor->tally(p);
  if (sim_.dose) sim_.dose->addEscaped(p.energy);
  if (p.isPrimary) {
    show(Counter::TransmittedPrimary, sim_.counters.increment(&RunCounters::transmittedPrimary));
  }
  // A direction component of exactly 0 leaves the exit line without slope.
  if (p.sinTheta * p.cosPhi * p.cosTheta * p.sinPhi == 0.0) return;
  view_.pumpEvents();
  pause();
  view_.drawExitTrack(ExitTrack{p.x, p.z, h_.flight.xEnd, h_.flight.zEnd, p.sinTheta, p.cosTheta,
                                p.cosPhi, p.isPrimary, p.trackColor});
  view_.pumpEvents();
  pause();
}

void Run::followHistory() {
  PhotonState& p = h_.photon;
  FlightSegment& flight = h_.flight;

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

  if (sim_.dose) sim_.dose->addIncident(p.energy);
  if (!enterPhantom()) {
    if (sim_.dose) sim_.dose->addUnfollowed(p.energy);
    return;
  }

  // Flights and interactions until the photon is absorbed, too soft or out of the phantom.
  while (p.energy >= kLowestEnergyKeV && prepareFlightWith(p, sim_.random, coefficientsAt(p.energy),
                                                           draws_.minusLog.data(), flight)) {
    IgnoreCrossings ignore;
    traverseFlightRelative(tables_.grid, tables_.materialMap, RelativeAttenuation{*this}, flight,
                           ignore);
    if (!geometry::insideBox(flight.xEnd, flight.yEnd, flight.zEnd, tables_.grid.phantomDepth)) {
      escape();
      return;
    }
    if (p.isPrimary) {
      view_.drawTrackSegment(geometry::kFocalSpotX, geometry::kFocalSpotZ, flight.xEnd, flight.zEnd,
                             p.trackColor);
    } else {
      view_.drawTrackSegment(p.x, p.z, flight.xEnd, flight.zEnd, p.trackColor);
    }
    view_.pumpEvents();
    pause();
    p.x = flight.xEnd;
    p.y = flight.yEnd;
    p.z = flight.zEnd;
    const InteractionOutcome outcome = sampleInteraction(
        tables_, h_.coefficients.material[kWater],
        [this]() -> const MaterialCoefficients& {
          completeBone();
          return h_.coefficients.material[kBone];
        },
        flight, p, sim_.random, sim_.counters, view_, sim_.dose.get());
    if (outcome.scattered) {
      const int azimuth = sim_.random.nextEntry();
      rotateDirectionBy(p, outcome.cosTheta, outcome.sinTheta, draws_.cosAzimuth[azimuth],
                        draws_.sinAzimuth[azimuth]);
    }
  }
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
  view.drawBeamEdges();
  view.pumpEvents();
  Run run(simulation, view);
  for (std::uint64_t h = 0; h < histories && !simulation.stopRequested; ++h)
    run.followPhoton();
  simulation.stopRequested = false;
  view.drawRunOverlay();
  view.redrawSpectrumOutline();
  simulation.runInProgress = false;
}

void runSimulation(Simulation& simulation, std::string_view photonsText, RunView& view) {
  runHistories(simulation, historyCount(readTypedNumber(photonsText)), view);
}

}  // namespace qolva
