// Feeds arbitrary bytes to the data file reader: it must refuse or accept, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "physics/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qolva::DataFileResult result = qolva::parseDataFile(text, "material.dat");
  if (result.ok() == !result.error.empty()) __builtin_trap();
  return 0;
}
