#include "transport/interaction.h"

namespace qolva {

InteractionKind chooseInteraction(const MaterialCoefficients& m, double r) {
  if (r < m.photoelectricFraction) return InteractionKind::PhotoelectricAbsorption;
  if (r < m.photoCoherentFraction) return InteractionKind::CoherentScattering;
  return InteractionKind::IncoherentScattering;
}

}  // namespace qolva
