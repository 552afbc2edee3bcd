#include "exposure/detector_mean_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <thread>

#include "exposure/tube_output.h"
#include "physics/flight.h"
#include "random/lagged_fibonacci.h"

namespace qolva {
namespace {

// The energies the engines draw, with their chances: each of the generator's 16 384 entries
// selects a bin, and a bin below 5 keV is drawn again, so the chance of a bin is the share of the
// entries that select it among those that select a bin of 5 keV or more.
struct DrawnLine {
  double energyKeV = 0.0;
  double chance = 0.0;
  std::array<double, kMaterialCodes + 1> attenuationPerCm{};  // by material code, as the walk
};

std::vector<DrawnLine> drawnLines(const PhysicsTables& tables, const TubeSpectrum& spectrum) {
  std::array<std::uint32_t, kEnergyBins + 1> entries{};
  std::uint32_t kept = 0;
  for (const std::uint16_t bin : spectrum.binOfDraw) {
    if (kBinWidthKeV * bin < kLowestEnergyKeV || bin > kEnergyBins) continue;
    ++entries[bin];
    ++kept;
  }
  std::vector<DrawnLine> lines;
  for (int bin = 1; bin <= kEnergyBins; ++bin) {
    if (entries[bin] == 0) continue;
    DrawnLine line;
    line.energyKeV = kBinWidthKeV * bin;
    line.chance = static_cast<double>(entries[bin]) / static_cast<double>(kept);
    FlightCoefficients c;
    interpolateCoefficients(tables, line.energyKeV, c);
    line.attenuationPerCm = c.codeAttenuation;
    lines.push_back(line);
  }
  return lines;
}

// The chance that a primary crosses the optical depth τ without interacting.
double survival(double tau, FreePathDraw draw) {
  const double open = std::exp(-tau);
  if (draw == FreePathDraw::StudyEngine) return open;
  // The exact engine's path is −ln(e / 16384.1) for an entry e of 1 to 16383: it crosses τ for
  // the ⌈16384.1·e^−τ⌉ − 1 entries below 16384.1·e^−τ. Over the many depths an element's
  // energies and a pixel's elements cross, the staircase averages to its mean line.
  const double entries = LaggedFibonacci::kDivisor * open - 0.5;
  const double most = LaggedFibonacci::kModulus - 1.0;
  return std::clamp(entries / most, 0.0, 1.0);
}

// A ray from the focal spot, parametrised by depth z below the entrance surface:
// x(z) = x₀ + ax·(z + fsd), y(z) = y₀ + ay·(z + fsd).
struct Ray {
  double ax = 0.0, ay = 0.0, fsdCm = 0.0;
  double x(double z) const { return geometry::kFocalSpotX + ax * (z + fsdCm); }
  double y(double z) const { return geometry::kFocalSpotY + ay * (z + fsdCm); }
};

// The depth at which a ray's coordinate, moving from the focal spot's (20 cm, as both are) with
// slope `a` per cm of depth, leaves the phantom's box across a side; +∞ when it never does.
double sideExitDepth(double a, double fsdCm) {
  if (a > 0.0) return (geometry::kBoxHigh - geometry::kFocalSpotX) / a - fsdCm;
  if (a < 0.0) return (geometry::kBoxLow - geometry::kFocalSpotX) / a - fsdCm;
  return std::numeric_limits<double>::infinity();
}

// The depth crossed in each material code between the entrance surface and `exitDepthCm`, cell by
// cell: the walls of the three axes met in order of depth. A primary that interacts outside the
// box escapes all the same (the engines follow it only inside), so only the box counts.
std::array<double, kMaterialCodes + 1> depthPerCode(const PhysicsTables& tables, const Ray& ray,
                                                    double exitDepthCm) {
  std::array<double, kMaterialCodes + 1> depth{};
  const VoxelGrid& g = tables.grid;
  double z = 0.0;
  // The cells the ray starts in; on a wall, the one it moves into.
  auto startCell = [](const GridAxis& axis, double coordinate, double slope) {
    int cell = axis.locate(coordinate);
    if (slope > 0.0 && cell <= axis.count && coordinate == axis.walls[cell]) ++cell;
    return cell;
  };
  int i = startCell(g.x, ray.x(0.0), ray.ax);
  int j = startCell(g.y, ray.y(0.0), ray.ay);
  int k = 1;
  const double inf = std::numeric_limits<double>::infinity();
  auto wallDepth = [&](const GridAxis& axis, int cell, double a, double along) {
    if (a > 0.0 && cell <= axis.count) return (axis.walls[cell] - along) / a - ray.fsdCm;
    if (a < 0.0 && cell >= 2) return (axis.walls[cell - 1] - along) / a - ray.fsdCm;
    return inf;
  };
  while (z < exitDepthCm) {
    const double zx = wallDepth(g.x, i, ray.ax, geometry::kFocalSpotX);
    const double zy = wallDepth(g.y, j, ray.ay, geometry::kFocalSpotY);
    const double zz = k <= g.z.count ? g.z.walls[k] : inf;
    const double next = std::min({zx, zy, zz, exitDepthCm});
    const bool inside = i >= 1 && i <= g.x.count && j >= 1 && j <= g.y.count && k <= g.z.count;
    if (inside && next > z) depth[tables.materialMap.at(i, j, k)] += next - z;
    z = next;
    if (z >= exitDepthCm) break;
    if (next == zx) i += ray.ax > 0.0 ? 1 : -1;
    if (next == zy) j += ray.ay > 0.0 ? 1 : -1;
    if (next == zz) ++k;
  }
  return depth;
}

// Whether every y slice of the phantom is the same: then a ray's cells depend on its x and depth
// alone, and its lengths in them on its y only through the factor 1/cosθ.
bool slicesAlike(const PhysicsTables& tables) {
  const VoxelGrid& g = tables.grid;
  for (int i = 1; i <= g.x.count; ++i) {
    for (int k = 1; k <= g.z.count; ++k) {
      const std::uint8_t first = tables.materialMap.at(i, 1, k);
      for (int j = 2; j <= g.y.count; ++j) {
        if (tables.materialMap.at(i, j, k) != first) return false;
      }
    }
  }
  return true;
}

// What one element receives per photon of each drawn energy that reaches it, from its angle:
// the detector's response and the grid's weight.
struct ElementSums {
  double quanta = 0.0, signalKeV = 0.0, squaresKeV2 = 0.0;
};

class PrimarySums {
 public:
  PrimarySums(const std::vector<DrawnLine>& lines, const DetectorResponse& response,
              const GridDesign* grid, FreePathDraw draw)
      : lines_(lines), response_(response), grid_(grid), draw_(draw) {}

