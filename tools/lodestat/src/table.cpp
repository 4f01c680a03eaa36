#include "table.h"

#include "numbers.h"

#include <gdal.h>
#include <ogr_api.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>

#include "import_report.h"
#include "text_encoding.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace lodestat::cli {

namespace {

struct DatasetCloser {
    void operator()(void* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct FeatureDestroyer {
    void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;

std::string Trim(std::string text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string LastGdalError()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? message : "not a table GDAL can read";
}

// Every cell as text, so that the import decides what is a number, and a spreadsheet's
// header row always taken as the header.
CPLStringList OpenOptions(const std::string& path)
{
    CPLStringList options;
    GDALDriverH driver = GDALIdentifyDriver(path.c_str(), nullptr);
    std::string name = driver ? GDALGetDriverShortName(driver) : "";
    if (name == "CSV") {
        options.AddNameValue("AUTODETECT_TYPE", "NO");
        options.AddNameValue("HEADERS", "YES");
        options.AddNameValue("KEEP_GEOM_COLUMNS", "YES");
    } else if (name == "XLSX" || name == "ODS") {
        options.AddNameValue("HEADERS", "FORCE");
        options.AddNameValue("FIELD_TYPES", "STRING");
    }
    return options;
}

// The open options of OpenOptions for spreadsheets, as configuration options of this
// thread while a table is read: GDAL before 3.8 knows no others, and its readers look
// at them when a sheet is first used, so that a sheet of text cells would otherwise
// lose its header row to the rows and every line of a message would be one off.
class SpreadsheetReading {
public:
    SpreadsheetReading()
    {
        for (size_t i = 0; i < kOptions.size(); ++i) {
            const char* was = CPLGetThreadLocalConfigOption(kOptions[i].first, nullptr);
            before_[i] = was ? std::optional<std::string>(was) : std::nullopt;
            CPLSetThreadLocalConfigOption(kOptions[i].first, kOptions[i].second);
        }
    }
    ~SpreadsheetReading()
    {
        for (size_t i = 0; i < kOptions.size(); ++i)
            CPLSetThreadLocalConfigOption(kOptions[i].first, before_[i] ? before_[i]->c_str() : nullptr);
    }
    SpreadsheetReading(const SpreadsheetReading&) = delete;
    SpreadsheetReading& operator=(const SpreadsheetReading&) = delete;

private:
    static constexpr std::array<std::pair<const char*, const char*>, 6> kOptions{{
        {"OGR_XLSX_HEADERS", "FORCE"},
        {"OGR_XLSX_FIELD_TYPES", "STRING"},
        {"OGR_ODS_HEADERS", "FORCE"},
        {"OGR_ODS_FIELD_TYPES", "STRING"},
        {"OGR_XLS_HEADERS", "FORCE"},
        {"OGR_XLS_FIELD_TYPES", "STRING"},
    }};
    std::array<std::optional<std::string>, kOptions.size()> before_;
};

OGRLayerH NamedLayer(GDALDatasetH dataset, TableKind kind)
{
    int count = GDALDatasetGetLayerCount(dataset);
    for (int i = 0; i < count; ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
        std::string name = UpperCase(OGR_L_GetName(layer));
        const auto& wanted = LayerNames(kind);
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            return layer;
    }
    return nullptr;
}

OGRLayerH PickLayer(GDALDatasetH dataset, TableKind kind, const std::string& path)
{
    int count = GDALDatasetGetLayerCount(dataset);
    if (count == 1)
        return GDALDatasetGetLayer(dataset, 0);
    if (OGRLayerH layer = NamedLayer(dataset, kind))
        return layer;
    std::string wanted;
    for (const std::string& name : LayerNames(kind))
        wanted += (wanted.empty() ? "" : ", ") + name;
    throw DataError(path + ": no table '" + TableName(kind) + "' among its " + std::to_string(count) +
                    " layers (looked for a layer or sheet named " + wanted + ", in any case)");
}

Cell ReadCell(OGRFeatureH feature, int field)
{
    Cell cell;
    if (!OGR_F_IsFieldSetAndNotNull(feature, field))
        return cell;
    OGRFieldDefnH definition = OGR_F_GetFieldDefnRef(feature, field);
    OGRFieldType type = OGR_Fld_GetType(definition);
    if (type == OFTInteger || type == OFTInteger64 || type == OFTReal) {
        cell.kind = Cell::Kind::Number;
        cell.number = OGR_F_GetFieldAsDouble(feature, field);
        cell.text = FormatNumber(cell.number);
        return cell;
    }
    cell.text = Trim(OGR_F_GetFieldAsString(feature, field));
    cell.kind = cell.text.empty() ? Cell::Kind::Empty : Cell::Kind::Text;
    return cell;
}

Dataset Open(const std::string& path, TableKind kind)
{
    static const bool registered = (GDALAllRegister(), CPLSetErrorHandler(CPLQuietErrorHandler), true);
    (void)registered;
    CPLErrorReset();
    CPLStringList options = OpenOptions(path);
    Dataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                               options.List(), nullptr));
    if (!dataset)
        throw DataError(path + ": cannot read the " + TableName(kind) + " table: " + LastGdalError());
    return dataset;
}

bool ValidUtf8(std::string_view text)
{
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
            extra = 2;
        else if (c >= 0xf0 && c <= 0xf4)
            extra = 3;
        else
            return false;
        if (i + extra >= n && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool IsUtf8Name(const std::string& upper) { return upper == "UTF-8" || upper == "UTF8"; }

// One row of the layer that is not all empty cells, and its line; false at the end.
// Rows of empty cells are what spreadsheet programs leave below a table, like a blank
// line of a CSV file.
bool NextRow(OGRLayerH layer, std::vector<Cell>& row, long& line)
{
    while (Feature feature{OGR_L_GetNextFeature(layer)}) {
        ++line;
        bool empty = true;
        for (size_t f = 0; f < row.size(); ++f) {
            row[f] = ReadCell(feature.get(), static_cast<int>(f));
            empty = empty && row[f].kind == Cell::Kind::Empty;
        }
        if (!empty)
            return true;
    }
    return false;
}

void CheckRead(const std::string& path)
{
    if (CPLGetLastErrorType() >= CE_Failure)
        throw DataError(path + ": reading stopped: " + LastGdalError());
}

Table EmptyTable(OGRLayerH layer, const std::string& path)
{
    Table table;
    table.file = path;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    int fields = OGR_FD_GetFieldCount(definition);
    for (int f = 0; f < fields; ++f)
        table.header.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f)));
    return table;
}

Table ReadLayer(OGRLayerH layer, const std::string& path, const TableEncoding& encoding)
{
    Table table = EmptyTable(layer, path);
    OGR_L_ResetReading(layer);
    long line = 1;
    std::vector<Cell> row(table.header.size());
    while (NextRow(layer, row, line))
        table.AddRow(row, line);
    table.Shrink();
    CheckRead(path);
    TableDecoding decoding(encoding);
    decoding.Survey(table);
    decoding.Decode(table);
    return table;
}

std::string SheetName(GDALDatasetH dataset, OGRLayerH layer, const std::string& path)
{
    if (GDALDatasetGetLayerCount(dataset) == 1)
        return path;
    return path + " (sheet " + OGR_L_GetName(layer) + ")";
}

// A comma before the decimals: "39512000,5".
std::optional<double> DecimalComma(const std::string& text)
{
    if (std::count(text.begin(), text.end(), ',') != 1 || text.find('.') != std::string::npos)
        return std::nullopt;
    std::string dotted = text;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    return ParseNumber(dotted);
}

// "<0.01": the detection limit, when the text is one.
std::optional<double> BelowLimit(const std::string& text)
{
    if (text.empty() || text[0] != '<')
        return std::nullopt;
    std::optional<double> limit = ParseNumber(text.substr(1));
    if (!limit || *limit <= 0)
        return std::nullopt;
    return limit;
}

enum class Reading { Empty, Number, Refused };

Reading Read(const Cell& cell, const ValueRules& rules, bool grade, double& value, std::string& hint)
{
    if (cell.kind == Cell::Kind::Empty)
        return Reading::Empty;
    if (cell.kind == Cell::Kind::Number) {
        value = cell.number;
        return Reading::Number;
    }
    std::string text = cell.text;
    if (grade && rules.notAnalysed.count(UpperCase(text)))
        return Reading::Empty;
    if (rules.decimalComma) {
        if (auto v = DecimalComma(text)) {
            value = *v;
            return Reading::Number;
        }
    }
    if (auto v = ParseNumber(text)) {
        value = *v;
        return Reading::Number;
    }
    if (auto limit = BelowLimit(text); limit && grade) {
        switch (rules.belowDetection) {
        case ValueRules::BelowDetection::Half: value = *limit / 2; return Reading::Number;
        case ValueRules::BelowDetection::Zero: value = 0; return Reading::Number;
        case ValueRules::BelowDetection::Limit: value = *limit; return Reading::Number;
        case ValueRules::BelowDetection::Refuse: break;
        }
        hint = "a value below the detection limit: --below-detection half, zero or limit says what to take";
    } else if (!rules.decimalComma && DecimalComma(text)) {
        hint = "a decimal comma? --decimal-comma reads it";
    } else if (grade) {
        hint = "--not-analysed " + text + " reads it as not analysed";
    }
    return Reading::Refused;
}

} // namespace

