#pragma once

#include <cstdint>

#include "dose/dose_tally.h"
#include "receptor/image_receptor.h"

namespace qolva {

// How much image a run's dose buys: the bone shadow's contrast-to-noise ratio in the total image,
// CNR = (W − B) / σ, W and σ the mean and the pixel-to-pixel standard deviation of the energy per
// pixel in the water on both sides of the rod (the regions of the receptor's summary), B the mean
// in the rod's shadow; and CNR² over the mean phantom dose of the whole run. Both CNR² and the
// dose grow with the number of photons, so the figure of merit is a property of the beam.
struct ImagePerDose {
  double boneCnr = 0.0;
  double figureOfMeritPerGy = 0.0;  // CNR² / Gy
};

ImagePerDose imagePerDose(const ImageReceptor& receptor, const DoseSummary& dose,
                          std::uint64_t incidentPhotons);

}  // namespace qolva