  // The sums over the spectrum for a ray of direction cosines (ux, uz) landing at xLandCm, whose
  // optical depth at each energy is Σ μ(code)·depth(code)/uz.
  ElementSums operator()(const std::array<double, kMaterialCodes + 1>& depth, double xLandCm,
                         double ux, double uz) const {
    ElementSums s;
    const double lengthPerDepth = 1.0 / uz;
    for (const DrawnLine& line : lines_) {
      double tau = 0.0;
      for (int code = 1; code <= kMaterialCodes; ++code)
        tau += line.attenuationPerCm[code] * depth[code];
      const double reaching = line.chance * survival(tau * lengthPerDepth, draw_);
      if (!(reaching > 0.0)) continue;
      const double w =
          grid_ ? gridTransmission(*grid_, attenuation_, xLandCm, ux, uz, line.energyKeV) : 1.0;
      const DetectorHit hit = response_(line.energyKeV, uz);
      s.quanta += reaching * w * hit.quanta;
      s.signalKeV += reaching * w * hit.energyKeV;
      if (hit.quanta > 0.0)
        s.squaresKeV2 += reaching * w * hit.energyKeV * hit.energyKeV / hit.quanta;
    }
    return s;
  }

 private:
  const std::vector<DrawnLine>& lines_;
  const DetectorResponse& response_;
  const GridDesign* grid_;
  GridAttenuation attenuation_;
  FreePathDraw draw_;
};

// Chebyshev nodes on [a, b] and the barycentric interpolation through them: for a column of
// elements the sums are smooth functions of the ray's length factor 1/cosθ alone, which varies by
// about a per cent along a column; eight nodes reproduce them to rounding (the detector's
// response, linear between its table's cosines, has kinks whose share over a column's range is
// below 1e-6).
constexpr int kNodes = 8;
struct ChebyshevNodes {
  std::array<double, kNodes> at{}, weight{};
  int count = 0;
  ChebyshevNodes(double a, double b) {
    if (!(b - a > 1e-12 * b)) {
      count = 1;
      at[0] = 0.5 * (a + b);
      weight[0] = 1.0;
      return;
    }
    count = kNodes;
    for (int n = 0; n < kNodes; ++n) {
      const double angle = (2.0 * n + 1.0) * std::numbers::pi / (2.0 * kNodes);
      at[n] = 0.5 * (a + b) + 0.5 * (b - a) * std::cos(angle);
      weight[n] = (n % 2 == 0 ? 1.0 : -1.0) * std::sin(angle);
    }
  }
  // Interpolates the three sums of the nodes at x.
  ElementSums interpolate(const std::array<ElementSums, kNodes>& values, double x) const {
    if (count == 1) return values[0];
    double q = 0.0, s = 0.0, m = 0.0, total = 0.0;
    for (int n = 0; n < count; ++n) {
      const double d = x - at[n];
      if (d == 0.0) return values[n];
      const double f = weight[n] / d;
      q += f * values[n].quanta;
      s += f * values[n].signalKeV;
      m += f * values[n].squaresKeV2;
      total += f;
    }
    return {q / total, s / total, m / total};
  }
};

// Runs `work(from, to)` over the elements of bands of rows, on as many threads as the machine
// has (at most 8), each band wholly on one thread: what a band computes does not depend on the
// thread that computes it.
constexpr int kBandRows = 64;
template <class Work>
void forBands(const ElementLattice& lattice, Work&& work) {
  const int bands = (lattice.rows + kBandRows - 1) / kBandRows;
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  auto run = [&](int first) {
    for (int band = first; band < bands; band += threads) {
      work(band, lattice.index(0, band * kBandRows),
           lattice.index(0, std::min(lattice.rows, (band + 1) * kBandRows)));
    }
  };
  std::vector<std::jthread> workers;
  for (int t = 1; t < std::min(threads, bands); ++t)
    workers.emplace_back(run, t);
  run(0);
}

std::span<const double> slice(const std::vector<double>& v, std::size_t from, std::size_t to) {
  return std::span<const double>(v).subspan(from, to - from);
}
std::span<double> slice(std::vector<double>& v, std::size_t from, std::size_t to) {
  return std::span<double>(v).subspan(from, to - from);
}

// The exposure recognition of the field's log values, as recogniseExposure finds it (the middle
// value of those inside the field, the one at half their count in rising order) but without
// sorting them all: the bands count their values in a histogram of the field's range, and only
// the values in the bin that holds the middle one are ordered.
ExposureRecognition recogniseByBands(const ConsoleRadiograph& r, double latitudeDecades) {
  ExposureRecognition recognition;
  recognition.latitudeLog = latitudeDecades * std::log(10.0);
  const int bands = (r.lattice.rows + kBandRows - 1) / kBandRows;
  std::vector<double> low(bands, std::numeric_limits<double>::infinity());
  std::vector<double> high(bands, -std::numeric_limits<double>::infinity());
  // Each band keeps its extremes in locals and writes them once: the bands' slots share cache
  // lines, and writing them element by element from several threads would pass those lines from
  // core to core at every element.
  forBands(r.lattice, [&](int band, std::size_t from, std::size_t to) {
    double bandLow = low[band], bandHigh = high[band];
    for (std::size_t i = from; i < to; ++i) {
      if (r.inField[i] == 0) continue;
      bandLow = std::min(bandLow, r.logValues[i]);
      bandHigh = std::max(bandHigh, r.logValues[i]);
    }
    low[band] = bandLow;
    high[band] = bandHigh;
  });
  const double least = *std::min_element(low.begin(), low.end());
  const double most = *std::max_element(high.begin(), high.end());
  if (!(least <= most)) return recognition;  // no element in the field
  constexpr int kBins = 4096;
  const double perBin = most > least ? kBins / (most - least) : 0.0;
  auto binOf = [&](double v) {
    return std::min(kBins - 1, static_cast<int>((v - least) * perBin));
  };
  std::vector<std::vector<std::size_t>> counts(bands, std::vector<std::size_t>(kBins, 0));
  forBands(r.lattice, [&](int band, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (r.inField[i] != 0) ++counts[band][binOf(r.logValues[i])];
    }
  });
  std::vector<std::size_t> total(kBins, 0);
  for (const auto& c : counts) {
    for (int b = 0; b < kBins; ++b)
      total[b] += c[b];
  }
  std::size_t inField = 0;
  for (const std::size_t c : total)
    inField += c;
  std::size_t rank = inField / 2;
  int bin = 0;
  while (rank >= total[bin]) {
    rank -= total[bin];
    ++bin;
  }
  std::vector<std::vector<double>> found(static_cast<std::size_t>(bands));
  forBands(r.lattice, [&](int band, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (r.inField[i] != 0 && binOf(r.logValues[i]) == bin) found[band].push_back(r.logValues[i]);
    }
  });
  std::vector<double> candidates;
  candidates.reserve(total[bin]);
  for (const std::vector<double>& f : found)
    candidates.insert(candidates.end(), f.begin(), f.end());
  const auto middle = candidates.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(candidates.begin(), middle, candidates.end());
  recognition.medianLog = *middle;
  return recognition;
}

