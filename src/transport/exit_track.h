#pragma once

#include "transport/run_view.h"

namespace qolva {

// The side view shows x from -5 to 45 cm and z from -20 to 30 cm.
inline constexpr double kViewLeftCm = -5.0;
inline constexpr double kViewRightCm = 45.0;
inline constexpr double kViewTopCm = -20.0;
inline constexpr double kViewBottomCm = 30.0;

struct ViewPoint {
  double x = 0.0;
  double z = 0.0;
};

// Where the escaping flight, continued in its direction, meets the border of the side view.
ViewPoint exitTrackBorderPoint(const ExitTrack& track);

}  // namespace qolva
