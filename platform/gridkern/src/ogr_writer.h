#ifndef GRIDKERN_OGR_WRITER_H
#define GRIDKERN_OGR_WRITER_H

#include "drawing.h"

namespace gridkern {

bool WriteDxf(const std::string& path, const std::vector<DrawItem>& items);
bool WriteGeoJson(const std::string& path, const std::vector<DrawItem>& items);
bool WriteGeoPackage(const std::string& path, const std::vector<DrawItem>& items);

} // namespace gridkern

#endif
