#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace qolva {

// Exponential numbers of mean 1 by the ziggurat method (Marsaglia and Tsang 2000): the density
// e^-x is covered by 256 layers of equal area, the base one with its tail beyond R. One 64-bit
// draw gives a layer (its low 8 bits) and a point across it (its top 53 bits); in 98.9 % of the
// draws the point lies under the curve in every part of its layer and is the number, with no
// logarithm. Otherwise it lies in the layer's wedge, kept with the probability the curve gives
// (one exponential), or in the tail, where the distribution past R is R plus an exponential (one
// logarithm). The result has the exponential distribution exactly, to the resolution of the draw:
// the same distribution as -log(u), at a fraction of the cost.
class ExponentialZiggurat {
 public:
  static constexpr int kLayers = 256;
  ExponentialZiggurat();

  // `random` has nextBits() (64 uniform bits) and next() (uniform on [0, 1)).
  template <class Random>
  double operator()(Random& random) const {
    for (;;) {
      const std::uint64_t bits = random.nextBits();
      const std::size_t i = bits & (kLayers - 1);
      const double x = static_cast<double>(bits >> 11) * 0x1.0p-53 * x_[i];
      if (x < x_[i + 1]) return x;
      if (i == 0) return kR - std::log1p(-random.next());  // the tail: R + an exponential
      if (f_[i] + (f_[i + 1] - f_[i]) * random.next() < std::exp(-x)) return x;
    }
  }

  // The layers' right edges: x_[0] the base layer's width with its tail folded in (its area over
  // e^-R), x_[1] = R, falling to x_[256] = 0; and f_[i] = e^-x_[i].
  const std::array<double, kLayers + 1>& edges() const { return x_; }

  static constexpr double kR = 7.69711747013104972;
  static constexpr double kArea = 0.0039496598225815571993;  // each layer's

 private:
  std::array<double, kLayers + 1> x_{}, f_{};
};

}  // namespace qolva
