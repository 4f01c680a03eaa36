// Averages of grades the host has already worked out: used as given, never
// cleaned or capped.
#include "grade/grade.h"

#include "frame/frame.h"

#include <lodestat/lodestat.h>

#include <cmath>

namespace {

// A record holds component 0 and seven more: component j of a record sits at
// offset 241 + 8*j, so no more than eight can be read from it.
constexpr int32_t kMaxComponents = 8;

// A total or an area that is not a number can no more divide than an exact zero.
bool CountsAsZero(double value)
{
    return value == 0.0 || std::isnan(value);
}

double ComponentGrade(const LinkAreaInfo& record, int32_t component)
{
    return component == 0 ? record.grade : record.moreGrades[component - 1];
}

} // namespace

LODESTAT_API double LODESTAT_CALL _GetLinkAreaGrade(const LinkAreaInfo* records, int32_t count)
{
    double weightedSum = 0.0;
    double totalWeight = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        weightedSum += records[i].grade * records[i].weight;
        totalWeight += records[i].weight;
    }
    if (CountsAsZero(totalWeight))
        return -1.0;
    return weightedSum / totalWeight;
}

LODESTAT_API int16_t LODESTAT_CALL _GetLinkAreaGrades(const LinkAreaInfo* records, int32_t count,
                                                      int32_t componentCount, double* grades)
{
    // Any other count would read past the record (or take no storage at all).
    if (componentCount < 1 || componentCount > kMaxComponents)
        return 0;
    auto sums = lodestat::NewTempArray<double>(static_cast<std::size_t>(componentCount));
    if (!sums)
        return 0;
    double totalWeight = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const LinkAreaInfo& record = records[i];
        for (int32_t j = 0; j < componentCount; ++j)
            sums[j] += ComponentGrade(record, j) * record.weight;
        totalWeight += record.weight;
    }
    if (CountsAsZero(totalWeight))
        return 0;
    for (int32_t j = 0; j < componentCount; ++j)
        grades[j] = sums[j] / totalWeight;
    return 1;
}

double lodestat::_GetWeightedAvgGrade(const WeightedGradeInfo* records, int32_t count)
{
    double weightedSum = 0.0;
    double totalWeight = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        weightedSum += records[i].weight * records[i].grade;
        totalWeight += records[i].weight;
    }
    return weightedSum / totalWeight;
}

LODESTAT_API double LODESTAT_CALL _GetBlockAvgGrade(double s1, double s2, double g1, double g2)
{
    if (CountsAsZero(s1))
        return -1.0;
    if (CountsAsZero(s2))
        return -1.0;
    return (s1 * g1 + s2 * g2) / (s1 + s2);
}
