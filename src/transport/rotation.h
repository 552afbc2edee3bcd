#pragma once

#include "physics/photon_state.h"

namespace qolva {

// Turns the photon's direction by the polar scattering angle (cosThetaS, sinThetaS) and the
// azimuth 2 pi r, with r the one draw of this step.
void rotateDirection(PhotonState& photon, double cosThetaS, double sinThetaS, double r);

}  // namespace qolva
