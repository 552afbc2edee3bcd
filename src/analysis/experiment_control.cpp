#include "analysis/experiment_control.h"

#include "analysis/beam_tallies.h"
#include "receptor/image_receptor.h"
#include "transport/simulation.h"

namespace qolva {

ExperimentControl::ExperimentControl(Simulation& simulation, BeamTallies* tallies, QObject* parent)
    : QObject(parent),
      receptor_(*simulation.observer<ImageReceptor>()),
      experiment_(simulation.experiment),
      tallies_(tallies) {}

double ExperimentControl::gapCm() const {
  return receptor_.gapCm();
}

const std::optional<GridDesign>& ExperimentControl::grid() const {
  return receptor_.grid();
}

bool ExperimentControl::setGap(double gapCm) {
  if (gapCm == receptor_.gapCm()) return false;
  receptor_.setGap(gapCm);
  if (tallies_ != nullptr) tallies_->receptorRestarted();
  emit changed();
  return true;
}

bool ExperimentControl::setGrid(const std::optional<GridDesign>& grid) {
  if (grid == receptor_.grid()) return false;
  receptor_.setGrid(grid);
  if (tallies_ != nullptr) tallies_->receptorRestarted();
  emit changed();
  return true;
}

const DetectorDesign& ExperimentControl::detector() const {
  return receptor_.detector();
}

bool ExperimentControl::setDetector(const DetectorDesign& detector) {
  if (detector == receptor_.detector()) return false;
  receptor_.setDetector(detector);
  if (tallies_ != nullptr) tallies_->receptorRestarted();
  emit changed();
  return true;
}

bool ExperimentControl::setExperiment(double fieldXCm, double fieldYCm, double fsdCm) {
  geometry::ExperimentSettings& e = experiment_;
  if (e.fieldXCm == fieldXCm && e.fieldYCm == fieldYCm && e.fsdCm == fsdCm) return false;
  e.fieldXCm = fieldXCm;
  e.fieldYCm = fieldYCm;
  e.fsdCm = fsdCm;
  // The summary's regions are projected from the focal spot; the photons of the old field are
  // not those of the new.
  receptor_.setFocusSurfaceDistance(fsdCm);
  emit changed();
  emit experimentChanged();
  return true;
}

StatusMessage ExperimentControl::experimentSet(double fieldXCm, double fieldYCm, double fsdCm) {
  return StatusMessage::said([fieldXCm, fieldYCm, fsdCm] {
    return tr("照射野を %1 × %2 cm、焦点-表面間距離を %3 cm にしました。集計は新しく始まります。")
        .arg(QString::number(fieldXCm), QString::number(fieldYCm), QString::number(fsdCm));
  });
}

}  // namespace qolva
