#pragma once

#include <string>

#include "exposure/detector_mean_image.h"
#include "exposure/dicom_radiograph.h"
#include "exposure/exposure_figures.h"

namespace qolva {

// The console's radiograph of a run as a DICOM image: its greys at the detector's pitch, and the
// exposure as the run's figures give it: the voltage and filters of the beam, the mAs, the
// console's EI and DI on the detector's signal (behind the grid where the receptor has one, as the
// image is), the entrance surface air kerma, the kerma-area product, the HVL, the geometry, the
// grid and the detector. The same numbers as the run's JSON, from the same figures.
DicomRadiograph dicomOfConsole(const ConsoleRun& run, const ConsoleRadiograph& radiograph,
                               const ExposureFigures& figures, double hvl1MmAl,
                               const std::string& program);
// The same, taking the radiograph's greys rather than copying them (at the default pitch some
// 35 MB).
DicomRadiograph dicomOfConsole(const ConsoleRun& run, ConsoleRadiograph&& radiograph,
                               const ExposureFigures& figures, double hvl1MmAl,
                               const std::string& program);

}  // namespace qolva