void Table::AddRow(const std::vector<Cell>& cells, long line)
{
    if (lines_.empty())
        width_ = cells.size();
    if (cells.size() != width_)
        throw std::logic_error("a table's rows have as many cells as its first");
    size_t start = texts_.size();
    rowText_.push_back(start);
    lines_.push_back(line);
    for (const Cell& cell : cells) {
        if (cell.kind == Cell::Kind::Number) {
            numberAt_.push_back(kinds_.size());
            numbers_.push_back(cell.number);
        }
        kinds_.push_back(cell.kind);
        texts_ += cell.text;
        if (texts_.size() - start > UINT32_MAX)
            throw DataError(file + ", line " + std::to_string(line) + ": a row of more than 4 GiB of text");
        cellEnd_.push_back(static_cast<uint32_t>(texts_.size() - start));
    }
}

void Table::Shrink()
{
    texts_.shrink_to_fit();
    rowText_.shrink_to_fit();
    cellEnd_.shrink_to_fit();
    kinds_.shrink_to_fit();
    numberAt_.shrink_to_fit();
    numbers_.shrink_to_fit();
    lines_.shrink_to_fit();
}

std::string_view Table::TextAt(size_t row, size_t column) const
{
    size_t at = row * width_ + column;
    size_t begin = column == 0 ? 0 : cellEnd_[at - 1];
    return std::string_view(texts_).substr(rowText_[row] + begin, cellEnd_[at] - begin);
}

