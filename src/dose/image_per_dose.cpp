#include "dose/image_per_dose.h"

#include <cmath>
#include <vector>

namespace qolva {

ImagePerDose imagePerDose(const ImageReceptor& receptor, const DoseSummary& dose,
                          std::uint64_t photons) {
  const ReceptorSummary regions = regionsFor(receptor);
  const std::vector<double> total = receptor.totalEnergyKeV();
  std::vector<double> water;
  for (const PixelRegion& r : {regions.boneWaterLeft, regions.boneWaterRight}) {
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      for (int column = r.firstColumn; column <= r.lastColumn; ++column)
        water.push_back(total[ImageReceptor::index(column, row)]);
    }
  }
  const PixelRegion& b = regions.bone;
  ImagePerDose result{std::nan(""), std::nan("")};
  if (water.size() < 2 || b.pixelCount() == 0) return result;
  double mean = 0.0;
  for (double v : water)
    mean += v;
  mean /= static_cast<double>(water.size());
  double squares = 0.0;
  for (double v : water)
    squares += (v - mean) * (v - mean);
  const double sigma = std::sqrt(squares / static_cast<double>(water.size() - 1));
  result.boneCnr = (mean - meanOver(total, b)) / sigma;
  const double runDoseGy = dose.meanGyPerPhoton * static_cast<double>(photons);
  result.figureOfMeritPerGy = result.boneCnr * result.boneCnr / runDoseGy;
  return result;
}

}  // namespace qolva
