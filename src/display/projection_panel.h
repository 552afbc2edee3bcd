#pragma once

#include "display/drawing_panel.h"
#include "transport/run_view.h"

namespace qolva {

// The side view, looking along y: x across (-5 to 45 cm), depth z downwards (-20 to 30 cm); a
// point (x, z) in cm is drawn at (100 x, 100 z).
QRectF projectionPanelUnits();

// The filled phantom with its inserts, the beam edges and the depth scale, over what is there.
void drawPhantomView(DrawingPanel& panel, const geometry::ExperimentSettings& experiment);
// The two edges of the beam from the focal spot through the edges of the field, with the panel's
// current line width.
void drawBeamEdges(DrawingPanel& panel, const geometry::ExperimentSettings& experiment);
// One flight, (x, z) in cm, in a palette colour.
void drawTrackSegment(DrawingPanel& panel, double x1, double z1, double x2, double z2, int color);
// The last flight of an escaping photon, continued to the border of the view.
void drawExitTrack(DrawingPanel& panel, const ExitTrack& track);
// Outlines of the phantom and inserts, beam edges and depth scale over the tracks of a run.
void drawRunOverlay(DrawingPanel& panel, const geometry::ExperimentSettings& experiment);

}  // namespace qolva
