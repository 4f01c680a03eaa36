#ifndef GRIDKERN_GDAL_INIT_H
#define GRIDKERN_GDAL_INIT_H

namespace gridkern {

// Registers GDAL's drivers once per process.
void EnsureGdal();

} // namespace gridkern

#endif
