#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/csv_table.h"
#include "receptor/image_receptor.h"

namespace qolva {

// A grid's design as (key, value) pairs, for the receptor's CSV rows and a picture's text chunks:
// gridRatio, gridLinesPerCm, gridStripUm, gridInterspace (aluminium or fibre), gridFocusCm (a
// number, or "parallel"), gridDecentreCm, gridUpsideDown (0 or 1), gridCover (none, fibre or
// aluminium) and gridCoverMm (0 without a cover).
std::vector<std::pair<std::string, std::string>> gridDesignFields(const GridDesign& design);

// The receptor's figures, its images and the central profile as one CSV table, `incidentPhotons`,
// when known, being the photons its images were made of. With a grid, first the grid's design as
// lines "# key,value" (gridDesignFields). Then the columns `kind,quantity,value,unit,uncertainty`,
// `xCm,yCm,primaryEnergyKeV,scatterEnergyKeV,primaryCount,scatterCount` (with a grid
// `primaryEnergyGridKeV,scatterEnergyGridKeV`) and `primaryKeV,totalKeV` (with a grid
// `primaryGridKeV,totalGridKeV`), and the rows: of kind `figure` the gap, the photons and
// `figures`, the receptor's figures with their uncertainties as the figure table gives them (with
// a grid, the grid's too); of kind `image` one per pixel, 6400, at its centre (xCm, yCm), y
// outermost; of kind `profile` one per column, 80, at its centre xCm, averaged over y 19 to 21 cm.
std::string receptorCsv(const ImageReceptor& receptor, const std::vector<CsvFigure>& figures,
                        std::optional<std::uint64_t> incidentPhotons);

}  // namespace qolva
