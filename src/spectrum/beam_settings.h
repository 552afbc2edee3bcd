#pragma once

#include <string>

#include "spectrum/tube_spectrum.h"

namespace qolva {

// The four texts of the settings window (Text1 to Text4), or qolva-batch's --kv, --inherent, --al
// and --cu, as typed.
struct SpectrumSettings {
  std::string voltage = "100";   // kV
  std::string inherent = "2.5";  // mm aluminium
  std::string aluminium = "1";   // mm
  std::string copper = "0";      // mm
};

// The settings texts read once, where they are typed. Each text is read as a typed number; the
// voltage is clamped into 30..150 kV, and the voltage box then shows "150" or "30.0" in place of
// what was typed (a text that is no number reads as 0, hence 30.0).
struct BeamReading {
  BeamSettings beam;
  std::string voltageText;  // what the voltage box shows after the reading
};
BeamReading readBeamSettings(const SpectrumSettings& texts);

// The texts as the settings window shows them after the reading: as typed, but for the voltage.
SpectrumSettings shownSettings(const SpectrumSettings& typed, const BeamReading& reading);

// A refused spectrum with the settings as a message names them: the texts as shown (the voltage
// after clamping), each shortened as a message quotes it, whole when short, else its first twenty
// characters and "…".
struct QuotedRefusal {
  SpectrumRefusal refusal;
  SpectrumSettings settings;
};
QuotedRefusal quoteRefusal(const SpectrumRefusal& refusal, const SpectrumSettings& shown);

// The refusal in English, naming the settings: what qolva-batch says.
std::string englishMessage(const QuotedRefusal& refusal);
// A number as the refusals show it, to `significantDigits`, with a true minus sign (U+2212) and a
// decimal point whatever the locale.
std::string refusalNumberText(double value, int significantDigits);

}  // namespace qolva
