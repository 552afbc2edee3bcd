#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qolva {

// One rectangular CSV table: a header of named columns and rows that fill some of them, every row
// as wide as the header, so that a reader of plain CSV (a spreadsheet, pandas' read_csv) gets one
// typed column per name. A file that holds several kinds of rows (figures, an image, a spectrum)
// names the kind in a first column `kind` and leaves the columns of the other kinds empty.
class CsvTable {
 public:
  explicit CsvTable(std::vector<std::string> columns);

  // A row with the cells named; the others stay empty. Cell texts are written as they are: they
  // are numbers, names and units, none holding a comma, a quote, a '#' or a line break.
  void add(std::initializer_list<std::pair<std::string_view, std::string>> cells);

  // Sets one more cell of the last row added.
  void put(std::string_view column, std::string text);

  const std::vector<std::string>& columns() const { return columns_; }
  std::size_t rows() const { return rows_.size(); }

  // The header and the rows, each ending in a line break.
  std::string text() const;

 private:
  std::size_t columnIndex(std::string_view column) const;

  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// The columns every table of figures begins with: what kind of row, the figure's name, its value,
// its unit ("" for a ratio or a count) and its standard uncertainty (empty where it has none).
// Then `more`, the columns of the file's other kinds of rows.
std::vector<std::string> figureColumnsAnd(std::initializer_list<std::string_view> more);

// A summary figure as a row of a table of figures: its name, value, unit ("" for a ratio or a
// count) and standard uncertainty (NaN where it has none). The figure table gives them.
struct CsvFigure {
  std::string quantity;
  double value;
  std::string unit;
  double uncertainty;
};

// Rows of kind `figure` in a table whose columns begin as figureColumnsAnd's.
void addFigureRows(CsvTable& table, const std::vector<CsvFigure>& figures);

// A line "# key,value" as the export stamp's lines are, for what a file says of itself before its
// table; a line break in `value` is written as " / ", since a comment ends at the line's end.
std::string csvNote(std::string_view key, std::string_view value);

}  // namespace qolva
