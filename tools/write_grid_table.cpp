// Writes the anti-scatter grid's attenuation table as CSV, for the package's data directory: the
// numbers the program computes with, and their source.
#include <cstdio>

#include "receptor/grid_attenuation_table.h"

int main() {
  std::printf(
      "# Linear attenuation coefficients (1/cm) for the anti-scatter grid: xraylib CS_Total times\n"
      "# density; lead 11.35 g/cm3, aluminium 2.699 g/cm3, fibre interspace cellulose C6H10O5 at\n"
      "# 1.0 g/cm3. Interpolated log-log; each lead edge is two rows 1e-9 keV apart.\n"
      "energyKeV,leadPerCm,aluminiumPerCm,fibrePerCm\n");
  for (const auto& row : qolva::kGridAttenuationTable)
    std::printf("%.15g,%.10g,%.10g,%.10g\n", row.energyKeV, row.leadPerCm, row.aluminiumPerCm,
                row.fibrePerCm);
  return 0;
}
