#include "transport/draw_tables.h"

#include <cmath>

#include "physics/constants.h"

namespace qolva {

const DrawTables& DrawTables::get() {
  static const DrawTables tables = [] {
    DrawTables t;
    for (int entry = 0; entry < kEntries; ++entry) {
      const double r = entry / LaggedFibonacci::kDivisor;  // what next() returns for the entry
      t.minusLog[entry] = entry == 0 ? 0.0 : -std::log(r);
      const double phi = r * (2.0 * kPi);
      t.cosAzimuth[entry] = std::cos(phi);
      t.sinAzimuth[entry] = std::sin(phi);
    }
    return t;
  }();
  return tables;
}

}  // namespace qolva
