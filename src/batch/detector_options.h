#pragma once

#include <optional>
#include <string>

#include "receptor/detector_layer.h"

namespace CLI {
class App;
}

namespace qolva {

// The detector's options as typed: --detector, --detector-mg, --cover-mm, and --pitch (the
// element pitch, another name for --detector-pitch).
struct DetectorOptionTexts {
  std::string kind = "kerma";
  std::string layerMg;
  std::string coverMm;
  std::string pitchMm;
};

void addDetectorOptions(CLI::App& app, DetectorOptionTexts& texts);

// The design the options ask for (checked), whether any was given, and the pitch given with
// --pitch; or the message that says what was wrong.
struct DetectorOptions {
  DetectorDesign design;
  bool given = false;
  std::optional<std::string> pitchText;  // to be read as --detector-pitch reads its text
  std::string error;
};
DetectorOptions readDetectorOptions(const CLI::App& app, const DetectorOptionTexts& texts);

}  // namespace qolva
