#include "physics/flight.h"

#include <algorithm>
#include <cmath>

namespace qolva {
namespace {

double interpolateLogLog(const CrossSectionRows::Column& logValues, int k, double t) {
  return std::exp(logValues[k - 1] + t * (logValues[k] - logValues[k - 1]));
}

void interpolateMaterial(const CrossSectionRows& rows, double energyKeV, double logEnergy,
                         MaterialCoefficients& out) {
  // Bracket: rows k - 1 and k with energy(k - 1) <= energy < energy(k). Below row 1, rows 1 and 2
  // extrapolate. The tables end above the highest photon energy, so k stays within the rows; the
  // bound only keeps an out-of-range energy from reading past them.
  const double* second = rows.energyKeV.data() + 2;
  const double* last = rows.energyKeV.data() + rows.rowCount;
  const int k = rows.energyGuide.find(second, last, energyKeV) + 2;
  const double t =
      (logEnergy - rows.logEnergy[k - 1]) / (rows.logEnergy[k] - rows.logEnergy[k - 1]);
  out.coherent = interpolateLogLog(rows.logCoherent, k, t);
  out.incoherent = interpolateLogLog(rows.logIncoherent, k, t);
  out.photoelectric = interpolateLogLog(rows.logPhotoelectric, k, t);
}

void computeFractions(MaterialCoefficients& m) {
  m.total = (m.coherent + m.incoherent) + m.photoelectric;
  m.photoelectricFraction = m.photoelectric / m.total;
  m.photoCoherentFraction = (m.coherent + m.photoelectric) / m.total;
}

// Samples the free path in water and fills the segment from the photon; `minusLog(entry)` is
// -log of the draw entry / 16384.1.
template <class MinusLog>
bool sampleFlight(const PhotonState& photon, LaggedFibonacci& random,
                  const FlightCoefficients& coefficients, MinusLog minusLog,
                  FlightSegment& flight) {
  flight.startCellX = photon.cellX;
  flight.startCellY = photon.cellY;
  flight.startCellZ = photon.cellZ;
  // The logarithm needs a nonzero draw (a draw is 0 exactly when its entry is); both draws of an
  // attempt are redrawn so that the stream always advances by two per attempt, the second draw
  // being otherwise unused.
  int e1 = 0;
  int e2 = 0;
  do {
    e1 = random.nextEntry();
    e2 = random.nextEntry();
  } while (e1 == 0 || e2 == 0);
  flight.pathLength = minusLog(e1) / coefficients.codeAttenuation[kReferenceCode];

  flight.x0 = photon.x;
  flight.y0 = photon.y;
  flight.z0 = photon.z;
  flight.cosTheta0 = photon.cosTheta;
  flight.sinTheta0 = photon.sinTheta;
  flight.cosPhi0 = photon.cosPhi;
  flight.sinPhi0 = photon.sinPhi;
  return aimFlight(flight);
}

}  // namespace

void interpolateWaterCoefficients(const PhysicsTables& tables, double energyKeV,
                                  FlightCoefficients& coefficients) {
  MaterialCoefficients& water = coefficients.material[kWater];
  interpolateMaterial(tables.crossSections[kWater], energyKeV, std::log(energyKeV), water);
  computeFractions(water);
  const auto& factor = tables.densityFactors;
  auto& mu = coefficients.codeAttenuation;
  mu[0] = 0.0;
  mu[1] = water.total * factor[1];
  mu[2] = water.total * factor[2];
  mu[3] = water.total * factor[3];
  for (int code = 0; code < kBoneCode; ++code)
    coefficients.relativeAttenuation[code] = relativeToWater(mu, code);
}

void interpolateBoneCoefficients(const PhysicsTables& tables, double energyKeV,
                                 FlightCoefficients& coefficients) {
  MaterialCoefficients& bone = coefficients.material[kBone];
  interpolateMaterial(tables.crossSections[kBone], energyKeV, std::log(energyKeV), bone);
  computeFractions(bone);
  auto& mu = coefficients.codeAttenuation;
  mu[kBoneCode] = bone.total * tables.densityFactors[kBoneCode];
  coefficients.relativeAttenuation[kBoneCode] = relativeToWater(mu, kBoneCode);
}

void interpolateCoefficients(const PhysicsTables& tables, double energyKeV,
                             FlightCoefficients& coefficients) {
  interpolateWaterCoefficients(tables, energyKeV, coefficients);
  interpolateBoneCoefficients(tables, energyKeV, coefficients);
}

std::array<double, kMaterialCodes + 1> relativeToWater(
    const std::array<double, kMaterialCodes + 1>& codeAttenuation) {
  std::array<double, kMaterialCodes + 1> ratio;
  for (int code = 0; code <= kMaterialCodes; ++code)
    ratio[code] = relativeToWater(codeAttenuation, code);
  return ratio;
}

bool prepareFlight(const PhysicsTables& tables, const PhotonState& photon, LaggedFibonacci& random,
                   FlightCoefficients& coefficients, FlightSegment& flight) {
  if (photon.energy < kLowestEnergyKeV) return false;
  interpolateCoefficients(tables, photon.energy, coefficients);
  // -log of the draw entry / 16384.1, the very double next() returns for it.
  return sampleFlight(
      photon, random, coefficients,
      [](int entry) { return -std::log(entry / LaggedFibonacci::kDivisor); }, flight);
}

bool prepareFlightWith(const PhotonState& photon, LaggedFibonacci& random,
                       const FlightCoefficients& coefficients, const double* minusLog,
                       FlightSegment& flight) {
  return sampleFlight(
      photon, random, coefficients, [minusLog](int entry) { return minusLog[entry]; }, flight);
}

bool aimFlight(FlightSegment& flight) {
  flight.xEnd = flight.x0 + (flight.sinTheta0 * flight.pathLength) * flight.cosPhi0;
  flight.yEnd = flight.y0 + (flight.sinTheta0 * flight.pathLength) * flight.sinPhi0;
  flight.zEnd = flight.z0 + flight.cosTheta0 * flight.pathLength;

  // The cell walk works with the flight's line in all three coordinate planes; a flight that does
  // not move along an axis has no such lines, and the photon is dropped uncounted.
  const double dx = flight.x0 - flight.xEnd;
  const double dy = flight.y0 - flight.yEnd;
  const double dz = flight.z0 - flight.zEnd;
  if (dx == 0.0 || dy == 0.0 || dz == 0.0) return false;

  flight.slopeYX = dy / dx;
  flight.interceptYX = flight.y0 - flight.slopeYX * flight.x0;
  flight.slopeZX = dz / dx;
  flight.interceptZX = flight.z0 - flight.slopeZX * flight.x0;
  flight.slopeZY = dz / dy;
  flight.interceptZY = flight.z0 - flight.slopeZY * flight.y0;
  return true;
}

}  // namespace qolva
