#include "transport/rotation.h"

#include <cmath>

#include "physics/constants.h"

namespace qolva {

void rotateDirection(PhotonState& photon, double cosThetaS, double sinThetaS, double r) {
  const double phi = r * (2.0 * kPi);
  rotateDirectionBy(photon, cosThetaS, sinThetaS, std::cos(phi), std::sin(phi));
}

void rotateDirectionBy(PhotonState& photon, double cosThetaS, double sinThetaS, double cp,
                       double sp) {
  const double w = photon.cosTheta;
  const double sinTheta = photon.sinTheta;

  // Spherical law of cosines in the triangle of +z, the old and the new direction.
  double wNew = cosThetaS * w + sinThetaS * sinTheta * cp;
  if (wNew > 1.0) wNew = 1.0;
  if (wNew < -1.0) wNew = -1.0;
  const double sinThetaNew = std::sqrt(1.0 - wNew * wNew);

  double cosPhiNew;
  double sinPhiNew;
  if (sinThetaNew == 0.0) {
    // Along the z axis the azimuth means nothing; fix it so that the direction stays a unit vector.
    sinPhiNew = 0.0;
    cosPhiNew = 1.0;
  } else {
    const double sinDelta = sinThetaS * sp / sinThetaNew;  // law of sines: change of azimuth
    if (sinTheta == 0.0) {
      // From along the z axis the old azimuth means nothing, and the new one is pi - phi, not the
      // scattering azimuth phi itself: the limit of the general formula below as the old
      // direction tends to +z at azimuth 0, where cosDelta tends to -cos phi (towards -z the
      // limit would be phi; the one rule serves both). With phi uniform on [0, 2 pi), pi - phi
      // is just as uniform, so the distribution of directions is the same either way; the rule
      // fixes which direction a given draw gives.
      sinPhiNew = sp;
      cosPhiNew = -cp;
    } else {
      const double cosDelta = (cosThetaS - w * wNew) / (sinThetaNew * sinTheta);
      sinPhiNew = cosDelta * photon.sinPhi + sinDelta * photon.cosPhi;
      cosPhiNew = cosDelta * photon.cosPhi - sinDelta * photon.sinPhi;
    }
  }
  photon.cosTheta = wNew;
  photon.sinTheta = sinThetaNew;
  photon.cosPhi = cosPhiNew;
  photon.sinPhi = sinPhiNew;
}

}  // namespace qolva
