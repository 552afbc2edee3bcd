#include "receptor/detector_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "quality/air_kerma.h"
#include "receptor/antiscatter_grid.h"

namespace qolva {
namespace {

constexpr double kElectronRestKeV = 510.99895;  // CODATA 2018, m_e c²
constexpr int kDepthNodes = 32;
constexpr int kAngleNodes = 64;

// Gauss–Legendre nodes and weights on (0, 1), by Newton's method on P_n.
void gaussLegendre(int n, std::vector<double>& nodes, std::vector<double>& weights) {
  nodes.assign(n, 0.0);
  weights.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    double derivative = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0;
      double p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / derivative;
      x -= step;
      if (std::fabs(step) < 1e-15) break;
    }
    nodes[i] = 0.5 * (1.0 - x);
    weights[i] = 1.0 / ((1.0 - x * x) * derivative * derivative);  // 2/(…) halved for (0, 1)
  }
}

std::span<const DetectorCoefficientRow> rowsOf(DetectorKind kind) {
  switch (kind) {
    case DetectorKind::CsI:
      return kCsiCoefficients;
    case DetectorKind::Gos:
      return kGosCoefficients;
    case DetectorKind::ASe:
      return kSeleniumCoefficients;
    default:
      return {};
  }
}

std::span<const DetectorFluorescence> fluorescenceOf(DetectorKind kind) {
  switch (kind) {
    case DetectorKind::CsI:
      return kCsiFluorescence;
    case DetectorKind::Gos:
      return kGosFluorescence;
    case DetectorKind::ASe:
      return kSeleniumFluorescence;
    default:
      return {};
  }
}

// The last row at or below e (the first row below the table's start), so that [i, i + 1] holds
// it; at the two rows of an edge, an energy between them takes the lower one.
std::size_t rowBelow(std::span<const DetectorCoefficientRow> rows, double e) {
  const auto above = std::upper_bound(rows.begin(), rows.end(), e,
                                      [](double v, const auto& row) { return v < row.energyKeV; });
  const std::size_t i =
      above == rows.begin() ? 0 : static_cast<std::size_t>(above - rows.begin()) - 1;
  return std::min(i, rows.size() - 2);
}

struct DetectorKindInfo {
  DetectorKind kind;
  const char* name;
  const char* material;
  double defaultMg;
};
constexpr DetectorKindInfo kKinds[] = {
    {DetectorKind::AirKerma, "kerma", "air kerma", 0.0},
    {DetectorKind::Energy, "energy", "energy", 0.0},
    {DetectorKind::CsI, "csi", "CsI", 216.0},
    {DetectorKind::Gos, "gos", "Gd2O2S", 133.0},
    {DetectorKind::ASe, "ase", "a-Se", 214.0},
};

const DetectorKindInfo& infoOf(DetectorKind kind) {
  for (const DetectorKindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  return kKinds[0];
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

}  // namespace

double defaultLayerMgPerCm2(DetectorKind kind) {
  return infoOf(kind).defaultMg;
}

DetectorDesign detectorOfKind(DetectorKind kind) {
  DetectorDesign d;
  d.kind = kind;
  d.layerMgPerCm2 = defaultLayerMgPerCm2(kind);
  d.coverMm = d.isLayer() ? kDetectorCoverMmDefault : 0.0;
  return d;
}

const char* detectorName(DetectorKind kind) {
  return infoOf(kind).name;
}

const char* detectorMaterial(DetectorKind kind) {
  return infoOf(kind).material;
}

std::optional<DetectorKind> detectorNamed(std::string_view name) {
  for (const DetectorKindInfo& info : kKinds) {
    if (name == info.name) return info.kind;
  }
  return std::nullopt;
}

std::string detectorDesignError(const DetectorDesign& d) {
  if (!d.isLayer()) {
    if (d.layerMgPerCm2 != 0.0 || d.coverMm != 0.0)
      return std::string("the ") + detectorName(d.kind) +
             " detector is ideal: it has no layer and no cover";
    return {};
  }
  if (!(d.layerMgPerCm2 >= kDetectorLayerMgMin && d.layerMgPerCm2 <= kDetectorLayerMgMax))
    return "layer of " + number(d.layerMgPerCm2) + " mg/cm² is outside " +
           number(kDetectorLayerMgMin) + " to " + number(kDetectorLayerMgMax);
  if (!(d.coverMm >= 0.0 && d.coverMm <= kDetectorCoverMmMax))
    return "cover of " + number(d.coverMm) + " mm is outside 0 to " + number(kDetectorCoverMmMax);
  return {};
}

double exponentialIntegral2(double x) {
  if (!(x > 0.0)) return 1.0;
  if (x > 700.0) return 0.0;
  // E₁ by its series below 1 and its continued fraction above (Lentz), as E₂ = e^(−x) − x·E₁.
  double e1 = 0.0;
  if (x <= 1.0) {
    constexpr double kEulerGamma = 0.57721566490153286;
    double term = 1.0;
    double sum = 0.0;
    for (int k = 1; k < 60; ++k) {
      term *= -x / k;
      sum += term / k;
      if (std::fabs(term / k) < 1e-17 * std::fabs(sum)) break;
    }
    e1 = -kEulerGamma - std::log(x) - sum;
  } else {
    double b = x + 1.0;
    double c = 1e300;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 200; ++i) {
      const double a = -static_cast<double>(i) * i;
      b += 2.0;
      d = 1.0 / (a * d + b);
      c = b + a / c;
      const double delta = c * d;
      h *= delta;
      if (std::fabs(delta - 1.0) < 1e-16) break;
    }
    e1 = h * std::exp(-x);
  }
  return std::exp(-x) - x * e1;
}

