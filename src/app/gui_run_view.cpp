#include "app/gui_run_view.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <cmath>

#include "app/simulation_window.h"
#include "common/typed_number.h"
#include "display/projection_panel.h"
#include "display/spectrum_panel.h"

namespace qolva {

void GuiRunView::showCount(Counter counter, std::uint64_t value) {
  QLineEdit* box = nullptr;
  switch (counter) {
    case Counter::Incident:
      box = window_.incidentBox;
      break;
    case Counter::Photoelectric:
      box = window_.photoelectricBox;
      break;
    case Counter::Coherent:
      box = window_.coherentBox;
      break;
    case Counter::Incoherent:
      box = window_.incoherentBox;
      break;
    case Counter::TransmittedPrimary:
      box = window_.transmittedBox;
      break;
  }
  box->setText(QString::number(value));
}

void GuiRunView::showPhotonEnergy(double energyKeV) {
  window_.energyBox->setText(QString::fromStdString(formatOneDecimal(energyKeV)));
}

void GuiRunView::drawSpectrumBar(int bin, std::uint64_t count) {
  qolva::drawSpectrumBar(*window_.spectrumPanel, bin, count);
}

void GuiRunView::drawBeamEdges() {
  qolva::drawBeamEdges(*window_.projectionPanel);
}

void GuiRunView::drawTrackSegment(double x1, double z1, double x2, double z2, int color) {
  qolva::drawTrackSegment(*window_.projectionPanel, x1, z1, x2, z2, color);
}

void GuiRunView::drawExitTrack(const ExitTrack& track) {
  qolva::drawExitTrack(*window_.projectionPanel, track);
}

void GuiRunView::drawRunOverlay() {
  qolva::drawRunOverlay(*window_.projectionPanel);
}

void GuiRunView::redrawSpectrumOutline() {
  qolva::redrawSpectrumOutline(*window_.spectrumPanel);
}

void GuiRunView::slowModePause() {
  for (int d = 1; d <= 10000; ++d) {
    volatile double unused = d - std::log(d);  // the pause's traditional busy work
    (void)unused;
    QCoreApplication::processEvents();
  }
}

void GuiRunView::pumpEvents() {
  QCoreApplication::processEvents();
}

}  // namespace qolva
