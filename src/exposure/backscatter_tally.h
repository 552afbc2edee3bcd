#pragma once

#include <cstdint>
#include <memory>

#include "physics/photon_state.h"
#include "transport/history_observer.h"

namespace qolva {

// The entrance surface z = 0 as a second watching plane, for the backscatter factor. Over a
// square of 4 x 4 cm around the beam axis it sums the air kerma that crosses it, as
// Σ E·(μen/ρ)air(E)/|cosθ| (keV·cm²/g; over the square's area, the kerma per photon that a thin
// air detector there would read): downwards for each photon entering the phantom, upwards for each
// history that ends by leaving the phantom towards the tube, carried in a straight line from the
// start of its last flight to the surface. The tally only watches: it draws no random number and
// changes nothing of the run.
class BackscatterTally final : public HistoryObserver {
 public:
  static constexpr double kHalfSideCm = 2.0;  // the square |x - 20| <= 2, |y - 20| <= 2 cm

  void startHistory() override;
  void entered(const PhotonState& photon) override;
  // The photon at the one entry point on the axis: it would have gone straight down.
  void unfollowed(double keV) override;
  void escape(const PhotonState& photon) override;

  // Where a photon leaving the phantom upwards crosses the surface, or false when it does not go
  // up. The arithmetic is the receptor's, in the same order.
  static bool crossing(const PhotonState& photon, double& x, double& y);
  static bool inSquare(double x, double y);

  void clear() override;
  void add(const BackscatterTally& other);
  void addFrom(const HistoryObserver& other) override {
    add(static_cast<const BackscatterTally&>(other));
  }
  std::unique_ptr<HistoryObserver> emptyCopy() const override {
    return std::make_unique<BackscatterTally>();
  }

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
