// The exploration-data look-ups as every routine of the library makes them: the
// engineering first for its type, array pointers and counts cleared before each
// array call, the outcome judged by the count alone, the long results never read.
#ifndef LODESTAT_RECORDS_BOREBANK_CALLS_H
#define LODESTAT_RECORDS_BOREBANK_CALLS_H

#include <borebank/borebank.h>
#include <lodestat/records.h>

namespace lodestat {

// engType of the engineering record that the store leaves for `engCode`.
int16_t FetchEngType(CBorebank* manager, const char* engCode);

// The survey points of an engineering; returns the count (0 or less: none).
int32_t FetchSurveys(CBorebank* manager, const char* lineCode, const char* engCode,
                     int16_t engType, CMineExpEngSurvey** points);

// The sample record, as the store leaves it.
void FetchAssay(CBorebank* manager, const char* lineCode, const char* engCode,
                const char* assayCode, int16_t engType, const int32_t* items, int32_t itemCount,
                CMineAssay& assay);

// The engineering's code list; returns the count (0 or less: none).
int32_t FetchAssayCodes(CBorebank* manager, const char* lineCode, const char* engCode,
                        int16_t engType, AssayCode** codes);

// The exploration-line record, as the store leaves it.
void FetchLine(CBorebank* manager, const char* lineCode, CMineProfile& line);

} // namespace lodestat

#endif
