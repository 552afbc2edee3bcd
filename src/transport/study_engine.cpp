#include "transport/study_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "physics/geometry.h"
#include "physics/photon_state.h"
#include "transport/interaction.h"
#include "transport/rotation.h"
#include "transport/study_tables.h"
#include "transport/transport_constants.h"

namespace qolva {

const char* engineName(Engine engine) {
  return engine == Engine::Study ? "study" : "exact";
}

std::optional<Engine> engineFromName(std::string_view name) {
  if (name == "exact") return Engine::Exact;
  if (name == "study") return Engine::Study;
  return std::nullopt;
}

// Incoherent scattering: the Klein-Nishina distribution with the binding correction accepted
// with probability S(x) / Smax, as the exact engine samples it, with the angle kept as its cosine
// (sin(theta / 2) and sin(theta) follow by square roots, with no arc tangent, sine or cosine).
//
// Where the exact engine draws Klein-Nishina by Kahn's method, which keeps about 59 % of its
// attempts at every energy, this draws it by rejection from the Thomson distribution: per unit
// solid angle Klein-Nishina is P^2 (P + 1/P - sin^2) against Thomson's 1 + cos^2 = 2 - sin^2,
// with P = E' / E = 1 / (1 + alpha (1 - mu)) <= 1, and since P^3 + P - P^2 sin^2 rises with P
// (its derivative 3 P^2 + 1 - 2 P sin^2 is positive) it never exceeds its value 2 - sin^2 at
// P = 1. So a cosine drawn from Thomson's 1 + mu^2 and kept with the probability
// (P^3 + P - P^2 (1 - mu^2)) / (1 + mu^2) has the Klein-Nishina distribution exactly; that keeps
// 93 % of the attempts at 20 keV, 84 % at 50 keV, 78 % at 80 keV and 71 % at 120 keV. Thomson's
// 1 + mu^2 itself is a mixture: with weight 3/4 a uniform cosine, with weight 1/4 one of density
// 3 mu^2 / 2, whose magnitude is the largest of three uniform numbers, with a fair sign.
Scattering sampleIncoherentByCosine(double e, const ScatteringFactorTable& table,
                                    const StudyTables& study, Xoshiro256& random) {
  const double alpha = e / transport::kElectronRestEnergyKeV;
  const double eOverHc = e / transport::kHcKeVAngstrom;
  const auto& X = table.momentumTransfer;
  const auto& S = table.incoherentFunction;
  for (int attempt = 0; attempt < transport::kMaxSamplingAttempts; ++attempt) {
    // r chooses the part of the mixture (and, within the uniform part, is the cosine's uniform
    // number); keep is the acceptance's.
    double r, keep;
    random.nextPair(r, keep);
    double mu;
    if (r < 0.75) {
      mu = r * (8.0 / 3.0) - 1.0;
    } else {
      double u1, u2;
      random.nextPair(u1, u2);
      const double u3 = 4.0 * (r - 0.75);  // uniform on [0, 1), given r >= 3/4
      const double largest = std::max(std::max(u1, u2), u3);
      mu = random.next() < 0.5 ? largest : -largest;
    }
    const double mu2 = mu * mu;
    const double ratio = 1.0 / (1.0 + alpha * (1.0 - mu));  // P = E' / E
    const double kleinNishina = ratio * (ratio * ratio + 1.0 - ratio * (1.0 - mu2));
    if (!(keep * (1.0 + mu2) < kleinNishina)) continue;
    const double x = eOverHc * std::sqrt(0.5 * (1.0 - mu));
    if (x < transport::kMomentumTransferCeiling) {
      const int i = study.momentumTransferRows.find(X.data() + 2, X.data() + X.size(), x) + 2;
      const double s = S[i - 1] + study.incoherentSlope[i] * (x - X[i - 1]);
      if (random.next() > s * study.inverseIncoherentMax) continue;
    }
    return Scattering{mu, std::sqrt(1.0 - mu2), e * ratio};
  }
  return Scattering{1.0, 0.0, e};
}

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kNever = std::numeric_limits<double>::infinity();

// The fine tables of the tables a study runs on, built by the first block to ask and shared by
// the blocks that follow; the tables are kept alive with them, so that the pointer cannot come to
// name other tables.
std::shared_ptr<const StudyTables> studyTablesFor(
    const std::shared_ptr<const PhysicsTables>& tables) {
  static std::mutex mutex;
  static std::shared_ptr<const PhysicsTables> cachedFor;
  static std::shared_ptr<const StudyTables> cached;
  std::lock_guard<std::mutex> lock(mutex);
  if (cachedFor != tables) {
    cached = std::make_shared<const StudyTables>(*tables);
    cachedFor = tables;
  }
  return cached;
}

// The cosine and sine of an azimuth uniform on the circle: twice the angle of a point uniform in
// the unit disc, found by rejection from the square (no sine or cosine), the point's two
// coordinates from the halves of one draw.
void sampleAzimuth(Xoshiro256& random, double& cosPhi, double& sinPhi) {
  for (;;) {
    double u, v;
    random.nextPair(u, v);
    u = 2.0 * u - 1.0;
    v = 2.0 * v - 1.0;
    const double s = u * u + v * v;
    if (s > 1.0 || s == 0.0) continue;
    cosPhi = (u * u - v * v) / s;
    sinPhi = 2.0 * u * v / s;
    return;
  }
}

// Where a ray from `from` along a direction with the inverse components `inverse` leaves the box
// [low, high] (from inside it), and the interval of the ray within another box (empty when
// enter >= leave). Written without a branch on the direction's signs, which are a coin toss from
// flight to flight: along an axis the ray does not move on, the inverse is infinite with the sign
// of the zero, the face it looks at lies infinitely far, and a NaN (on the face itself) is passed
// over by min and max.
double leaveBox(const double* from, const double* inverse, const double* low, const double* high) {
  double t = kNever;
  for (int a = 0; a < 3; ++a) {
    const double face = inverse[a] > 0.0 ? high[a] : low[a];
    t = std::min(t, (face - from[a]) * inverse[a]);
  }
  return t;
}
void crossBox(const double* from, const double* inverse, const double* low, const double* high,
              double& enter, double& leave) {
  enter = 0.0;
  leave = kNever;
  for (int a = 0; a < 3; ++a) {
    const double t1 = (low[a] - from[a]) * inverse[a];
    const double t2 = (high[a] - from[a]) * inverse[a];
    enter = std::max(enter, std::min(t1, t2));
    leave = std::min(leave, std::max(t1, t2));
  }
}

// Whether the segment from p to q meets the closed box of that centre and those half sides: the
// separating-axis test of a segment and a box (the box's three axes and their cross products with
// the segment), with no division. Rounding can only make a grazing segment seem to meet the box,
// which costs a slower path, never a wrong majorant.
bool segmentMeetsBox(const double* p, const double* q, const double* centre, const double* half) {
  double m[3], h[3], ah[3];
  for (int a = 0; a < 3; ++a) {
    h[a] = 0.5 * (q[a] - p[a]);
    m[a] = 0.5 * (q[a] + p[a]) - centre[a];
    ah[a] = std::abs(h[a]);
    if (std::abs(m[a]) > half[a] + ah[a]) return false;
  }
  if (std::abs(m[1] * h[2] - m[2] * h[1]) > half[1] * ah[2] + half[2] * ah[1]) return false;
  if (std::abs(m[2] * h[0] - m[0] * h[2]) > half[0] * ah[2] + half[2] * ah[0]) return false;
  if (std::abs(m[0] * h[1] - m[1] * h[0]) > half[0] * ah[1] + half[1] * ah[0]) return false;
  return true;
}

bool insideClosed(const double* q, const double* low, const double* high) {
  return low[0] <= q[0] && q[0] <= high[0] && low[1] <= q[1] && q[1] <= high[1] && low[2] <= q[2] &&
         q[2] <= high[2];
}
bool insideOpen(const double* q, const double* low, const double* high) {
  return low[0] < q[0] && q[0] < high[0] && low[1] < q[1] && q[1] < high[1] && low[2] < q[2] &&
         q[2] < high[2];
}

// One study run's following of photons: the same steps of a history as the exact engine's, with
// delta tracking in place of the cell walk.
class StudyRun {
 public:
  StudyRun(Simulation& simulation, Xoshiro256& random, RunView& view)
      : sim_(simulation),
        tables_(*simulation.tables),
        study_(studyTablesFor(simulation.tables)),
        random_(random),
        view_(view) {
    const double depth = tables_.grid.phantomDepth;
    boxLow_[0] = boxLow_[1] = geometry::kBoxLow;
    boxLow_[2] = 0.0;
    boxHigh_[0] = boxHigh_[1] = geometry::kBoxHigh;
    boxHigh_[2] = depth;
    for (int a = 0; a < 3; ++a) {
      denseLow_[a] = study_->denseLow[a];
      denseCentre_[a] = 0.5 * (study_->denseLow[a] + study_->denseHigh[a]);
      denseHalf_[a] = 0.5 * (study_->denseHigh[a] - study_->denseLow[a]);
      denseHigh_[a] = study_->denseHigh[a];
    }
  }

