#include "section/projection.h"

#include "records/borebank_calls.h"

#include <afx/afx.h>

#include <cmath>

namespace lodestat {

LineClass ClassifyLine(double ax, double ay, double bx, double by)
{
    const bool sameX = ax == bx;
    const bool sameY = ay == by;
    if (sameX && sameY)
        return LineClass::Degenerate;
    if (sameX)
        return LineClass::ParallelToY;
    if (sameY)
        return LineClass::ParallelToX;
    return LineClass::Oblique;
}

} // namespace lodestat

using lodestat::LineClass;

LODESTAT_API int16_t LODESTAT_CALL _GetproCoor(Point3D lineA, Point3D lineB, Point3D* point)
{
    const double dx = lineB.x - lineA.x;
    const double dy = lineB.y - lineA.y;
    const double c = -dy * lineA.x + dx * lineA.y;
    // The line is refused by its squared length, not by the classifier: a line
    // too short for its square to be told from 0 is refused as well.
    if (dy * dy + dx * dx == 0) {
        // "Exploration-line coordinates wrong, invalid value"
        AfxMessageBox("\xbf\xb1\xcc\xbd\xcf\xdf\xd7\xf8\xb1\xea\xb4\xed\xce\xf3, "
                      "\xce\xde\xd0\xa7\xd6\xb5",
                      MB_OK, 0);
        return 0;
    }
    switch (lodestat::ClassifyLine(lineA, lineB)) {
    case LineClass::Degenerate: // ends equal yet a square not 0: infinite coordinates; A.x = B.x
    case LineClass::ParallelToY:
        point->x = lineA.x;
        return 1;
    case LineClass::ParallelToX:
        point->y = lineA.y;
        return 1;
    case LineClass::Oblique:
        break;
    }
    const double px = point->x;
    const double py = point->y;
    const double t = ((dx * py - dy * px) - c) / (dy * dy + dx * dx);
    point->x = dy * t + px;
    point->y = -dx * t + py;
    return 1;
}

LODESTAT_API int16_t LODESTAT_CALL _GetOriPoint(CBorebank* manager, const char* lineCode,
                                                double abscissa, double elevation,
                                                Point3D* point)
{
    CMineProfile line;
    lodestat::FetchLine(manager, lineCode, line);
    const double x1 = line.startPoint.x;
    const double y1 = line.startPoint.y;
    const double x2 = line.endPoint.x;
    const double y2 = line.endPoint.y;
    switch (lodestat::ClassifyLine(x1, y1, x2, y2)) {
    case LineClass::Oblique: {
        // The abscissa's side of x1 is not read: both sides lie toward B.
        const double length = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
        const double t = std::fabs(abscissa - x1);
        *point = {(x2 - x1) * t / length + x1, (y2 - y1) * t / length + y1, elevation};
        break;
    }
    case LineClass::ParallelToY:
        *point = {x1, abscissa, elevation};
        break;
    case LineClass::ParallelToX:
        *point = {abscissa, y1, elevation};
        break;
    case LineClass::Degenerate:
        break;
    }
    return 1;
}

LODESTAT_API void LODESTAT_CALL _WinpointToSectpoint(double coefA, double coefB,
                                                     Point3D** points, int32_t count)
{
    const double n = std::sqrt(coefA * coefA + coefB * coefB);
    // No direction can be taken from two zero coefficients; writing the NaNs of
    // 0 / 0 would destroy the caller's points, so they are left as they are.
    if (n == 0)
        return;
    const double c = coefA / n;
    const double s = -coefB / n;
    for (int32_t i = 0; i < count; ++i) {
        Point3D& p = (*points)[i];
        const double x = p.x;
        const double y = p.y;
        p.x = c * x + c * coefB;
        p.y = s * x - s * coefB + coefB;
        p.z = -y;
    }
}

namespace {

// The turn of an oblique line: (u, v) -> (u s - v c - Q c, u c + v s - Q s + Q).
struct ObliqueTurn {
    double c, s, q;
    Point2D operator()(Point2D p) const
    {
        return {p.x * s - p.y * c - q * c, p.x * c + p.y * s - q * s + q};
    }
};

// The mirror in the line of slope 1 through A, for a line parallel to x.
struct MirrorThrough {
    double x1, y1;
    Point2D operator()(Point2D p) const { return {(p.y - y1) + x1, (p.x - x1) + y1}; }
};

template <class Motion>
void MovePoints(const Motion& motion, Point2D* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        points[i] = motion(points[i]);
}

} // namespace

LODESTAT_API void LODESTAT_CALL _GetLevercoorOfEngline(Point2D* lineA, Point2D* lineB,
                                                       Point2D** points, int32_t count)
{
    const double x1 = lineA->x;
    const double y1 = lineA->y;
    const double x2 = lineB->x;
    const double y2 = lineB->y;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    switch (lodestat::ClassifyLine(x1, y1, x2, y2)) {
    case LineClass::Oblique: {
        const double p = (dx * y1 - dy * x1) * (-2.0) / dy;
        const double q = (dy * x1 - dx * y1) * (-2.0) / dx;
        const double n = std::sqrt(p * p + q * q);
        // A line through the origin gives P = Q = 0 and no turn (0 / 0); its
        // NaNs would overwrite the caller's points, so nothing is written.
        if (n == 0)
            return;
        const ObliqueTurn turn{p / n, -q / n, q};
        if (count > 0)
            MovePoints(turn, *points, count);
        *lineB = turn(Point2D{x2, y2});
        break;
    }
    case LineClass::ParallelToX:
        if (count > 0)
            MovePoints(MirrorThrough{x1, y1}, *points, count);
        *lineB = {x1, (x2 - x1) + y1};
        break;
    case LineClass::ParallelToY:
    case LineClass::Degenerate:
        break;
    }
}
