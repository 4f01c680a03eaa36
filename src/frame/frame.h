// Internal routines of the library frame: working storage and the application object.
#ifndef LODESTAT_FRAME_FRAME_H
#define LODESTAT_FRAME_FRAME_H

#include <cstddef>
#include <memory>
#include <new>

namespace lodestat {

// Working storage of one call, zero-filled, released when it goes out of scope.
// Null when the global operator new cannot supply it: callers turn that into the
// failure value of their routine, never into an exception.
template <class T>
std::unique_ptr<T[]> NewTempArray(std::size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

} // namespace lodestat

#endif
