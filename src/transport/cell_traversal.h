#pragma once

#include <array>

#include "physics/flight.h"
#include "physics/voxel_grid.h"

namespace qolva {

// Walks a prepared flight through the cell grid. The free path is measured in water; in each cell
// the rest of it reaches pathLength * mu(water) / mu(cell), so the path is used up in units of
// attenuation whatever the cells hold. Leaves the flight's end point in xEnd, yEnd, zEnd. A flight
// that reaches past the far side of the grid is charged for every cell it crosses on the way there,
// and ends once it has crossed the last wall.
void traverseFlight(const VoxelGrid& grid, const MaterialMap& map,
                    const std::array<double, kMaterialCodes + 1>& codeAttenuation,
                    FlightSegment& flight);

}  // namespace qolva
