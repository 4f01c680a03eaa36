// The formats of this build: the .log record, pictures through cairo, vector files
// through GDAL/OGR. SVG is written as text, as on Windows: its lines stay polylines
// and its labels text a reader can search and select, not outlines of glyphs.
#include "cairo_writer.h"
#include "drawing.h"
#include "ogr_writer.h"
#include "svg_writer.h"

namespace gridkern {

WriteFn WriterFor(const std::string& extension)
{
    if (extension == ".log") return &WriteLog;
    if (extension == ".svg") return &WriteSvgText;
    if (extension == ".png") return &WritePng;
    if (extension == ".pdf") return &WritePdf;
    if (extension == ".dxf") return &WriteDxf;
    if (extension == ".geojson") return &WriteGeoJson;
    if (extension == ".gpkg") return &WriteGeoPackage;
    return nullptr;
}

} // namespace gridkern
