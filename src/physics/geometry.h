#pragma once

// Fixed geometry of the exposure, cm. x runs across the field, y along the other horizontal axis
// and z is the depth below the entrance surface, growing downwards.
namespace qolva::geometry {

inline constexpr double kFocalSpotX = 20.0;
inline constexpr double kFocalSpotY = 20.0;
inline constexpr double kFocalSpotZ = -80.0;
inline constexpr double kFocusSurfaceDistance = 80.0;
inline constexpr double kFieldCentre = 20.0;
inline constexpr double kFieldSize = 25.0;  // 25 x 25 cm on the surface z = 0

// What a run may set of the exposure's geometry: the field on the entrance surface, centred on the
// beam axis, and the focal spot's height above that surface on the axis.
struct ExperimentSettings {
  static constexpr double kSmallestFieldCm = 2.0;
  static constexpr double kLargestFieldCm = 34.0;
  static constexpr double kShortestFsdCm = 40.0;
  static constexpr double kLongestFsdCm = 200.0;

  double fieldXCm = kFieldSize;
  double fieldYCm = kFieldSize;
  double fsdCm = kFocusSurfaceDistance;

  double focalSpotZ() const { return -fsdCm; }
  bool isDefault() const { return *this == ExperimentSettings{}; }
  bool operator==(const ExperimentSettings&) const = default;
};

// Whether a field side or a focus-surface distance lies in its range (NaN does not).
inline bool fieldSideInRange(double cm) {
  return cm >= ExperimentSettings::kSmallestFieldCm && cm <= ExperimentSettings::kLargestFieldCm;
}
inline bool fsdInRange(double cm) {
  return cm >= ExperimentSettings::kShortestFsdCm && cm <= ExperimentSettings::kLongestFsdCm;
}

// The phantom box, bounds included. 3 and 37 are fixed; they do not follow the data file's grid.
inline constexpr double kBoxLow = 3.0;
inline constexpr double kBoxHigh = 37.0;

inline bool insideBox(double x, double y, double z, double depth) {
  return kBoxLow <= x && x <= kBoxHigh && kBoxLow <= y && y <= kBoxHigh && 0.0 <= z && z <= depth;
}

}  // namespace qolva::geometry
