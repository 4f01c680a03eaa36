// A table read through GDAL/OGR (CSV, XLSX, ODS, GeoPackage, ... any vector source):
// its header and its rows of cells, with the line each row has in the file.
#ifndef LODESTAT_CLI_TABLE_H
#define LODESTAT_CLI_TABLE_H

#include "cli_error.h"
#include "columns.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lodestat::cli {

struct Cell {
    enum class Kind : unsigned char { Empty, Text, Number } kind = Kind::Empty;
    std::string text;   // as written (numbers too, for messages)
    double number = 0;  // for Kind::Number: the field's own value
};

// The cells are held compactly, their texts one after another in one buffer: an assay
// table of a million rows is most of what an import holds.
class Table {
public:
    std::string file; // as the user named it, with the sheet or layer when the file holds several
    std::vector<std::string> header;
    std::string encoding; // what the text was read as, when it was not UTF-8
    long headerLine = 1;

    // Rows of empty cells are left out by the reading. Each row's line: the header is
    // line 1 (the spreadsheet's and the CSV file's own numbering; for a GeoPackage the
    // row's position plus one). Every row has as many cells as the first.
    void AddRow(const std::vector<Cell>& cells, long line);
    // The buffers cut to what the rows hold, once they are all read.
    void Shrink();
    size_t Rows() const { return lines_.size(); }
    long Line(size_t row) const { return lines_[row]; }
    Cell At(size_t row, size_t column) const;
    // The text of a cell (numbers as written), valid while the table's rows are.
    std::string_view TextAt(size_t row, size_t column) const;
    std::vector<Cell> Row(size_t row) const;
    // Rows 0 to count - 1 taken out (a title above the header).
    void DropFirstRows(size_t count);
    // The cells let go, the header and names kept: what is left once the rows are read.
    void ReleaseRows();

    // `visit(text)` on the header's names and then every text cell, until it answers
    // false; the place of that text in `failed`. `visit` may change the text.
    bool EditTexts(const std::function<bool(std::string&)>& visit, Where& failed);
    bool EachText(const std::function<bool(std::string_view)>& visit, Where& failed) const;

    Where At(size_t row) const { return {file, lines_[row]}; }
    Where HeaderAt() const { return {file, headerLine}; }

private:
    size_t width_ = 0;              // cells in a row
    std::string texts_;             // every cell's text, one after another
    std::vector<size_t> rowText_;   // where each row's texts start in texts_
    std::vector<uint32_t> cellEnd_; // where each cell's text ends, from its row's start
    std::vector<Cell::Kind> kinds_; // of each cell
    std::vector<size_t> numberAt_;  // the cells of Kind::Number, in order
    std::vector<double> numbers_;   // their values
    std::vector<long> lines_;
};

// How the bytes of a text table are read: "" for UTF-8, or GBK when that is what
// they are (said in Table::encoding); any other name iconv knows reads them as that.
// DataError naming the file and line of a text that is neither.
struct TableEncoding {
    std::string name;
};
// Whether this system can read text of the encoding `name`.
bool KnownEncoding(const std::string& name);

// The top rows of a table among which a header below a title is looked for.
inline constexpr size_t kHeaderSearchRows = 10;

// How a table's texts become UTF-8, decided by all of them: converted from the encoding
// given, or, without one, from GBK (what Chinese spreadsheet programs write) when any
// text is no UTF-8.
class TableDecoding {
public:
    explicit TableDecoding(const TableEncoding& given);
    // Each part of the table, before any is decoded. DataError naming the place of a
    // text that is not the UTF-8 the encoding given says it is.
    void Survey(const Table& table);
    // The table's texts (its header too) in UTF-8, and Table::encoding said; DataError
    // naming the place of a text that is not of the encoding decided.
    void Decode(Table& table) const;

private:
    std::string given_;
    std::string name_; // what the texts are read as: empty for UTF-8
};

// A table too large to hold, read from its file a block of rows at a time. What only
// the whole table tells (the encoding of its texts, which columns hold numbers) is
// learnt by a first reading that holds nothing but the top rows.
class TableFile {
public:
    // Where a header below a title is looked for (LocateHeader), in UTF-8.
    Table top;

    // As ReadTable, or as ReadNamedTable when `named` (nothing when the file has no
    // layer named like the table).
    static std::optional<TableFile> Read(const std::string& path, TableKind kind, const TableEncoding& encoding,
                                         bool named);
    // Rows below the header.
    size_t Rows() const;
    // Whether a cell of the column below the header holds a number, or text that looks
    // like one (CellLooksNumeric).
    bool HoldsNumbers(size_t column) const;
    // The file read again: `visit` on each block of at most `rows` rows below the
    // header as `top` has it, texts in UTF-8, each row with its line in the file.
    // DataError when the file no longer holds the rows of the first reading: fewer or
    // more of them, other columns, its layer gone, or the file written since.
    void EachBlock(size_t rows, const std::function<void(const Table&)>& visit) const;

private:
    static constexpr size_t kSurveyRows = 65536;
    struct Reading;
    // The file's size and time of its last write, where it is a file of the system's
    // (a source GDAL names otherwise has none): a rewrite that keeps the number of
    // rows changes them all the same.
    struct Stamp {
        std::uintmax_t size = 0;
        long long written = 0;
        bool operator==(const Stamp& other) const { return size == other.size && written == other.written; }
    };
    static std::optional<Stamp> StampOf(const std::string& path);
    [[noreturn]] void Changed(const std::string& how) const;

    TableFile(std::string path, TableKind kind, const TableEncoding& encoding, bool named)
        : path_(std::move(path)), kind_(kind), named_(named), decoding_(encoding) {}
    Reading Open() const;

    std::string path_;
    TableKind kind_;
    bool named_;
    TableDecoding decoding_;
    std::vector<bool> numbers_; // by column, of the rows below the top ones
    size_t rows_ = 0;           // every row read, the top ones too
    size_t topRows_ = 0;        // the top rows read, before a header below a title took some
    std::optional<Stamp> stamp_; // before the first reading
};

// The table of `kind` in `path`: the only layer of the file, or the layer named like
// the table ("collars", "surveys", ...) when the file holds several. DataError when
// the file cannot be read or holds no such layer.
Table ReadTable(const std::string& path, TableKind kind, const TableEncoding& encoding = {});
// From a file holding several tables as named layers: nothing when it has no layer
// named like the table.
std::optional<Table> ReadNamedTable(const std::string& path, TableKind kind, const TableEncoding& encoding = {});

// How the cells' texts are read as numbers.
struct ValueRules {
    bool decimalComma = false; // "39512000,5": a comma before the decimals
    // A grade below the detection limit ("<0.01"): refused, or taken as half the limit,
    // zero or the limit.
    enum class BelowDetection { Refuse, Half, Zero, Limit } belowDetection = BelowDetection::Refuse;
    std::set<std::string> notAnalysed; // grade texts meaning "not analysed" (upper case)
};

// The number in a cell: nothing for an empty cell, DataError naming the place for
// text that is not a number (with a hint naming the option that would read it).
// `grade`: the cell holds a grade, which may be below detection or not analysed.
std::optional<double> CellNumber(const Table& table, size_t row, size_t column, const ValueRules& rules = {},
                                 bool grade = false);
// Whether the cell holds a number, or text written like one that the rules may refuse
// ("<0.01", "1,5"): an assay column of such cells is an analysed item all the same.
bool CellLooksNumeric(const Cell& cell);
// The trimmed text of a cell ("" when empty); numbers come back as written.
std::string CellText(const Table& table, size_t row, size_t column);

} // namespace lodestat::cli

#endif
