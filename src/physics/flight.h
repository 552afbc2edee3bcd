#pragma once

#include <array>

#include "physics/photon_state.h"
#include "physics/physics_tables.h"
#include "random/lagged_fibonacci.h"

namespace qolva {

// Coefficients of one tabulated material at the photon's energy, cm^2/g.
struct MaterialCoefficients {
  double coherent = 0.0;
  double incoherent = 0.0;
  double photoelectric = 0.0;
  double total = 0.0;
  double photoelectricFraction = 0.0;  // photoelectric / total
  // (coherent + photoelectric) / total: cumulative, not coherent's share, despite the name. It is
  // the upper end of the coherent interval [photoelectricFraction, photoCoherentFraction) of the
  // kind draw.
  double photoCoherentFraction = 0.0;
};

// What a flight needs to know about the photon's energy.
struct FlightCoefficients {
  std::array<MaterialCoefficients, 3> material{};  // [kWater], [kBone]
  // Linear attenuation coefficient (1/cm) of each material code; code 0 has none and stays 0.
  std::array<double, kMaterialCodes + 1> codeAttenuation{};
  // Each code's coefficient over water's (code 2), which the cell walk rescales the path by.
  std::array<double, kMaterialCodes + 1> relativeAttenuation{};
};

// One straight flight: where it starts, how far it reaches in water and the line it follows.
struct FlightSegment {
  int startCellX = 1, startCellY = 1, startCellZ = 1;
  double pathLength = 0.0;  // free path, cm of water (material code 2)
  double x0 = 0.0, y0 = 0.0, z0 = 0.0;
  double cosTheta0 = 1.0, sinTheta0 = 0.0, cosPhi0 = 1.0, sinPhi0 = 0.0;
  double xEnd = 0.0, yEnd = 0.0, zEnd = 0.0;  // tentative end point if the path lay in water
  double slopeYX = 0.0, interceptYX = 0.0;    // y = slopeYX * x + interceptYX
  double slopeZX = 0.0, interceptZX = 0.0;    // z = slopeZX * x + interceptZX
  double slopeZY = 0.0, interceptZY = 0.0;    // z = slopeZY * y + interceptZY
};

// Log-log interpolation of both materials' coefficients at energyKeV, the interaction fractions and
// the per-cm coefficient of every material code.
void interpolateCoefficients(const PhysicsTables& tables, double energyKeV,
                             FlightCoefficients& coefficients);

// The same in two halves, which give the same doubles: water and the codes scaled from it (0 to
// 3), and bone (code 4, after water's). Bone is met by few flights, so a history can leave it until
// a flight reaches it.
void interpolateWaterCoefficients(const PhysicsTables& tables, double energyKeV,
                                  FlightCoefficients& coefficients);
void interpolateBoneCoefficients(const PhysicsTables& tables, double energyKeV,
                                 FlightCoefficients& coefficients);

// Each code's coefficient over water's (code 2): the factor by which the cell walk rescales the
// path in a cell of that code.
inline double relativeToWater(const std::array<double, kMaterialCodes + 1>& codeAttenuation,
                              int code) {
  return codeAttenuation[code] / codeAttenuation[kReferenceCode];
}
std::array<double, kMaterialCodes + 1> relativeToWater(
    const std::array<double, kMaterialCodes + 1>& codeAttenuation);

// Starts a flight: ends the history (returns false) below 5 keV, or when the flight would not move
// the photon along one of the axes; otherwise interpolates the coefficients, samples the free path
// (two draws per attempt, both redrawn when either is 0) and fills the segment.
bool prepareFlight(const PhysicsTables& tables, const PhotonState& photon, LaggedFibonacci& random,
                   FlightCoefficients& coefficients, FlightSegment& flight);

// The same for a photon of at least 5 keV whose coefficients are already at hand, with -log(r) of
// the draw r = entry / 16384.1 from a table (`minusLog[entry]`): the very same flight, faster.
bool prepareFlightWith(const PhotonState& photon, LaggedFibonacci& random,
                       const FlightCoefficients& coefficients, const double* minusLog,
                       FlightSegment& flight);

// From the start point, direction and path length of a segment: the tentative end point and the
// line coefficients. Returns false when the flight does not move along one of the axes.
bool aimFlight(FlightSegment& flight);

}  // namespace qolva
