#pragma once

namespace qolva {

// μen/ρ of dry air at `energyKeV` (cm²/g), interpolated log-log between the neighbouring rows of
// the NIST table; outside the table the end rows' slope carries on.
double airMassEnergyAbsorption(double energyKeV);

}  // namespace qolva
