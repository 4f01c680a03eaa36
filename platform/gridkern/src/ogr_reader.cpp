// Area files through GDAL/OGR: any vector format it opens.
#include "area_file.h"
#include "disk_files.h"
#include "gdal_init.h"

#include <gdal.h>
#include <ogr_api.h>
#include <cpl_error.h>
#include <cpl_vsi.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <mutex>

namespace gridkern {

void EnsureGdal()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

namespace {

double FieldValue(OGRFeatureH feature, int i, OGRFieldType type)
{
    if (!OGR_F_IsFieldSetAndNotNull(feature, i))
        return std::numeric_limits<double>::quiet_NaN();
    switch (type) {
    case OFTInteger:
    case OFTInteger64:
    case OFTReal:
        return OGR_F_GetFieldAsDouble(feature, i);
    case OFTString:
        return NumberFromText(OGR_F_GetFieldAsString(feature, i));
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// Whether the file could be GML at all: XML, or gzip that may hold it. Asking GDAL
// which driver a file is costs as much as opening it, so it is asked only then.
bool MayBeGml(const std::string& path)
{
    VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    unsigned char head[256] = {};
    size_t got = VSIFReadL(head, 1, sizeof head, file);
    VSIFCloseL(file);
    if (got >= 2 && head[0] == 0x1f && head[1] == 0x8b)
        return true;
    size_t i = got >= 3 && head[0] == 0xef && head[1] == 0xbb && head[2] == 0xbf ? 3 : 0;
    while (i < got && std::isspace(head[i]))
        ++i;
    return i < got && head[i] == '<';
}

} // namespace

bool ReadAreaFile(const std::string& path, AreaFile& file)
{
    if (!IsReadableRegularFile(path))
        return false;
    EnsureGdal();
    QuietErrors quiet;
    // Reading is only reading: GDAL's GML reader would otherwise leave the field list it
    // worked out as a .gfs file beside the user's file. The option goes to that reader
    // alone (GDAL keeps a copy of open options that a failed open of another driver
    // does not always give back).
    static const char* const kGmlOptions[] = {"WRITE_GFS=NO", nullptr};
    GDALDriverH driver = MayBeGml(path) ? GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr) : nullptr;
    const bool gml = driver != nullptr && std::strcmp(GDALGetDriverShortName(driver), "GML") == 0;
    GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                      gml ? kGmlOptions : nullptr, nullptr);
    if (dataset == nullptr)
        return false;
    bool ok = false;
    if (OGRLayerH layer = GDALDatasetGetLayer(dataset, 0)) {
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        int fields = OGR_FD_GetFieldCount(defn);
        std::vector<OGRFieldType> types;
        for (int i = 0; i < fields; ++i) {
            OGRFieldDefnH field = OGR_FD_GetFieldDefn(defn, i);
            file.fieldNames.emplace_back(OGR_Fld_GetNameRef(field));
            types.push_back(OGR_Fld_GetType(field));
        }
        CPLErrorReset();
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            std::vector<double> values;
            for (int i = 0; i < fields; ++i)
                values.push_back(FieldValue(feature, i, types[i]));
            OGR_F_Destroy(feature);
            file.elements.push_back(std::move(values));
        }
        // A read that broke off would pass a wrong element for the last one.
        ok = CPLGetLastErrorType() < CE_Failure;
    }
    GDALClose(dataset);
    return ok;
}

} // namespace gridkern
