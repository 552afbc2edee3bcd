/*
 * Draws the incident-energy chart in its own fixed units, with photon counts growing towards
 * smaller y. The frame comes first, the bars are painted over its grid, and the outline is then
 * drawn again.
 */
#include "display/spectrum_panel.h"

namespace qolva {
namespace {

constexpr int kGrey = 8;
constexpr int kBlack = 0;
constexpr int kLightRed = 12;
constexpr double kLeft = 1000.0;   // 0 keV
constexpr double kRight = 5500.0;  // 150 keV
constexpr double kTop = 100.0;     // 200 photons
constexpr double kBase = 2100.0;   // 0 photons

}  // namespace

QRectF spectrumPanelUnits() {
  return QRectF(0.0, 0.0, 6000.0, 2500.0);
}

void drawSpectrumFrame(DrawingPanel& panel) {
  panel.setPenWidth(1);
  // Runs from 10 keV at 1300 to 140 keV at 5200; the box drawn below supplies the lines at 0 and
  // 150 keV.
  for (double x = 1300.0; x <= 5200.0; x += 300.0) {  // every 10 keV
    panel.drawLine({x, kTop}, {x, kBase}, kGrey);
  }
  // The smallest y is the largest count: 300 stands for 180 photons and 1900 for 20.
  for (double y = 300.0; y <= 1900.0; y += 200.0) {  // every 20 photons
    panel.drawLine({kLeft, y}, {kRight, y}, kGrey);
  }
  const struct {
    const char* text;
    double x, y;
  } captions[] = {{"0", 1000, 2120},
                  {"50", 2450, 2120},
                  {"100", 3900, 2120},
                  {"150", 5400, 2120},
                  {"Photon energy in keV", 3500, 2250},
                  {"Relative", 200, 500},
                  {"fluence", 230, 700}};
  for (const auto& c : captions)
    panel.drawText({c.x, c.y}, QString::fromLatin1(c.text));
  panel.setPenWidth(2);
  panel.drawRectangle({kLeft, kTop}, {kRight, kBase}, kBlack);
  panel.setPenWidth(1);
}

void drawSpectrumBar(DrawingPanel& panel, int bin, std::uint64_t count) {
  // 14 units wide, ending at the energy of its bin; one unit of grid shows between neighbours.
  const double right = kLeft + 15.0 * bin;
  panel.setPenWidth(1);
  // Bin 100, at 50 keV, spans 2486 to 2500, and a count of 50 takes its bar up to y = 1600.
  panel.fillRectangle({right - 14.0, kBase}, {right, kBase - 10.0 * static_cast<double>(count)},
                      kLightRed);
}

void redrawSpectrumOutline(DrawingPanel& panel) {
  panel.drawRectangle({kLeft, 99.0}, {kRight, 2103.0}, kBlack);
}

}  // namespace qolva
