#include "dose/image_per_dose.h"

#include <cmath>
#include <vector>

namespace qolva {

ImagePerDose imagePerDose(const ImageReceptor& receptor, const DoseSummary& dose,
                          std::uint64_t photons) {
  const ReceptorSummary regions = regionsFor(receptor);
  const std::vector<double> total = receptor.totalEnergyKeV();
  const double nan = std::nan("");
  ImagePerDose result{nan, nan, nan, nan};
  const PixelRegion& b = regions.bone;
  if (b.pixelCount() == 0) return result;

  // Per water region: its pixel count and its central sums of powers 2, 3 and 4.
  struct Region {
    double n = 0.0, sum = 0.0, second = 0.0, third = 0.0, fourth = 0.0;
  };
  std::vector<Region> water;
  double n = 0.0;
  double waterSum = 0.0;
  RegionSum difference;  // W − B, for the spread of the signal
  for (const PixelRegion& r : {regions.boneWaterLeft, regions.boneWaterRight}) {
    if (r.pixelCount() == 0) continue;
    std::vector<double> pixels;
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      for (int column = r.firstColumn; column <= r.lastColumn; ++column)
        pixels.push_back(total[ImageReceptor::index(column, row)]);
    }
    Region w;
    w.n = static_cast<double>(pixels.size());
    for (double v : pixels)
      w.sum += v;
    const double mean = w.sum / w.n;
    for (double v : pixels) {
      const double d = v - mean;
      w.second += d * d;
      w.third += d * d * d;
      w.fourth += d * d * d * d;
    }
    water.push_back(w);
    n += w.n;
    waterSum += w.sum;
  }
  const double freedom = n - static_cast<double>(water.size());
  if (!(freedom >= 1.0)) return result;
  double squares = 0.0;
  for (const Region& w : water)
    squares += w.second;
  const double variance = squares / freedom;
  const double mean = waterSum / n;
  const double signal = mean - meanOver(total, b);
  result.boneCnr = signal / std::sqrt(variance);
  const double runDoseGy = dose.meanGyPerPhoton * static_cast<double>(photons);
  result.figureOfMeritPerGy = result.boneCnr * result.boneCnr / runDoseGy;

  // The spread of the pooled variance, and its covariance with W: for n pixels of variance s² and
  // central moments mu3, mu4, var(s²) = (mu4 − s⁴ (n − 3) / (n − 1)) / n and
  // cov(mean, s²) = mu3 / n, weighted as each region enters the pool and the mean.
  double varianceSpread = 0.0;
  double meanWithVariance = 0.0;
  for (const Region& w : water) {
    if (w.n < 2.0) continue;
    const double s2 = w.second / (w.n - 1.0);
    const double spread = (w.fourth / w.n - s2 * s2 * (w.n - 3.0) / (w.n - 1.0)) / w.n;
    const double share = (w.n - 1.0) / freedom;
    varianceSpread += share * share * spread;
    meanWithVariance += (w.n / n) * share * (w.third / w.n) / w.n;
  }
  for (const PixelRegion& r : {regions.boneWaterLeft, regions.boneWaterRight}) {
    if (r.pixelCount() > 0) difference.push_back({r, 1.0 / n});
  }
  difference.push_back({b, -1.0 / b.pixelCount()});
  const double signalSpread = covarianceOf(receptor, difference, difference);
  // d ln CNR = d ln (W − B) − d ln σ² / 2.
  const double relative = signalSpread / (signal * signal) +
                          varianceSpread / (4.0 * variance * variance) -
                          meanWithVariance / (signal * variance);
  if (relative >= 0.0) {
    result.boneCnrUncertainty = std::fabs(result.boneCnr) * std::sqrt(relative);
    const double doseRelative = dose.meanGyPerPhotonUncertainty / dose.meanGyPerPhoton;
    result.figureOfMeritPerGyUncertainty = std::fabs(result.figureOfMeritPerGy) *
                                           std::sqrt(4.0 * relative + doseRelative * doseRelative);
  }
  return result;
}

}  // namespace qolva