// The greys of every element, band by band, into `grey` (resized only when it must be).
void greysInto(const ConsoleRadiograph& r, const WindowLevel& wl, std::vector<double>& grey) {
  grey.resize(r.logValues.size());
  forBands(r.lattice, [&](int, std::size_t from, std::size_t to) {
    displayGrey(slice(r.logValues, from, to), r.recognition, wl, slice(grey, from, to));
  });
}

}  // namespace

ElementLattice latticeOverField(const geometry::ExperimentSettings& experiment, double planeDepthCm,
                                double pitchMm) {
  ElementLattice lattice;
  lattice.pitchCm = pitchMm * kCmPerMm;
  const double m = (experiment.fsdCm + planeDepthCm) / experiment.fsdCm;
  const int most = static_cast<int>(std::floor(ImageReceptor::kSideCm / lattice.pitchCm));
  auto span = [&](double centre, double side, int& first, int& count) {
    const double low = std::max(0.0, centre - 0.5 * side * m);
    const double high = std::min(ImageReceptor::kSideCm, centre + 0.5 * side * m);
    first = std::clamp(static_cast<int>(std::floor(low / lattice.pitchCm)), 0, most);
    const int end = std::clamp(static_cast<int>(std::ceil(high / lattice.pitchCm)), first, most);
    count = end - first;
  };
  span(geometry::kFieldCentre, experiment.fieldXCm, lattice.firstColumn, lattice.columns);
  span(geometry::kFieldCentre, experiment.fieldYCm, lattice.firstRow, lattice.rows);
  return lattice;
}

