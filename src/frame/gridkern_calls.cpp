#include "frame/gridkern_calls.h"

#include <atomic>

#if defined(_WIN32)
#  include <windows.h>
#else
// Weak, so a build without the platform library still links and finds nothing.
extern "C" void* GridkernProc(int ordinal) __attribute__((weak));
#endif

namespace lodestat::gridkern {

namespace {

void* PlatformProcedure(int ordinal)
{
#if defined(_WIN32)
    static HMODULE const module = LoadLibraryA("gridkern.dll");
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(
        GetProcAddress(module, MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
#else
    if (&GridkernProc == nullptr)
        return nullptr;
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
