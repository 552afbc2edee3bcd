#pragma once

#include <string>
#include <utility>
#include <vector>

#include "subprocess.h"

namespace qolva::test {

// Reads each (layout, file) with pandas, as tests/csv_tables_check.py does: one typed table after
// the stamp, the columns and rows its layout has. Debian's interpreter, for its python3-pandas.
inline Outcome checkCsvTables(const std::string& directory,
                              const std::vector<std::pair<std::string, std::string>>& files) {
  std::string line = std::string("'") + QOLVA_PANDAS_PYTHON + "' '" + QOLVA_CSV_CHECK + "'";
  for (const auto& [layout, file] : files)
    line += " '" + layout + "=" + file + "'";
  return runIn(directory, line);
}

}  // namespace qolva::test
