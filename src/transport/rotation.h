#pragma once

#include "physics/photon_state.h"

namespace qolva {

// Turns the photon's direction by the polar scattering angle (cosThetaS, sinThetaS) and the
// azimuth 2 pi r, with r the one draw of this step.
void rotateDirection(PhotonState& photon, double cosThetaS, double sinThetaS, double r);

// The same, with the azimuth's cosine and sine already known.
void rotateDirectionBy(PhotonState& photon, double cosThetaS, double sinThetaS, double cosPhi,
                       double sinPhi);

}  // namespace qolva