DetectorMeanImage analyticPrimary(const PhysicsTables& tables, const TubeSpectrum& spectrum,
                                  const geometry::ExperimentSettings& experiment,
                                  const ImageReceptor& receptor, double pitchMm,
                                  const MeanImageOptions& options) {
  DetectorMeanImage image;
  if (!(pitchMm >= kLeastElementPitchMm && pitchMm <= kMostElementPitchMm)) {
    image.error = "the detector pitch must lie from 0.05 to 1 mm";
    return image;
  }
  if (!spectrum.ready()) {
    image.error = "no spectrum has been computed";
    return image;
  }
  const double planeDepth = receptor.planeDepthCm();
  const double fsd = experiment.fsdCm;
  image.lattice = latticeOverField(experiment, planeDepth, pitchMm);
  const ElementLattice& lattice = image.lattice;
  const std::size_t n = lattice.size();
  image.primaryQuanta.assign(n, 0.0);
  image.primarySignalKeV.assign(n, 0.0);
  image.primarySignalSquaresKeV2.assign(n, 0.0);
  image.inField.assign(n, 0);

  const std::vector<DrawnLine> lines = drawnLines(tables, spectrum);
  std::optional<DetectorResponse> own;
  const DetectorResponse* response = receptor.detectorResponse();
  if (response == nullptr) response = &own.emplace(receptor.detector());
  const GridDesign* grid = options.throughGrid && receptor.grid() ? &*receptor.grid() : nullptr;
  const PrimarySums sums(lines, *response, grid, options.freePath);

  // The photons enter uniformly over the field on the entrance surface, so without the phantom
  // they would land uniformly over its shadow, magnified m times on each side: per incident
  // photon, an element receives its area over the shadow's.
  const double m = (fsd + planeDepth) / fsd;
  const double shadowCm2 = experiment.fieldXCm * experiment.fieldYCm * m * m;
  const double perElement = lattice.pitchCm * lattice.pitchCm / shadowCm2;
  const double toPlane = planeDepth + fsd;
  const double boxDepth = tables.grid.phantomDepth;
  const bool alike = !options.everyElementAlone && slicesAlike(tables);

  auto entersField = [&](const Ray& ray) {
    return std::fabs(ray.x(0.0) - geometry::kFieldCentre) <= 0.5 * experiment.fieldXCm &&
           std::fabs(ray.y(0.0) - geometry::kFieldCentre) <= 0.5 * experiment.fieldYCm;
  };
  auto store = [&](std::size_t index, const ElementSums& s) {
    image.primaryQuanta[index] = perElement * s.quanta;
    image.primarySignalKeV[index] = perElement * s.signalKeV;
    image.primarySignalSquaresKeV2[index] = perElement * s.squaresKeV2;
    image.inField[index] = 1;
  };
  // One element on its own: its ray marched through every cell, summed over the spectrum.
  auto alone = [&](const Ray& ray, double xCm, std::size_t index) {
    const double exitDepth =
        std::min({boxDepth, sideExitDepth(ray.ax, fsd), sideExitDepth(ray.ay, fsd)});
    const auto depth = depthPerCode(tables, ray, exitDepth);
    const double uz = 1.0 / std::sqrt(1.0 + ray.ax * ray.ax + ray.ay * ray.ay);
    store(index, sums(depth, xCm, ray.ax * uz, uz));
  };

  for (int column = 0; column < lattice.columns; ++column) {
    const double xCm = lattice.xCm(column);
    const double ax = (xCm - geometry::kFocalSpotX) / toPlane;
    // The column's rows in the field, and the range of the length factor over them.
    int firstRow = lattice.rows, lastRow = -1;
    double leastAy2 = std::numeric_limits<double>::infinity(), mostAy2 = 0.0;
    for (int row = 0; row < lattice.rows; ++row) {
      const Ray ray{ax, (lattice.yCm(row) - geometry::kFocalSpotY) / toPlane, fsd};
      if (!entersField(ray)) continue;
      firstRow = std::min(firstRow, row);
      lastRow = row;
      leastAy2 = std::min(leastAy2, ray.ay * ray.ay);
      mostAy2 = std::max(mostAy2, ray.ay * ray.ay);
    }
    if (lastRow < 0) continue;
    if (!alike) {
      for (int row = firstRow; row <= lastRow; ++row) {
        const Ray ray{ax, (lattice.yCm(row) - geometry::kFocalSpotY) / toPlane, fsd};
        if (entersField(ray)) alone(ray, xCm, lattice.index(column, row));
      }
      continue;
    }
    // Every slice alike: the column's ray in the plane y = 20 crosses the cells every ray of the
    // column crosses, down to the depth where it leaves the box across a side in x or the bottom.
    const Ray middle{ax, 0.0, fsd};
    const double columnExit = std::min(boxDepth, sideExitDepth(ax, fsd));
    const auto depth = depthPerCode(tables, middle, columnExit);
    const ChebyshevNodes nodes(std::sqrt(1.0 + ax * ax + leastAy2),
                               std::sqrt(1.0 + ax * ax + mostAy2));
    std::array<ElementSums, kNodes> values{};
    for (int k = 0; k < nodes.count; ++k) {
      const double uz = 1.0 / nodes.at[k];
      values[k] = sums(depth, xCm, ax * uz, uz);
    }
    for (int row = firstRow; row <= lastRow; ++row) {
      const Ray ray{ax, (lattice.yCm(row) - geometry::kFocalSpotY) / toPlane, fsd};
      if (!entersField(ray)) continue;
      const std::size_t index = lattice.index(column, row);
      // A ray that leaves the box across a side in y before the column's ray ends crosses less.
      if (sideExitDepth(ray.ay, fsd) < columnExit) {
        alone(ray, xCm, index);
        continue;
      }
      store(index, nodes.interpolate(values, std::sqrt(1.0 + ax * ax + ray.ay * ray.ay)));
    }
  }
  return image;
}

