// The detector's mean image at its pitch: the computed primary against a phantom worked on paper
// and against the Monte Carlo's primary image, the scatter interpolated to the pitch, and the
// console's radiograph made of them.
#include "exposure/detector_mean_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "physics/data_file.h"
#include "physics/flight.h"
#include "spectrum/beam_settings.h"
#include "transport/parallel_run.h"
#include "transport/simulation.h"
#include "transport_fixture.h"

namespace qolva {
namespace {

// A spectrum drawn as the engines draw it: half the generator's entries select 60 keV, a quarter
// 40 keV and a quarter 2 keV, which the engines draw again; so 60 keV has the chance 2/3.
TubeSpectrum twoLineSpectrum() {
  TubeSpectrum s;
  s.lastBin = 120;
  for (std::size_t e = 0; e < s.binOfDraw.size(); ++e)
    s.binOfDraw[e] = e % 4 < 2 ? 120 : (e % 4 == 2 ? 80 : 4);
  return s;
}

// Two cells side by side, 10 cm deep: water for x below 15 cm, bone above, one cell across y.
PhysicsTables twoCellPhantom() {
  PhysicsTables t = test::smallTables();
  const double x[] = {0.0, 15.0, 25.0};
  const double y[] = {0.0, 40.0};
  const double z[] = {0.0, 10.0};
  t.grid.x.setWidths(2, x);
  t.grid.y.setWidths(1, y);
  t.grid.z.setWidths(1, z);
  t.grid.phantomDepth = 10.0;
  t.materialMap.set(1, 1, 1, kReferenceCode);
  t.materialMap.set(2, 1, 1, kBoneCode);
  return t;
}

// The same phantom cut at y = 20 cm, the half below all water: its slices differ, so every
// element is marched alone.
PhysicsTables twoCellPhantomInTwoSlices() {
  PhysicsTables t = twoCellPhantom();
  const double y[] = {0.0, 20.0, 20.0};
  t.grid.y.setWidths(2, y);
  t.materialMap.set(1, 1, 1, kReferenceCode);
  t.materialMap.set(2, 1, 1, kReferenceCode);
  t.materialMap.set(1, 2, 1, kReferenceCode);
  t.materialMap.set(2, 2, 1, kBoneCode);
  return t;
}

// The primary on paper for the element centred at (x, y) on the plane at depth 10 (gap 0), the
// focal spot 80 cm above the surface, a 24 × 24 cm field: a ray of slopes a = (x − 20)/90 and
// b = (y − 20)/90 per cm of depth crosses depth dWater in water and dBone in bone, a length
// 1/cosθ times as long; per incident photon the element receives its area over the field's
// shadow (24 · 90/80 cm square), each line its chance, its survival, its response and the grid's
// weight.
ElementLattice paperLattice() {
  geometry::ExperimentSettings e;
  e.fieldXCm = e.fieldYCm = 24.0;
  return latticeOverField(e, 10.0, 1.0);
}
struct Paper {
  double quanta = 0.0, signal = 0.0, squares = 0.0;
};
Paper onPaper(const PhysicsTables& t, double x, double y, double dWater, double dBone,
              const DetectorResponse& response, const GridDesign* grid, FreePathDraw draw) {
  const double a = (x - 20.0) / 90.0, b = (y - 20.0) / 90.0;
  const double uz = 1.0 / std::sqrt(1.0 + a * a + b * b);
  const double shadow = 24.0 * 90.0 / 80.0;
  const double area = 0.1 * 0.1 / (shadow * shadow);
  Paper p;
  for (const auto& [keV, chance] : {std::pair{60.0, 2.0 / 3.0}, std::pair{40.0, 1.0 / 3.0}}) {
    FlightCoefficients c;
    interpolateCoefficients(t, keV, c);
    const double tau =
        (c.codeAttenuation[kReferenceCode] * dWater + c.codeAttenuation[kBoneCode] * dBone) / uz;
    const double survive = draw == FreePathDraw::StudyEngine
                               ? std::exp(-tau)
                               : std::clamp((16384.1 * std::exp(-tau) - 0.5) / 16383.0, 0.0, 1.0);
    const double w = grid ? gridTransmission(*grid, GridAttenuation{}, x, a * uz, uz, keV) : 1.0;
    const DetectorHit hit = response(keV, uz);
    p.quanta += area * chance * survive * w * hit.quanta;
    p.signal += area * chance * survive * w * hit.energyKeV;
    p.squares += area * chance * survive * w * hit.energyKeV * hit.energyKeV / hit.quanta;
  }
  return p;
}

// Elements of the 1 mm lattice (columns counted from x = 6.5 cm, the shadow's edge) on paper:
// one whose ray stays in water, one in bone, one that crosses from bone into water at the depth
// where x = 15 (x(z) = 20 − 5.55·(z + 80)/90 reaches 15 at z = 1.081 cm), and one off the beam's
// middle in y (in the phantom cut in two slices, its ray runs in the half of all water); over
// every way of computing them: alone or by columns, either engine's free path, with and without
// a grid, on the CsI panel.
TEST(DetectorMeanImage, TheComputedPrimaryOfATwoCellPhantomIsTheOneOnPaper) {
  const ElementLattice lattice = paperLattice();
  // The shadow 20 ± 12 · 9/8 = 6.5 to 33.5 cm: elements 65 to 334 of 1 mm.
  EXPECT_EQ(lattice.firstColumn, 65);
  EXPECT_EQ(lattice.columns, 270);
  EXPECT_EQ(lattice.rows, 270);
  struct Element {
    int column, row;
    double dWater, dBone;  // and in the phantom cut in two slices:
    double cutWater, cutBone;
  };
  // Element columns: x = 6.5 + 0.1·(column + 0.5); rows likewise in y.
  const double zCross = 5.0 * 90.0 / 5.55 - 80.0;  // where x(z) = 15 for x = 14.45 at the plane
  const Element elements[] = {
      {60, 135, 10.0, 0.0, 10.0, 0.0},                          // x = 12.55: water
      {200, 135, 0.0, 10.0, 0.0, 10.0},                         // x = 26.55: bone
      {79, 135, 10.0 - zCross, zCross, 10.0 - zCross, zCross},  // x = 14.45: both
      {200, 20, 0.0, 10.0, 10.0, 0.0},                          // y = 8.55
  };
  const PhysicsTables alike = twoCellPhantom();
  const PhysicsTables slices = twoCellPhantomInTwoSlices();
  const DetectorDesign csi = detectorOfKind(DetectorKind::CsI);
  const DetectorResponse response(csi);
  geometry::ExperimentSettings e;
  e.fieldXCm = e.fieldYCm = 24.0;
  const TubeSpectrum spectrum = twoLineSpectrum();
  ImageReceptor bare(10.0, 0.0);
  bare.setDetector(csi);
  ImageReceptor gridded = bare;
  GridDesign design;
  design.focusCm = 90.0;
  design.decentreCm = 3.0;  // so that the grid's weight changes along x
  gridded.setGrid(design);
  for (const bool withGrid : {false, true}) {
    for (const FreePathDraw draw : {FreePathDraw::ExactEngine, FreePathDraw::StudyEngine}) {
      for (const bool alone : {false, true}) {
        for (const bool cutInSlices : {false, true}) {
          const PhysicsTables& t = cutInSlices ? slices : alike;
          const ImageReceptor& receptor = withGrid ? gridded : bare;
          MeanImageOptions options;
          options.freePath = draw;
          options.everyElementAlone = alone;
          const DetectorMeanImage image = analyticPrimary(t, spectrum, e, receptor, 1.0, options);
          ASSERT_TRUE(image.error.empty()) << image.error;
          ASSERT_EQ(image.lattice, lattice);
          for (const Element& el : elements) {
            const double x = lattice.xCm(el.column), y = lattice.yCm(el.row);
            const Paper p = onPaper(t, x, y, cutInSlices ? el.cutWater : el.dWater,
                                    cutInSlices ? el.cutBone : el.dBone, response,
                                    withGrid ? &design : nullptr, draw);
            const std::size_t i = lattice.index(el.column, el.row);
            const auto where = ::testing::Message()
                               << "x " << x << " y " << y << " grid " << withGrid << " study "
                               << (draw == FreePathDraw::StudyEngine) << " alone " << alone
                               << " slices " << cutInSlices;
            EXPECT_NEAR(image.primaryQuanta[i], p.quanta, 1e-7 * p.quanta) << where;
            EXPECT_NEAR(image.primarySignalKeV[i], p.signal, 1e-7 * p.signal) << where;
            EXPECT_NEAR(image.primarySignalSquaresKeV2[i], p.squares, 1e-7 * p.squares) << where;
            EXPECT_EQ(image.inField[i], 1) << where;
          }
        }
      }
    }
  }
}

// An element whose ray from the focal spot does not enter through the field receives no primary,
// however near; the lattice's outermost elements straddle the shadow's edge.
TEST(DetectorMeanImage, OnlyRaysThroughTheFieldCarryPrimaries) {
  geometry::ExperimentSettings e;
  e.fieldXCm = 24.0;
  e.fieldYCm = 10.0;
  ImageReceptor receptor(10.0, 0.0);
  const DetectorMeanImage image =
      analyticPrimary(twoCellPhantom(), twoLineSpectrum(), e, receptor, 1.0);
  ASSERT_TRUE(image.error.empty());
  // y: 20 ± 5 · 9/8 = 14.375 to 25.625 cm, elements 143 to 256 of 1 mm, the first and last
  // centred outside the shadow (14.35, 25.65 cm).
  EXPECT_EQ(image.lattice.firstRow, 143);
  EXPECT_EQ(image.lattice.rows, 114);
  for (int row : {0, image.lattice.rows - 1}) {
    EXPECT_EQ(image.inField[image.lattice.index(50, row)], 0) << row;
    EXPECT_EQ(image.primaryQuanta[image.lattice.index(50, row)], 0.0) << row;
  }
  for (int row : {1, image.lattice.rows - 2}) {
    EXPECT_EQ(image.inField[image.lattice.index(50, row)], 1) << row;
    EXPECT_GT(image.primaryQuanta[image.lattice.index(50, row)], 0.0) << row;
  }
  // A pitch outside 0.05 to 1 mm is refused with the range.
  for (double pitch : {0.04, 1.5, std::nan("")}) {
    const DetectorMeanImage refused =
        analyticPrimary(twoCellPhantom(), twoLineSpectrum(), e, receptor, pitch);
    EXPECT_NE(refused.error.find("0.05 to 1 mm"), std::string::npos) << pitch;
    EXPECT_EQ(refused.lattice.size(), 0u);
  }
}

// The scatter at the pitch: bilinear between the receptor's pixel centres, so a plane a + b·x +
// c·y of per-pixel values (every pixel different) comes back exactly at every element between
// centres, and is held at the outermost centres beyond them. A swapped pair of pixels, an
// interpolation a pixel off or a row for a column would each move it.
TEST(DetectorMeanImage, TheScatterIsInterpolatedBetweenPixelCentres) {
  ImageReceptor receptor(20.0, 0.0);
  receptor.histories = 4;
  for (int row = 0; row < ImageReceptor::kRows; ++row) {
    for (int column = 0; column < ImageReceptor::kColumns; ++column) {
      const int i = ImageReceptor::index(column, row);
      receptor.scatterDetectorSignalKeV[i] = 1000.0 + 3.0 * column + 7.0 * row;
      receptor.scatterDetectorQuanta[i] = 50.0 + 0.5 * column + 0.25 * row;
    }
  }
  DetectorMeanImage image;
  image.lattice.pitchCm = 0.02;
  image.lattice.firstColumn = 0;
  image.lattice.firstRow = 0;
  image.lattice.columns = 2000;
  image.lattice.rows = 2000;
  addScatterAtPitch(receptor, true, image, 0.0);
  // Per history and cm², times the element's area.
  const double scale = 0.02 * 0.02 / (4.0 * 0.25);
  auto pixelsAt = [](double cm) { return std::clamp(cm / 0.5 - 0.5, 0.0, 79.0); };
  for (const auto& [column, row] : {std::pair{0, 0}, std::pair{13, 1987}, std::pair{500, 40},
                                    std::pair{1234, 777}, std::pair{1999, 1999}}) {
    const double u = pixelsAt(image.lattice.xCm(column));
    const double v = pixelsAt(image.lattice.yCm(row));
    const std::size_t i = image.lattice.index(column, row);
    EXPECT_NEAR(image.scatterSignalKeV[i], (1000.0 + 3.0 * u + 7.0 * v) * scale, 1e-12)
        << column << " " << row;
    EXPECT_NEAR(image.scatterQuanta[i], (50.0 + 0.5 * u + 0.25 * v) * scale, 1e-12)
        << column << " " << row;
  }
  // Without a grid on the receptor there is no grid image to take, and the plain one is taken.
  EXPECT_FALSE(receptor.grid());
  EXPECT_EQ(image.warning, "");
  // Scattered photons without their share of the detector's images (a receptor read back from
  // a run's JSON) are said, not shown as no scatter.
  {
    ImageReceptor readBack(20.0, 0.0);
    readBack.histories = 4;
    readBack.scatterCount[100] = 3;
    DetectorMeanImage alone = image;
    addScatterAtPitch(readBack, true, alone);
    EXPECT_NE(alone.warning.find("primary alone"), std::string::npos);
  }

  // Smoothed by the default Gaussian (σ = 1 cm, 2 pixels, to 6 pixels each way): a plane stays
  // the plane more than 6 pixels from the receptor's edges, and one pixel's scatter alone reaches
  // the element at its centre with the kernel's middle weight squared, 2 pixels away with
  // e^(−1/2) of that along a row.
  addScatterAtPitch(receptor, true, image);
  for (const auto& [column, row] : {std::pair{500, 500}, std::pair{1234, 777}}) {
    const double u = pixelsAt(image.lattice.xCm(column));
    const double v = pixelsAt(image.lattice.yCm(row));
    EXPECT_NEAR(image.scatterSignalKeV[image.lattice.index(column, row)],
                (1000.0 + 3.0 * u + 7.0 * v) * scale, 1e-9);
  }
  std::fill(receptor.scatterDetectorSignalKeV.begin(), receptor.scatterDetectorSignalKeV.end(),
            0.0);
  receptor.scatterDetectorSignalKeV[ImageReceptor::index(40, 40)] = 1.0;
  addScatterAtPitch(receptor, true, image);
  double kernel = 0.0;
  for (int d = -6; d <= 6; ++d)
    kernel += std::exp(-0.5 * (d / 2.0) * (d / 2.0));
  // Element 1012 is centred at 20.25 cm, pixel 40's centre; element 1062 at pixel 42's.
  EXPECT_NEAR(image.scatterSignalKeV[image.lattice.index(1012, 1012)], scale / (kernel * kernel),
              1e-15);
  EXPECT_NEAR(image.scatterSignalKeV[image.lattice.index(1062, 1012)],
              scale * std::exp(-0.5) / (kernel * kernel), 1e-15);
}

// A run of the shipped phantom, field 24 × 24 cm so that the shadow's edges (20 ± 15 cm at gap
// 0) fall on pixel walls, with the energy detector: the receptor's Monte Carlo primary image
// against the computed one binned from 0.5 mm elements, over the shadow in squares of 2 × 2
// pixels (so that even the bone's shadow holds some fifty primaries at the test's photons),
// without and with a grid. Each square's variance is the histories' own (Σ x² − (Σ x)²/N); χ²
// over the 900 squares has a spread of √(2/900) = 0.047 in χ²/dof, and 4 of them leave a false
// alarm below 1e-4. A 1 % error in every optical depth moves χ²/dof to 1.2 here.
struct Chi2 {
  double perDof = 0.0;
  int squares = 0;
};
Chi2 chi2Of(const std::vector<double>& sums, const std::vector<double>& squares,
            std::uint64_t histories, const DetectorMeanImage& image) {
  constexpr int kElementsPerPixel = 10;
  constexpr int kPixelsPerSquare = 2;
  Chi2 c;
  double chi2 = 0.0;
  const double n = static_cast<double>(histories);
  for (int row = 10; row < 70; row += kPixelsPerSquare) {
    for (int column = 10; column < 70; column += kPixelsPerSquare) {
      double expected = 0.0, sum = 0.0, square = 0.0;
      for (int pr = row; pr < row + kPixelsPerSquare; ++pr) {
        for (int pc = column; pc < column + kPixelsPerSquare; ++pc) {
          const int i = ImageReceptor::index(pc, pr);
          sum += sums[i];
          square += squares[i];
          for (int r = 0; r < kElementsPerPixel; ++r) {
            for (int k = 0; k < kElementsPerPixel; ++k) {
              const int ec = pc * kElementsPerPixel + k - image.lattice.firstColumn;
              const int er = pr * kElementsPerPixel + r - image.lattice.firstRow;
              expected += image.primarySignalKeV[image.lattice.index(ec, er)];
            }
          }
        }
      }
      expected *= n;
      const double variance = square - sum * sum / n;
      chi2 += (sum - expected) * (sum - expected) / variance;
      ++c.squares;
    }
  }
  c.perDof = chi2 / c.squares;
  return c;
}

TEST(DetectorMeanImage, TheComputedPrimaryBinnedToPixelsIsTheMonteCarlosWithinItsStatistics) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  ASSERT_TRUE(data.ok()) << data.error;
  const std::shared_ptr<const PhysicsTables> tables(std::move(data.tables));
  LaggedFibonacci own;
  own.warmUp(ClockTime{12, 34});
  Simulation s(tables, own);
  ASSERT_TRUE(
      computeSpectrum(tables->filters, readBeamSettings(SpectrumSettings{}).beam, s.spectrum).ok);
  s.experiment.fieldXCm = s.experiment.fieldYCm = 24.0;
  auto receptor = std::make_unique<ImageReceptor>(tables->grid.phantomDepth, 0.0);
  receptor->setDetector(detectorOfKind(DetectorKind::Energy));
  receptor->setGrid(GridDesign{});
  s.observers.add(std::move(receptor));
  // More photons for a closer look: QOLVA_PRIMARY_CHI2_PHOTONS; the study engine's run with
  // QOLVA_PRIMARY_CHI2_ENGINE=study.
  const char* asked = std::getenv("QOLVA_PRIMARY_CHI2_PHOTONS");
  const std::uint64_t photons = asked ? std::strtoull(asked, nullptr, 10) : 10000000;
  const char* engine = std::getenv("QOLVA_PRIMARY_CHI2_ENGINE");
  const bool study = engine != nullptr && std::string(engine) == "study";
  ParallelPlan plan;
  if (study) plan.engine = Engine::Study;
  plan.threads = std::min(4, usableCores());
  plan.clock = ClockTime{12, 34};
  std::atomic<std::uint64_t> progress{0};
  {
    BatchThreadView view(progress);
    runBlocks(s, photons, 1, plan, view, progress);
  }
  const ImageReceptor& r = *s.observer<ImageReceptor>();
  ASSERT_EQ(r.histories, photons);
  for (const bool grid : {false, true}) {
    MeanImageOptions options;
    options.throughGrid = grid;
    if (study) options.freePath = FreePathDraw::StudyEngine;
    const DetectorMeanImage image =
        analyticPrimary(*tables, s.spectrum, s.experiment, r, 0.5, options);
    ASSERT_TRUE(image.error.empty()) << image.error;
    ASSERT_EQ(image.lattice.firstColumn, 100);
    ASSERT_EQ(image.lattice.columns, 600);
    const Chi2 c =
        grid ? chi2Of(r.primaryEnergyGridKeV, r.primaryGridSquaresKeV2, r.histories, image)
             : chi2Of(r.primaryEnergyKeV, r.primarySquaresKeV2, r.histories, image);
    std::cout << "chi2/dof " << c.perDof << " over " << c.squares << " squares at " << photons
              << " photons" << (grid ? " through the grid" : "") << "\n";
    EXPECT_NEAR(c.perDof, 1.0, 4.0 * std::sqrt(2.0 / c.squares)) << "grid " << grid;
  }
}

// A hand-made mean image of 300 × 300 elements: a field of 1e-6 quanta per incident photon in
// the inner 280 × 280, a narrow bone shadow (10 columns) passing 60 % of it, 40 keV per quantum
// on average with the spread `spread` = M₂·Q/S² (1 for one energy, 1/A for a Swank factor A).
// The shadow is narrow because the field's median is what recognition maps: a shadow of a share
// f of the field puts the median at the open field's quantile (0.5 − f)/(1 − f), a fixed number
// of its noise's spreads below its middle, which moves with the noise.
DetectorMeanImage handMade(double spread) {
  DetectorMeanImage m;
  m.lattice.pitchCm = 0.01;
  m.lattice.columns = m.lattice.rows = 300;
  const std::size_t n = m.lattice.size();
  m.primaryQuanta.assign(n, 0.0);
  m.primarySignalKeV.assign(n, 0.0);
  m.primarySignalSquaresKeV2.assign(n, 0.0);
  m.inField.assign(n, 0);
  for (int row = 10; row < 290; ++row) {
    for (int column = 10; column < 290; ++column) {
      const bool bone = column >= 150 && column < 160;
      const double q = 1e-6 * (bone ? 0.6 : 1.0);
      const std::size_t i = m.lattice.index(column, row);
      m.primaryQuanta[i] = q;
      m.primarySignalKeV[i] = 40.0 * q;
      m.primarySignalSquaresKeV2[i] = spread * 40.0 * 40.0 * q;
      m.inField[i] = 1;
    }
  }
  return m;
}

struct Moments {
  double mean = 0.0, variance = 0.0;
  int n = 0;
};
// Over the open field left of the bone (columns 20 to 139).
Moments openField(const std::vector<double>& v, const ElementLattice& lattice) {
  Moments m;
  double sum = 0.0, squares = 0.0;
  for (int row = 20; row < 280; ++row) {
    for (int column = 20; column < 140; ++column) {
      const double x = v[lattice.index(column, row)];
      sum += x;
      squares += x * x;
      ++m.n;
    }
  }
  m.mean = sum / m.n;
  m.variance = (squares - sum * sum / m.n) / (m.n - 1);
  return m;
}

// The noise at the exposure: the signal's mean is N·S and its variance N·M₂, the spectrum's
// spread of signal per quantum raising it by 1/A over a Poisson count's (a count of N·Q quanta
// alone would give N·S²/Q); and the exposure recognition maps ten times the photons to the same
// greys with √10 less noise. Over 31 200 elements, a mean to 4 standard deviations, a variance
// to 4 of its own (√(2/n) relative), their ratios likewise.
TEST(DetectorMeanImage, TheConsolesNoiseIsTheExposuresAndRecognitionHidesTheMAs) {
  for (const double spread : {1.0, 1.3}) {
    const DetectorMeanImage mean = handMade(spread);
    auto at = [&](double photons) {
      ConsoleExposure e;
      e.photonsInExposure = photons;
      e.saturationSignal = 1e30;
      e.seed = noiseSeed({photons, spread}, 0);
      return consoleRadiograph(mean, e);
    };
    const ConsoleRadiograph low = at(3e8);   // 300 quanta an open element
    const ConsoleRadiograph high = at(3e9);  // 3000
    const Moments signal = openField(low.signal, low.lattice);
    const double expectedMean = 3e8 * 40e-6;
    const double expectedVariance = 3e8 * spread * 1600e-6;
    EXPECT_NEAR(signal.mean, expectedMean, 4.0 * std::sqrt(expectedVariance / signal.n)) << spread;
    EXPECT_NEAR(signal.variance, expectedVariance,
                4.0 * expectedVariance * std::sqrt(2.0 / signal.n))
        << spread;
    // The median the bands find is the one of every in-field value sorted.
    EXPECT_EQ(low.recognition.medianLog, recogniseExposure(low.logValues, low.inField).medianLog);
    EXPECT_EQ(high.recognition.medianLog,
              recogniseExposure(high.logValues, high.inField).medianLog);
    const Moments greyLow = openField(low.grey, low.lattice);
    const Moments greyHigh = openField(high.grey, high.lattice);
    // The log of a count lies 1/(2μ) below the log of its mean, and the median is a whole count:
    // at 300 quanta, 1/300 in log over the latitude ln 10, beside the noise.
    EXPECT_NEAR(greyLow.mean, greyHigh.mean,
                4.0 * std::sqrt((greyLow.variance + greyHigh.variance) / greyLow.n) +
                    (1.0 / 300.0) / std::log(10.0))
        << spread;
    const double ratio = std::sqrt(greyLow.variance / greyHigh.variance);
    EXPECT_NEAR(ratio, std::sqrt(10.0), 4.0 * ratio * std::sqrt(1.0 / (greyLow.n - 1.0))) << spread;
    // The same seed the same picture; the bone lighter than the open field.
    EXPECT_EQ(at(3e8).signal, low.signal);
    EXPECT_GT(high.grey[high.lattice.index(155, 150)], greyHigh.mean + 0.1);
  }
}

// Saturation: an exposure whose open field passes the element's saturation reads one value there
// (burnt out), while the bone's shadow below it keeps its noise; and a new window changes only
// the greys.
TEST(DetectorMeanImage, OverexposureBurnsOutAtTheSaturation) {
  const DetectorMeanImage mean = handMade(1.0);
  ConsoleExposure e;
  e.photonsInExposure = 3e9;
  e.saturationSignal = 3e9 * 40e-6 * 0.8;  // 80 % of the open field's mean signal
  e.seed = 7;
  ConsoleRadiograph r = consoleRadiograph(mean, e);
  int burnt = 0;
  for (int row = 20; row < 280; ++row) {
    for (int column = 20; column < 140; ++column)
      burnt += r.logValues[r.lattice.index(column, row)] == std::log(e.saturationSignal);
  }
  EXPECT_EQ(burnt, 260 * 120);
  EXPECT_LT(r.logValues[r.lattice.index(155, 150)], std::log(e.saturationSignal));
  EXPECT_NE(r.logValues[r.lattice.index(155, 150)], r.logValues[r.lattice.index(156, 150)]);
  const std::vector<double> signal = r.signal;
  applyWindowLevel(r, WindowLevel{0.5, 0.6});
  EXPECT_EQ(r.signal, signal);
  EXPECT_EQ(r.grey, displayGrey(r.logValues, r.recognition, WindowLevel{0.5, 0.6}));
}

}  // namespace
}  // namespace qolva
