// A small host: opens a store and prints, for every sample, the direction of its
// engineering as the library finds it by codes and from the records themselves.
#include <borebank/borebank.h>
#include <lodestat/lodestat.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Engineering {
    std::string code;
    std::string line;
};

// The store's engineerings; a host knows its own data, the look-ups take codes.
std::vector<Engineering> ListEngineerings(const char* path)
{
    std::vector<Engineering> list;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT eng_code, line_code FROM engineering ORDER BY line_code, eng_code",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                list.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))});
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s STORE\n", argv[0]);
        return 2;
    }
    CBorebank* bank = BorebankOpen(argv[1]);
    if (bank == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[1], BorebankLastError());
        return 1;
    }
    std::printf("line,engineering,sample,azimuth,inclination,azimuth_by_record,inclination_by_record\n");
    for (const Engineering& eng : ListEngineerings(argv[1])) {
        CMineExpEng record;
        bank->GetExpEngInfoByCode(eng.code.c_str(), record);
        CMineExpEngSurvey* points = nullptr;
        int32_t pointCount = 0;
        bank->GetEngSurveyInfosByCode(eng.line.c_str(), eng.code.c_str(), record.engType, &points,
                                      &pointCount);
        AssayCode* codes = nullptr;
        int32_t codeCount = 0;
        bank->GetAssayCodesByCode(eng.line.c_str(), eng.code.c_str(), record.engType, &codes,
                                  &codeCount);
        for (int32_t i = 0; i < codeCount; ++i) {
            double azimuth = 0.0, inclination = 0.0;
            _GetSamAzimuth(bank, eng.line.c_str(), eng.code.c_str(), codes[i], &azimuth, &inclination);
            SamInfo sample;
            bank->GetAssayInfoByCode(eng.line.c_str(), eng.code.c_str(), codes[i], record.engType,
                                     nullptr, 0, sample);
            double azimuth2 = 0.0, inclination2 = 0.0;
            _GetSamAzimuthBySamInfo(points, pointCount, sample, &azimuth2, &inclination2,
                                    record.engType);
            std::printf("%s,%s,%s,%.6f,%.6f,%.6f,%.6f\n", eng.line.c_str(), eng.code.c_str(),
                        codes[i], azimuth, inclination, azimuth2, inclination2);
        }
    }
    BorebankClose(bank);
    return 0;
}