namespace {

// A receptor image smoothed by a separable Gaussian of σ = `sigmaCm`, truncated at 3σ, each
// pixel's weights renormalised over the pixels on the plane.
std::vector<double> smoothed(const std::vector<double>& image, double sigmaCm) {
  if (!(sigmaCm > 0.0)) return image;
  const double sigma = sigmaCm / ImageReceptor::kPixelCm;
  const int reach = static_cast<int>(std::ceil(3.0 * sigma));
  std::vector<double> kernel(static_cast<std::size_t>(2 * reach + 1));
  for (int d = -reach; d <= reach; ++d)
    kernel[static_cast<std::size_t>(d + reach)] = std::exp(-0.5 * (d / sigma) * (d / sigma));
  auto pass = [&](const std::vector<double>& in, bool alongRows) {
    std::vector<double> out(in.size(), 0.0);
    for (int row = 0; row < ImageReceptor::kRows; ++row) {
      for (int column = 0; column < ImageReceptor::kColumns; ++column) {
        double sum = 0.0, weight = 0.0;
        for (int d = -reach; d <= reach; ++d) {
          const int c = alongRows ? column + d : column;
          const int r = alongRows ? row : row + d;
          if (c < 0 || c >= ImageReceptor::kColumns || r < 0 || r >= ImageReceptor::kRows) continue;
          const double w = kernel[static_cast<std::size_t>(d + reach)];
          sum += w * in[ImageReceptor::index(c, r)];
          weight += w;
        }
        out[ImageReceptor::index(column, row)] = sum / weight;
      }
    }
    return out;
  };
  return pass(pass(image, true), false);
}

}  // namespace

