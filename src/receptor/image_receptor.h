#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "physics/geometry.h"
#include "physics/photon_state.h"
#include "receptor/antiscatter_grid.h"
#include "receptor/detector_layer.h"
#include "transport/history_observer.h"

namespace qolva {

// The image receptor: a plane below the phantom at depth D + gap, 80 x 80 square pixels of
// 0.5 cm covering 0 <= x < 40 and 0 <= y < 40 cm. Each history that leaves the phantom is followed
// in a straight line from the start of its last flight to the plane; where it lands, its count
// and energy are added to the primary or the scatter image. The tally only watches: it draws no
// random number and changes nothing of the run.
//
// With an anti-scatter grid on the plane, each landed photon also joins the grid images with the
// share of its energy the grid lets through as its weight: the images with and without the grid
// come from the same photons.
class ImageReceptor final : public HistoryObserver {
 public:
  static constexpr int kColumns = 80;  // along x
  static constexpr int kRows = 80;     // along y
  static constexpr int kPixels = kColumns * kRows;
  static constexpr double kPixelCm = 0.5;
  static constexpr double kSideCm = kColumns * kPixelCm;
  static constexpr double kLargestGapCm = 100.0;

  // `phantomDepthCm` is the grid's depth D; the gap is clamped into 0 to 100 cm.
  ImageReceptor(double phantomDepthCm, double gapCm);

  // Called as each history starts, whether or not its photon reaches the plane: the figures'
  // uncertainties are reckoned per history.
  void countHistory() { ++histories; }
  void startHistory() override { countHistory(); }

  // The photon leaving the phantom, as it was at the start of its last flight.
  void tally(const PhotonState& photon);
  void escape(const PhotonState& photon) override { tally(photon); }

  // Where a photon would land, as (column, row), or false when it misses the plane or goes up or
  // sideways. The arithmetic is in a fixed order so that any run can be checked photon by photon.
  bool landing(const PhotonState& photon, int& column, int& row) const;
  // The same, with the landing point in cm.
  bool landing(const PhotonState& photon, double& xCm, double& yCm, int& column, int& row) const;

  // The total image: primary and scatter energy added pixel by pixel.
  std::vector<double> totalEnergyKeV() const;
  // The same through the grid; empty without one.
  std::vector<double> totalEnergyGridKeV() const;

  // Adds the images of another receptor at the same gap, pixel by pixel.
  void add(const ImageReceptor& other);
  void addFrom(const HistoryObserver& other) override {
    add(static_cast<const ImageReceptor&>(other));
  }
  std::unique_ptr<HistoryObserver> emptyCopy() const override {
    auto copy = std::make_unique<ImageReceptor>(*this);
    copy->clear();
    return copy;
  }
  void swapTallies(HistoryObserver& other) noexcept override {
    static_assert(std::is_nothrow_move_constructible_v<ImageReceptor> &&
                  std::is_nothrow_move_assignable_v<ImageReceptor>);
    std::swap(*this, static_cast<ImageReceptor&>(other));
  }
  const char* name() const override { return "receptor"; }
  unsigned events() const override { return kStartHistory | kEscape; }

  // A changed gap starts new images.
  void setGap(double gapCm);
  // The focal spot's distance above the entrance surface, from which the summary's regions are
  // projected onto the plane. A changed distance starts new images.
  void setFocusSurfaceDistance(double fsdCm);
  double focusSurfaceDistanceCm() const { return fsdCm_; }
  // The grid on the plane, or none. A changed grid starts new images; the grid images are empty
  // vectors without a grid. The design must be sound (gridDesignError empty).
  void setGrid(const std::optional<GridDesign>& grid);
  const std::optional<GridDesign>& grid() const { return grid_; }
  // The share of a landing photon's energy the grid lets through; 1 without a grid.
  double gridWeight(const PhotonState& photon, double xLandCm) const;
  // The detector on the plane. The air-kerma detector (the default) is the receptor's Kd and
  // keeps no images of its own; any other keeps the detector images below. A changed detector
  // starts new images. The design must be sound (detectorDesignError empty).
  void setDetector(const DetectorDesign& detector);
  const DetectorDesign& detector() const { return detector_; }
  bool keepsDetectorImages() const { return response_ != nullptr; }
  const DetectorResponse* detectorResponse() const { return response_.get(); }
  void clear() override;

  double gapCm() const { return gapCm_; }
  double planeDepthCm() const { return planeDepthCm_; }
  double phantomDepthCm() const { return phantomDepthCm_; }

