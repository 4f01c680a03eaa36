// Ore-block volumes between two parallel sections by the section method, and the
// metal a block holds.
#include "volume/volume.h"

#include <lodestat/lodestat.h>

#include <cmath>

namespace lodestat {

// 面积错误或体积类型错误! (wrong area or wrong volume type)
const char kOreblockVolTypeMessage[] =
    "\xc3\xe6\xbb\xfd\xb4\xed\xce\xf3\xbb\xf2\xcc\xe5\xbb\xfd\xc0\xe0\xd0\xcd\xb4\xed\xce\xf3!";

} // namespace lodestat

namespace {

// Above this relative difference of the two areas the block is taken as a frustum.
const double kPrismLimit = 0.4;

// An area that is not a number is no more usable than an exact zero.
bool CountsAsZero(double area)
{
    return area == 0.0 || std::isnan(area);
}

// The plan line through p1 and p2 as A*x + B*y + C = 0; its normal length is zero
// when the two points coincide in plan (or are too close for their squares).
struct PlanLine {
    double a;
    double b;
    double c;
    double norm;
};

PlanLine LineThrough(Point3D p1, Point3D p2)
{
    PlanLine line;
    line.a = p2.y - p1.y;
    line.b = p1.x - p2.x;
    line.c = -line.a * p1.x - line.b * p1.y;
    line.norm = std::sqrt(line.a * line.a + line.b * line.b);
    return line;
}

double DistanceFrom(const PlanLine& line, Point3D p)
{
    return std::fabs(line.a * p.x + line.b * p.y + line.c) / line.norm;
}

// Prism or frustum by the relative difference measured against the first area,
// not the larger one. r is held in a double so the comparison sees the rounded
// quotient and a difference of exactly 40 per cent stays a prism.
double PrismOrFrustum(double l, double s1, double s2)
{
    double r = std::fabs(s1 - s2) / s1;
    if (r <= kPrismLimit)
        return l * (s1 + s2) / 2;
    return l * (s1 + s2 + std::sqrt(s1 * s2)) / 3;
}

} // namespace

LODESTAT_API double LODESTAT_CALL _GetOreblockVol(Point3D p1, Point3D p2, Point3D p3, Point3D p4,
                                                  double s1, double s2)
{
    (void)p4; // the second section is parallel: one of its points gives the distance
    if (CountsAsZero(s1) || CountsAsZero(s2))
        return -1.0;
    PlanLine line = LineThrough(p1, p2);
    if (line.norm == 0.0)
        return -1.0;
    return PrismOrFrustum(DistanceFrom(line, p3), s1, s2);
}

LODESTAT_API double LODESTAT_CALL _GetOreblockVol1(double distance, double s1, double s2,
                                                   int32_t volumeType)
{
    bool zero1 = CountsAsZero(s1);
    bool zero2 = CountsAsZero(s2);
    if (zero1 && zero2)
        return -1.0;
    if (!zero1 && !zero2)
        return PrismOrFrustum(distance, s1, s2);
    // The block closes out beyond one section.
    double s = zero1 ? s2 : s1;
    if (volumeType == 1)
        return distance * s / 2; // wedge
    if (volumeType == 2)
        return distance * s / 3; // cone
    return 0.0;
}

double lodestat::_GetOreblockMetal(Point3D p1, Point3D p2, Point3D p3, Point3D p4, double s1,
                                   double s2, double g1, double g2)
{
    double g = _GetBlockAvgGrade(s1, s2, g1, g2);
    double v = _GetOreblockVol(p1, p2, p3, p4, s1, s2);
    if (CountsAsZero(s1) || CountsAsZero(s2))
        return -1.0;
    // A volume of -1.0 from a section line without length is no volume at all.
    if (LineThrough(p1, p2).norm == 0.0)
        return -1.0;
    return g * v;
}
