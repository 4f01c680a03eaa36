// A table read through GDAL/OGR (CSV, XLSX, ODS, GeoPackage, ... any vector source):
// its header and its rows of cells, with the line each row has in the file.
#ifndef LODESTAT_CLI_TABLE_H
#define LODESTAT_CLI_TABLE_H

#include "cli_error.h"
#include "columns.h"

#include <optional>
#include <string>
#include <vector>

namespace lodestat::cli {

struct Cell {
    enum class Kind { Empty, Text, Number } kind = Kind::Empty;
    std::string text;   // as written (numbers too, for messages)
    double number = 0;  // for Kind::Number: the field's own value
};

struct Table {
    std::string file; // as the user named it
    std::vector<std::string> header;
    std::vector<std::vector<Cell>> rows;
    // Rows count from line 2, the header being line 1 (the spreadsheet's and the
    // CSV file's own numbering; for a GeoPackage the row's position plus one).
    Where At(size_t row) const { return {file, static_cast<long>(row) + 2}; }
};

// The table of `kind` in `path`: the only layer of the file, or the layer named like
// the table ("collars", "surveys", ...) when the file holds several. DataError when
// the file cannot be read or holds no such layer.
Table ReadTable(const std::string& path, TableKind kind);
// From a file holding several tables as named layers: nothing when it has no layer
// named like the table.
std::optional<Table> ReadNamedTable(const std::string& path, TableKind kind);

// The number in a cell: nothing for an empty cell, DataError naming the place for
// text that is not a number.
std::optional<double> CellNumber(const Table& table, size_t row, size_t column);
// The trimmed text of a cell ("" when empty); numbers come back as written.
std::string CellText(const Table& table, size_t row, size_t column);

} // namespace lodestat::cli

#endif
