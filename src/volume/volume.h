// Internal routines of ore-block volumes and metal, shared with the tests.
#ifndef LODESTAT_VOLUME_VOLUME_H
#define LODESTAT_VOLUME_VOLUME_H

#include <lodestat/records.h>

namespace lodestat {

// Metal of the block between the section lines p1-p2 and (through) p3, from
// the section areas and their average grades: block grade times block volume.
// -1.0 when an area is 0 or NaN, or when p1 and p2 coincide in plan. p4 and
// every z are not used.
double _GetOreblockMetal(Point3D p1, Point3D p2, Point3D p3, Point3D p4, double s1, double s2,
                         double g1, double g2);

// "面积错误或体积类型错误!" (wrong area or wrong volume type): held for
// _GetOreblockVol1, which answers bad input with its result values and shows
// no message.
extern const char kOreblockVolTypeMessage[];

} // namespace lodestat

#endif
