#include "common/csv_table.h"

#include <algorithm>
#include <stdexcept>

#include "common/csv_number.h"

namespace qolva {

CsvTable::CsvTable(std::vector<std::string> columns) : columns_(std::move(columns)) {}

std::size_t CsvTable::columnIndex(std::string_view column) const {
  const auto at = std::find(columns_.begin(), columns_.end(), column);
  // A cell under a column the header lacks would belong to no column at all.
  if (at == columns_.end())
    throw std::logic_error("CSV table has no column " + std::string(column));
  return static_cast<std::size_t>(at - columns_.begin());
}

void CsvTable::add(std::initializer_list<std::pair<std::string_view, std::string>> cells) {
  std::vector<std::string>& row = rows_.emplace_back(columns_.size());
  for (const auto& [column, text] : cells)
    row[columnIndex(column)] = text;
}

void CsvTable::put(std::string_view column, std::string text) {
  if (rows_.empty()) throw std::logic_error("CSV table has no row to put " + std::string(column));
  rows_.back()[columnIndex(column)] = std::move(text);
}

std::string CsvTable::text() const {
  std::string out;
  auto line = [&out](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      out += cells[i];
    }
    out += '\n';
  };
  line(columns_);
  for (const std::vector<std::string>& row : rows_)
    line(row);
  return out;
}

std::vector<std::string> figureColumnsAnd(std::initializer_list<std::string_view> more) {
  std::vector<std::string> columns{"kind", "quantity", "value", "unit", "uncertainty"};
  for (std::string_view column : more)
    columns.emplace_back(column);
  return columns;
}

void addFigureRows(CsvTable& table, const std::vector<CsvFigure>& figures) {
  for (const CsvFigure& f : figures) {
    table.add({{"kind", "figure"},
               {"quantity", f.quantity},
               {"value", csvNumber(f.value)},
               {"unit", f.unit},
               {"uncertainty", csvNumber(f.uncertainty)}});
  }
}

std::string csvNote(std::string_view key, std::string_view value) {
  std::string out = "# ";
  out += key;
  out += ',';
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] == '\r' && at + 1 < value.size() && value[at + 1] == '\n') continue;
    if (value[at] == '\n' || value[at] == '\r') {
      out += " / ";
    } else {
      out += value[at];
    }
  }
  out += '\n';
  return out;
}

}  // namespace qolva