  void followPhoton() {
    sim_.observers.startHistory();
    followHistory();
    sim_.observers.endHistory();
  }

 private:
  void followHistory();
  bool enterPhantom();
  // Tracks a flight from the photon's position; true when it ends in an interaction inside the
  // phantom (the photon then stands there, its cells located), false when it leaves.
  bool fly();
  // The interaction at the photon's position; true when it goes on scattered.
  bool interact();
  void setEnergy(double e) {
    if (e == energyKeV_) return;
    energyKeV_ = e;
    c_ = &study_->lookUp(e, scratch_, boneKnown_);
  }

  Simulation& sim_;
  const PhysicsTables& tables_;
  std::shared_ptr<const StudyTables> study_;
  Xoshiro256& random_;
  RunView& view_;
  PhotonState photon_;
  // The coefficients at energyKeV_: a bin energy's entry of the tables, or scratch_.
  const StudyCoefficients* c_ = &scratch_;
  StudyCoefficients scratch_;
  double energyKeV_ = -1.0;
  bool boneKnown_ = false;  // whether c_ holds bone's at energyKeV_
  double boxLow_[3], boxHigh_[3], denseLow_[3], denseHigh_[3], denseCentre_[3], denseHalf_[3];
  int code_ = 0;  // the code of the cell of the last interaction
};

void StudyRun::followHistory() {
  PhotonState& p = photon_;
  sim_.counters.increment(&RunCounters::incident);
  view_.showCount(Counter::Incident, sim_.counters.incident);
  p.isPrimary = true;
  p.trackColor = kPrimaryTrackColor;
  // The spectrum is drawn as the exact engine draws it, from its table of 16 384 entries: the
  // sampled energies then follow one and the same distribution, bin for bin.
  const TubeSpectrum& spectrum = sim_.spectrum;
  int bin;
  do {
    bin = spectrum.binOfDraw[static_cast<std::size_t>(random_.nextEntry())];
  } while (kBinWidthKeV * bin < kLowestEnergyKeV);
  p.energy = kBinWidthKeV * bin;
  ++sim_.energyHistogram[static_cast<std::size_t>(bin)];
  sim_.observers.incident(p.energy);

  if (!enterPhantom()) {
    sim_.observers.unfollowed(p.energy);
    return;
  }
  sim_.observers.entered(p);
  setEnergy(p.energy);
  for (;;) {
    if (!fly()) {
      sim_.observers.escape(p);
      if (p.isPrimary) sim_.counters.increment(&RunCounters::transmittedPrimary);
      return;
    }
    if (!interact()) return;
  }
}

bool StudyRun::enterPhantom() {
  PhotonState& p = photon_;
  const geometry::ExperimentSettings& e = sim_.experiment;
  const double dx = e.fieldXCm * (0.5 - random_.next());
  const double dy = e.fieldYCm * (0.5 - random_.next());
  p.x = geometry::kFieldCentre + dx;
  p.y = geometry::kFieldCentre + dy;
  p.z = 0.0;
  const double offAxisSquared = dx * dx + dy * dy;
  if (offAxisSquared == 0.0) return false;
  const double d = e.fsdCm;
  const double length = std::sqrt(offAxisSquared + d * d);
  const double offAxis = std::sqrt(offAxisSquared);
  p.cosTheta = d / length;
  p.sinTheta = offAxis / length;
  p.cosPhi = dx / offAxis;
  p.sinPhi = dy / offAxis;
  return true;
}

// Delta tracking. Along the flight's line the majorant is that of the dense box between where the
// line enters and leaves it, and that of the rest elsewhere; a tentative flight is sampled on the
// majorant of the stretch it starts in, carried over a change of stretch with what is left of its
// optical depth, and at its end accepted as an interaction with the probability the cell's
// coefficient over the majorant. The flights it accepts have the distribution of the exact
// engine's walk through the cells, whatever the cells hold.
bool StudyRun::fly() {
  PhotonState& p = photon_;
  const double from[3] = {p.x, p.y, p.z};
  const double d[3] = {p.sinTheta * p.cosPhi, p.sinTheta * p.sinPhi, p.cosTheta};
  const std::array<FineAxis, 3>& axes = study_->axes;
  const ExponentialZiggurat& exponential = study_->exponential;
  double tau = exponential(random_);
  double t = 0.0;
  // A tentative flight that ends in the phantom and in the region it starts in (the dense box, or
  // a stretch of the rest that never meets it) needs no distance to a face, and most do: it is
  // tracked without one. From the first that may not, the distances are worked out below and
  // the flight goes on from where it stands with the optical depth it has left. A tentative
  // flight that does not break off ends in the region it started in, so the region is found once,
  // at the flight's start.
  double at[3] = {from[0], from[1], from[2]};
  const bool inDense = study_->hasDenseBox && insideClosed(at, denseLow_, denseHigh_);
  if (inDense && !boneKnown_) {
    study_->completeBone(energyKeV_, scratch_);
    boneKnown_ = true;
  }
  const double majorant = inDense ? c_->majorantInside : c_->majorantOutside;
  for (;;) {
    if (!(majorant > 0.0)) break;
    const double reach = t + tau / majorant;
    const double q[3] = {from[0] + reach * d[0], from[1] + reach * d[1], from[2] + reach * d[2]};
    const bool meetsDense =
        !inDense && study_->hasDenseBox && segmentMeetsBox(at, q, denseCentre_, denseHalf_);
    if (!insideClosed(q, boxLow_, boxHigh_)) {
      // Beyond the phantom on the majorant, and so on the cells' own coefficients, which are no
      // larger, as long as the way out never meets the dense box: the photon leaves.
      if (!inDense && !meetsDense) return false;
      break;
    }
    if (inDense ? !insideOpen(q, denseLow_, denseHigh_) : meetsDense) break;
    t = reach;
    at[0] = q[0];
    at[1] = q[1];
    at[2] = q[2];
    const int i = axes[0].locate(q[0]);
    const int j = axes[1].locate(q[1]);
    const int k = axes[2].locate(q[2]);
    const int code = tables_.materialMap.at(i, j, k);
    const double mu = c_->codeAttenuation[static_cast<std::size_t>(code)];
    if (mu >= majorant || random_.next() * majorant < mu) {
      p.x = q[0];
      p.y = q[1];
      p.z = q[2];
      p.cellX = i;
      p.cellY = j;
      p.cellZ = k;
      code_ = code;
      return true;
    }
    tau = exponential(random_);
  }

  const double inverse[3] = {1.0 / d[0], 1.0 / d[1], 1.0 / d[2]};
  const double out = leaveBox(from, inverse, boxLow_, boxHigh_);
  double enter = out, leave = out;
  if (study_->hasDenseBox) {
    crossBox(from, inverse, denseLow_, denseHigh_, enter, leave);
    if (!(enter < leave) || enter >= out) {
      enter = leave = out;
    } else {
      leave = std::min(leave, out);
      if (!boneKnown_) {
        study_->completeBone(energyKeV_, scratch_);
        boneKnown_ = true;
      }
    }
  }
  for (;;) {
    double end, majorant;
    if (t < enter) {
      end = enter;
      majorant = c_->majorantOutside;
    } else if (t < leave) {
      end = leave;
      majorant = c_->majorantInside;
    } else {
      end = out;
      majorant = c_->majorantOutside;
    }
    const double rest = end - t;
    if (!(tau < rest * majorant)) {
      // Through to the end of this stretch with the optical depth it cost.
      tau = std::max(0.0, tau - rest * majorant);
      t = end;
      if (t >= out) return false;
      continue;
    }
    t += tau / majorant;
    const double x = from[0] + t * d[0];
    const double y = from[1] + t * d[1];
    const double z = from[2] + t * d[2];
    const int i = axes[0].locate(x);
    const int j = axes[1].locate(y);
    const int k = axes[2].locate(z);
    const int code = tables_.materialMap.at(i, j, k);
    const double mu = c_->codeAttenuation[static_cast<std::size_t>(code)];
    if (mu >= majorant || random_.next() * majorant < mu) {
      p.x = x;
      p.y = y;
      p.z = z;
      p.cellX = i;
      p.cellY = j;
      p.cellZ = k;
      code_ = code;
      return true;
    }
    tau = exponential(random_);
  }
}

bool StudyRun::interact() {
  PhotonState& p = photon_;
  const ObserverList& observers = sim_.observers;
  const bool inBone = code_ == kBoneCode;
  const double photoelectric =
      inBone ? c_->bonePhotoelectricFraction : c_->waterPhotoelectricFraction;
  const double photoCoherent =
      inBone ? c_->bonePhotoCoherentFraction : c_->waterPhotoCoherentFraction;
  const double r = random_.next();
  if (r < photoelectric) {
    sim_.counters.increment(&RunCounters::photoelectric);
    observers.deposit(p.cellX, p.cellY, p.cellZ, p.energy);
    p.energy = 0.0;
    return false;
  }
  Scattering scattering;
  if (r < photoCoherent) {
    sim_.counters.increment(&RunCounters::coherent);
    p.trackColor = kCoherentTrackColor;
    scattering = sampleCoherent(p.energy, tables_.scattering, random_);
  } else {
    sim_.counters.increment(&RunCounters::incoherent);
    p.trackColor = kIncoherentTrackColor;
    scattering = sampleIncoherentByCosine(p.energy, tables_.scattering, *study_, random_);
  }
  observers.deposit(p.cellX, p.cellY, p.cellZ, p.energy - scattering.energy);
  p.energy = scattering.energy;
  p.isPrimary = false;
  if (p.energy < kLowestEnergyKeV) {
    sim_.counters.increment(&RunCounters::photoelectric);
    observers.deposit(p.cellX, p.cellY, p.cellZ, p.energy);
    return false;
  }
  double cosPhi, sinPhi;
  sampleAzimuth(random_, cosPhi, sinPhi);
  rotateDirectionBy(p, scattering.cosTheta, scattering.sinTheta, cosPhi, sinPhi);
  setEnergy(p.energy);
  return true;
}

}  // namespace

void runStudyHistories(Simulation& simulation, std::uint64_t histories, Xoshiro256& random,
                       RunView& view) {
  if (simulation.runInProgress || !simulation.spectrum.ready()) return;
  simulation.runInProgress = true;
  simulation.stopRequested = false;
  StudyRun run(simulation, random, view);
  for (std::uint64_t h = 0; h < histories && !simulation.stopRequested; ++h)
    run.followPhoton();
  simulation.stopRequested = false;
  simulation.runInProgress = false;
}

void runStudyHistories(Simulation& simulation, std::uint64_t histories, Xoshiro256& random) {
  NullRunView view;
  runStudyHistories(simulation, histories, random, view);
}

}  // namespace qolva