void addScatterAtPitch(const ImageReceptor& receptor, bool throughGrid, DetectorMeanImage& image,
                       double smoothingCm) {
  const bool grid = throughGrid && receptor.grid();
  const std::vector<double>& signalTallied =
      grid ? receptor.scatterDetectorSignalGridKeV : receptor.scatterDetectorSignalKeV;
  const std::vector<double>& quantaTallied =
      grid ? receptor.scatterDetectorQuantaGrid : receptor.scatterDetectorQuanta;
  const ElementLattice& lattice = image.lattice;
  image.scatterQuanta.assign(lattice.size(), 0.0);
  image.scatterSignalKeV.assign(lattice.size(), 0.0);
  if (receptor.histories == 0 || signalTallied.size() != ImageReceptor::kPixels) return;
  std::uint64_t scattered = 0;
  for (const std::uint64_t n : receptor.scatterCount)
    scattered += n;
  const bool none =
      std::all_of(quantaTallied.begin(), quantaTallied.end(), [](double q) { return q == 0.0; });
  image.warning = scattered > 0 && none ? "the receptor holds scattered photons but not their "
                                          "share of the detector's signal: the image shows the "
                                          "primary alone"
                                        : "";
  const std::vector<double> signal = smoothed(signalTallied, smoothingCm);
  const std::vector<double> quanta = smoothed(quantaTallied, smoothingCm);
  // Per history and cm², times the element's area.
  const double scale =
      lattice.pitchCm * lattice.pitchCm /
      (static_cast<double>(receptor.histories) * ImageReceptor::kPixelCm * ImageReceptor::kPixelCm);
  // The position between pixel centres: pixel i's centre is at 0.5·(i + 0.5) cm.
  auto between = [](double cm, int& low, double& t) {
    const double u = std::clamp(cm / ImageReceptor::kPixelCm - 0.5, 0.0,
                                static_cast<double>(ImageReceptor::kColumns - 1));
    low = std::min(static_cast<int>(u), ImageReceptor::kColumns - 2);
    t = u - low;
  };
  std::vector<int> lowColumn(lattice.columns);
  std::vector<double> tColumn(lattice.columns);
  for (int column = 0; column < lattice.columns; ++column)
    between(lattice.xCm(column), lowColumn[column], tColumn[column]);
  for (int row = 0; row < lattice.rows; ++row) {
    int r0 = 0;
    double tr = 0.0;
    between(lattice.yCm(row), r0, tr);
    for (int column = 0; column < lattice.columns; ++column) {
      const int c0 = lowColumn[column];
      const double tc = tColumn[column];
      auto at = [&](const std::vector<double>& v) {
        const double low =
            v[ImageReceptor::index(c0, r0)] +
            tc * (v[ImageReceptor::index(c0 + 1, r0)] - v[ImageReceptor::index(c0, r0)]);
        const double high =
            v[ImageReceptor::index(c0, r0 + 1)] +
            tc * (v[ImageReceptor::index(c0 + 1, r0 + 1)] - v[ImageReceptor::index(c0, r0 + 1)]);
        return (low + tr * (high - low)) * scale;
      };
      const std::size_t i = lattice.index(column, row);
      image.scatterQuanta[i] = at(quanta);
      image.scatterSignalKeV[i] = at(signal);
    }
  }
}

