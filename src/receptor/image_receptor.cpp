#include "receptor/image_receptor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "physics/geometry.h"
#include "physics/phantom_layout.h"
#include "quality/air_kerma.h"

namespace qolva {
namespace {

// The depth at which the summary's objects are projected: the middle of the bone rod and of the
// lung block.
constexpr double kObjectDepthCm = kBoneRod.zMiddleCm();
// One magnification in regionsFor serves both objects, which holds only while their middles lie at
// the same depth. Moving either object alone stops the build here rather than misplacing its
// shadow.
static_assert(kLungBlock.zMiddleCm() == kObjectDepthCm);

// The detector images, and their grid twins, as lists for sizing, clearing and adding; of a
// const receptor, lists of const images.
template <class Receptor>
auto detectorImagesOf(Receptor& r) {
  return std::array{&r.detectorSignalKeV, &r.detectorSignalSquaresKeV2, &r.detectorQuanta,
                    &r.detectorQuantaSquares};
}
template <class Receptor>
auto detectorGridImagesOf(Receptor& r) {
  return std::array{&r.detectorSignalGridKeV, &r.detectorSignalGridSquaresKeV2,
                    &r.detectorSignalCrossKeV2, &r.detectorQuantaGrid,
                    &r.detectorQuantaGridSquares};
}
// The scatter's share of the detector's images, kept for every detector, and its grid twins.
template <class Receptor>
auto scatterImagesOf(Receptor& r) {
  return std::array{&r.scatterDetectorSignalKeV, &r.scatterDetectorQuanta,
                    &r.scatterDetectorSignalSquaresKeV2, &r.scatterDetectorQuantaSquares};
}
template <class Receptor>
auto scatterGridImagesOf(Receptor& r) {
  return std::array{&r.scatterDetectorSignalGridKeV, &r.scatterDetectorQuantaGrid,
                    &r.scatterDetectorSignalGridSquaresKeV2, &r.scatterDetectorQuantaGridSquares};
}

}  // namespace

ImageReceptor::ImageReceptor(double phantomDepthCm, double gapCm)
    : primaryCount(kPixels, 0),
      scatterCount(kPixels, 0),
      primaryEnergyKeV(kPixels, 0.0),
      scatterEnergyKeV(kPixels, 0.0),
      primarySquaresKeV2(kPixels, 0.0),
      scatterSquaresKeV2(kPixels, 0.0),
      airKermaSum(kPixels, 0.0),
      airKermaSquares(kPixels, 0.0),
      scatterDetectorSignalKeV(kPixels, 0.0),
      scatterDetectorQuanta(kPixels, 0.0),
      scatterDetectorSignalSquaresKeV2(kPixels, 0.0),
      scatterDetectorQuantaSquares(kPixels, 0.0),
      phantomDepthCm_(phantomDepthCm) {
  setGap(gapCm);
}

void ImageReceptor::setGap(double gapCm) {
  // NaN is tested first because std::clamp would pass it through, its comparisons all being false.
  // A gap of -3 becomes 0 and one of 250 becomes 100.
  gapCm_ = std::isnan(gapCm) ? 0.0 : std::clamp(gapCm, 0.0, kLargestGapCm);
  planeDepthCm_ = phantomDepthCm_ + gapCm_;
  clear();
}

// The distance does not enter the tally: landing works from the photon's own position and
// direction. It matters in regionsFor, where it sets the magnification of the shadows.
void ImageReceptor::setFocusSurfaceDistance(double fsdCm) {
  using geometry::ExperimentSettings;
  // NaN falls back to the default distance; other values are clamped into the permitted range.
  fsdCm_ = std::isnan(fsdCm) ? geometry::kFocusSurfaceDistance
                             : std::clamp(fsdCm, ExperimentSettings::kShortestFsdCm,
                                          ExperimentSettings::kLongestFsdCm);
  clear();
}

void ImageReceptor::setGrid(const std::optional<GridDesign>& grid) {
  grid_ = grid;
  const std::size_t pixels = grid_ ? kPixels : 0;
  for (std::vector<double>* image :
       {&primaryEnergyGridKeV, &scatterEnergyGridKeV, &primaryCrossKeV2, &scatterCrossKeV2,
        &primaryGridSquaresKeV2, &scatterGridSquaresKeV2, &airKermaGridSum, &countGridSum})
    image->assign(pixels, 0.0);
  sizeDetectorImages();
  clear();
}

void ImageReceptor::sizeDetectorImages() {
  for (std::vector<double>* image : detectorImagesOf(*this))
    image->assign(response_ ? kPixels : 0, 0.0);
  for (std::vector<double>* image : detectorGridImagesOf(*this))
    image->assign(response_ && grid_ ? kPixels : 0, 0.0);
  for (std::vector<double>* image : scatterGridImagesOf(*this))
    image->assign(grid_ ? kPixels : 0, 0.0);
}

void ImageReceptor::setDetector(const DetectorDesign& detector) {
  if (!(detector == detector_) || (detector.kind != DetectorKind::AirKerma) != bool(response_)) {
    detector_ = detector;
    response_ = detector.kind == DetectorKind::AirKerma ? nullptr : makeDetectorResponse(detector);
  }
  sizeDetectorImages();
  clear();
}

// Passes the photon's direction cosines across the strips (sin θ cos φ) and along the plane's
// normal (cos θ). The landing x matters because the strips of a focused grid tilt differently
// across the plane.
double ImageReceptor::gridWeight(const PhotonState& p, double xLandCm) const {
  if (!grid_) return 1.0;
  return gridTransmission(*grid_, attenuation_, xLandCm, p.sinTheta * p.cosPhi, p.cosTheta,
                          p.energy);
}

void ImageReceptor::clear() {
  for (std::vector<double>* image :
       {&primaryEnergyGridKeV, &scatterEnergyGridKeV, &primaryCrossKeV2, &scatterCrossKeV2,
        &primaryGridSquaresKeV2, &scatterGridSquaresKeV2, &airKermaGridSum, &countGridSum})
    std::fill(image->begin(), image->end(), 0.0);
  std::fill(primaryCount.begin(), primaryCount.end(), 0);
  std::fill(scatterCount.begin(), scatterCount.end(), 0);
  std::fill(primaryEnergyKeV.begin(), primaryEnergyKeV.end(), 0.0);
  std::fill(scatterEnergyKeV.begin(), scatterEnergyKeV.end(), 0.0);
  std::fill(primarySquaresKeV2.begin(), primarySquaresKeV2.end(), 0.0);
  std::fill(scatterSquaresKeV2.begin(), scatterSquaresKeV2.end(), 0.0);
  std::fill(airKermaSum.begin(), airKermaSum.end(), 0.0);
  std::fill(airKermaSquares.begin(), airKermaSquares.end(), 0.0);
  for (std::vector<double>* image : detectorImagesOf(*this))
    std::fill(image->begin(), image->end(), 0.0);
  for (std::vector<double>* image : detectorGridImagesOf(*this))
    std::fill(image->begin(), image->end(), 0.0);
  for (std::vector<double>* image : scatterImagesOf(*this))
    std::fill(image->begin(), image->end(), 0.0);
  for (std::vector<double>* image : scatterGridImagesOf(*this))
    std::fill(image->begin(), image->end(), 0.0);
  histories = 0;
}

std::vector<double> ImageReceptor::totalEnergyKeV() const {
  std::vector<double> total(kPixels);
  for (int i = 0; i < kPixels; ++i)
    total[i] = primaryEnergyKeV[i] + scatterEnergyKeV[i];
  return total;
}

std::vector<double> ImageReceptor::totalEnergyGridKeV() const {
  // Sized from the grid image rather than kPixels, so the loop does nothing without a grid.
  std::vector<double> total(primaryEnergyGridKeV.size());
  for (std::size_t i = 0; i < total.size(); ++i)
    total[i] = primaryEnergyGridKeV[i] + scatterEnergyGridKeV[i];
  return total;
}

void ImageReceptor::add(const ImageReceptor& other) {
  for (int i = 0; i < kPixels; ++i) {
    primaryCount[i] += other.primaryCount[i];
    scatterCount[i] += other.scatterCount[i];
    primaryEnergyKeV[i] += other.primaryEnergyKeV[i];
    scatterEnergyKeV[i] += other.scatterEnergyKeV[i];
    primarySquaresKeV2[i] += other.primarySquaresKeV2[i];
    scatterSquaresKeV2[i] += other.scatterSquaresKeV2[i];
    airKermaSum[i] += other.airKermaSum[i];
    airKermaSquares[i] += other.airKermaSquares[i];
  }
  if (grid_ && other.grid_) {
    for (int i = 0; i < kPixels; ++i) {
      primaryEnergyGridKeV[i] += other.primaryEnergyGridKeV[i];
      scatterEnergyGridKeV[i] += other.scatterEnergyGridKeV[i];
      primaryCrossKeV2[i] += other.primaryCrossKeV2[i];
      scatterCrossKeV2[i] += other.scatterCrossKeV2[i];
      primaryGridSquaresKeV2[i] += other.primaryGridSquaresKeV2[i];
      scatterGridSquaresKeV2[i] += other.scatterGridSquaresKeV2[i];
      airKermaGridSum[i] += other.airKermaGridSum[i];
      countGridSum[i] += other.countGridSum[i];
    }
  }
  auto addImages = [](const auto& mine, const auto& theirs) {
    for (std::size_t k = 0; k < mine.size(); ++k) {
      if (mine[k]->size() != theirs[k]->size()) continue;
      for (std::size_t i = 0; i < mine[k]->size(); ++i)
        (*mine[k])[i] += (*theirs[k])[i];
    }
  };
  addImages(detectorImagesOf(*this), detectorImagesOf(other));
  addImages(detectorGridImagesOf(*this), detectorGridImagesOf(other));
  addImages(scatterImagesOf(*this), scatterImagesOf(other));
  addImages(scatterGridImagesOf(*this), scatterGridImagesOf(other));
  histories += other.histories;
}

// Extends the flight to the plane: the path length is the remaining depth over cos θ, and its
// sideways part is split by φ. From z = 5 to a plane at 25 with cos θ = 0.8 and sin θ = 0.6 the
// path is 25 cm and the shift 15 cm, so at φ = 0 a photon at x = 10 lands at x = 25, in column 50.
// On a miss x and y may already be written, but column and row are not.
bool ImageReceptor::landing(const PhotonState& p, double& x, double& y, int& column,
                            int& row) const {
  if (!(p.cosTheta > 0.0)) return false;  // up or sideways: it never reaches the plane
  const double t = (planeDepthCm_ - p.z) / p.cosTheta;
  x = p.x + (t * p.sinTheta) * p.cosPhi;
  y = p.y + (t * p.sinTheta) * p.sinPhi;
  // The upper bound is excluded because x = 40 would give column 80, one past the last. Writing
  // the test as a negation also turns away NaN coordinates.
  if (!(0.0 <= x && x < kSideCm && 0.0 <= y && y < kSideCm)) return false;
  column = static_cast<int>(std::floor(x / kPixelCm));
  row = static_cast<int>(std::floor(y / kPixelCm));
  return true;
}

bool ImageReceptor::landing(const PhotonState& p, int& column, int& row) const {
  double x = 0.0;
  double y = 0.0;
  return landing(p, x, y, column, row);
}

void ImageReceptor::tally(const PhotonState& p) {
  double x = 0.0;
  double y = 0.0;
  int column = 0;
  int row = 0;
  if (!landing(p, x, y, column, row)) return;
  const int i = index(column, row);
  const double square = p.energy * p.energy;
  if (p.isPrimary) {
    ++primaryCount[i];
    primaryEnergyKeV[i] += p.energy;
    primarySquaresKeV2[i] += square;
  } else {
    ++scatterCount[i];
    scatterEnergyKeV[i] += p.energy;
    scatterSquaresKeV2[i] += square;
  }
  const double kerma = p.energy * airMassEnergyAbsorption(p.energy) / p.cosTheta;  // cosθ > 0 here
  airKermaSum[i] += kerma;
  airKermaSquares[i] += kerma * kerma;
  // The air-kerma detector counts each photon as one quantum of its kerma term.
  DetectorHit hit{1.0, kerma};
  if (response_) {
    hit = (*response_)(p.energy, p.cosTheta);
    detectorSignalKeV[i] += hit.energyKeV;
    detectorSignalSquaresKeV2[i] += hit.energyKeV * hit.energyKeV;
    detectorQuanta[i] += hit.quanta;
    detectorQuantaSquares[i] += hit.quanta * hit.quanta;
  }
  if (!p.isPrimary) {
    scatterDetectorSignalKeV[i] += hit.energyKeV;
    scatterDetectorQuanta[i] += hit.quanta;
    scatterDetectorSignalSquaresKeV2[i] += hit.energyKeV * hit.energyKeV;
    scatterDetectorQuantaSquares[i] += hit.quanta * hit.quanta;
  }
  if (!grid_) return;
  const double w = gridWeight(p, x);
  if (!p.isPrimary) {
    const double signal = w * hit.energyKeV;
    const double quanta = w * hit.quanta;
    scatterDetectorSignalGridKeV[i] += signal;
    scatterDetectorQuantaGrid[i] += quanta;
    scatterDetectorSignalGridSquaresKeV2[i] += signal * signal;
    scatterDetectorQuantaGridSquares[i] += quanta * quanta;
  }
  if (response_) {
    const double signal = w * hit.energyKeV;
    const double quanta = w * hit.quanta;
    detectorSignalGridKeV[i] += signal;
    detectorSignalGridSquaresKeV2[i] += signal * signal;
    detectorSignalCrossKeV2[i] += signal * hit.energyKeV;
    detectorQuantaGrid[i] += quanta;
    detectorQuantaGridSquares[i] += quanta * quanta;
  }
  airKermaGridSum[i] += w * kerma;
  countGridSum[i] += w;
  if (p.isPrimary) {
    primaryEnergyGridKeV[i] += w * p.energy;
    primaryCrossKeV2[i] += w * square;
    primaryGridSquaresKeV2[i] += w * w * square;
  } else {
    scatterEnergyGridKeV[i] += w * p.energy;
    scatterCrossKeV2[i] += w * square;
    scatterGridSquaresKeV2[i] += w * w * square;
  }
}

namespace {

// The mean of an image over the regions that lie on the plane; NaN when none does.
double meanOverAny(const std::vector<double>& image, std::initializer_list<PixelRegion> regions) {
  double sum = 0.0;
  int counted = 0;
  for (const PixelRegion& r : regions) {
    // An empty region has a NaN mean, which would spoil the sum. The regions left count alike
    // whatever their size, as in meanOfRegions, so value and uncertainty describe the same
    // quantity.
    if (r.pixelCount() == 0) continue;
    sum += meanOver(image, r);
    ++counted;
  }
  return counted > 0 ? sum / counted : std::nan("");
}

}  // namespace

// An empty region has its last index below its first, so the loops are skipped and the result is
// NaN rather than a division by zero.
double meanOver(const std::vector<double>& image, const PixelRegion& r) {
  double sum = 0.0;
  for (int row = r.firstRow; row <= r.lastRow; ++row) {
    for (int column = r.firstColumn; column <= r.lastColumn; ++column)
      sum += image[ImageReceptor::index(column, row)];
  }
  return r.pixelCount() > 0 ? sum / r.pixelCount() : std::nan("");
}

ReceptorSummary regionsFor(const ImageReceptor& receptor) {
  using namespace geometry;
  // Magnification of the object plane onto the receptor, seen from the focal spot.
  const double focalSpotZ = -receptor.focusSurfaceDistanceCm();
  const double m = (receptor.planeDepthCm() - focalSpotZ) / (kObjectDepthCm - focalSpotZ);
  auto pixelsOf = [](double fromCm, double toCm) {
    // The pixels whose centres 0.5 (i + 0.5) lie in [from, to]; none when the interval does not
    // lie wholly on the plane, which at wide gaps the magnified flanks of the field leave.
    if (fromCm < 0.0 || toCm > ImageReceptor::kSideCm) return std::pair{0, -1};
    const int first = static_cast<int>(std::ceil(fromCm / ImageReceptor::kPixelCm - 0.5));
    const int last = static_cast<int>(std::floor(toCm / ImageReceptor::kPixelCm - 0.5));
    return std::pair{std::max(first, 0), std::min(last, ImageReceptor::kColumns - 1)};
  };
  auto region = [&](double x0, double x1) {
    const auto [c0, c1] =
        pixelsOf(kFocalSpotX + (x0 - kFocalSpotX) * m, kFocalSpotX + (x1 - kFocalSpotX) * m);
    const auto [r0, r1] =
        pixelsOf(kFocalSpotY + (15.0 - kFocalSpotY) * m, kFocalSpotY + (25.0 - kFocalSpotY) * m);
    return c1 < c0 || r1 < r0 ? PixelRegion{} : PixelRegion{c0, c1, r0, r1};
  };
  ReceptorSummary s;
  s.centre = PixelRegion{38, 41, 38, 41};
  // The water between the objects' shadows, as far from the lung block as the bone rod allows:
  // the scatter the lung passes, which raises the centre's ratio and makes it fall with the
  // voltage, reaches here much thinned. The shadows only move away from the axis with a gap or a
  // shorter distance, so the region stays in water's.
  s.water = PixelRegion{32, 35, 38, 41};
  // The middle third of each object, and water 1 cm clear of the bone rod on either side and
  // 1.5 cm clear of the lung block on the beam-axis side.
  s.bone = region(kBoneRod.xMiddleCm() - 1.0, kBoneRod.xMiddleCm() + 1.0);
  s.lung = region(kLungBlock.xMiddleCm() - 2.0, kLungBlock.xMiddleCm() + 2.0);
  s.boneWaterLeft = region(kBoneRod.xLowCm - 2.5, kBoneRod.xLowCm - 1.0);
  s.boneWaterRight = region(kBoneRod.xHighCm + 1.0, kBoneRod.xHighCm + 2.5);
  s.lungWater = region(kLungBlock.xLowCm - 3.5, kLungBlock.xLowCm - 1.5);
  return s;
}

// Adds weight times content over the terms. An empty sum or region contributes 0, so callers that
// divide by the result get NaN or infinity rather than an error.
double valueOf(const ImageReceptor& receptor, const RegionSum& sum) {
  double value = 0.0;
  for (const RegionTerm& t : sum) {
    // One such term makes the whole sum NaN: grid images do not exist without a grid, and counts
    // are not offered through it.
    if (t.grid && (t.counts || !receptor.grid())) return std::nan("");
    const std::vector<double>* primary =
        t.grid ? &receptor.primaryEnergyGridKeV : &receptor.primaryEnergyKeV;
    const std::vector<double>* scatter =
        t.grid ? &receptor.scatterEnergyGridKeV : &receptor.scatterEnergyKeV;
    double energy = 0.0;
    for (int row = t.region.firstRow; row <= t.region.lastRow; ++row) {
      for (int column = t.region.firstColumn; column <= t.region.lastColumn; ++column) {
        const int i = ImageReceptor::index(column, row);
        if (t.counts) {
          energy += static_cast<double>((t.primary ? receptor.primaryCount[i] : 0) +
                                        (t.scatter ? receptor.scatterCount[i] : 0));
        } else {
          energy += (t.primary ? (*primary)[i] : 0.0) + (t.scatter ? (*scatter)[i] : 0.0);
        }
      }
    }
    value += t.weight * energy;
  }
  return value;
}

// Goes through the pairs of terms and adds up the products a single history can make in both. If 3
// of 10 histories land in a region, the variance of its count is (3 - 3 · 3 / 10) · 10 / 9, about
// 2.33. Sums sharing no pixel have no products but still covary negatively, since a photon landing
// in one cannot land in the other.
double covarianceOf(const ImageReceptor& receptor, const RegionSum& a, const RegionSum& b) {
  if (receptor.histories < 2) return std::nan("");
  double products = 0.0;
  for (const RegionTerm& s : a) {
    for (const RegionTerm& t : b) {
      // The pixels the two terms share.
      const int firstColumn = std::max(s.region.firstColumn, t.region.firstColumn);
      // Regions that do not overlap give a last index below the first, and the loops below then
      // add nothing.
      const int lastColumn = std::min(s.region.lastColumn, t.region.lastColumn);
      const int firstRow = std::max(s.region.firstRow, t.region.firstRow);
      const int lastRow = std::min(s.region.lastRow, t.region.lastRow);
      // A photon is tallied as primary or as scatter, not both, so a primary part in one term and
      // a scatter part in the other never meet in one history.
      const bool primary = s.primary && t.primary;
      const bool scatter = s.scatter && t.scatter;
      // A history's part in each sum is E or w E, so their product is E^2, w E^2 or (w E)^2.
      const std::vector<double>* primarySquares = &receptor.primarySquaresKeV2;
      const std::vector<double>* scatterSquares = &receptor.scatterSquaresKeV2;
      // A history's part in a sum of counts is 1: its product with a part E is E, with another
      // count 1.
      const bool bothCount = s.counts && t.counts;
      // Counts are settled first: paired with an energy, the product is the plain energy image.
      // When both terms count, the images chosen here go unused and the photon counts are summed
      // instead.
      if (s.counts || t.counts) {
        if (s.grid || t.grid) return std::nan("");
        primarySquares = &receptor.primaryEnergyKeV;
        scatterSquares = &receptor.scatterEnergyKeV;
      } else if (s.grid || t.grid) {
        if (!receptor.grid()) return std::nan("");
        // Weighted on both sides calls for (w E)², on one side for w E². Taking the wrong image
        // would misstate the correlation that makes transmissions so certain.
        primarySquares =
            s.grid && t.grid ? &receptor.primaryGridSquaresKeV2 : &receptor.primaryCrossKeV2;
        scatterSquares =
            s.grid && t.grid ? &receptor.scatterGridSquaresKeV2 : &receptor.scatterCrossKeV2;
      }
      double squares = 0.0;
      for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
          const int i = ImageReceptor::index(column, row);
          if (bothCount) {
            squares += static_cast<double>((primary ? receptor.primaryCount[i] : 0) +
                                           (scatter ? receptor.scatterCount[i] : 0));
          } else {
            squares +=
                (primary ? (*primarySquares)[i] : 0.0) + (scatter ? (*scatterSquares)[i] : 0.0);
          }
        }
      }
      products += s.weight * t.weight * squares;
    }
  }
  const double n = static_cast<double>(receptor.histories);
  // The factor n / (n - 1) corrects for taking the mean from the same histories; the early return
  // for fewer than two keeps it finite.
  return (products - valueOf(receptor, a) * valueOf(receptor, b) / n) * (n / (n - 1.0));
}

