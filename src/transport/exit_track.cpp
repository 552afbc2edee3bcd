#include "transport/exit_track.h"

namespace qolva {

ViewPoint exitTrackBorderPoint(const ExitTrack& t) {
  const double u = t.sinTheta * t.cosPhi;  // x part of the direction
  const double w = t.cosTheta;             // z part
  const double m = (t.z - t.zEnd) / (t.x - t.xEnd);
  const double q = t.z - m * t.x;
  const double xTop = (kViewTopCm - q) / m;
  const double xBottom = (kViewBottomCm - q) / m;

  // Either the border line the flight meets is horizontal (z fixed) or vertical (x fixed).
  auto atZ = [&](double zB) { return ViewPoint{t.x + ((zB - t.z) / w) * u, zB}; };
  auto atX = [&](double xB) { return ViewPoint{xB, t.z + ((xB - t.x) / u) * w}; };

  if (t.cosTheta <= 0.0 && t.cosPhi >= 0.0)
    return xTop <= kViewRightCm ? atZ(kViewTopCm) : atX(kViewRightCm);
  if (t.cosTheta <= 0.0 && t.cosPhi <= 0.0)
    return xTop >= kViewLeftCm ? atZ(kViewTopCm) : atX(kViewLeftCm);
  if (t.cosTheta >= 0.0 && t.cosPhi <= 0.0)
    return xBottom >= kViewLeftCm ? atZ(kViewBottomCm) : atX(kViewLeftCm);
  return xBottom <= kViewRightCm ? atZ(kViewBottomCm) : atX(kViewRightCm);
}

}  // namespace qolva
