#include "table.h"

#include "numbers.h"

#include <gdal.h>
#include <ogr_api.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>

#include <algorithm>
#include <memory>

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
    throw DataError(path + ": no table '" + TableName(kind) + "' among its " + std::to_string(count) +
                    " layers");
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

Table ReadLayer(OGRLayerH layer, const std::string& path)
{
    Table table;
    table.file = path;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    int fields = OGR_FD_GetFieldCount(definition);
    for (int f = 0; f < fields; ++f)
        table.header.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f)));

    OGR_L_ResetReading(layer);
    while (Feature feature{OGR_L_GetNextFeature(layer)}) {
        std::vector<Cell> row;
        row.reserve(static_cast<size_t>(fields));
        for (int f = 0; f < fields; ++f)
            row.push_back(ReadCell(feature.get(), f));
        table.rows.push_back(std::move(row));
    }
    if (CPLGetLastErrorType() >= CE_Failure)
        throw DataError(path + ": reading stopped: " + LastGdalError());
    return table;
}

} // namespace

Table ReadTable(const std::string& path, TableKind kind)
{
    Dataset dataset = Open(path, kind);
    return ReadLayer(PickLayer(dataset.get(), kind, path), path);
}

std::optional<Table> ReadNamedTable(const std::string& path, TableKind kind)
{
    Dataset dataset = Open(path, kind);
    OGRLayerH layer = NamedLayer(dataset.get(), kind);
    if (!layer)
        return std::nullopt;
    return ReadLayer(layer, path);
}

std::optional<double> CellNumber(const Table& table, size_t row, size_t column)
{
    const Cell& cell = table.rows[row][column];
    if (cell.kind == Cell::Kind::Empty)
        return std::nullopt;
    if (cell.kind == Cell::Kind::Number)
        return cell.number;
    if (auto value = ParseNumber(cell.text))
        return value;
    ThrowAt(table.At(row), table.header[column], cell.text, "not a number");
}

std::string CellText(const Table& table, size_t row, size_t column)
{
    return table.rows[row][column].text;
}

} // namespace lodestat::cli