double comptonElectronShare(double energyKeV) {
  // σtr/σ = ∫ (1 − E′/E) dσ / ∫ dσ over the Klein–Nishina cross section in cos θ.
  static const auto nodes = [] {
    std::vector<double> n, w;
    gaussLegendre(kAngleNodes, n, w);
    return std::pair{n, w};
  }();
  const double k = energyKeV / kElectronRestKeV;
  double sigma = 0.0;
  double transferred = 0.0;
  for (std::size_t i = 0; i < nodes.first.size(); ++i) {
    const double mu = 2.0 * nodes.first[i] - 1.0;
    const double ratio = 1.0 / (1.0 + k * (1.0 - mu));  // E′/E
    const double dsigma = ratio * ratio * (ratio + 1.0 / ratio - (1.0 - mu * mu));
    sigma += nodes.second[i] * dsigma;
    transferred += nodes.second[i] * dsigma * (1.0 - ratio);
  }
  return transferred / sigma;
}

DetectorLayerModel::DetectorLayerModel(const DetectorDesign& design)
    : design_(design),
      layerGPerCm2_(design.layerMgPerCm2 * 1e-3),
      coverCm_(design.coverMm * 0.1),
      rows_(rowsOf(design.kind)),
      fluorescence_(fluorescenceOf(design.kind)) {
  gaussLegendre(kDepthNodes, nodes_, weights_);
}

LayerCoefficients DetectorLayerModel::coefficients(double e) const {
  const std::size_t i = rowBelow(rows_, e);
  const DetectorCoefficientRow& a = rows_[i];
  const DetectorCoefficientRow& b = rows_[i + 1];
  const double t = std::log(e / a.energyKeV) / std::log(b.energyKeV / a.energyKeV);
  auto logLog = [t](double va, double vb) {
    return std::exp(std::log(va) + t * std::log(vb / va));
  };
  LayerCoefficients c;
  c.totalCm2PerG = logLog(a.totalCm2PerG, b.totalCm2PerG);
  c.photoCm2PerG = logLog(a.photoCm2PerG, b.photoCm2PerG);
  c.incoherentCm2PerG = logLog(a.incoherentCm2PerG, b.incoherentCm2PerG);
  c.coherentCm2PerG = logLog(a.coherentCm2PerG, b.coherentCm2PerG);
  for (int j = 0; j < 2; ++j)
    c.kShellShare[j] = a.kShellShare[j] + t * (b.kShellShare[j] - a.kShellShare[j]);
  return c;
}

double DetectorLayerModel::coverTransmission(double e, double cosTheta) const {
  if (coverCm_ == 0.0) return 1.0;
  static const GridAttenuation attenuation;
  return std::exp(-attenuation.coverPerCm(GridCover::CarbonFibre, e) * coverCm_ /
                  std::fabs(cosTheta));
}

double DetectorLayerModel::depositingChance(double e, double cosTheta) const {
  const LayerCoefficients c = coefficients(e);
  return -std::expm1(-(c.photoCm2PerG + c.incoherentCm2PerG) * layerGPerCm2_ / std::fabs(cosTheta));
}

double DetectorLayerModel::interactionChance(double e, double cosTheta) const {
  return -std::expm1(-coefficients(e).totalCm2PerG * layerGPerCm2_ / std::fabs(cosTheta));
}

