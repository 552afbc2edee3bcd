#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "physics/geometry.h"
#include "physics/photon_state.h"
#include "transport/history_observer.h"

namespace qolva {

// The entrance surface z = 0 as a second watching plane, for the backscatter factor. Over a
// square around the beam axis (its size below) it sums the air kerma that crosses it, as
// Σ E·(μen/ρ)air(E)/|cosθ| (keV·cm²/g; over the square's area, the kerma per photon that a thin
// air detector there would read): downwards for each photon entering the phantom, upwards for each
// history that ends by leaving the phantom towards the tube, carried in a straight line from the
// start of its last flight to the surface. The tally only watches: it draws no random number and
// changes nothing of the run.
//
// The published backscatter factor is a point value on the axis; the square only gathers enough
// photons to measure it. Backscatter falls off towards the field's edge, so over a small field a
// square of 4 cm would average in that fall and read low (at 5 × 5 cm about 2 % below the axis).
// Along each axis the square's side is therefore the smaller of 4 cm and half the field's side
// (a rectangle on a narrow rectangular field): 4 × 4 cm for every field of 8 cm and more, the
// default 25 × 25 cm among them.
class BackscatterTally final : public HistoryObserver {
 public:
  static constexpr double kLargestHalfSideCm = 2.0;  // |x - 20| <= 2, |y - 20| <= 2 cm at most

  // The square's half side along an axis whose field side is `fieldSideCm`: the smaller of 2 cm and
  // a quarter of the field's side.
  static double halfSideCm(double fieldSideCm);

  // The square of the default field, 25 × 25 cm.
  BackscatterTally() = default;
  explicit BackscatterTally(const geometry::ExperimentSettings& experiment);

  // The square of another field, for the histories that follow; the owner starts the sums anew
  // when the field changes, as it does every tally's.
  void setField(const geometry::ExperimentSettings& experiment);
  double halfSideXCm() const { return halfSideXCm_; }
  double halfSideYCm() const { return halfSideYCm_; }

  void startHistory() override;
  void entered(const PhotonState& photon) override;
  // The photon at the one entry point on the axis: it would have gone straight down.
  void unfollowed(double keV) override;
  void escape(const PhotonState& photon) override;

  // Where a photon leaving the phantom upwards crosses the surface, or false when it does not go
  // up. The arithmetic is the receptor's, in the same order.
  static bool crossing(const PhotonState& photon, double& x, double& y);
  bool inSquare(double x, double y) const;

  // Zeroes the sums; the square stays.
  void clear() override;
  // Adds the sums of a tally of the same square.
  void add(const BackscatterTally& other);
  void addFrom(const HistoryObserver& other) override {
    add(static_cast<const BackscatterTally&>(other));
  }
  std::unique_ptr<HistoryObserver> emptyCopy() const override {
    auto copy = std::make_unique<BackscatterTally>(*this);
    copy->clear();
    return copy;
  }
  void swapTallies(HistoryObserver& other) noexcept override {
    static_assert(std::is_nothrow_move_constructible_v<BackscatterTally> &&
                  std::is_nothrow_move_assignable_v<BackscatterTally>);
    std::swap(*this, static_cast<BackscatterTally&>(other));
  }
  const char* name() const override { return "backscatter"; }
  unsigned events() const override { return kStartHistory | kEntered | kUnfollowed | kEscape; }

  // The sums over histories, keV·cm²/g; and for the uncertainty, the sums of each history's
  // squares and of its product of the two (keV²·cm⁴/g²). A history enters once and leaves once,
  // so what it adds to either sum is one term.
  double incidentKermaSum = 0.0;
  double backscatterKermaSum = 0.0;
  double incidentSquares = 0.0;
  double backscatterSquares = 0.0;
  double incidentTimesBackscatter = 0.0;
  std::uint64_t histories = 0;

 private:
  double halfSideXCm_ = kLargestHalfSideCm;
  double halfSideYCm_ = kLargestHalfSideCm;
  double historyIncident_ = 0.0;  // what the current history added to the incident sum
};

// BSF = 1 + backscatter / incident, and its standard uncertainty (NaN below two histories or
// without any incident kerma in the square).
struct BackscatterFactor {
  double value = 0.0;
  double sigma = 0.0;
};
BackscatterFactor backscatterFactor(const BackscatterTally& tally);

}  // namespace qolva
