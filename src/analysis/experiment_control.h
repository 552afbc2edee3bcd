#pragma once

#include <QObject>
#include <optional>

#include "analysis/status_message.h"
#include "physics/geometry.h"
#include "receptor/antiscatter_grid.h"
#include "receptor/detector_layer.h"

namespace qolva {

class BeamTallies;
class ImageReceptor;
struct Simulation;

// The one owner, in the analysis window, of the experiment's settings that its panes may change:
// the receptor's air gap, grid and detector, the field on the entrance surface and the
// focus-surface distance. The panes read the settings in use here and ask for a change here; each
// change is applied once, to the simulation and its receptor, and every pane that shows the
// settings is told of it, so no two panes' boxes can disagree.
class ExperimentControl : public QObject {
  Q_OBJECT

 public:
  // `simulation` has a receptor; `tallies` (may be null) is told when the receptor starts anew.
  // Both outlive the control.
  ExperimentControl(Simulation& simulation, BeamTallies* tallies, QObject* parent);

  const ImageReceptor& receptor() const { return receptor_; }
  const geometry::ExperimentSettings& experiment() const { return experiment_; }
  double gapCm() const;
  const std::optional<GridDesign>& grid() const;
  const DetectorDesign& detector() const;

  // Each applies a new value and returns true, or returns false and changes nothing when the value
  // is the one in use. A new gap or grid starts the receptor's images anew; a new field or
  // distance the receptor's too, and `experimentChanged` tells what follows the beam.
  bool setGap(double gapCm);
  bool setGrid(const std::optional<GridDesign>& grid);
  // The detector on the receptor's plane: it changes no photon, but its images start anew.
  bool setDetector(const DetectorDesign& detector);
  bool setExperiment(double fieldXCm, double fieldYCm, double fsdCm);

  // What the status line says of a new field and distance, whichever pane set them.
  static StatusMessage experimentSet(double fieldXCm, double fieldYCm, double fsdCm);

 signals:
  // Any of the settings changed: the boxes show those in use, and the receptor's images start anew.
  void changed();
  // The field or the focus-surface distance changed: every tally, the side view and the settings
  // window's facts follow.
  void experimentChanged();

 private:
  ImageReceptor& receptor_;
  geometry::ExperimentSettings& experiment_;
  BeamTallies* tallies_;
};

}  // namespace qolva
