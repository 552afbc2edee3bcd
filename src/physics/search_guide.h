#pragma once

#include <algorithm>
#include <vector>

namespace qolva {

// std::upper_bound over a rising table, found from a guide of equal steps over the values looked
// for: a lookup and a step or two instead of a halving search, whose turns no processor can
// predict. The answer is the same whatever cell of the guide a value falls in. Over a table that
// does not rise (or holds a NaN), and for a value outside the guide, it is std::upper_bound itself.
class SearchGuide {
 public:
  SearchGuide() = default;
  // For the table [first, last), and values from `low` to `high` in `steps` equal steps.
  SearchGuide(const double* first, const double* last, double low, double high, int steps) {
    if (!(low < high) || steps < 1 || !std::is_sorted(first, last) ||
        std::any_of(first, last, [](double v) { return v != v; })) {
      return;
    }
    low_ = low;
    high_ = high;
    perStep_ = steps / (high - low);
    start_.resize(static_cast<std::size_t>(steps));
    for (int s = 0; s < steps; ++s)
      start_[s] = static_cast<int>(std::upper_bound(first, last, low + s / perStep_) - first);
  }

  // std::upper_bound(first, last, v) - first, for the table the guide was made for.
  int find(const double* first, const double* last, double v) const {
    if (start_.empty() || !(v >= low_ && v < high_)) {
      return static_cast<int>(std::upper_bound(first, last, v) - first);
    }
    const auto cell = std::min(static_cast<std::size_t>((v - low_) * perStep_), start_.size() - 1);
    int i = start_[cell];
    // Whatever the start, these steps end on the first entry above v: the entries below the
    // answer are all at most v, the ones from it on above it.
    while (i > 0 && v < first[i - 1])
      --i;
    const int n = static_cast<int>(last - first);
    while (i < n && !(v < first[i]))
      ++i;
    return i;
  }

 private:
  double low_ = 0.0, high_ = 0.0, perStep_ = 0.0;
  std::vector<int> start_;
};

}  // namespace qolva