Cell Table::At(size_t row, size_t column) const
{
    size_t at = row * width_ + column;
    Cell cell;
    cell.kind = kinds_[at];
    cell.text = TextAt(row, column);
    if (cell.kind == Cell::Kind::Number)
        cell.number = numbers_[static_cast<size_t>(std::lower_bound(numberAt_.begin(), numberAt_.end(), at) -
                                                   numberAt_.begin())];
    return cell;
}

std::vector<Cell> Table::Row(size_t row) const
{
    std::vector<Cell> cells;
    for (size_t c = 0; c < width_; ++c)
        cells.push_back(At(row, c));
    return cells;
}

void Table::DropFirstRows(size_t count)
{
    count = std::min(count, Rows());
    size_t cells = count * width_;
    auto first = [](auto& v, size_t n) { v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)); };
    first(kinds_, cells);
    first(cellEnd_, cells);
    first(rowText_, count); // the texts stay where they are: the rows' starts still point at them
    size_t numbers = static_cast<size_t>(std::lower_bound(numberAt_.begin(), numberAt_.end(), cells) - numberAt_.begin());
    first(numberAt_, numbers);
    first(numbers_, numbers);
    for (size_t& at : numberAt_)
        at -= cells;
    first(lines_, count);
}

void Table::ReleaseRows()
{
    Table empty;
    std::swap(texts_, empty.texts_);
    std::swap(rowText_, empty.rowText_);
    std::swap(cellEnd_, empty.cellEnd_);
    std::swap(kinds_, empty.kinds_);
    std::swap(numberAt_, empty.numberAt_);
    std::swap(numbers_, empty.numbers_);
    std::swap(lines_, empty.lines_);
}

bool Table::EachText(const std::function<bool(std::string_view)>& visit, Where& failed) const
{
    for (const std::string& name : header)
        if (!visit(name)) {
            failed = HeaderAt();
            return false;
        }
    for (size_t r = 0; r < Rows(); ++r)
        for (size_t c = 0; c < width_; ++c)
            if (kinds_[r * width_ + c] == Cell::Kind::Text && !visit(TextAt(r, c))) {
                failed = At(r);
                return false;
            }
    return true;
}

