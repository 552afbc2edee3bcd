#include "transport/export_stamp.h"

#include <algorithm>
#include <cstdio>

#include "common/csv_number.h"
#include "common/typed_number.h"
#include "spectrum/spectrum_constants.h"

namespace qolva {

std::vector<std::pair<std::string, std::string>> stampFields(const ExportStamp& stamp) {
  std::vector<std::pair<std::string, std::string>> fields;
  fields.emplace_back("software", "Qolva " QOLVA_VERSION);
  if (stamp.settings) {
    // The numbers the spectrum was made of: the voltage as clamped into 30 to 150 kV, each text
    // read as the boxes read it.
    const SpectrumSettings& s = *stamp.settings;
    const double kV = std::clamp(readTypedNumber(s.voltage), spectrum::kLowestVoltageKV,
                                 spectrum::kHighestVoltageKV);
    fields.emplace_back("voltageKV", csvNumber(kV));
    fields.emplace_back("inherentMmAl", csvNumber(readTypedNumber(s.inherent)));
    fields.emplace_back("aluminiumMm", csvNumber(readTypedNumber(s.aluminium)));
    fields.emplace_back("copperMm", csvNumber(readTypedNumber(s.copper)));
  } else {
    fields.emplace_back("spectrum", "none yet");
  }
  if (stamp.gapCm) fields.emplace_back("gapCm", csvNumber(*stamp.gapCm));
  if (stamp.experiment && !stamp.experiment->isDefault()) {
    fields.emplace_back("fieldXCm", csvNumber(stamp.experiment->fieldXCm));
    fields.emplace_back("fieldYCm", csvNumber(stamp.experiment->fieldYCm));
    fields.emplace_back("fsdCm", csvNumber(stamp.experiment->fsdCm));
  }
  fields.emplace_back("photons", std::to_string(stamp.photons));
  if (stamp.photonsOfThisBeam) {
    fields.emplace_back("photonsOfThisBeam", std::to_string(*stamp.photonsOfThisBeam));
  }
  if (!stamp.fastStudies.empty()) {
    std::string studies;
    // The separator is appended, not put in front as `(empty ? "" : " ") + text`: inlined at the
    // link, GCC 12 cannot tell that a literal is not inside the string it is inserted into, and
    // warns of a copy of 2^63 bytes on the in-place path that only such an overlap would take.
    for (const auto& [stream, histories] : stamp.fastStudies) {
      if (!studies.empty()) studies += ' ';
      studies += std::to_string(stream) + ':' + std::to_string(histories);
    }
    fields.emplace_back("fastStudies", studies);
  }
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d", stamp.clock.minutes, stamp.clock.seconds);
  fields.emplace_back("clock", clock);
  return fields;
}

std::string csvStamp(const ExportStamp& stamp) {
  std::string text;
  for (const auto& [key, value] : stampFields(stamp))
    text += "# " + key + ',' + value + '\n';
  return text;
}

}  // namespace qolva
