#include "spectrum/beam_settings.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "common/typed_number.h"
#include "spectrum/spectrum_constants.h"
#include "spectrum/tube_spectrum.h"

namespace qolva {

BeamReading readBeamSettings(const SpectrumSettings& texts) {
  BeamReading reading;
  const double typedKV = readTypedNumber(texts.voltage);
  if (typedKV > spectrum::kHighestVoltageKV) {
    reading.voltageText = "150";
  } else if (typedKV < spectrum::kLowestVoltageKV || std::isnan(typedKV)) {
    reading.voltageText = "30.0";
  } else {
    reading.voltageText = texts.voltage;
  }
  reading.beam.voltageKV = clampVoltageKV(typedKV);
  reading.beam.inherentMmAl = readTypedNumber(texts.inherent);
  reading.beam.aluminiumMm = readTypedNumber(texts.aluminium);
  reading.beam.copperMm = readTypedNumber(texts.copper);
  return reading;
}

SpectrumSettings shownSettings(const SpectrumSettings& typed, const BeamReading& reading) {
  SpectrumSettings shown = typed;
  shown.voltage = reading.voltageText;
  return shown;
}

std::string refusalNumberText(double value, int significantDigits) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::setprecision(significantDigits) << std::fabs(value);
  return (value < 0.0 ? "−" : "") + text.str();
}

namespace {

// A typed text as a message quotes it: whole when short, else its first characters and "…", so
// that a pasted page of digits cannot stretch a message box beyond the screen.
std::string quoted(const std::string& text) {
  constexpr std::size_t kLongest = 20;  // characters, not bytes: UTF-8 sequences stay whole
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool startsACharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsACharacter && ++characters > kLongest) return text.substr(0, i) + "…";
  }
  return text;
}

}  // namespace

QuotedRefusal quoteRefusal(const SpectrumRefusal& refusal, const SpectrumSettings& shown) {
  return QuotedRefusal{refusal,
                       {quoted(shown.voltage), quoted(shown.inherent), quoted(shown.aluminium),
                        quoted(shown.copper)}};
}

std::string englishMessage(const QuotedRefusal& quotedRefusal) {
  const SpectrumRefusal& refusal = quotedRefusal.refusal;
  const SpectrumSettings& s = quotedRefusal.settings;
  const std::string settings = " (" + s.voltage + " kV, " + s.inherent + " mm Al inherent, " +
                               s.aluminium + " mm Al and " + s.copper + " mm Cu added)";
  const std::string mm = refusalNumberText(refusal.value, 6) + " mm";
  switch (refusal.reason) {
    case SpectrumRefusal::Reason::AluminiumIsNoThickness:
      return "the aluminium filters do not add up to a thickness" + settings;
    case SpectrumRefusal::Reason::NegativeAluminium:
      return "the aluminium filters add up to a negative thickness, net " + mm + settings;
    case SpectrumRefusal::Reason::NegativeCopper:
      return "the copper filter has a negative thickness, " + mm + settings;
    case SpectrumRefusal::Reason::Overflow:
      return "the filtration makes the spectrum overflow, so no photon numbers can be computed" +
             settings;
    case SpectrumRefusal::Reason::AllAbsorbed:
      return "the filtration absorbs the whole spectrum" + settings;
    case SpectrumRefusal::Reason::TooFewSampleable:
      return "only a share of " + refusalNumberText(refusal.value, 3) +
             " of the photons lies at or above 5 keV, too few to draw incident photons from" +
             settings;
  }
  return "the spectrum was refused" + settings;
}

}  // namespace qolva