bool Table::EditTexts(const std::function<bool(std::string&)>& visit, Where& failed)
{
    for (std::string& name : header)
        if (!visit(name)) {
            failed = HeaderAt();
            return false;
        }
    std::string texts;
    std::vector<size_t> rowText;
    std::vector<uint32_t> cellEnd;
    rowText.reserve(rowText_.size());
    cellEnd.reserve(cellEnd_.size());
    std::string text;
    for (size_t r = 0; r < Rows(); ++r) {
        size_t start = texts.size();
        rowText.push_back(start);
        for (size_t c = 0; c < width_; ++c) {
            text = TextAt(r, c);
            if (kinds_[r * width_ + c] == Cell::Kind::Text && !visit(text)) {
                failed = At(r);
                return false;
            }
            texts += text;
            if (texts.size() - start > UINT32_MAX)
                throw DataError(file + ", line " + std::to_string(lines_[r]) + ": a row of more than 4 GiB of text");
            cellEnd.push_back(static_cast<uint32_t>(texts.size() - start));
        }
    }
    texts_ = std::move(texts);
    rowText_ = std::move(rowText);
    cellEnd_ = std::move(cellEnd);
    return true;
}

bool KnownEncoding(const std::string& name)
{
    return TextConverter("UTF-8", name).Usable();
}

TableDecoding::TableDecoding(const TableEncoding& given) : given_(given.name)
{
    std::string name = UpperCase(given.name);
    if (!name.empty() && !IsUtf8Name(name))
        name_ = name;
}

void TableDecoding::Survey(const Table& table)
{
    if (!name_.empty())
        return; // every text is converted from the encoding given
    Where failed;
    if (table.EachText([](std::string_view text) { return ValidUtf8(text); }, failed))
        return;
    if (!given_.empty())
        FailAt(failed, "the text is not valid UTF-8, the encoding given with --encoding");
    name_ = "GBK";
}

void TableDecoding::Decode(Table& table) const
{
    if (name_.empty())
        return;
    TextConverter recode("UTF-8", name_);
    if (!recode.Usable())
        throw UsageError("--encoding " + given_ + ": not an encoding this system can read");
    Where failed;
    bool converted = table.EditTexts(
        [&recode](std::string& text) {
            std::optional<std::string> utf8 = recode(text);
            if (utf8)
                text = std::move(*utf8);
            return utf8.has_value();
        },
        failed);
    if (!converted)
        FailAt(failed, !given_.empty() ? "the text is not " + given_ + " (the encoding given with --encoding)"
                                       : "the text is neither UTF-8 nor GBK; give its encoding with --encoding");
    table.encoding = name_;
}

// The dataset and the layer of a table file, open for one reading.
struct TableFile::Reading {
    Dataset dataset;
    OGRLayerH layer = nullptr;
    std::string name; // the file as messages name it, with its sheet
};

TableFile::Reading TableFile::Open() const
{
    Reading reading;
    reading.dataset = lodestat::cli::Open(path_, kind_);
    reading.layer = named_ ? NamedLayer(reading.dataset.get(), kind_)
                           : PickLayer(reading.dataset.get(), kind_, path_);
    if (reading.layer) {
        reading.name = SheetName(reading.dataset.get(), reading.layer, path_);
        OGR_L_ResetReading(reading.layer);
    }
    return reading;
}

std::optional<TableFile::Stamp> TableFile::StampOf(const std::string& path)
{
    std::error_code failed;
    Stamp stamp;
    stamp.size = std::filesystem::file_size(path, failed);
    if (failed)
        return std::nullopt;
    stamp.written = std::filesystem::last_write_time(path, failed).time_since_epoch().count();
    if (failed)
        return std::nullopt;
    return stamp;
}

void TableFile::Changed(const std::string& how) const
{
    throw DataError(top.file + ": the table changed while it was read: " + how +
                    " (is it being written, or a pipe? give a file that stays as it is)");
}

std::optional<TableFile> TableFile::Read(const std::string& path, TableKind kind, const TableEncoding& encoding,
                                         bool named)
{
    TableFile file(path, kind, encoding, named);
    // Taken before the reading: a write during it shows at the end of the second.
    file.stamp_ = StampOf(path);
    SpreadsheetReading spreadsheet;
    Reading reading = file.Open();
    if (!reading.layer)
        return std::nullopt;
    file.top = EmptyTable(reading.layer, reading.name);
    file.numbers_.assign(file.top.header.size(), false);
    Table block = file.top;
    std::vector<Cell> row(file.top.header.size());
    long line = 1;
    // The top rows before those below them, so that a text that is not the UTF-8
    // the encoding given says is named at its first place in the file.
    bool topSurveyed = false; // once: the top rows are all read before the first block
    auto survey = [&] {
        if (!topSurveyed)
            file.decoding_.Survey(file.top);
        topSurveyed = true;
        file.decoding_.Survey(block);
        for (size_t r = 0; r < block.Rows(); ++r)
            for (size_t c = 0; c < row.size(); ++c)
                if (!file.numbers_[c] && CellLooksNumeric(block.At(r, c)))
                    file.numbers_[c] = true;
        block.ReleaseRows();
    };
    while (NextRow(reading.layer, row, line)) {
        ++file.rows_;
        if (file.top.Rows() < kHeaderSearchRows) {
            file.top.AddRow(row, line);
            continue;
        }
        block.AddRow(row, line);
        if (block.Rows() == kSurveyRows)
            survey();
    }
    survey();
    CheckRead(reading.name);
    file.decoding_.Decode(file.top);
    file.topRows_ = file.top.Rows();
    return file;
}

