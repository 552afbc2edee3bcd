#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "receptor/detector_coefficients_table.h"

namespace qolva {

// What the receptor's plane is: an ideal reference or a real converting layer.
//  - AirKerma: a thin air detector, E·(μen/ρ)air/|cosθ| per photon (the receptor's Kd).
//  - Energy: every photon's whole energy, the receptor's energy images.
//  - CsI (caesium iodide, indirect flat panel), Gos (gadolinium oxysulphide, a screen or an
//    indirect panel), ASe (amorphous selenium, direct): a layer of the phosphor or photoconductor
//    behind a carbon-fibre front cover, which absorbs a share of each photon that depends on its
//    energy and its angle.
enum class DetectorKind { AirKerma, Energy, CsI, Gos, ASe };

inline constexpr double kDetectorLayerMgMin = 10.0;    // mg/cm²
inline constexpr double kDetectorLayerMgMax = 1000.0;  // mg/cm²
inline constexpr double kDetectorCoverMmMax = 5.0;     // mm of carbon fibre
inline constexpr double kDetectorCoverMmDefault = 1.0;

struct DetectorDesign {
  DetectorKind kind = DetectorKind::AirKerma;
  // The layer's areal density, mg/cm² (a layer kind only).
  double layerMgPerCm2 = 0.0;
  // The front cover: a carbon-fibre composite (70 % carbon fibre, 30 % epoxy resin by mass, at
  // 1.55 g/cm³: the grid cover's material), crossed at the photon's angle. 0 for none.
  double coverMm = kDetectorCoverMmDefault;

  bool isLayer() const {
    return kind == DetectorKind::CsI || kind == DetectorKind::Gos || kind == DetectorKind::ASe;
  }
  bool operator==(const DetectorDesign&) const = default;
};

// The built-in layers: CsI:Tl 600 µm of 4.51 g/cm³ at a packing fraction of 0.80 (216 mg/cm²),
// Gd₂O₂S:Tb 133 mg/cm² (a regular screen or panel), a-Se 500 µm of 4.28 g/cm³ (214 mg/cm²).
double defaultLayerMgPerCm2(DetectorKind kind);
// A design of the kind with its default layer and cover; the ideal kinds have neither.
DetectorDesign detectorOfKind(DetectorKind kind);

// "kerma", "energy", "csi", "gos", "ase": as options and the run's JSON name them.
const char* detectorName(DetectorKind kind);
std::optional<DetectorKind> detectorNamed(std::string_view name);
// The material as a reader names it: "air kerma", "CsI", "Gd2O2S", "a-Se".
const char* detectorMaterial(DetectorKind kind);

// Why a design cannot be, or empty.
std::string detectorDesignError(const DetectorDesign& design);

// What one photon gives the detector: the chance that it interacts in the layer (the detected
// quanta) and the energy it leaves there (keV), both as expectations over where and how it
// interacts. For the air-kerma kind the energy is E·(μen/ρ)air/|cosθ| in keV·cm²/g.
struct DetectorHit {
  double quanta = 0.0;
  double energyKeV = 0.0;
};

// The layer's coefficients at one energy, interpolated between the rows of its table.
struct LayerCoefficients {
  double totalCm2PerG = 0.0, photoCm2PerG = 0.0, incoherentCm2PerG = 0.0, coherentCm2PerG = 0.0;
  double kShellShare[2] = {0.0, 0.0};
};

// The model of a layer, computed from its coefficients by integrating over the depth of the
// interaction. Per photon of energy E, direction cosine c to the plane's normal:
//   cover:  T = exp(−μc·tc/c)
//   quanta: q = T·(1 − exp(−μ·m/c)), μ the total mass attenuation (CS_Total), m the layer's g/cm²
//   energy: ε = T·E·∫ over the depth t of the photoabsorptions and Compton scatterings
//     (density μ′/c·exp(−μ′t/c), μ′ = photoelectric + incoherent) of what each leaves:
//       photoelectric: E less each K-fluorescence photon that escapes, ω·share·E_line·P(t)
//       Compton: the electron's mean share of E (Klein–Nishina), and the scattered photon, at its
//         mean energy, less its chance P(t) to escape
//     P(t) = ½[E₂(μ_line·t) + E₂(μ_line·(m − t))]: an isotropic emitter at depth t in a slab,
//     escaping through the front or the back face.
// Neglected (see data/README.md for their size): coherent scattering, taken to leave the photon
// on its way (it deflects it by a few degrees, and counts in q, not in ε); the L fluorescence
// (below 9 keV, absorbed within microns); the escape of a photon scattered a second time and
// that of the fluorescence of a reabsorbed scattered photon; the photoelectrons' range; the
// binding of the electrons in Compton scattering (xraylib's incoherent cross section has it,
// the energy split does not).
class DetectorLayerModel {
 public:
  explicit DetectorLayerModel(const DetectorDesign& design);