  static int index(int column, int row) { return row * kColumns + column; }

  // Per pixel, index row * 80 + column; sums added in the order the photons land.
  std::vector<std::uint64_t> primaryCount, scatterCount;
  std::vector<double> primaryEnergyKeV, scatterEnergyKeV;
  // The squares of the landed energies, summed per pixel. A history leaves the phantom at most
  // once, so these are the histories' own second moments, from which the spread of any region's
  // energy is reckoned.
  std::vector<double> primarySquaresKeV2, scatterSquaresKeV2;
  // With a grid, per pixel: the grid-weighted energies (sum of w E), and for the uncertainties the
  // sums of w E^2 (a history's weighted energy times its unweighted one) and of (w E)^2.
  std::vector<double> primaryEnergyGridKeV, scatterEnergyGridKeV;
  std::vector<double> primaryCrossKeV2, scatterCrossKeV2;
  std::vector<double> primaryGridSquaresKeV2, scatterGridSquaresKeV2;
  // Per pixel, Σ E·(μen/ρ)air(E)/|cosθ| over the photons landed, primary and scattered, in
  // keV·cm²/g: over the pixel's area, the air kerma per photon a thin air detector there reads.
  std::vector<double> airKermaSum;
  // The squares of those terms, summed per pixel: a history lands once at most, so they are the
  // histories' own second moments, from which the spread of the detector's kerma is reckoned.
  std::vector<double> airKermaSquares;
  // With a grid, the same sum with each photon's grid weight: Σ w·E·(μen/ρ)air(E)/|cosθ|.
  std::vector<double> airKermaGridSum;
  // With a grid, the sum of the photons' weights, primary and scattered: the grid passes each
  // photon with the chance w, so the photons it lets through are a Poisson count of this mean.
  std::vector<double> countGridSum;
  // With a detector other than the air kerma, per pixel: Σ ε, the energy the photons leave in
  // its layer (keV), and Σ q, the photons that interact there (the detected quanta), each an
  // expectation over the photon's interaction computed from its energy and angle, with the sums
  // of their squares (a history lands at most once, so they are its own second moments). With a
  // grid as well, the same of w·ε and w·q. Empty vectors for the air-kerma detector.
  std::vector<double> detectorSignalKeV, detectorSignalSquaresKeV2;
  std::vector<double> detectorQuanta, detectorQuantaSquares;
  std::vector<double> detectorSignalGridKeV, detectorSignalGridSquaresKeV2;
  std::vector<double> detectorSignalCrossKeV2;  // Σ w·ε², for the covariance of the two signals
  std::vector<double> detectorQuantaGrid, detectorQuantaGridSquares;
  // The scattered photons' share of the detector's signal and quanta, per pixel, for every
  // detector (the air-kerma one counting each photon as one quantum and its kerma term as its
  // signal), and with a grid their grid-weighted twins: the console's image takes its scatter
  // from these and computes the primary. With each, the sum of its terms' squares, for its
  // uncertainty (a history lands at most once).
  std::vector<double> scatterDetectorSignalKeV, scatterDetectorQuanta;
  std::vector<double> scatterDetectorSignalSquaresKeV2, scatterDetectorQuantaSquares;
  std::vector<double> scatterDetectorSignalGridKeV, scatterDetectorQuantaGrid;
  std::vector<double> scatterDetectorSignalGridSquaresKeV2, scatterDetectorQuantaGridSquares;
  // The histories these images were made of, since they were last cleared.
  std::uint64_t histories = 0;

