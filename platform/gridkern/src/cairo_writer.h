#ifndef GRIDKERN_CAIRO_WRITER_H
#define GRIDKERN_CAIRO_WRITER_H

#include "drawing.h"

namespace gridkern {

bool WriteSvg(const std::string& path, const std::vector<DrawItem>& items);
bool WritePng(const std::string& path, const std::vector<DrawItem>& items);
bool WritePdf(const std::string& path, const std::vector<DrawItem>& items);

} // namespace gridkern

#endif