double DetectorLayerModel::keptShare(double e, double cosTheta) const {
  const double c = std::fabs(cosTheta);
  const LayerCoefficients k = coefficients(e);
  const double m = layerGPerCm2_;
  const double depositing = k.photoCm2PerG + k.incoherentCm2PerG;
  const double chance = -std::expm1(-depositing * m / c);
  const double photoShare = k.photoCm2PerG / depositing;
  const double comptonShare = k.incoherentCm2PerG / depositing;
  // What a fluorescence photon of each line costs the photon, per unit of its escape chance.
  struct Line {
    double muCm2PerG;
    double lostShare;  // ω · K share · line share · E_line / E
  };
  std::vector<Line> lines;
  for (std::size_t j = 0; j < fluorescence_.size(); ++j) {
    const DetectorFluorescence& f = fluorescence_[j];
    for (auto [lineKeV, share] : {std::pair{f.alphaKeV, f.alphaShare}, {f.betaKeV, f.betaShare}}) {
      const double lost = f.fluorescenceYield * k.kShellShare[j] * share * lineKeV / e;
      if (lost > 0.0) lines.push_back({coefficients(lineKeV).totalCm2PerG, lost});
    }
  }
  const double electron = comptonElectronShare(e);
  const double scatteredMu = coefficients(e * (1.0 - electron)).totalCm2PerG;
  auto escape = [m](double mu, double t) {
    return 0.5 * (exponentialIntegral2(mu * t) + exponentialIntegral2(mu * (m - t)));
  };
  double kept = 0.0;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    // The depth (g/cm², along the normal) below which a share u of the interactions happen.
    const double t = std::min(m, -(c / depositing) * std::log1p(-nodes_[i] * chance));
    double photo = 1.0;
    for (const Line& line : lines)
      photo -= line.lostShare * escape(line.muCm2PerG, t);
    const double compton = electron + (1.0 - electron) * (1.0 - escape(scatteredMu, t));
    kept += weights_[i] * (photoShare * photo + comptonShare * compton);
  }
  return kept;
}

DetectorHit DetectorLayerModel::hitWithKeptShare(double e, double cosTheta, double kept) const {
  const double c = std::fabs(cosTheta);
  const LayerCoefficients k = coefficients(e);
  const double cover = coverTransmission(e, c);
  const double slant = layerGPerCm2_ / c;
  const double interacting = -std::expm1(-k.totalCm2PerG * slant);
  const double depositing = -std::expm1(-(k.photoCm2PerG + k.incoherentCm2PerG) * slant);
  return {cover * interacting, cover * e * depositing * kept};
}

DetectorHit DetectorLayerModel::exact(double e, double cosTheta) const {
  return hitWithKeptShare(e, cosTheta, keptShare(e, cosTheta));
}

DetectorResponse::DetectorResponse(const DetectorDesign& design) : design_(design) {
  if (!design.isLayer()) return;
  model_.emplace(design);
  // Energies every 0.5 keV over the table, with the rows of each edge pair in between.
  const auto rows = model_->rows();
  for (double e = rows.front().energyKeV; e <= rows.back().energyKeV + 1e-9; e += kEnergyStepKeV)
    energiesKeV_.push_back(e);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i + 1].energyKeV - rows[i].energyKeV < 1e-6) {
      energiesKeV_.push_back(rows[i].energyKeV);
      energiesKeV_.push_back(rows[i + 1].energyKeV);
    }
  }
  std::sort(energiesKeV_.begin(), energiesKeV_.end());
  for (int k = 0; k < kCosines; ++k) {
    const double s = static_cast<double>(k) / (kCosines - 1);
    cosines_.push_back(s * s);
  }
  kept_.reserve(energiesKeV_.size() * cosines_.size());
  for (double e : energiesKeV_) {
    for (double c : cosines_)
      kept_.push_back(model_->keptShare(e, c));
  }
}

DetectorHit DetectorResponse::operator()(double e, double cosTheta) const {
  const double c = std::fabs(cosTheta);
  switch (design_.kind) {
    case DetectorKind::AirKerma:
      return {1.0, e * airMassEnergyAbsorption(e) / c};
    case DetectorKind::Energy:
      return {1.0, e};
    default:
      break;
  }
  const double clamped = std::clamp(e, energiesKeV_.front(), energiesKeV_.back());
  auto above = std::upper_bound(energiesKeV_.begin(), energiesKeV_.end(), clamped);
  std::size_t i = above == energiesKeV_.begin()
                      ? 0
                      : static_cast<std::size_t>(above - energiesKeV_.begin()) - 1;
  i = std::min(i, energiesKeV_.size() - 2);
  const double te = (clamped - energiesKeV_[i]) / (energiesKeV_[i + 1] - energiesKeV_[i]);
  // Cosines (k / 40)²: the cell from the square root.
  const double s = std::sqrt(std::min(c, 1.0)) * (kCosines - 1);
  const int k = std::min(static_cast<int>(s), kCosines - 2);
  const double tc = (std::min(c, 1.0) - cosines_[k]) / (cosines_[k + 1] - cosines_[k]);
  const std::size_t n = cosines_.size();
  auto at = [&](std::size_t ie, int ic) { return kept_[ie * n + ic]; };
  const double low = at(i, k) + tc * (at(i, k + 1) - at(i, k));
  const double high = at(i + 1, k) + tc * (at(i + 1, k + 1) - at(i + 1, k));
  const double kept = low + te * (high - low);
  return model_->hitWithKeptShare(e, c, kept);
}

std::shared_ptr<const DetectorResponse> makeDetectorResponse(const DetectorDesign& design) {
  return std::make_shared<const DetectorResponse>(design);
}

}  // namespace qolva
