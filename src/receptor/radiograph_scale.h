#pragma once

#include <vector>

namespace qolva {

// The grey scale of a radiograph of the receptor, for the analysis pane and the batch's PNG alike:
// logarithmic in the energy per pixel, as film blackens, so that equal ratios of energy are equal
// steps and the faint bone shadow shows beside the bright lung. Each image has its own window,
// from its faint end, the energy of the exposed pixel at the 2nd percentile (so that a few nearly
// empty pixels at the field's edge do not flatten the rest), to its largest energy.
struct RadiographScale {
  static constexpr double kFaintPercentile = 0.02;

  double faintestKeV = 0.0;
  double largestKeV = 0.0;

  // A pixel's exposure on this scale: 0 unexposed or at or below the faint end, 1 at the largest
  // energy (and for every exposed pixel of an image whose exposed pixels are all alike).
  double exposure(double energyKeV) const;
};

// The window of an image of energies per pixel, keV; both ends 0 when no pixel is exposed.
RadiographScale radiographScale(const std::vector<double>& energyKeV);

// One grey scale for two images (the receptor's without and with the grid): from the fainter of
// their faint ends to the larger of their largest energies, so that the grid's image shows how
// much it takes away as well as how it sharpens the shadows.
RadiographScale sharedScale(const RadiographScale& a, const RadiographScale& b);

}  // namespace qolva
