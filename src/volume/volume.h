// Internal routines of ore-block volumes and metal, shared with the tests.
#ifndef LODESTAT_VOLUME_VOLUME_H
#define LODESTAT_VOLUME_VOLUME_H

#include <lodestat/records.h>

#include <cstddef>
#include <cstdint>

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

// ---- mining rate ----

// The longest line name the working record holds.
constexpr std::size_t kProfileAreaNameLength = 20;

#pragma pack(push, 1)
// One exploration line of the mining rate: its area and where it lies.
struct ProfileArea {
    double area;
    char lineName[kProfileAreaNameLength + 1]; // NUL-terminated
    Point3D startPoint;
    Point3D endPoint;
};
#pragma pack(pop)

LODESTAT_PIN(ProfileArea, 77);
LODESTAT_PIN_AT(ProfileArea, lineName, 8);
LODESTAT_PIN_AT(ProfileArea, startPoint, 29);
LODESTAT_PIN_AT(ProfileArea, endPoint, 53);

// Fills records[0..count) from the profiles, each area read from the platform
// file folder\lineName\fileName. 1 when every line was read; 0 at the first line
// whose file cannot be loaded or has no attribute data, whose name is longer than
// 20 bytes or whose path is longer than 255 bytes (later lines are not visited).
int16_t ReadProfileAreas(const char* folder, const char* fileName, const CMineProfile* profiles,
                         int32_t count, ProfileArea* records);

// Orders the records side by side, stably: by endPoint.y when the first line runs
// east-west, by endPoint.x when it runs north-south, else by descending crossing
// of y = 0. 0 when the working storage cannot be had.
int16_t SortProfileAreas(ProfileArea* records, int32_t count);

// Block volumes between neighbouring records plus the end volumes of the first
// and last record (set 1 and 2 where the name matches). -1.0 as soon as a block
// or an end volume answers -1.0.
double SumProfileVolumes(const ProfileArea* records, int32_t count, const char* endName1,
                         const char* endName2, double endDistance1, double endDistance2,
                         int32_t endType1, int32_t endType2, double endFactor1,
                         double endFactor2);

} // namespace lodestat

#endif
