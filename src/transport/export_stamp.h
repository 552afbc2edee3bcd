#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "physics/geometry.h"
#include "random/lagged_fibonacci.h"
#include "spectrum/beam_settings.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

// What every saved picture and data file says of the run it comes from, so that a student can
// hand it in and a teacher repeat it: the program and its version, the settings of the beam, the
// photons the file holds and the warm-up clock of the generator.
struct ExportStamp {
  std::optional<SpectrumSettings> settings;  // of the spectrum in use; none before the first "OK"
  std::uint64_t photons = 0;                 // the photons the picture or the data hold
  ClockTime clock;
  std::optional<double> gapCm;  // the receptor's air gap, where the export depends on it
  // The field and the focus distance, where the export depends on them and they are not the
  // fixed ones of every earlier export.
  std::optional<geometry::ExperimentSettings> experiment;
  // For what adds up every beam since "Reset" (the counters, the histogram, the side view): the
  // photons of the beam in the settings, when earlier beams contributed too.
  std::optional<std::uint64_t> photonsOfThisBeam;
  // The fast studies among the photons, each (stream, histories): the rest are the windows' own
  // stream. Empty when none was added.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> fastStudies;
};

// The stamp as (key, value) pairs, the same in every form: software, voltageKV, inherentMmAl,
// aluminiumMm, copperMm (the values the spectrum was computed from), gapCm, fieldXCm, fieldYCm and
// fsdCm (at another field or distance than 25 x 25 cm at 80 cm), photons,
// photonsOfThisBeam, fastStudies ("S:N S:N", stream and histories of each, where some were added)
// and clock (MM:SS).
std::vector<std::pair<std::string, std::string>> stampFields(const ExportStamp& stamp);
// The stamp as the first lines of a CSV file, each "# key,value"; the data follow as before.
std::string csvStamp(const ExportStamp& stamp);

}  // namespace qolva
