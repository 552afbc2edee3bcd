#include "receptor/radiograph_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qolva {

double RadiographScale::exposure(double energyKeV) const {
  if (!(energyKeV > 0.0)) return 0.0;  // unexposed film stays clear
  if (!(largestKeV > faintestKeV)) return 1.0;
  return std::clamp(std::log(energyKeV / faintestKeV) / std::log(largestKeV / faintestKeV), 0.0,
                    1.0);
}

RadiographScale radiographScale(const std::vector<double>& energyKeV) {
  std::vector<double> exposed;
  for (const double e : energyKeV) {
    if (e > 0.0) exposed.push_back(e);
  }
  if (exposed.empty()) return {};
  std::sort(exposed.begin(), exposed.end());
  const auto faint =
      static_cast<std::size_t>(RadiographScale::kFaintPercentile * (exposed.size() - 1));
  return RadiographScale{exposed[faint], exposed.back()};
}

RadiographScale sharedScale(const RadiographScale& a, const RadiographScale& b) {
  if (!(b.largestKeV > 0.0)) return a;
  if (!(a.largestKeV > 0.0)) return b;
  return {std::min(a.faintestKeV, b.faintestKeV), std::max(a.largestKeV, b.largestKeV)};
}

}  // namespace qolva
