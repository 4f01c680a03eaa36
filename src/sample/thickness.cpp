#include "sample/sample.h"

#include "records/borebank_calls.h"

#include <lodestat/lodestat.h>

#include <cmath>

namespace lodestat {

// The sine tests are exact: with the shortened pi a dip of 90 degrees does not
// give a sine of exactly 1.0 and goes through the general formula.
void SampleThickness(double sampleLength, double engAzimuth, double engInclination,
                     double oreDipDirection, double oreDip, double* verticalOut,
                     double* trueOut, double* horizontalOut)
{
    const double pi = 3.1415926;
    const double L = sampleLength;
    const double D = oreDip * pi / 180;
    const double B = engInclination * pi / 180;
    const double sinD = std::sin(D);
    const double cosD = std::cos(D);
    if (sinD == 1.0 || sinD == -1.0) {
        *verticalOut = 0.0;
        *trueOut = cosD * *verticalOut;
        *horizontalOut = L;
        return;
    }
    if (sinD == 0.0) {
        *verticalOut = L;
        *trueOut = cosD * *verticalOut;
        *horizontalOut = 0.0;
        return;
    }
    const double tanD = std::tan(D);
    const double g = std::cos((oreDipDirection - engAzimuth) * pi / 180);
    double vertical;
    if (g >= 0)
        vertical = ((tanD * std::cos(B)) * g + std::sin(B)) * L;
    else // also a NaN angle: every output is then NaN either way
        vertical = (std::sin(B) - (tanD * std::cos(B)) * g) * L;
    *verticalOut = vertical;
    *trueOut = cosD * vertical;
    *horizontalOut = (1 / tanD) * vertical;
}

} // namespace lodestat

LODESTAT_API int16_t LODESTAT_CALL _GetSampleRealThick(
    CBorebank* manager, const char* lineCode, const char* engCode, const char* assayCode,
    double engAzimuth, double engInclination, double oreDipDirection, double oreDip,
    double* verticalOut, double* trueOut, double* horizontalOut)
{
    int16_t engType = lodestat::FetchEngType(manager, engCode);
    CMineAssay sample{};
    lodestat::FetchAssay(manager, lineCode, engCode, assayCode, engType, nullptr, 0, sample);
    lodestat::SampleThickness(sample.sampleLength, engAzimuth, engInclination, oreDipDirection,
                              oreDip, verticalOut, trueOut, horizontalOut);
    return 1;
}

LODESTAT_API int16_t LODESTAT_CALL _GetSampleRealThickBySamInfo(
    SamInfo sample, double engAzimuth, double engInclination, double oreDipDirection,
    double oreDip, double* verticalOut, double* trueOut, double* horizontalOut)
{
    lodestat::SampleThickness(sample.sampleLength, engAzimuth, engInclination, oreDipDirection,
                              oreDip, verticalOut, trueOut, horizontalOut);
    return 1;
}