// Adds the relative variances and takes off twice the relative covariance, so a sum divided by
// itself comes out with no uncertainty. With a = 100 ± 5, b = 200 ± 10 and no covariance, the
// relative variance is 0.005 and the result about 0.035.
double ratioUncertainty(const ImageReceptor& receptor, const RegionSum& a, const RegionSum& b) {
  const double u = valueOf(receptor, a);
  const double v = valueOf(receptor, b);
  const double relative = covarianceOf(receptor, a, a) / (u * u) +
                          covarianceOf(receptor, b, b) / (v * v) -
                          2.0 * covarianceOf(receptor, a, b) / (u * v);
  // A zero sum makes the relative variance NaN, which fails this comparison and is returned as
  // NaN. A negative one gives NaN too, where productUncertainty takes it as zero.
  return relative >= 0.0 ? std::fabs(u / v) * std::sqrt(relative) : std::nan("");
}

// Generalises ratioUncertainty: powers 1 and -1 give the same variance formula, and a power of 2
// quadruples that sum's own variance term.
double productUncertainty(const ImageReceptor& receptor, std::initializer_list<SumPower> factors) {
  std::vector<double> values;
  double figure = 1.0;
  for (const SumPower& f : factors) {
    values.push_back(valueOf(receptor, f.sum));
    figure *= std::pow(values.back(), f.power);
  }
  // A zero sum turns this into NaN through 0 / 0. The final return tests for that before std::max,
  // which would otherwise turn NaN into 0 and report a perfectly certain figure.
  double relative = 0.0;
  std::size_t i = 0;
  for (const SumPower& a : factors) {
    std::size_t j = 0;
    for (const SumPower& b : factors) {
      // Running over ordered pairs meets a mixed pair twice, which supplies the factor 2 on the
      // covariances.
      relative +=
          a.power * b.power * covarianceOf(receptor, a.sum, b.sum) / (values[i] * values[j]);
      ++j;
    }
    ++i;
  }
  // A quadratic form in a covariance matrix is never negative: below zero is rounding, where the
  // sums move together (one photon at the centre makes its transmission exact).
  return std::isnan(relative) ? std::nan("")
                              : std::fabs(figure) * std::sqrt(std::max(0.0, relative));
}

