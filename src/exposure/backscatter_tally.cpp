#include "exposure/backscatter_tally.h"

#include <cmath>

#include "physics/geometry.h"
#include "quality/air_kerma.h"

namespace qolva {
namespace {

// What one photon of `keV` crossing the plane at the angle of cosTheta adds to a kerma sum.
double kermaTerm(double keV, double cosTheta) {
  return keV * airMassEnergyAbsorption(keV) / std::fabs(cosTheta);
}

}  // namespace

double BackscatterTally::halfSideCm(double fieldSideCm) {
  return std::fmin(kLargestHalfSideCm, fieldSideCm / 4.0);
}

BackscatterTally::BackscatterTally(const geometry::ExperimentSettings& experiment) {
  setField(experiment);
}

void BackscatterTally::setField(const geometry::ExperimentSettings& experiment) {
  halfSideXCm_ = halfSideCm(experiment.fieldXCm);
  halfSideYCm_ = halfSideCm(experiment.fieldYCm);
}

void BackscatterTally::startHistory() {
  ++histories;
  historyIncident_ = 0.0;
}

bool BackscatterTally::inSquare(double x, double y) const {
  return std::fabs(x - geometry::kFieldCentre) <= halfSideXCm_ &&
         std::fabs(y - geometry::kFieldCentre) <= halfSideYCm_;
}

void BackscatterTally::entered(const PhotonState& p) {
  if (!inSquare(p.x, p.y)) return;
  historyIncident_ = kermaTerm(p.energy, p.cosTheta);
  incidentKermaSum += historyIncident_;
  incidentSquares += historyIncident_ * historyIncident_;
}

void BackscatterTally::unfollowed(double keV) {
  PhotonState onAxis;
  onAxis.x = geometry::kFieldCentre;
  onAxis.y = geometry::kFieldCentre;
  onAxis.energy = keV;
  entered(onAxis);
}

bool BackscatterTally::crossing(const PhotonState& p, double& x, double& y) {
  if (!(p.cosTheta < 0.0)) return false;
  const double t = (0.0 - p.z) / p.cosTheta;
  x = p.x + (t * p.sinTheta) * p.cosPhi;
  y = p.y + (t * p.sinTheta) * p.sinPhi;
  return true;
}

void BackscatterTally::escape(const PhotonState& p) {
  double x = 0.0;
  double y = 0.0;
  if (!crossing(p, x, y) || !inSquare(x, y)) return;
  const double term = kermaTerm(p.energy, p.cosTheta);
  backscatterKermaSum += term;
  backscatterSquares += term * term;
  incidentTimesBackscatter += historyIncident_ * term;
}

void BackscatterTally::clear() {
  BackscatterTally empty;
  empty.halfSideXCm_ = halfSideXCm_;
  empty.halfSideYCm_ = halfSideYCm_;
  *this = empty;
}

void BackscatterTally::add(const BackscatterTally& o) {
  incidentKermaSum += o.incidentKermaSum;
  backscatterKermaSum += o.backscatterKermaSum;
  incidentSquares += o.incidentSquares;
  backscatterSquares += o.backscatterSquares;
  incidentTimesBackscatter += o.incidentTimesBackscatter;
  histories += o.histories;
}

// The ratio R = B / I of two sums over N histories, each history adding b and i. To first order,
// var(R) / R² = var(B) / B² + var(I) / I² - 2 cov(B, I) / (B I), with each (co)variance of a sum
// reckoned from the histories' own terms: cov(B, I) = (Σ b·i - B·I / N) · N / (N - 1), and the
// same for the variances with Σ b² and Σ i². The BSF's uncertainty is R's.
BackscatterFactor backscatterFactor(const BackscatterTally& t) {
  BackscatterFactor f;
  const double b = t.backscatterKermaSum;
  const double i = t.incidentKermaSum;
  f.value = 1.0 + b / i;
  if (t.histories < 2 || !(i > 0.0)) {
    f.sigma = std::nan("");
    return f;
  }
  const double n = static_cast<double>(t.histories);
  const double spread = n / (n - 1.0);
  const double varI = (t.incidentSquares - i * i / n) * spread;
  const double varB = (t.backscatterSquares - b * b / n) * spread;
  const double cov = (t.incidentTimesBackscatter - b * i / n) * spread;
  const double r = b / i;
  // Without backscatter the ratio is 0 and so is its spread.
  if (b == 0.0) {
    f.sigma = 0.0;
    return f;
  }
  const double relative = varB / (b * b) + varI / (i * i) - 2.0 * cov / (b * i);
  f.sigma = relative >= 0.0 ? r * std::sqrt(relative) : std::nan("");
  return f;
}

}  // namespace qolva
