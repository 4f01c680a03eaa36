// The calls a host makes against stores of growing size, and the mining rate:
//   bench_stores --stores=PATH[,PATH...] --areas=FOLDER [benchmark flags]
// The stores are written by `lodestat import` from bench/make_data.py's tables
// (engineerings of 50 samples); FOLDER holds one area file per exploration line
// (FOLDER/<line name>/area.geojson), the lines of the stores' exploration_line table.
//
// _GetSingleEngAvgGrade of one engineering, length and thickness weighting, in every
// store: its cost per sample must not grow with the store. CaleMiningRate over the
// lines' area files, next to reading the same attribute of the same files through
// GDAL directly.
#include <borebank/borebank.h>
#include <lodestat/lodestat.h>

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Engineering {
    std::string line;
    std::string code;
    std::vector<char> codes; // AssayCode after AssayCode
    const AssayCode* Codes() const { return reinterpret_cast<const AssayCode*>(codes.data()); }
    int32_t Count() const { return static_cast<int32_t>(codes.size() / sizeof(AssayCode)); }
};

struct StoreUnderTest {
    std::string path;
    CBorebank* bank = nullptr;
    std::vector<Engineering> engineerings;
    int32_t item = 0;
    long long samples = 0;
};

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > at)
            parts.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return parts;
}

// Engineerings and their sample codes as a host would hold them: codes through
// Borebank, the engineering list from the store's table.
StoreUnderTest Open(const std::string& path)
{
    StoreUnderTest store;
    store.path = path;
    store.bank = BorebankOpen(path.c_str());
    if (store.bank == nullptr)
        throw std::runtime_error(BorebankLastError());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error(path + ": " + sqlite3_errmsg(db));
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT eng_code, line_code, eng_type FROM engineering ORDER BY eng_code", -1, &stmt,
                       nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Engineering eng;
        eng.code = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        eng.line = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        AssayCode* codes = nullptr;
        int32_t count = 0;
        store.bank->GetAssayCodesByCode(eng.line.c_str(), eng.code.c_str(),
                                        static_cast<int16_t>(sqlite3_column_int(stmt, 2)), &codes, &count);
        eng.codes.assign(reinterpret_cast<const char*>(codes), reinterpret_cast<const char*>(codes + count));
        store.samples += count;
        store.engineerings.push_back(std::move(eng));
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "SELECT min(item_id) FROM assay_item", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW)
        store.item = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return store;
}

// One engineering after another, in an order that jumps across the store.
void AvgGrade(benchmark::State& state, const StoreUnderTest* store, int32_t selector)
{
    const size_t n = store->engineerings.size();
    size_t e = 0;
    long long samples = 0;
    double sum = 0;
    for (auto _ : state) {
        const Engineering& eng = store->engineerings[e];
        e = (e + 7919) % n;
        double grade = _GetSingleEngAvgGrade(store->bank, eng.line.c_str(), eng.code.c_str(), eng.Codes(), eng.Count(), &store->item, 95.0, 70.0,
                                             120.0, 60.0, 3.0, selector);
        benchmark::DoNotOptimize(grade);
        sum += grade;
        samples += eng.Count();
    }
    if (!(sum > 0))
        state.SkipWithError("no grade found");
    state.SetItemsProcessed(samples);
    state.counters["store_samples"] = static_cast<double>(store->samples);
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(samples) * 1e-9, benchmark::Counter::kIsRate |
                                                                     benchmark::Counter::kInvert);
}

struct Profiles {
    std::string folder;
    std::vector<CMineProfile> lines;
};

Profiles ReadProfiles(const std::string& store, const std::string& folder)
{
    Profiles profiles;
    profiles.folder = folder;
    CBorebank* bank = BorebankOpen(store.c_str());
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT line_code FROM exploration_line ORDER BY line_code", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        CMineProfile profile{};
        bank->GetKTXInfoByCode(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), profile);
        profiles.lines.push_back(profile);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    BorebankClose(bank);
    return profiles;
}

void MiningRate(benchmark::State& state, const Profiles* profiles)
{
    for (auto _ : state) {
        double rate = CaleMiningRate(profiles->folder.c_str(), "area.geojson", profiles->lines.data(),
                                     static_cast<int32_t>(profiles->lines.size()), "", "", 0, 0, 1, 1, 0, 0,
                                     1.0e6);
        if (rate == -1.0) {
            state.SkipWithError("CaleMiningRate failed");
            break;
        }
        benchmark::DoNotOptimize(rate);
    }
    state.counters["lines"] = static_cast<double>(profiles->lines.size());
}

// The floor: the same attribute of the last element of each file, read with GDAL.
void GdalDirect(benchmark::State& state, const Profiles* profiles)
{
    GDALAllRegister();
    std::vector<std::string> paths;
    for (const CMineProfile& profile : profiles->lines)
        paths.push_back(profiles->folder + "/" + profile.lineName + "/area.geojson");
    for (auto _ : state) {
        double total = 0;
        for (const std::string& path : paths) {
            GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                                              nullptr);
            if (dataset == nullptr) {
                state.SkipWithError(("cannot open " + path).c_str());
                return;
            }
            OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
            int field = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "\xe9\x9d\xa2\xe7\xa7\xaf"); // 面积
            double area = NAN;
            while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
                area = OGR_F_GetFieldAsDouble(feature, field);
                OGR_F_Destroy(feature);
            }
            total += area;
            GDALClose(dataset);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["lines"] = static_cast<double>(paths.size());
}

std::string TakeFlag(int& argc, char** argv, const char* name)
{
    std::string prefix = std::string("--") + name + "=";
    std::string value;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            value = argv[i] + prefix.size();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths = Split(TakeFlag(argc, argv, "stores"));
    std::string areas = TakeFlag(argc, argv, "areas");
    if (paths.empty()) {
        std::fprintf(stderr, "usage: bench_stores --stores=PATH[,PATH...] [--areas=FOLDER] [benchmark flags]\n");
        return 2;
    }
    std::vector<StoreUnderTest> stores;
    stores.reserve(paths.size());
    for (const std::string& path : paths)
        stores.push_back(Open(path));
    for (const StoreUnderTest& store : stores) {
        std::string size = std::to_string(store.samples);
        benchmark::RegisterBenchmark(("BM_AvgGrade_Length/" + size).c_str(), AvgGrade, &store, 1);
        benchmark::RegisterBenchmark(("BM_AvgGrade_Thickness/" + size).c_str(), AvgGrade, &store, 0);
    }
    Profiles profiles;
    if (!areas.empty()) {
        profiles = ReadProfiles(paths.front(), areas);
        benchmark::RegisterBenchmark("BM_CaleMiningRate", MiningRate, &profiles)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_GdalReadAreas", GdalDirect, &profiles)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (StoreUnderTest& store : stores)
        BorebankClose(store.bank);
    return 0;
}
