#include "exposure/console_dicom.h"

#include <utility>

namespace qolva {
namespace {

// Everything but the greys.
DicomRadiograph dicomWithoutGreys(const ConsoleRun& run, const ElementLattice& lattice,
                                  const ExposureFigures& figures, double hvl1MmAl,
                                  const std::string& program) {
  DicomRadiograph image;
  image.columns = lattice.columns;
  image.rows = lattice.rows;
  image.pitchMm = lattice.pitchCm / kCmPerMm;
  image.program = program;
  DicomExposure& e = image.exposure;
  e.kv = run.beam.voltageKV;
  e.mAs = run.exposure.mAs;
  const bool behindGrid = figures.hasGrid;
  e.exposureIndex = behindGrid ? figures.exposureIndexGrid : figures.exposureIndex;
  e.deviationIndex = behindGrid ? figures.deviationIndexGrid : figures.deviationIndex;
  e.targetExposureIndex = run.exposure.eiTarget;
  e.esakUGy = figures.esakUGy;
  e.kapUGyCm2 = figures.beam.kapUGyCm2;
  e.hvl1MmAl = hvl1MmAl;
  e.fsdCm = run.experiment.fsdCm;
  e.addedAluminiumMm = run.beam.aluminiumMm;
  e.addedCopperMm = run.beam.copperMm;
  if (run.receptor != nullptr) {
    e.phantomDepthCm = run.receptor->phantomDepthCm();
    e.gapCm = run.receptor->gapCm();
    e.grid = run.receptor->grid();
    e.detector = run.receptor->detector();
  }
  return image;
}

}  // namespace

DicomRadiograph dicomOfConsole(const ConsoleRun& run, const ConsoleRadiograph& radiograph,
                               const ExposureFigures& figures, double hvl1MmAl,
                               const std::string& program) {
  DicomRadiograph image = dicomWithoutGreys(run, radiograph.lattice, figures, hvl1MmAl, program);
  image.grey = radiograph.grey;
  return image;
}

DicomRadiograph dicomOfConsole(const ConsoleRun& run, ConsoleRadiograph&& radiograph,
                               const ExposureFigures& figures, double hvl1MmAl,
                               const std::string& program) {
  DicomRadiograph image = dicomWithoutGreys(run, radiograph.lattice, figures, hvl1MmAl, program);
  image.grey = std::move(radiograph.grey);
  return image;
}

}  // namespace qolva
