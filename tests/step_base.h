#pragma once

#include "lessons/lesson_file.h"
#include "lessons/series.h"
#include "receptor/antiscatter_grid.h"

namespace qolva::test {

// The settings a step asks for, the defaults for the others, with the receptor, the dose and the
// exposure tallied as the analysis window tallies them.
inline SeriesBase baseOfStep(const StepSettings& set) {
  SeriesBase base;
  base.beam.voltageKV = set.voltageKV.value_or(base.beam.voltageKV);
  base.beam.inherentMmAl = set.inherentMmAl.value_or(base.beam.inherentMmAl);
  base.beam.aluminiumMm = set.aluminiumMm.value_or(base.beam.aluminiumMm);
  base.beam.copperMm = set.copperMm.value_or(base.beam.copperMm);
  base.gapCm = set.gapCm.value_or(0.0);
  base.experiment.fieldXCm = set.fieldXCm.value_or(base.experiment.fieldXCm);
  base.experiment.fieldYCm = set.fieldYCm.value_or(base.experiment.fieldYCm);
  base.experiment.fsdCm = set.fsdCm.value_or(base.experiment.fsdCm);
  if (set.gridRatio && *set.gridRatio) {
    base.grid = GridDesign{};
    base.grid->ratio = **set.gridRatio;
  }
  base.exposure.mAs = set.mAs.value_or(base.exposure.mAs);
  return base;
}

}  // namespace qolva::test
