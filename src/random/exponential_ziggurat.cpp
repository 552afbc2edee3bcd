#include "random/exponential_ziggurat.h"

namespace qolva {

ExponentialZiggurat::ExponentialZiggurat() {
  // Each layer above the base is a rectangle of the common area from the axis to the curve at
  // its lower edge: x_[i] (f_[i + 1] - f_[i]) = kArea, so f_[i + 1] = f_[i] + kArea / x_[i].
  x_[0] = kArea / std::exp(-kR);
  x_[1] = kR;
  for (int i = 1; i < kLayers - 1; ++i)
    x_[i + 1] = -std::log(std::exp(-x_[i]) + kArea / x_[i]);
  x_[kLayers] = 0.0;
  for (int i = 0; i <= kLayers; ++i)
    f_[i] = std::exp(-x_[i]);
  f_[0] = 0.0;  // the base layer reaches down to the axis (its tail is handled apart)
}

}  // namespace qolva
