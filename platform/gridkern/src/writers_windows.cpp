// The formats of the build without GDAL and cairo: the .log record and SVG text.
#include "drawing.h"
#include "svg_writer.h"

namespace gridkern {

WriteFn WriterFor(const std::string& extension)
{
    if (extension == ".log") return &WriteLog;
    if (extension == ".svg") return &WriteSvgText;
    return nullptr;
}

} // namespace gridkern
