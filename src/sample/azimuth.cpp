#include "sample/sample.h"

#include "records/borebank_calls.h"

#include <lodestat/lodestat.h>

#include <cmath>

namespace lodestat {

bool PlanAzimuth(const Point3D& a, const Point3D& b, double& azimuth)
{
    const double pi = 3.1415926;
    if (b.x == a.x) {
        if (b.y > a.y)
            azimuth = 0.0;
        else if (b.y < a.y)
            azimuth = 180.0;
        else
            return false;
        return true;
    }
    double angle = std::atan((b.y - a.y) / (b.x - a.x)) * 180 / pi;
    if (b.x > a.x)
        azimuth = 90 - angle;
    else
        azimuth = 270 - angle;
    return true;
}

namespace {

// Index of the survey point whose direction holds at `depthTo`: the first one
// deeper than it, or the deepest when the sample ends below every point.
int32_t SurveyPointFor(const CMineExpEngSurvey* points, int32_t pointCount, double depthTo)
{
    int32_t i = 0;
    while (i < pointCount && points[i].depth <= depthTo)
        ++i;
    return i < pointCount ? i : pointCount - 1;
}

// Types 3 and 4 measure their survey inclinations from the vertical.
double InclinationFromHorizontal(const CMineExpEngSurvey& point, int16_t engType)
{
    if (engType == 3 || engType == 4)
        return 90 - point.inclination;
    return point.inclination;
}

} // namespace

bool SampleDirection(const CMineExpEngSurvey* points, int32_t pointCount,
                     const CMineAssay& sample, int16_t engType, double* azimuthOut,
                     double* inclinationOut)
{
    // A negative count is no array at all: nothing may be read from it.
    if (pointCount <= 0)
        return false;
    if (sample.directionByPoints != 0) {
        PlanAzimuth(sample.fromPoint, sample.toPoint, *azimuthOut);
        *inclinationOut = 0.0;
        return true;
    }
    const CMineExpEngSurvey& point = points[SurveyPointFor(points, pointCount, sample.depthTo)];
    *azimuthOut = point.azimuth;
    *inclinationOut = InclinationFromHorizontal(point, engType);
    return true;
}

} // namespace lodestat

LODESTAT_API int16_t LODESTAT_CALL _GetPfjAzimuth(Point3D pointA, Point3D pointB,
                                                  double* azimuthOut)
{
    return lodestat::PlanAzimuth(pointA, pointB, *azimuthOut) ? 1 : 0;
}

LODESTAT_API void LODESTAT_CALL _GetSamAzimuth(CBorebank* manager, const char* lineCode,
                                               const char* engCode, const char* assayCode,
                                               double* azimuthOut, double* inclinationOut)
{
    int16_t engType = lodestat::FetchEngType(manager, engCode);
    CMineAssay sample{};
    lodestat::FetchAssay(manager, lineCode, engCode, assayCode, engType, nullptr, 0, sample);
    CMineExpEngSurvey* points = nullptr;
    int32_t pointCount = lodestat::FetchSurveys(manager, lineCode, engCode, engType, &points);
    lodestat::SampleDirection(points, pointCount, sample, engType, azimuthOut, inclinationOut);
}

LODESTAT_API int16_t LODESTAT_CALL _GetSamAzimuthBySamInfo(const CMineExpEngSurvey* points,
                                                           int32_t pointCount, SamInfo sample,
                                                           double* azimuthOut,
                                                           double* inclinationOut,
                                                           int16_t engType)
{
    return lodestat::SampleDirection(points, pointCount, sample, engType, azimuthOut,
                                     inclinationOut)
               ? 1
               : 0;
}
