// The operations of the GIS platform's base library Gridkern, which the library
// imports by ordinal only. Each operation is named here once, with its ordinal and
// the one type it is called through, exactly the type the platform defines it with
// (a call through any other type is undefined); nothing else in the library spells
// either.
#ifndef LODESTAT_FRAME_GRIDKERN_CALLS_H
#define LODESTAT_FRAME_GRIDKERN_CALLS_H

#include <lodestat/records.h>

#include <cstdint>

namespace lodestat::gridkern {

template <int Ordinal, class Fn>
struct Operation {
    static constexpr int ordinal = Ordinal;
    using Type = Fn;
};

// Platform context of the application's instance handle.
using GetContext = Operation<12, int16_t (*)(void* instance)>;
// New file object of a platform context.
using NewFile = Operation<10, int16_t (*)(int16_t context)>;
// Loads a file (folders separated by '\') into a file object; nonzero when done.
using LoadFile = Operation<8, int16_t (*)(const char* path, int16_t file, int32_t, int32_t,
                                          int32_t)>;
// Number of elements of a loaded file (into `count`).
using CountElements = Operation<176, int16_t (*)(int16_t file, int32_t* unused,
                                                 int32_t* count)>;
// Attribute data of one element as the two values R and T; nonzero when found.
using ElementAttributes = Operation<117, int16_t (*)(int16_t file, int32_t index, int32_t* r,
                                                     int32_t* t)>;
// A field of the attribute data named by T and R, as a double.
using ReadField = Operation<208, double (*)(int32_t t, int32_t r, const char* field, int32_t,
                                            int32_t)>;
// Ends the use of a file object.
using ReleaseFile = Operation<4, int16_t (*)(int16_t file)>;
// Writes a polyline with its line-attribute record to a target; the points are
// x, y pairs of doubles (a Point2D array).
using WritePolyline = Operation<1552, int16_t (*)(int16_t target, const double* points,
                                                  int32_t count, const void* linePara,
                                                  int32_t mode)>;
// Writes a text label with its text-attribute record to a target.
using WriteLabel = Operation<1559, int16_t (*)(int16_t target, const double* anchor,
                                               const char* text, int16_t style,
                                               const void* notePara, int32_t mode)>;

// Finds an operation by ordinal; null when the platform does not have it.
using Resolver = void* (*)(int ordinal);

// The platform's operation with this ordinal, or null.
void* Procedure(int ordinal);

// Routes every later look-up through `resolver` (null restores the platform's
// own), so a test can watch the calls the library makes.
void SetResolver(Resolver resolver);

// The x, y doubles of points as the drawing operations take them.
inline const double* Coordinates(const Point2D* points)
{
    return reinterpret_cast<const double*>(points);
}

// The operation, typed; null when the platform does not have it.
template <class Op>
typename Op::Type Resolve()
{
    return reinterpret_cast<typename Op::Type>(Procedure(Op::ordinal));
}

} // namespace lodestat::gridkern

#endif