DetectorMeanImage detectorMeanImage(const PhysicsTables& tables, const TubeSpectrum& spectrum,
                                    const geometry::ExperimentSettings& experiment,
                                    const ImageReceptor& receptor, double pitchMm,
                                    const MeanImageOptions& options) {
  DetectorMeanImage image =
      analyticPrimary(tables, spectrum, experiment, receptor, pitchMm, options);
  if (image.error.empty()) addScatterAtPitch(receptor, options.throughGrid, image);
  return image;
}

double saturationSignal(const DetectorCalibration& calibration, double pitchMm, double rqa5UGy) {
  const double pitchCm = pitchMm * kCmPerMm;
  return calibration.signalKeVPerCm2PerUGy * rqa5UGy * pitchCm * pitchCm;
}

ConsoleRadiograph consoleRadiograph(const DetectorMeanImage& mean,
                                    const ConsoleExposure& exposure) {
  ConsoleRadiograph r;
  consoleRadiograph(mean, exposure, r);
  return r;
}

void consoleRadiograph(const DetectorMeanImage& mean, const ConsoleExposure& exposure,
                       ConsoleRadiograph& r) {
  r.lattice = mean.lattice;
  r.inField = mean.inField;
  r.photonsInExposure = exposure.photonsInExposure;
  r.saturationSignal = exposure.saturationSignal;
  r.error = mean.error;
  r.warning = mean.warning;
  if (!mean.error.empty()) {
    r.signal.clear();
    r.logValues.clear();
    r.grey.clear();
    return;
  }
  const std::size_t n = mean.lattice.size();
  const bool scatter = mean.scatterQuanta.size() == n;
  // Each element's detected quanta are Poisson; what each leaves in the layer varies over the
  // spectrum, so the signal's variance is N·Σ ε²/q rather than N·(Σ ε)²/Σ q. Drawing the count at
  // the mean N·Q·A, A = S²/(Q·M₂) the Swank factor of that spread, and giving each count S/(Q·A)
  // keeps both the mean N·S and the variance N·M₂. The scatter's spread is not tallied; it is
  // taken to be the primary's of the element.
  const double photons = exposure.photonsInExposure;
  auto countsOf = [&](std::size_t from, std::size_t to, std::vector<double>& countMean,
                      std::vector<double>& perCount) {
    countMean.assign(to - from, 0.0);
    perCount.assign(to - from, 0.0);
    for (std::size_t i = from; i < to; ++i) {
      const double pq = mean.primaryQuanta[i], ps = mean.primarySignalKeV[i];
      const double sq = scatter ? mean.scatterQuanta[i] : 0.0;
      const double ss = scatter ? mean.scatterSignalKeV[i] : 0.0;
      const double q = pq + sq;
      const double s = ps + ss;
      if (!(q > 0.0) || !(s > 0.0)) continue;
      const double spread = pq > 0.0 && ps > 0.0 ? mean.primarySignalSquaresKeV2[i] * pq / (ps * ps)
                                                 : 1.0;  // M₂·Q/S² of the primary, ≥ 1
      const double m2 = pq > 0.0 ? mean.primarySignalSquaresKeV2[i] : 0.0;
      const double second = m2 + (sq > 0.0 ? spread * ss * ss / sq : 0.0);
      const double swank = std::min(1.0, s * s / (q * second));
      countMean[i - from] = photons * q * swank;
      perCount[i - from] = s / (q * swank);
    }
  };
  // Bands of rows, each drawn from its own stream of the seed, each element's log value clipped
  // at saturation and raised to a floor: half the least signal one quantum gives anywhere, so
  // that an element without a count stays finite and below every element with one.
  // Every element is written below: a radiograph of the same size keeps its storage.
  r.signal.resize(n);
  r.logValues.resize(n);
  const int bands = (r.lattice.rows + kBandRows - 1) / kBandRows;
  std::vector<double> leastPerQuantum(static_cast<std::size_t>(bands),
                                      std::numeric_limits<double>::infinity());
  forBands(r.lattice, [&](int band, std::size_t from, std::size_t to) {
    double bandLeast = leastPerQuantum[band];  // in a local, as the extremes below
    for (std::size_t i = from; i < to; ++i) {
      const double q = mean.primaryQuanta[i] + (scatter ? mean.scatterQuanta[i] : 0.0);
      const double s = mean.primarySignalKeV[i] + (scatter ? mean.scatterSignalKeV[i] : 0.0);
      if (q > 0.0 && s > 0.0) bandLeast = std::min(bandLeast, s / q);
    }
    leastPerQuantum[band] = bandLeast;
  });
  const double least = *std::min_element(leastPerQuantum.begin(), leastPerQuantum.end());
  const double floor =
      std::min(exposure.saturationSignal, std::isfinite(least) ? 0.5 * least : 1.0);
  forBands(r.lattice, [&](int band, std::size_t from, std::size_t to) {
    const std::uint64_t seed =
        noiseSeed({}, exposure.seed + 0x9e3779b97f4a7c15ull * (static_cast<unsigned>(band) + 1u));
    std::vector<double> countMean, perCount;
    countsOf(from, to, countMean, perCount);
    drawQuantumNoise(countMean, perCount, seed, slice(r.signal, from, to));
    logTransfer(slice(r.signal, from, to), exposure.saturationSignal, floor,
                slice(r.logValues, from, to));
  });
  r.recognition = recogniseByBands(r, exposure.latitudeDecades);
  greysInto(r, exposure.windowLevel, r.grey);
}

