#pragma once

// The exposure a run stands for, in the units a radiographer sets and reads: the tube's output
// calibration, the tube current-time product, the detector's target, as numbers read once at the
// edge.
namespace qolva {

// Units carried by the exposure figures. 1 keV/g = 1.602176634e-16 J / 1e-3 kg.
inline constexpr double kGrayPerKeVPerGram = 1.602176634e-13;
inline constexpr double kMicroGrayPerGray = 1e6;
inline constexpr double kMilliGrayPerGray = 1e3;
inline constexpr double kCmPerMm = 0.1;

struct ExposureSettings {
  static constexpr double kLeastMAs = 0.1;
  static constexpr double kMostMAs = 1000.0;
  // The reference beam of the output calibration: 80 kV, 2.5 mm Al inherent, nothing added, 1 m
  // from the focal spot, free in air.
  static constexpr double kReferenceKV = 80.0;
  static constexpr double kReferenceInherentMmAl = 2.5;
  static constexpr double kCalibrationDistanceCm = 100.0;

  double mAs = 10.0;
  // Air kerma per mAs at 1 m of the reference beam, and the power of the voltage the output grows
  // with: the tube's calibration, from its quality-control records.
  double outputRefUGyPerMAs = 50.0;
  double outputExponent = 2.0;
  // The exposure index the detector is meant to reach.
  double eiTarget = 250.0;
  // The side of one detector element, for the quantum noise, and the bone shadow's
  // contrast-to-noise ratio wanted of it (5, Rose's threshold of a detail seen).
  double detectorPitchMm = 0.15;
  double cnrTarget = 5.0;

  bool operator==(const ExposureSettings&) const = default;
};

// The range each setting is taken in, from the options of qolva-batch, the boxes of the exposure
// pane and the runs merge reads back alike, both ends included. Every figure of the chain stays a
// normal, finite number over these: a tube output of 1e-320 uGy/mAs would give exposures of 0 and
// an AEC of 0 mAs over 0.
struct ExposureSettingRange {
  double ExposureSettings::*value;
  const char* key;  // as the run's JSON names it under "exposure"
  double least, most;
  const char* unit;  // as a message writes it after a number, or empty

  bool holds(double v) const { return v >= least && v <= most; }  // NaN never
};

inline constexpr ExposureSettingRange kExposureSettingRanges[] = {
    {&ExposureSettings::mAs, "mAs", ExposureSettings::kLeastMAs, ExposureSettings::kMostMAs, "mAs"},
    {&ExposureSettings::outputRefUGyPerMAs, "outputRefUGyPerMAs", 0.1, 10000.0, "uGy/mAs"},
    {&ExposureSettings::outputExponent, "outputExponent", 0.0, 5.0, ""},
    {&ExposureSettings::eiTarget, "eiTarget", 1.0, 100000.0, ""},
    {&ExposureSettings::detectorPitchMm, "detectorPitchMm", 0.01, 5.0, "mm"},
    {&ExposureSettings::cnrTarget, "cnrTarget", 0.1, 1000.0, ""},
};

inline bool mAsInRange(double mAs) {
  return kExposureSettingRanges[0].holds(mAs);
}

}  // namespace qolva