RegionSum meanOfRegions(std::initializer_list<PixelRegion> regions, bool primary, bool scatter,
                        bool grid) {
  RegionSum sum;
  for (const PixelRegion& r : regions) {
    // Empty regions are dropped before their pixel count can be a divisor.
    if (r.pixelCount() > 0) sum.push_back({r, 1.0 / r.pixelCount(), primary, scatter, grid});
  }
  // A second pass, because the number of regions kept is known only now. Regions of 16 and 32
  // pixels end with weights 1/32 and 1/64, so each contributes half of the mean.
  for (RegionTerm& t : sum)
    t.weight /= static_cast<double>(sum.size());
  return sum;
}

ReceptorSummary summarise(const ImageReceptor& receptor) {
  ReceptorSummary s = regionsFor(receptor);
  const double primaryCentre = meanOver(receptor.primaryEnergyKeV, s.centre);
  const double scatterCentre = meanOver(receptor.scatterEnergyKeV, s.centre);
  s.scatterToPrimaryCentre = scatterCentre / primaryCentre;
  s.scatterToPrimaryCentreUncertainty =
      ratioUncertainty(receptor, {{s.centre, 1.0, false, true}}, {{s.centre, 1.0, true, false}});
  s.scatterToPrimaryWater =
      meanOver(receptor.scatterEnergyKeV, s.water) / meanOver(receptor.primaryEnergyKeV, s.water);
  s.scatterToPrimaryWaterUncertainty =
      ratioUncertainty(receptor, {{s.water, 1.0, false, true}}, {{s.water, 1.0, true, false}});

  const std::vector<double> total = receptor.totalEnergyKeV();
  auto contrasts = [&](const std::vector<double>& image, double& bone, double& lung) {
    const double besideBone = meanOverAny(image, {s.boneWaterLeft, s.boneWaterRight});
    bone = (besideBone - meanOver(image, s.bone)) / besideBone;
    const double besideLung = meanOverAny(image, {s.lungWater});
    lung = (meanOver(image, s.lung) - besideLung) / besideLung;
  };
  contrasts(receptor.primaryEnergyKeV, s.boneContrastPrimary, s.lungContrastPrimary);
  contrasts(total, s.boneContrastTotal, s.lungContrastTotal);

  // Each contrast is one minus, or minus one, a ratio of mean energies per pixel: the shadow's
  // over the water's, the water's the mean of the regions beside the shadow that lie on the plane.
  auto meanOf = [](std::initializer_list<PixelRegion> regions, bool scatter) {
    return meanOfRegions(regions, true, scatter, false);
  };
  auto uncertainties = [&](bool scatter, double& bone, double& lung) {
    bone = ratioUncertainty(receptor, meanOf({s.bone}, scatter),
                            meanOf({s.boneWaterLeft, s.boneWaterRight}, scatter));
    lung = ratioUncertainty(receptor, meanOf({s.lung}, scatter), meanOf({s.lungWater}, scatter));
  };
  uncertainties(false, s.boneContrastPrimaryUncertainty, s.lungContrastPrimaryUncertainty);
  uncertainties(true, s.boneContrastTotalUncertainty, s.lungContrastTotalUncertainty);
  return s;
}

}  // namespace qolva
