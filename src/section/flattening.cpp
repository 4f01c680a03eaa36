#include "section/projection.h"

#include <cmath>

using lodestat::LineClass;

namespace {

// One point swung onto the section of A-B; _CirDotToY and _CirDotToY1 share it
// so that an array and a single point can never be flattened differently.
void FlattenPoint(const Point3D& a, LineClass lineClass, Point3D& point)
{
    switch (lineClass) {
    case LineClass::Oblique: {
        const double x = point.x;
        const double y = point.y;
        // The distance is taken from A, not from the point's foot: callers put
        // the points on the line first.
        const double d = std::sqrt((x - a.x) * (x - a.x) + (y - a.y) * (y - a.y));
        point.x = x > a.x ? a.x + d : a.x - d;
        point.y = a.y;
        break;
    }
    case LineClass::ParallelToY:
        point.x = point.y;
        point.y = 0.0;
        break;
    case LineClass::ParallelToX: // the plan x already is the abscissa
    case LineClass::Degenerate:
        break;
    }
}

} // namespace

LODESTAT_API int16_t LODESTAT_CALL _CirDotToY(Point3D lineA, Point3D lineB, Point3D** points,
                                              int32_t count)
{
    const LineClass lineClass = lodestat::ClassifyLine(lineA, lineB);
    for (int32_t i = 0; i < count; ++i)
        FlattenPoint(lineA, lineClass, (*points)[i]);
    return 1;
}

LODESTAT_API int16_t LODESTAT_CALL _CirDotToY1(Point3D lineA, Point3D lineB, Point3D* point)
{
    FlattenPoint(lineA, lodestat::ClassifyLine(lineA, lineB), *point);
    return 1;
}

LODESTAT_API int32_t LODESTAT_CALL _IsInter(Point2D linePoint, double slope, Point2D segStart,
                                            Point2D segEnd, Point2D* crossing)
{
    const double px = linePoint.x;
    const double py = linePoint.y;
    const double k = slope;
    const double x1 = segStart.x;
    const double y1 = segStart.y;
    const double x2 = segEnd.x;
    const double y2 = segEnd.y;
    const double c0 = py - k * px;
    // Only heights are tested: the segment's start is its upper end, so a
    // segment handed in bottom first is never met.
    if (x1 == x2) {
        const double y = k * x1 + c0;
        if (y <= y1 && y >= y2) {
            *crossing = {x1, y};
            return 1;
        }
        return 0;
    }
    const double m = (y2 - y1) / (x2 - x1);
    const double c1 = y1 - m * x1;
    if (k == m)
        return 0;
    const double x = (c1 - c0) / (k - m);
    const double y = k * x + c0;
    if (y <= y1 && y >= y2) {
        *crossing = {x, y};
        return 1;
    }
    return 0;
}
