#pragma once

#include <cstdint>

#include "display/drawing_panel.h"

namespace qolva {

// The incident-energy chart: 0 to 6000 across and 0 to 2500 down. Energy E keV lies at
// x = 1000 + 30 E, a count n at y = 2100 - 10 n; the frame's top, y = 100, stands for 200 photons.
QRectF spectrumPanelUnits();

// Grid, captions and the black box of the empty chart, over whatever the panel shows.
void drawSpectrumFrame(DrawingPanel& panel);

// The bar of bin k (0.5 k keV) at a height of `count` photons, over the shorter one before it.
void drawSpectrumBar(DrawingPanel& panel, int bin, std::uint64_t count);

// The frame's outline once more, restoring the base line where bars covered it.
void redrawSpectrumOutline(DrawingPanel& panel);

}  // namespace qolva
