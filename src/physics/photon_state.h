#pragma once

namespace qolva {

// Palette indices of track colours.
inline constexpr int kPrimaryTrackColor = 12;     // light red
inline constexpr int kIncoherentTrackColor = 10;  // light green
inline constexpr int kCoherentTrackColor = 13;    // light magenta

// The photon being followed. Its direction is the unit vector
// (sinTheta * cosPhi, sinTheta * sinPhi, cosTheta), theta measured from +z (depth, downwards) and
// phi in the x-y plane from +x towards +y; it is never stored as angles.
struct PhotonState {
  double x = 0.0, y = 0.0, z = 0.0;       // cm
  double cosTheta = 1.0, sinTheta = 0.0;  // sinTheta is never negative
  double cosPhi = 1.0, sinPhi = 0.0;
  double energy = 0.0;  // keV
  int cellX = 1, cellY = 1, cellZ = 1;
  bool isPrimary = true;  // until the first coherent or incoherent scattering
  int trackColor = kPrimaryTrackColor;
};

}  // namespace qolva
