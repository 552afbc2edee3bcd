/*
 * Draws the side view of the phantom, the photon flights over it and the overlay that closes a
 * run. Flights, inserts and beam edges come in cm and are scaled by kUnitsPerCm, while the phantom
 * box, the depth scale and the view itself are written directly in panel units. The phantom
 * picture has to be drawn before the tracks, because its fills cover what lies beneath; the
 * overlay fills nothing, so the tracks stay visible.
 */
#include "display/projection_panel.h"

#include "physics/geometry.h"
#include "physics/phantom_layout.h"
#include "transport/exit_track.h"

namespace qolva {
namespace {

constexpr int kLightGrey = 7;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kWhite = 15;
constexpr double kUnitsPerCm = 100.0;

// In panel units: 3 to 37 cm across and 0 to 20 cm deep.
const QPointF kPhantom[2] = {{300, 0}, {3700, 2000}};
constexpr QPointF corner(double xCm, double zCm) {
  return {xCm * kUnitsPerCm, zCm * kUnitsPerCm};
}
const QPointF kBone[2] = {corner(kBoneRod.xLowCm, kBoneRod.zLowCm),
                          corner(kBoneRod.xHighCm, kBoneRod.zHighCm)};
const QPointF kLung[2] = {corner(kLungBlock.xLowCm, kLungBlock.zLowCm),
                          corner(kLungBlock.xHighCm, kLungBlock.zHighCm)};
QPointF focalSpot(double zCm) {
  return {geometry::kFocalSpotX * kUnitsPerCm, zCm * kUnitsPerCm};
}

void drawDepthScale(DrawingPanel& panel) {
  panel.drawLine({-400, -1500}, {-400, 2500}, kWhite);
  // One tick per 5 cm, nine in all; these steps are exact in a double, so the last tick at 2500 is
  // reached.
  for (double v = -1500; v <= 2500; v += 500)
    panel.drawLine({-400, v}, {-300, v}, kWhite);
}

void drawDepthLabels(DrawingPanel& panel) {
  const struct {
    // Each y is 100 units less than the depth it names, so "10" stands at 900 beside the tick at
    // 1000.
    const char* text;
    double y;
  } labels[] = {{"-10", -1100}, {"0", -100}, {"10", 900}, {"20", 1900}, {"25cm", 2400}};
  for (const auto& l : labels)
    panel.drawText({-250, l.y}, QString::fromLatin1(l.text));
}

}  // namespace

QRectF projectionPanelUnits() {
  return QRectF(-500.0, -2000.0, 5000.0, 5000.0);
}

void drawBeamEdges(DrawingPanel& panel, const geometry::ExperimentSettings& experiment) {
  // From the focal spot, above the top of the view at every distance, through the field's edges
  // on the surface; the panel clips what lies outside the view.
  const QPointF spot = focalSpot(experiment.focalSpotZ());
  // A field 10 cm wide gives 5 here, so with its centre at 20 cm the edges meet the surface at
  // 1500 and 2500.
  const double half = experiment.fieldXCm / 2.0;
  panel.drawLine(spot, {(geometry::kFieldCentre - half) * kUnitsPerCm, 0}, kLightRed);
  panel.drawLine(spot, {(geometry::kFieldCentre + half) * kUnitsPerCm, 0}, kLightRed);
}

namespace {

// What the phantom picture and the end-of-run overlay end alike with: the beam edges and the depth
// axis at the width set before, then the labels at width 1.
void drawBeamAndScale(DrawingPanel& panel, const geometry::ExperimentSettings& experiment) {
  drawBeamEdges(panel, experiment);
  drawDepthScale(panel);
  panel.setPenWidth(1);
  drawDepthLabels(panel);
}

}  // namespace

void drawPhantomView(DrawingPanel& panel, const geometry::ExperimentSettings& experiment) {
  // This width also serves the beam edges and the depth axis in drawBeamAndScale, which leaves the
  // panel at width 1.
  panel.setPenWidth(2);
  // The box is filled before the inserts, since a later fill would hide them.
  panel.fillRectangle(kPhantom[0], kPhantom[1], kLightCyan);
  panel.fillRectangle(kBone[0], kBone[1], kWhite);
  panel.drawRectangle(kBone[0], kBone[1], kWhite);
  panel.fillRectangle(kLung[0], kLung[1], kLightGrey);
  panel.drawRectangle(kLung[0], kLung[1], kWhite);
  drawBeamAndScale(panel, experiment);
}

void drawTrackSegment(DrawingPanel& panel, double x1, double z1, double x2, double z2, int color) {
  panel.drawLine({x1 * kUnitsPerCm, z1 * kUnitsPerCm}, {x2 * kUnitsPerCm, z2 * kUnitsPerCm}, color);
}

void drawExitTrack(DrawingPanel& panel, const ExitTrack& track) {
  const ViewPoint border = exitTrackBorderPoint(track);
  // A primary photon's line starts at the focal spot, not at track.x and track.z.
  const QPointF start = track.isPrimary ? focalSpot(track.focalSpotZ)
                                        : QPointF(track.x * kUnitsPerCm, track.z * kUnitsPerCm);
  panel.drawLine(start, {border.x * kUnitsPerCm, border.z * kUnitsPerCm}, track.color);
}

void drawRunOverlay(DrawingPanel& panel, const geometry::ExperimentSettings& experiment) {
  panel.setPenWidth(2);
  panel.drawRectangle(kPhantom[0], kPhantom[1], kLightCyan);
  panel.drawRectangle(kBone[0], kBone[1], kWhite);
  panel.drawRectangle(kLung[0], kLung[1], kWhite);
  drawBeamAndScale(panel, experiment);
}

}  // namespace qolva
