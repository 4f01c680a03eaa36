#include "frame/frame.h"
#include "records/borebank_calls.h"

#include <lodestat/lodestat.h>

namespace {

// The point at depth `depth` from the depth and position tables. The intervals
// are visited in survey order and the first rule that fires decides; a depth
// that no rule takes (between 0 and the first survey depth, or along an
// engineering with one survey point) gives (0, 0, 0).
Point3D PointAtDepth(const double* d, const Point3D* p, int32_t count, double depth)
{
    Point3D result{0.0, 0.0, 0.0};
    for (int32_t i = 0; i < count - 1; ++i) {
        if (d[i] <= depth && depth <= d[i + 1]) {
            const double above = depth - d[i];
            const double below = d[i + 1] - depth;
            if (above == 0)
                result = p[i];
            if (below == 0)
                result = p[i + 1];
            if (above != 0 && below != 0) {
                // Division of P[i]-P[i+1] in the ratio above : below, in this
                // form so that the results keep their bits.
                const double r = below / above;
                result.x = (r * p[i].x + p[i + 1].x) / (1 + r);
                result.y = (r * p[i].y + p[i + 1].y) / (1 + r);
                result.z = (r * p[i].z + p[i + 1].z) / (1 + r);
            }
            break;
        }
        if (depth > d[count - 1]) {
            result = p[count - 1];
            break;
        }
        if (depth < 0) {
            result = p[0];
            break;
        }
    }
    return result;
}

} // namespace

LODESTAT_API int16_t LODESTAT_CALL _GetCoorOfSingleEng(CBorebank* manager, const char* lineCode,
                                                       const char* engCode, double depth,
                                                       Point3D* point)
{
    const int16_t engType = lodestat::FetchEngType(manager, engCode);
    CMineExpEngSurvey* surveys = nullptr;
    const int32_t count = lodestat::FetchSurveys(manager, lineCode, engCode, engType, &surveys);
    if (count <= 0)
        return 0;
    auto depths = lodestat::NewTempArray<double>(count);
    if (!depths)
        return 0;
    auto positions = lodestat::NewTempArray<Point3D>(count);
    if (!positions)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        depths[i] = surveys[i].depth;
    for (int32_t i = 0; i < count; ++i)
        positions[i] = {surveys[i].position.x, surveys[i].position.y, surveys[i].position.z};
    *point = PointAtDepth(depths.get(), positions.get(), count, depth);
    return 1;
}
