// Writes the anti-scatter grid's attenuation tables as CSV, for the package's data directory: the
// numbers the program computes with, and their source.
//   write_grid_table         the strips' and interspaces' table
//   write_grid_table cover   the carbon-fibre cover's table
#include <cstdio>
#include <cstring>

#include "receptor/grid_attenuation_table.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "cover") == 0) {
    std::printf(
        "# Linear attenuation coefficient (1/cm) of the anti-scatter grid's carbon-fibre cover:\n"
        "# 70 %% carbon fibre (C) and 30 %% epoxy resin (C21H24O4) by mass, xraylib CS_Total "
        "added\n"
        "# by those shares, times 1.55 g/cm3. Interpolated log-log. An aluminium cover takes the\n"
        "# aluminiumPerCm column of grid-attenuation.csv.\n"
        "energyKeV,carbonFibrePerCm\n");
    for (const auto& row : qolva::kGridCoverAttenuationTable)
      std::printf("%.15g,%.10g\n", row.energyKeV, row.carbonFibrePerCm);
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: write_grid_table [cover]\n");
    return 2;
  }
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
