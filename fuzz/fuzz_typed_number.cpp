// Feeds arbitrary text to the typed-number reader and the one-decimal format.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/typed_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = qolva::readTypedNumber(text);
  const std::string shown = qolva::formatOneDecimal(value);
  if (shown.empty()) __builtin_trap();
  return 0;
}
