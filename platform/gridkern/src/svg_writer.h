#ifndef GRIDKERN_SVG_WRITER_H
#define GRIDKERN_SVG_WRITER_H

#include "drawing.h"

namespace gridkern {

// The drawing as SVG text, fitted to its extent; for the build without cairo.
bool WriteSvgText(const std::string& path, const std::vector<DrawItem>& items);

} // namespace gridkern

#endif
