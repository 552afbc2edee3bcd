#pragma once

namespace qolva {

// The material codes of the data file's map (data/README.md, "The phantom").
inline constexpr int kReferenceCode = 2;  // water, the reference medium
inline constexpr int kLungCode = 3;       // water at the lung's density factor
inline constexpr int kBoneCode = 4;

// An object of the phantom: the cells of one code, a rectangle in x and z (cm) that runs the whole
// length of y. The shipped map places them so; a test reads the map cell by cell against this
// table, and the dose tally, the receptor's regions and the pictures take them from here.
struct PhantomObject {
  int code;
  double xLowCm, xHighCm;
  double zLowCm, zHighCm;
  constexpr double xMiddleCm() const { return 0.5 * (xLowCm + xHighCm); }
  constexpr double zMiddleCm() const { return 0.5 * (zLowCm + zHighCm); }
  constexpr bool holds(double xCm, double zCm) const {
    return xLowCm < xCm && xCm < xHighCm && zLowCm < zCm && zCm < zHighCm;
  }
};

inline constexpr PhantomObject kBoneRod{kBoneCode, 9.0, 15.0, 7.0, 13.0};
inline constexpr PhantomObject kLungBlock{kLungCode, 22.0, 34.0, 3.0, 17.0};

}  // namespace qolva