 private:
  double phantomDepthCm_;
  double gapCm_ = 0.0;
  double planeDepthCm_ = 0.0;
  double fsdCm_ = geometry::kFocusSurfaceDistance;
  std::optional<GridDesign> grid_;
  GridAttenuation attenuation_;
  DetectorDesign detector_;
  // Shared by the copies a run's blocks tally into: the table is built once per design.
  std::shared_ptr<const DetectorResponse> response_;
  void sizeDetectorImages();
};

// A rectangle of pixels, bounds included.
struct PixelRegion {
  int firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
  int pixelCount() const {
    return std::max(0, lastColumn - firstColumn + 1) * std::max(0, lastRow - firstRow + 1);
  }
};

// The summary figures of a receptor's images, each with its standard uncertainty (NaN when fewer
// than two histories were followed, or a region is empty).
struct ReceptorSummary {
  double scatterToPrimaryCentre = 0.0;  // energy, in the 4 x 4 pixels around the centre
  // The same in 4 x 4 pixels of water clear of both objects: what the phantom's water alone makes,
  // beside the centre, which the lung block's scatter raises.
  double scatterToPrimaryWater = 0.0;
  // Relative contrast of a shadow against the water beside it: (water - bone) / water for the
  // bone rod, (lung - water) / water for the lung block; energy per pixel, in the primary image and
  // in the total (primary + scatter) image.
  double boneContrastPrimary = 0.0, boneContrastTotal = 0.0;
  double lungContrastPrimary = 0.0, lungContrastTotal = 0.0;
  double scatterToPrimaryCentreUncertainty = 0.0;
  double scatterToPrimaryWaterUncertainty = 0.0;
  double boneContrastPrimaryUncertainty = 0.0, boneContrastTotalUncertainty = 0.0;
  double lungContrastPrimaryUncertainty = 0.0, lungContrastTotalUncertainty = 0.0;
  PixelRegion centre, water, bone, lung;
  // The water beside each shadow: on both sides of the bone rod (their mean), and on the beam-axis
  // side of the lung block, whose other side is the edge of the field.
  PixelRegion boneWaterLeft, boneWaterRight, lungWater;
};

// Where the regions of the summary lie on a receptor at this gap: the shadows of the middle of the
// bone rod (x 11 to 13 cm), the middle of the lung block (x 26 to 30 cm), and water beside them
// (x 6.5 to 8 and 16 to 17.5 cm beside the bone, 18.5 to 20.5 cm beside the lung), each from y 15
// to 25 cm, projected from the focal spot through the depth of 10 cm onto the plane; a pixel
// belongs to a region when its centre does. Scatter fog is not even: it is densest beside the
// lung, which passes the most photons, and thins towards the field's edge, so each shadow is
// compared with the water right beside it. A region that the gap's magnification carries off the
// plane is left out (empty); a figure without any region is NaN. The centre (x, y 19 to 21 cm) lies
// 1 to 3 cm beside the lung block; the water region (x 16 to 18 cm, y 19 to 21 cm) lies in the
// water between the bone rod's shadow and the lung block's at every gap and distance, 1.5 cm clear
// of the first and 4 cm of the second: the rays onto it cross water alone.
ReceptorSummary summarise(const ImageReceptor& receptor);
ReceptorSummary regionsFor(const ImageReceptor& receptor);

// Mean energy per pixel of an image in a region; NaN for an empty region.
double meanOver(const std::vector<double>& image, const PixelRegion& region);

// One term of a weighted sum of energies: the energy landed in a region of the primary image, the
// scatter image or both, times a weight. The summary figures are ratios of such sums.
struct RegionTerm {
  PixelRegion region;
  double weight = 1.0;
  bool primary = true;
  bool scatter = true;
  bool grid = false;  // the grid-weighted images
  // The photons landed rather than their energies (each counts 1); not with the grid's images.
  bool counts = false;
};
using RegionSum = std::vector<RegionTerm>;

double valueOf(const ImageReceptor& receptor, const RegionSum& sum);

// The mean energy per pixel over the regions that lie on the plane, each region counting alike,
// as a weighted sum; empty when none does.
RegionSum meanOfRegions(std::initializer_list<PixelRegion> regions, bool primary, bool scatter,
                        bool grid);

// The covariance of two weighted sums over the receptor's N histories: with x_a and x_b what one
// history adds to each, (sum of x_a x_b - A B / N) N / (N - 1). A history lands in at most one
// pixel of one image, so the products are the squares of the landed energies where the two sums
// share a pixel of the same image (the energies where one sum counts photons, the photons where
// both do). NaN below two histories.
double covarianceOf(const ImageReceptor& receptor, const RegionSum& a, const RegionSum& b);

// The standard uncertainty of a / b, to first order in the spreads of a and b.
double ratioUncertainty(const ImageReceptor& receptor, const RegionSum& a, const RegionSum& b);

// A figure made of weighted sums raised to powers, such as a b^-1 c d^-1.
struct SumPower {
  RegionSum sum;
  double power = 1.0;
};
// Its standard uncertainty to first order: |f| times the square root of the sum over i and j of
// k_i k_j cov(s_i, s_j) / (s_i s_j), never below 0. NaN below two histories or when a sum is
// zero.
double productUncertainty(const ImageReceptor& receptor, std::initializer_list<SumPower> factors);

}  // namespace qolva
