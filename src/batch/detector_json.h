#pragma once

#include <nlohmann/json.hpp>

#include "exposure/detector_calibration.h"
#include "exposure/exposure_figures.h"
#include "receptor/detector_layer.h"
#include "receptor/image_receptor.h"

// The detector's part of a run's JSON, written and read back: its design and images under
// "receptor", its calibration in RQA5 and the air kerma's EI beside the detector's under
// "exposure". The air-kerma detector, the default, adds nothing to "receptor", so that a run
// without --detector writes the receptor as before.
namespace qolva {

nlohmann::json detectorJson(const DetectorDesign& design);
// BadField unless it is what detectorJson writes; `path` names it in the message.
DetectorDesign readDetectorJson(const nlohmann::json& detector, const std::string& path);

// The scatter's share of the detector's images, for every detector; the detector and its
// images, for one other than the air kerma.
void addReceptorDetector(nlohmann::json& receptor, const ImageReceptor& tally);
// Sets the receptor's detector from its JSON (the air kerma when there is none): before its
// images are read, since a detector starts new ones.
void readReceptorDetectorDesign(const nlohmann::json& receptor, ImageReceptor& tally);
// Whether the receptor's JSON holds the scatter's share of the detector's signal and quanta (a
// run written before the receptor kept them holds none).
bool holdsScatterShares(const nlohmann::json& receptor);
// Then the detector's images, and the scatter's share of them where the JSON holds it.
void readReceptorDetectorImages(const nlohmann::json& receptor, ImageReceptor& tally);

// The detector images a merge adds (the scatter's shares with them), by their JSON names, for
// its checks.
std::vector<std::pair<const char*, const std::vector<double>*>> detectorImageFields(
    const ImageReceptor& tally);

void addExposureDetector(nlohmann::json& exposure, const ExposureFigures& figures);
// The calibration a run recorded, for a merge to compute the figures with; nothing for a run
// written before the detectors (its EI is the air kerma's).
std::optional<DetectorCalibration> readExposureCalibration(const nlohmann::json& exposure);

}  // namespace qolva
