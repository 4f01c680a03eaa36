#include "records/borebank_calls.h"

namespace lodestat {

int16_t FetchEngType(CBorebank* manager, const char* engCode)
{
    CMineExpEng eng;
    manager->GetExpEngInfoByCode(engCode, eng);
    return eng.engType;
}

int32_t FetchSurveys(CBorebank* manager, const char* lineCode, const char* engCode,
                     int16_t engType, CMineExpEngSurvey** points)
{
    *points = nullptr;
    int32_t count = 0;
    manager->GetEngSurveyInfosByCode(lineCode, engCode, engType, points, &count);
    return count;
}

void FetchAssay(CBorebank* manager, const char* lineCode, const char* engCode,
                const char* assayCode, int16_t engType, const int32_t* items, int32_t itemCount,
                CMineAssay& assay)
{
    manager->GetAssayInfoByCode(lineCode, engCode, assayCode, engType, items, itemCount, assay);
}

int32_t FetchAssayCodes(CBorebank* manager, const char* lineCode, const char* engCode,
                        int16_t engType, AssayCode** codes)
{
    *codes = nullptr;
    int32_t count = 0;
    manager->GetAssayCodesByCode(lineCode, engCode, engType, codes, &count);
    return count;
}

void FetchLine(CBorebank* manager, const char* lineCode, CMineProfile& line)
{
    manager->GetKTXInfoByCode(lineCode, line);
}

} // namespace lodestat
