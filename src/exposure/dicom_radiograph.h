#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exposure/dicom_encoding.h"
#include "receptor/antiscatter_grid.h"
#include "receptor/detector_layer.h"

// The console's radiograph as a DICOM file: a digital X-ray image for presentation, 16 bits of
// grey shown as MONOCHROME1 (much exposure dark), with the exposure that made it stated in the
// attributes a radiographic system writes. It is a simulated image of a phantom, and says so: its
// content is marked RESEARCH and its only patient is the phantom, by a fixed name.
namespace qolva {

// The exposure and the geometry of the image, in the units the program computes them in; the
// writer converts each to the unit its attribute is in.
struct DicomExposure {
  double kv = 0.0;
  double mAs = 0.0;
  // The console's exposure index (of the detector's signal, behind the grid where there is one),
  // its target and the deviation index.
  double exposureIndex = 0.0;
  double targetExposureIndex = 0.0;
  double deviationIndex = 0.0;
  // The entrance surface air kerma with its backscatter, µGy, and the kerma-area product, µGy·cm².
  double esakUGy = 0.0;
  double kapUGyCm2 = 0.0;
  double hvl1MmAl = 0.0;
  // Focal spot to the phantom's surface, the phantom's depth and the air gap under it, cm.
  double fsdCm = 0.0;
  double phantomDepthCm = 0.0;
  double gapCm = 0.0;
  // The added filters, mm; a filter of 0 mm is none.
  double addedAluminiumMm = 0.0;
  double addedCopperMm = 0.0;
  std::optional<GridDesign> grid;
  DetectorDesign detector;
};

// The processed image, row by row from the top: grey 0 black .. 1 white as the console shows it.
struct DicomRadiograph {
  int columns = 0;
  int rows = 0;
  double pitchMm = 0.0;  // the side of one detector element
  std::vector<double> grey;
  DicomExposure exposure;
  // What made it: "qolva-batch" or "Qolva" (the windows).
  std::string program = "Qolva";
};

// The file's bytes (preamble, meta header, data set in explicit VR little endian), with new
// study, series and instance UIDs at each call; or nothing, with `error` saying why.
std::optional<std::string> dicomRadiographBytes(const DicomRadiograph& image, std::string& error);

// The file name of the module that encodes the file with DCMTK, and the module's entry point,
// loaded the first time it is asked for: null, with `error` saying why, when it cannot be.
inline constexpr const char* kDicomModuleName = "qolva-dicom.so";
DicomEncodeFunction dicomEncoder(std::string& error);

// A number as the decimal string (DS) of DICOM holds it: at most 16 characters, as many digits
// as fit; empty when it is no finite number.
std::string dicomDecimal(double value);

// A grid ratio as the two integers of an aspect ratio, numerator first: 10 as {10, 1}, 12.5 as
// {25, 2}, to the nearest 1/1000 where no smaller denominator gives it to the double.
std::pair<long, long> dicomAspectRatio(double ratio);

// The stored value of a grey: 0 (white) .. 65535 (black), the MONOCHROME1 reading, much exposure
// a high value.
std::uint16_t dicomPixelValue(double grey);

}  // namespace qolva
