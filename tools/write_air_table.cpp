// Writes the air energy-absorption table that the beam-quality figures use as CSV, for the
// package's data directory: the numbers the program computes with, and their source.
#include <cstdio>

#include "quality/air_energy_absorption.h"

int main() {
  std::printf(
      "# Mass energy-absorption coefficients of dry air (near sea level), cm2/g.\n"
      "# J. H. Hubbell and S. M. Seltzer, NISTIR 5632 (1995), Table 4. Interpolated log-log.\n"
      "energyKeV,muEnOverRhoCm2PerG\n");
  for (const auto& row : qolva::quality::kDryAir)
    std::printf("%g,%g\n", row.energyKeV, row.muEnOverRho);
  return 0;
}
