#pragma once

#include <cstdint>

#include "dose/dose_tally.h"
#include "receptor/image_receptor.h"

namespace qolva {

// How much image a run's dose buys: the bone shadow's contrast-to-noise ratio in the total image,
// CNR = (W − B) / σ, W the mean energy per pixel in the water on both sides of the rod (the
// regions of the receptor's summary), B the mean in the rod's shadow, and σ the pixel noise: the
// pixels' spread about the mean of their own region, pooled over the two regions,
// σ² = Σ_r Σ_i (x_i − m_r)² / (Σ_r n_r − number of regions). The two regions differ in their
// means (the one nearer the lung takes more scatter); that difference is no noise, and does not
// fall as photons are added. Then CNR² over the mean phantom dose of the whole run: CNR² and the
// dose both grow in proportion to the photons, so their ratio is a property of the beam.
//
// Each with its standard uncertainty, to first order: W − B from the histories' spread (the
// receptor's squares), σ² from the pixels' own third and fourth moments about their region's mean,
// and the dose from its summary; the dose's share is small beside the others, so its correlation
// with the image is left out. NaN where a figure or its spread is undefined.
struct ImagePerDose {
  double boneCnr = 0.0;
  double figureOfMeritPerGy = 0.0;  // CNR² / Gy
  double boneCnrUncertainty = 0.0;
  double figureOfMeritPerGyUncertainty = 0.0;
};

// `incidentPhotons` is the number of photons the receptor's images were made of.
ImagePerDose imagePerDose(const ImageReceptor& receptor, const DoseSummary& dose,
                          std::uint64_t incidentPhotons);

}  // namespace qolva
