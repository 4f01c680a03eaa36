#include "operations.h"

#include <gridkern/gridkern.h>

extern "C" GRIDKERN_API void* GridkernProc(int ordinal)
{
    using namespace gridkern;
    switch (ordinal) {
    case 4: return reinterpret_cast<void*>(&ReleaseFile);
    case 8: return reinterpret_cast<void*>(&LoadFile);
    case 10: return reinterpret_cast<void*>(&NewFile);
    case 12: return reinterpret_cast<void*>(&ContextOf);
    case 117: return reinterpret_cast<void*>(&ElementAttributes);
    case 176: return reinterpret_cast<void*>(&CountElements);
    case 208: return reinterpret_cast<void*>(&ReadField);
    case 1552: return reinterpret_cast<void*>(&WritePolyline);
    case 1559: return reinterpret_cast<void*>(&WriteLabel);
    default: return nullptr;
    }
}