size_t TableFile::Rows() const { return rows_ - (topRows_ - top.Rows()); }

bool TableFile::HoldsNumbers(size_t column) const
{
    if (numbers_[column])
        return true;
    for (size_t r = 0; r < top.Rows(); ++r)
        if (CellLooksNumeric(top.At(r, column)))
            return true;
    return false;
}

void TableFile::EachBlock(size_t rows, const std::function<void(const Table&)>& visit) const
{
    SpreadsheetReading spreadsheet;
    Reading reading = Open();
    if (!reading.layer)
        Changed("its layer is gone");
    Table block = EmptyTable(reading.layer, top.file);
    // The rows are handed on with the header of the first reading.
    if (block.header.size() != top.header.size())
        Changed(std::to_string(top.header.size()) + " columns the first time, " + std::to_string(block.header.size()) +
                " the second");
    std::vector<Cell> row(block.header.size());
    long line = 1;
    size_t above = topRows_ - top.Rows(); // the title rows and the header, where they are not the first line
    size_t read = 0;
    auto hand = [&] {
        decoding_.Decode(block);
        block.header = top.header;
        block.headerLine = top.headerLine;
        visit(block);
        block.ReleaseRows();
    };
    // What the first reading learnt (the encoding, the columns of numbers, the header)
    // holds for these rows only if they are the same ones: rows of a file written
    // since are only counted, for the message, not checked against a header that may
    // no longer be theirs.
    auto written = [this] { return stamp_ && !(StampOf(path_) == stamp_); };
    const bool stale = written();
    while (NextRow(reading.layer, row, line)) {
        ++read;
        if (above > 0) {
            --above;
            continue;
        }
        if (stale)
            continue;
        block.AddRow(row, line);
        if (block.Rows() == rows)
            hand();
    }
    CheckRead(top.file);
    // A file written meanwhile, or a pipe that gives its rows once, would otherwise be
    // taken for a shorter table.
    if (read != rows_)
        Changed(std::to_string(rows_) + " rows the first time, " + std::to_string(read) + " the second");
    if (stale || written())
        Changed("the file was written after its first reading");
    if (block.Rows() > 0)
        hand();
}

Table ReadTable(const std::string& path, TableKind kind, const TableEncoding& encoding)
{
    SpreadsheetReading spreadsheet;
    Dataset dataset = Open(path, kind);
    OGRLayerH layer = PickLayer(dataset.get(), kind, path);
    return ReadLayer(layer, SheetName(dataset.get(), layer, path), encoding);
}

std::optional<Table> ReadNamedTable(const std::string& path, TableKind kind, const TableEncoding& encoding)
{
    SpreadsheetReading spreadsheet;
    Dataset dataset = Open(path, kind);
    OGRLayerH layer = NamedLayer(dataset.get(), kind);
    if (!layer)
        return std::nullopt;
    return ReadLayer(layer, SheetName(dataset.get(), layer, path), encoding);
}

std::optional<double> CellNumber(const Table& table, size_t row, size_t column, const ValueRules& rules, bool grade)
{
    const Cell cell = table.At(row, column);
    double value = 0;
    std::string hint;
    switch (Read(cell, rules, grade, value, hint)) {
    case Reading::Empty: return std::nullopt;
    case Reading::Number: return value;
    case Reading::Refused: break;
    }
    FailAt(table.At(row), table.header[column], cell.text, "not a number" + (hint.empty() ? "" : " (" + hint + ")"));
}

bool CellLooksNumeric(const Cell& cell)
{
    return cell.kind == Cell::Kind::Number ||
           (cell.kind == Cell::Kind::Text && (ParseNumber(cell.text) || DecimalComma(cell.text) || BelowLimit(cell.text)));
}

std::string CellText(const Table& table, size_t row, size_t column)
{
    return table.At(row, column).text;
}

} // namespace lodestat::cli