  LayerCoefficients coefficients(double energyKeV) const;
  double coverTransmission(double energyKeV, double cosTheta) const;
  // The depth integral, by Gauss–Legendre quadrature in the interaction's cumulative probability
  // (so that grazing photons, which interact in a thin skin, are integrated as well).
  DetectorHit exact(double energyKeV, double cosTheta) const;
  // The same with the kept share given (as a table holds it).
  DetectorHit hitWithKeptShare(double energyKeV, double cosTheta, double keptShare) const;
  // ε / (E·T·q′), q′ = 1 − exp(−μ′m/c): the mean share of its energy a photon leaves when it is
  // absorbed or scattered in the layer.
  double keptShare(double energyKeV, double cosTheta) const;
  // 1 − exp(−μ′m/c) and 1 − exp(−μm/c): the interaction chances without the cover.
  double depositingChance(double energyKeV, double cosTheta) const;
  double interactionChance(double energyKeV, double cosTheta) const;

  const DetectorDesign& design() const { return design_; }
  // The table rows, so that a table built on them keeps both sides of every edge.
  std::span<const DetectorCoefficientRow> rows() const { return rows_; }

 private:
  DetectorDesign design_;
  double layerGPerCm2_ = 0.0;
  double coverCm_ = 0.0;
  std::span<const DetectorCoefficientRow> rows_;
  std::span<const DetectorFluorescence> fluorescence_;
  std::vector<double> nodes_, weights_;  // Gauss–Legendre on (0, 1)
};

// E₂(x) = ∫₁^∞ e^(−xt)/t² dt, the exponential integral of order 2; E₂(0) = 1.
double exponentialIntegral2(double x);
// The mean share of its energy a photon of energy E gives the electron in Compton scattering on
// a free electron at rest (Klein–Nishina), σtr/σ.
double comptonElectronShare(double energyKeV);

// The response a receptor applies to each photon it tallies: the model's kept share tabulated at
// construction on energies 0.5 keV apart (with both sides of every edge) and cosines from 0 to 1,
// interpolated bilinearly; the interaction chances and the cover are computed exactly from the
// interpolated coefficients. For the energy kind {1, E}; for the air-kerma kind the receptor's
// own kerma term. Shared between the receptors of one run's blocks.
class DetectorResponse {
 public:
  explicit DetectorResponse(const DetectorDesign& design);

  DetectorHit operator()(double energyKeV, double cosTheta) const;
  const DetectorDesign& design() const { return design_; }
  const DetectorLayerModel* model() const { return model_ ? &*model_ : nullptr; }

  static constexpr double kEnergyStepKeV = 0.5;
  static constexpr int kCosines = 41;  // cosθ = (k / 40)², denser towards grazing

 private:
  DetectorDesign design_;
  std::optional<DetectorLayerModel> model_;
  std::vector<double> energiesKeV_;
  std::vector<double> cosines_;
  std::vector<double> kept_;  // [energy][cosine]
};

std::shared_ptr<const DetectorResponse> makeDetectorResponse(const DetectorDesign& design);

}  // namespace qolva
