#include "app/gui_run_view.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <cmath>

#include "app/simulation_window.h"
#include "common/typed_number.h"
#include "display/projection_panel.h"
#include "display/spectrum_panel.h"

namespace qolva {

namespace {

constexpr qint64 kFrameIntervalMs = 16;

}  // namespace

void GuiRunView::showCount(Counter counter, std::uint64_t value) {
  pendingCounts_[counterIndex(counter)] = value;
  if (counter == Counter::Incident && historyStarted) historyStarted();
}

void GuiRunView::showPhotonEnergy(double energyKeV) {
  pendingEnergy_ = energyKeV;
}

void GuiRunView::showPending() {
  for (const CounterField& field : kCounterFields) {
    std::optional<std::uint64_t>& pending = pendingCounts_[counterIndex(field.counter)];
    if (pending) window_.counterBox(field.counter)->setText(QString::number(*pending));
    pending.reset();
  }
  if (pendingEnergy_) {
    window_.energyBox->setText(QString::fromStdString(formatOneDecimal(*pendingEnergy_)));
    pendingEnergy_.reset();
  }
  sinceShown_.start();
}

void GuiRunView::discardPendingCounts() {
  pendingCounts_.fill(std::nullopt);
}

void GuiRunView::discardPendingEnergy() {
  pendingEnergy_.reset();
}

void GuiRunView::drawSpectrumBar(int bin, std::uint64_t count) {
  qolva::drawSpectrumBar(*window_.spectrumPanel, bin, count);
}

void GuiRunView::drawBeamEdges(const geometry::ExperimentSettings& experiment) {
  qolva::drawBeamEdges(*window_.projectionPanel, experiment);
}

void GuiRunView::drawTrackSegment(double x1, double z1, double x2, double z2, int color) {
  qolva::drawTrackSegment(*window_.projectionPanel, x1, z1, x2, z2, color);
}

void GuiRunView::drawExitTrack(const ExitTrack& track) {
  qolva::drawExitTrack(*window_.projectionPanel, track);
}

void GuiRunView::drawRunOverlay(const geometry::ExperimentSettings& experiment) {
  qolva::drawRunOverlay(*window_.projectionPanel, experiment);
}

void GuiRunView::redrawSpectrumOutline() {
  qolva::redrawSpectrumOutline(*window_.spectrumPanel);
  showPending();  // the last call of a run
}

void GuiRunView::slowModePause() {
  showPending();
  for (int d = 1; d <= 10000; ++d) {
    volatile double unused = d - std::log(d);  // the pause's customary busy work
    (void)unused;
    QCoreApplication::processEvents();
  }
}

void GuiRunView::pumpEvents() {
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= kFrameIntervalMs) showPending();
  QCoreApplication::processEvents();
}

}  // namespace qolva
