// Placeholder until the store lands: every open fails.
#include "borebank/borebank.h"

extern "C" CBorebank* BorebankOpen(const char*) { return nullptr; }
extern "C" void BorebankClose(CBorebank*) {}
extern "C" const char* BorebankLastError(void) { return "not built yet"; }

CBorebank::~CBorebank() = default;
int32_t CBorebank::GetExpEngInfoByCode(const char*, CMineExpEng&) { return 0; }
int32_t CBorebank::GetEngSurveyInfosByCode(const char*, const char*, int16_t, CMineExpEngSurvey**, int32_t*) { return 0; }
int32_t CBorebank::GetAssayInfoByCode(const char*, const char*, const char*, int16_t, const int32_t*, int32_t, CMineAssay&) { return 0; }
int32_t CBorebank::GetAssayCodesByCode(const char*, const char*, int16_t, AssayCode**, int32_t*) { return 0; }
int32_t CBorebank::GetKTXInfoByCode(const char*, CMineProfile&) { return 0; }
