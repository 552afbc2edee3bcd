#include "transport/study_tables.h"

#include <algorithm>
#include <cmath>

#include "physics/geometry.h"
#include "physics/phantom_layout.h"
#include "transport/transport_constants.h"

namespace qolva {
namespace {

// The bound on the straight line's relative error within a step, below the 1e-6 the coefficients
// are held to, so that the totals and fractions made from three of them stay within it too.
constexpr double kStepError = 3e-7;

// The extent of cell `cell` of an axis, cut to [low, high]; false when nothing is left.
bool cellWithin(const GridAxis& axis, int cell, double low, double high, double& from, double& to) {
  from = std::max(cell == 1 ? low : axis.walls[cell - 1], low);
  to = std::min(axis.walls[cell], high);
  return from < to;
}

}  // namespace

FineAxis::FineAxis(const GridAxis& axis) : axis_(&axis) {
  if (axis.count < 1) return;
  double narrowest = axis.walls[static_cast<std::size_t>(axis.count)];
  for (int c = 1; c <= axis.count; ++c)
    narrowest = std::min(narrowest, axis.walls[c] - axis.walls[c - 1]);
  if (!(narrowest > 0.0)) return;  // the walk from the guess serves
  // Bins of a power-of-two fraction of a cm, at most half the narrowest cell: no bin then holds
  // two walls, so that a coordinate in it lies in the cell of its lower end or the next.
  perCm_ = 1.0;
  while (perCm_ * narrowest < 2.0 && perCm_ < 1024.0)
    perCm_ *= 2.0;
  const int bins = static_cast<int>(std::ceil(axis.walls[axis.count] * perCm_));
  cellAt_.resize(static_cast<std::size_t>(bins));
  for (int b = 0; b < bins; ++b) {
    const double low = b / perCm_;
    const int first = axis.locate(low);
    // What the lookup rests on: the next cell reaches past the bin (or there is none).
    if (first < axis.count && axis.walls[first + 1] < (b + 1) / perCm_) {
      cellAt_.clear();
      return;
    }
    cellAt_[static_cast<std::size_t>(b)] = first;
  }
  binCount_ = bins;
}

FineUpperBound::FineUpperBound(const double* first, const double* last, double high) {
  const int n = static_cast<int>(last - first);
  if (n < 1 || !(high > 0.0) || !(first[n - 1] >= high) || !std::is_sorted(first, last)) return;
  for (double perUnit = 1.0; perUnit <= 65536.0; perUnit *= 2.0) {
    const int bins = static_cast<int>(std::ceil(high * perUnit));
    std::vector<int> below(static_cast<std::size_t>(bins));
    bool separated = true;
    for (int b = 0; b < bins && separated; ++b) {
      const int i = static_cast<int>(std::upper_bound(first, last, b / perUnit) - first);
      // What find() rests on: the entry it names exists, and the one after it (if any) lies at
      // or beyond the bin's upper end.
      separated = i < n && (i + 1 >= n || first[i + 1] >= (b + 1) / perUnit);
      below[static_cast<std::size_t>(b)] = i;
    }
    if (separated) {
      perUnit_ = perUnit;
      binCount_ = bins;
      below_ = std::move(below);
      return;
    }
  }
}

StudyTables::StudyTables(const PhysicsTables& tables)
    : axes{FineAxis(tables.grid.x), FineAxis(tables.grid.y), FineAxis(tables.grid.z)},
      tables_(tables) {
  build(kWater);
  build(kBone);
  const ScatteringFactorTable& f = tables.scattering;
  for (int i = 2; i <= kScatteringRows; ++i) {
    incoherentSlope[i] = (f.incoherentFunction[i] - f.incoherentFunction[i - 1]) /
                         (f.momentumTransfer[i] - f.momentumTransfer[i - 1]);
  }
  inverseIncoherentMax = 1.0 / f.incoherentFunctionMax;
  momentumTransferRows = FineUpperBound(f.momentumTransfer.data() + 2,
                                        f.momentumTransfer.data() + f.momentumTransfer.size(),
                                        transport::kMomentumTransferCeiling);
  for (int bin = 1; bin <= kEnergyBins; ++bin) {
    // Every primary starts at a bin energy: the exact engine's own doubles there.
    FlightCoefficients exact;
    interpolateCoefficients(tables, kBinWidthKeV * bin, exact);
    deriveWater(exact.material[kWater], byBin_[bin]);
    deriveBone(exact.material[kBone], byBin_[bin]);
  }

  // The dense box: the cells of bone code, as far as they lie in the phantom box.
  const VoxelGrid& g = tables.grid;
  const std::array<double, 3> boxLow{geometry::kBoxLow, geometry::kBoxLow, 0.0};
  const std::array<double, 3> boxHigh{geometry::kBoxHigh, geometry::kBoxHigh, g.phantomDepth};
  const std::array<const GridAxis*, 3> axes{&g.x, &g.y, &g.z};
  auto forEachCell = [&](auto&& visit) {
    std::array<double, 3> from{}, to{};
    for (int i = 1; i <= g.x.count; ++i) {
      if (!cellWithin(*axes[0], i, boxLow[0], boxHigh[0], from[0], to[0])) continue;
      for (int j = 1; j <= g.y.count; ++j) {
        if (!cellWithin(*axes[1], j, boxLow[1], boxHigh[1], from[1], to[1])) continue;
        for (int k = 1; k <= g.z.count; ++k) {
          if (!cellWithin(*axes[2], k, boxLow[2], boxHigh[2], from[2], to[2])) continue;
          visit(tables.materialMap.at(i, j, k), from, to);
        }
      }
    }
  };
  forEachCell([&](int code, const std::array<double, 3>& from, const std::array<double, 3>& to) {
    if (code != kBoneCode) return;
    for (int a = 0; a < 3; ++a) {
      denseLow[a] = hasDenseBox ? std::min(denseLow[a], from[a]) : from[a];
      denseHigh[a] = hasDenseBox ? std::max(denseHigh[a], to[a]) : to[a];
    }
    hasDenseBox = true;
  });
  forEachCell([&](int code, const std::array<double, 3>& from, const std::array<double, 3>& to) {
    bool inside = hasDenseBox;
    for (int a = 0; a < 3 && inside; ++a) {
      const double middle = 0.5 * (from[a] + to[a]);
      inside = denseLow[a] < middle && middle < denseHigh[a];
    }
    (inside ? codeInside_ : codeOutside_)[static_cast<std::size_t>(code)] = true;
  });
  for (int code = 1; code < kBoneCode; ++code) {
    if (codeOutside_[static_cast<std::size_t>(code)])
      outsideFactor_ = std::max(outsideFactor_, tables.densityFactors[code]);
  }
  for (int bin = 1; bin <= kEnergyBins; ++bin) {
    deriveWater(byBin_[bin].water, byBin_[bin]);
    deriveBone(byBin_[bin].bone, byBin_[bin]);
  }
}

void StudyTables::build(int which) {
  const CrossSectionRows& rows = tables_.crossSections[which];
  Material& m = materials_[which];
  m.pieces.assign(static_cast<std::size_t>(std::max(rows.rowCount + 1, 3)), Piece{});
  for (int k = 2; k <= rows.rowCount; ++k) {
    Piece& piece = m.pieces[k];
    // The exact engine reads rows k - 1 and k for the energies it finds in row k's interval; the
    // first interval extrapolates below, the last above.
    const double low =
        k == 2 ? kLowestEnergyKeV : std::max(rows.energyKeV[k - 1], kLowestEnergyKeV);
    const double high =
        k == rows.rowCount ? kHighestEnergyKeV : std::min(rows.energyKeV[k], kHighestEnergyKeV);
    if (!(low < high)) continue;
    const double logSpan = rows.logEnergy[k] - rows.logEnergy[k - 1];
    double curvature = 0.0;
    for (const CrossSectionRows::Column* column :
         {&rows.logCoherent, &rows.logIncoherent, &rows.logPhotoelectric}) {
      const double p = ((*column)[k] - (*column)[k - 1]) / logSpan;
      curvature = std::max(curvature, std::abs(p * (p - 1.0)));
    }
    const double longest =
        curvature > 0.0 ? low * std::sqrt(8.0 * kStepError / curvature) : high - low;
    piece.steps = std::max(1, static_cast<int>(std::ceil((high - low) / longest)));
    piece.lowKeV = low;
    piece.highKeV = high;
    piece.stepKeV = (high - low) / piece.steps;
    piece.inverseStep = piece.steps / (high - low);
    piece.first = static_cast<int>(m.nodes.size());
    for (int s = 0; s <= piece.steps; ++s) {
      const double e = s == piece.steps ? high : low + s * piece.stepKeV;
      // The exact engine's interpolation within rows k - 1 and k.
      const double t = (std::log(e) - rows.logEnergy[k - 1]) / logSpan;
      auto at = [&](const CrossSectionRows::Column& logValues) {
        return std::exp(logValues[k - 1] + t * (logValues[k] - logValues[k - 1]));
      };
      m.nodes.push_back(
          Node{at(rows.logCoherent), at(rows.logIncoherent), at(rows.logPhotoelectric)});
    }
  }
  const int cells = static_cast<int>((kHighestEnergyKeV - kLowestEnergyKeV) * kPiecesPerKeV) + 1;
  m.pieceAt.resize(static_cast<std::size_t>(cells));
  int k = 2;
  for (int c = 0; c < cells; ++c) {
    const double low = kLowestEnergyKeV + c / kPiecesPerKeV;
    while (k < rows.rowCount && !(low <= m.pieces[k].highKeV && m.pieces[k].steps > 0))
      ++k;
    m.pieceAt[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(k);
  }
}

std::size_t StudyTables::nodeCount() const {
  return materials_[kWater].nodes.size() + materials_[kBone].nodes.size();
}

void StudyTables::interpolate(int which, double energyKeV, MaterialCoefficients& out) const {
  const CrossSectionRows& rows = tables_.crossSections[which];
  const Material& m = materials_[which];
  int k = 0;
  const double cell = (energyKeV - kLowestEnergyKeV) * kPiecesPerKeV;
  if (cell >= 0.0 && cell < static_cast<double>(m.pieceAt.size())) {
    k = m.pieceAt[static_cast<std::size_t>(cell)];
    while (k < rows.rowCount && energyKeV > m.pieces[k].highKeV)
      ++k;
  } else {
    k = std::min(rows.rowCount,
                 rows.energyGuide.find(rows.energyKeV.data() + 2,
                                       rows.energyKeV.data() + rows.rowCount, energyKeV) +
                     2);
  }
  const Piece& piece = m.pieces[static_cast<std::size_t>(k)];
  if (piece.steps == 0 || !(energyKeV >= piece.lowKeV && energyKeV <= piece.highKeV)) {
    // Outside the photon energies the grid was made for: the exact interpolation.
    FlightCoefficients exact;
    if (which == kWater) {
      interpolateWaterCoefficients(tables_, energyKeV, exact);
    } else {
      interpolateBoneCoefficients(tables_, energyKeV, exact);
    }
    out = exact.material[which];
    return;
  }
  const double u = (energyKeV - piece.lowKeV) * piece.inverseStep;
  const int s = std::min(static_cast<int>(u), piece.steps - 1);
  const double t = u - s;
  const Node& a = m.nodes[static_cast<std::size_t>(piece.first + s)];
  const Node& b = m.nodes[static_cast<std::size_t>(piece.first + s + 1)];
  out.coherent = a.coherent + t * (b.coherent - a.coherent);
  out.incoherent = a.incoherent + t * (b.incoherent - a.incoherent);
  out.photoelectric = a.photoelectric + t * (b.photoelectric - a.photoelectric);
  out.total = (out.coherent + out.incoherent) + out.photoelectric;
  // One division for both fractions (each then within a rounding of the quotient).
  const double perTotal = 1.0 / out.total;
  out.photoelectricFraction = out.photoelectric * perTotal;
  out.photoCoherentFraction = (out.coherent + out.photoelectric) * perTotal;
}

MaterialCoefficients StudyTables::material(int which, double energyKeV) const {
  MaterialCoefficients m;
  interpolate(which, energyKeV, m);
  return m;
}

void StudyTables::deriveWater(const MaterialCoefficients& water, StudyCoefficients& out) const {
  const auto& factor = tables_.densityFactors;
  out.water = water;
  out.codeAttenuation[0] = 0.0;
  for (int code = 1; code < kBoneCode; ++code)
    out.codeAttenuation[code] = water.total * factor[code];
  out.waterPhotoelectricFraction = water.photoelectricFraction;
  out.waterPhotoCoherentFraction = water.photoCoherentFraction;
  // No bone cell lies outside the dense box, which holds them all. The codes there are water's
  // scaled, so their largest coefficient is water's times their largest factor: the same double,
  // since rounding keeps the order of the products.
  out.majorantOutside = water.total * outsideFactor_;
}

void StudyTables::deriveBone(const MaterialCoefficients& bone, StudyCoefficients& out) const {
  out.bone = bone;
  out.codeAttenuation[kBoneCode] = bone.total * tables_.densityFactors[kBoneCode];
  out.bonePhotoelectricFraction = bone.photoelectricFraction;
  out.bonePhotoCoherentFraction = bone.photoCoherentFraction;
  out.majorantInside = 0.0;
  for (int code = 0; code <= kMaterialCodes; ++code) {
    if (codeInside_[code])
      out.majorantInside = std::max(out.majorantInside, out.codeAttenuation[code]);
  }
}

bool StudyTables::at(double energyKeV, StudyCoefficients& out) const {
  const double bins = energyKeV / kBinWidthKeV;  // exact: the width is a power of two
  const int bin = static_cast<int>(bins);
  if (bin >= 1 && bin <= kEnergyBins && bin == bins) {
    out = byBin_[bin];
    return true;
  }
  MaterialCoefficients water;
  interpolate(kWater, energyKeV, water);
  deriveWater(water, out);
  return false;
}

const StudyCoefficients& StudyTables::lookUp(double energyKeV, StudyCoefficients& scratch,
                                             bool& complete) const {
  const double bins = energyKeV / kBinWidthKeV;  // exact: the width is a power of two
  const int bin = static_cast<int>(bins);
  if (bin >= 1 && bin <= kEnergyBins && bin == bins) {
    complete = true;
    return byBin_[bin];
  }
  MaterialCoefficients water;
  interpolate(kWater, energyKeV, water);
  deriveWater(water, scratch);
  complete = false;
  return scratch;
}

void StudyTables::completeBone(double energyKeV, StudyCoefficients& out) const {
  MaterialCoefficients bone;
  interpolate(kBone, energyKeV, bone);
  deriveBone(bone, out);
}

}  // namespace qolva