void applyWindowLevel(ConsoleRadiograph& radiograph, const WindowLevel& windowLevel) {
  greysInto(radiograph, windowLevel, radiograph.grey);
}

double photonsInExposure(const ConsoleRun& run) {
  const double f = filtrationFactor(run.tables->filters, run.beam, *run.spectrum);
  return beamExposure(run.exposure, run.beam.voltageKV, f, *run.spectrum, run.experiment)
      .photonsInExposure;
}

std::uint64_t consoleNoiseSeed(const ConsoleRun& run, std::uint64_t draw) {
  const ImageReceptor& r = *run.receptor;
  const DetectorDesign& d = r.detector();
  const double gridRatio = r.grid() ? r.grid()->ratio : 0.0;
  const double gridLines = r.grid() ? r.grid()->linesPerCm : 0.0;
  return noiseSeed(
      {run.beam.voltageKV, run.beam.inherentMmAl, run.beam.aluminiumMm, run.beam.copperMm,
       run.experiment.fieldXCm, run.experiment.fieldYCm, run.experiment.fsdCm, r.gapCm(),
       static_cast<double>(d.kind), d.layerMgPerCm2, d.coverMm, gridRatio, gridLines,
       run.exposure.detectorPitchMm, run.exposure.mAs},
      draw);
}

ConsoleRadiograph radiographOfRun(const ConsoleRun& run, const WindowLevel& windowLevel,
                                  std::uint64_t draw) {
  MeanImageOptions options;
  options.freePath = run.freePath;
  const DetectorMeanImage mean =
      detectorMeanImage(*run.tables, *run.spectrum, run.experiment, *run.receptor,
                        run.exposure.detectorPitchMm, options);
  ConsoleExposure exposure;
  exposure.photonsInExposure = photonsInExposure(run);
  exposure.windowLevel = windowLevel;
  exposure.seed = consoleNoiseSeed(run, draw);
  if (run.calibration != nullptr) {
    exposure.saturationSignal = saturationSignal(*run.calibration, run.exposure.detectorPitchMm);
  }
  if (!(exposure.saturationSignal > 0.0)) {
    ConsoleRadiograph r;
    r.error = "the detector has no calibration to saturate at";
    return r;
  }
  return consoleRadiograph(mean, exposure);
}

}  // namespace qolva
