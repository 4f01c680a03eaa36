#include "frame/gridkern_calls.h"

#include <atomic>

#if defined(_WIN32)
// gridkern.dll exports its operations by ordinal only; these names exist in its
// import library alone (gridkern.def) and bind each ordinal at load time. Each is
// called only through the typed pointer of its Operation.
extern "C" {
__declspec(dllimport) void GridkernOrdinal4();
__declspec(dllimport) void GridkernOrdinal8();
__declspec(dllimport) void GridkernOrdinal10();
__declspec(dllimport) void GridkernOrdinal12();
__declspec(dllimport) void GridkernOrdinal117();
__declspec(dllimport) void GridkernOrdinal176();
__declspec(dllimport) void GridkernOrdinal208();
__declspec(dllimport) void GridkernOrdinal1552();
__declspec(dllimport) void GridkernOrdinal1559();
}
#else
// A strong reference, so the library records the platform library it needs.
extern "C" void* GridkernProc(int ordinal);
#endif

namespace lodestat::gridkern {

namespace {

void* PlatformProcedure(int ordinal)
{
#if defined(_WIN32)
    switch (ordinal) {
    case 4: return reinterpret_cast<void*>(&GridkernOrdinal4);
    case 8: return reinterpret_cast<void*>(&GridkernOrdinal8);
    case 10: return reinterpret_cast<void*>(&GridkernOrdinal10);
    case 12: return reinterpret_cast<void*>(&GridkernOrdinal12);
    case 117: return reinterpret_cast<void*>(&GridkernOrdinal117);
    case 176: return reinterpret_cast<void*>(&GridkernOrdinal176);
    case 208: return reinterpret_cast<void*>(&GridkernOrdinal208);
    case 1552: return reinterpret_cast<void*>(&GridkernOrdinal1552);
    case 1559: return reinterpret_cast<void*>(&GridkernOrdinal1559);
    default: return nullptr;
    }
#else
    return GridkernProc(ordinal);
#endif
}

std::atomic<Resolver> installed{nullptr};

} // namespace

void* Procedure(int ordinal)
{
    Resolver resolver = installed.load();
    return resolver != nullptr ? resolver(ordinal) : PlatformProcedure(ordinal);
}

void SetResolver(Resolver resolver)
{
    installed.store(resolver);
}

} // namespace lodestat::gridkern
