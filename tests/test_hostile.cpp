// Hostile values: codes that look like SQL reach the store only as bound values,
// through the store itself and through the command-line import; paths hold any
// bytes the platform allows (spaces, quotes, semicolons, non-ASCII, bytes that are
// not UTF-8) for stores, imported tables and area files.
#include "cli.h"
#include "support/store_fixture.h"

#include <borebank/borebank.h>
#include <lodestat/lodestat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lodestat::test::TempDir;

namespace fs = std::filesystem;

// Codes written to break a statement that pasted them into SQL text. Sample codes
// fit the record's 10 bytes.
const std::string kLine = "L'; DROP TABLE engineering; --";
const std::string kEng = "E\" OR 1=1; SELECT";
const std::string kSample1 = "S';--";
const std::string kSample2 = "x' OR '1";

// The values of `sql` (one column, bound parameters) in order, as text.
std::vector<std::string> Column(const std::string& path, const std::string& sql,
                                const std::string& bound = "")
{
    sqlite3* db = nullptr;
    std::vector<std::string> values;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return values;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        if (!bound.empty())
            sqlite3_bind_text(statement, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

// The store's rows with the hostile codes, written with bound values.
void WriteHostileStore(const std::string& path)
{
    lodestat::test::WriteStore(path, "");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto run = [&](const char* sql, const std::vector<std::string>& texts) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sql;
        sqlite3_finalize(statement);
    };
    run("INSERT INTO exploration_line VALUES (?, 'Line; DROP', 0, 0, 0, 100, 0, 0)", {kLine});
    run("INSERT INTO engineering VALUES (?, ?, 1, 40, 5, 100)", {kEng, kLine});
    run("INSERT INTO survey_point VALUES (?, 1, 0, 0, -90, 40, 5, 100)", {kEng});
    run("INSERT INTO survey_point VALUES (?, 2, 100, 0, -90, 40, 5, 0)", {kEng});
    run("INSERT INTO assay_item VALUES (1, 'Cu''; --', '%')", {});
    run("INSERT INTO assay_sample (eng_code, assay_code, seq, depth_from, depth_to, sample_length)"
        " VALUES (?, ?, 1, 10, 12, 2)",
        {kEng, kSample1});
    run("INSERT INTO assay_sample (eng_code, assay_code, seq, depth_from, depth_to, sample_length)"
        " VALUES (?, ?, 2, 12, 16, 4)",
        {kEng, kSample2});
    run("INSERT INTO assay_grade VALUES (?, ?, 1, 1.5)", {kEng, kSample1});
    run("INSERT INTO assay_grade VALUES (?, ?, 1, 3.0)", {kEng, kSample2});
    sqlite3_close(db);
}

const int32_t kItems[1] = {1};

// What the library answers for the hostile engineering, and that a code made to
// match every row in pasted SQL matches none.
void ExpectHostileLookUps(CBorebank* bank)
{
    Point3D point{};
    ASSERT_EQ(_GetCoorOfSingleEng(bank, kLine.c_str(), kEng.c_str(), 25, &point), 1);
    EXPECT_EQ(point.z, 75.0);

    const AssayCode codes[2] = {"S';--", "x' OR '1"};
    EXPECT_EQ(_GetSingleEngAvgGrade(bank, kLine.c_str(), kEng.c_str(), codes, 2, kItems, 0, -90,
                                    0, 0, 100, 1),
              (1.5 * 2 + 3.0 * 4) / 6);

    OreSegInfo run{};
    std::memcpy(run.firstAssayCode, kSample1.data(), kSample1.size());
    run.assayCount = 2;
    EXPECT_EQ(_GetSingleEngAvgGrade1(bank, kLine.c_str(), kEng.c_str(), run, kItems, 0, -90, 0, 0,
                                     100, 1),
              (1.5 * 2 + 3.0 * 4) / 6);

    point = {-1, -1, -1};
    EXPECT_EQ(_GetCoorOfSingleEng(bank, "' OR '1'='1", "' OR '1'='1", 25, &point), 0);
    EXPECT_EQ(_GetCoorOfSingleEng(bank, kLine.c_str(), "E", 25, &point), 0);
    EXPECT_EQ(point.x, -1.0);
}

TEST(HostileValues, CodesThatLookLikeSqlAreOnlyEverValues)
{
    TempDir dir;
    const std::string path = (dir / "store.sqlite").string();
    WriteHostileStore(path);
    {
        CBorebank* bank = BorebankOpen(path.c_str());
        ASSERT_NE(bank, nullptr) << BorebankLastError();
        ExpectHostileLookUps(bank);
        BorebankClose(bank);
    }
    // Opening and looking up changed nothing in the file.
    EXPECT_EQ(Column(path, "SELECT eng_code FROM engineering"), std::vector<std::string>{kEng});
    EXPECT_EQ(Column(path, "SELECT count(*) FROM assay_grade"), std::vector<std::string>{"2"});
}

TEST(HostileValues, TheImportStoresHostileCodesAsTheyAre)
{
    TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    // CSV quoting lets a code hold commas and quotes as well.
    write("lines.csv", "LINE,NAME,START_X,START_Y,END_X,END_Y\n"
                       "\"L'; DROP TABLE engineering; --\",\"Line \"\"1\"\"; DELETE\",0,0,100,0\n");
    write("collars.csv", "HOLEID,LINE,TYPE,X,Y,Z\n"
                         "\"E\"\" OR 1=1; SELECT\",\"L'; DROP TABLE engineering; --\",1,40,5,100\n");
    write("surveys.csv", "HOLEID,AT,AZ,DIP\n"
                         "\"E\"\" OR 1=1; SELECT\",0,0,90\n"
                         "\"E\"\" OR 1=1; SELECT\",100,0,90\n");
    write("assays.csv", "HOLEID,SAMPLE,FROM,TO,Cu\n"
                        "\"E\"\" OR 1=1; SELECT\",S';--,10,12,1.5\n"
                        "\"E\"\" OR 1=1; SELECT\",x' OR '1,12,16,3.0\n");
    const std::string store = (dir / "it's; a \"store\".sqlite").string();
    std::ostringstream out, err;
    ASSERT_EQ(lodestat::cli::RunCli({"import", store, "--lines", (dir / "lines.csv").string(),
                                     "--collars", (dir / "collars.csv").string(), "--surveys",
                                     (dir / "surveys.csv").string(), "--assays",
                                     (dir / "assays.csv").string()},
                                    out, err),
              0)
        << err.str();

    EXPECT_EQ(Column(store, "SELECT line_code FROM exploration_line"),
              std::vector<std::string>{kLine});
    EXPECT_EQ(Column(store, "SELECT line_name FROM exploration_line"),
              std::vector<std::string>{"Line \"1\"; DELETE"});
    EXPECT_EQ(Column(store, "SELECT assay_code FROM assay_sample WHERE eng_code = ? ORDER BY seq",
                     kEng),
              (std::vector<std::string>{kSample1, kSample2}));

    CBorebank* bank = BorebankOpen(store.c_str());
    ASSERT_NE(bank, nullptr) << BorebankLastError();
    Point3D point{};
    ASSERT_EQ(_GetCoorOfSingleEng(bank, kLine.c_str(), kEng.c_str(), 25, &point), 1);
    EXPECT_EQ(point.z, 75.0);
    BorebankClose(bank);

    // A second import of the same tables replaces, and still holds one of each.
    std::ostringstream out2, err2;
    ASSERT_EQ(lodestat::cli::RunCli({"import", store, "--lines", (dir / "lines.csv").string()},
                                    out2, err2),
              0)
        << err2.str();
    EXPECT_EQ(Column(store, "SELECT count(*) FROM exploration_line"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(Column(store, "SELECT count(*) FROM engineering"), std::vector<std::string>{"1"});
}

// ---- paths with odd bytes ------------------------------------------------------

// Folder and file names a user may well have: spaces, quotes, a semicolon, CJK in
// UTF-8, and bytes that are no UTF-8 at all (GBK, as a Chinese Windows writes).
const std::vector<std::string> kOddNames = {
    "with space",
    "it's \"quoted\"; ok",
    "\xe7\x9f\xbf\xe5\x8c\xba",     // "矿区" in UTF-8
    "\xbf\xf3\xc7\xf8 gbk",         // "矿区" in GBK: not UTF-8
    "$(echo no) `x` %s %n",
};

TEST(HostilePaths, StoresOpenAtAnyPath)
{
    TempDir dir;
    for (const std::string& name : kOddNames) {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const std::string path = (folder / (name + ".sqlite")).string();
        WriteHostileStore(path);
        CBorebank* bank = BorebankOpen(path.c_str());
        ASSERT_NE(bank, nullptr) << name << ": " << BorebankLastError();
        ExpectHostileLookUps(bank);
        BorebankClose(bank);
    }
    // A backslash is an ordinary byte of a store's file name here (only area-file
    // paths take it as a folder separator).
    const std::string backslashed = (dir / "back\\slash.sqlite").string();
    WriteHostileStore(backslashed);
    CBorebank* bank = BorebankOpen(backslashed.c_str());
    ASSERT_NE(bank, nullptr) << BorebankLastError();
    ExpectHostileLookUps(bank);
    BorebankClose(bank);

    // A missing file at an odd path is refused with a message and not created.
    const std::string missing = (dir / "no such folder" / "x'.sqlite").string();
    EXPECT_EQ(BorebankOpen(missing.c_str()), nullptr);
    EXPECT_STRNE(BorebankLastError(), "");
    EXPECT_FALSE(fs::exists(missing));
}

TEST(HostilePaths, AreaFilesAreReadUnderAnyFolderAndLineName)
{
    TempDir dir;
    // Line names as the host passes them: ANSI (GBK) bytes, spaces, quotes.
    const std::vector<std::string> lineNames = {"\xbf\xb1\xcc\xbd\xcf\xdf 1", "K'2; x", "K \"3\""};
    for (const std::string& folderName : kOddNames) {
        const fs::path folder = dir / folderName;
        std::vector<CMineProfile> lines;
        for (size_t i = 0; i < lineNames.size(); ++i) {
            CMineProfile p{};
            ASSERT_LT(lineNames[i].size(), 21u);
            std::memcpy(p.lineName, lineNames[i].data(), lineNames[i].size());
            p.startPoint = {0, 20.0 * static_cast<double>(i), 0};
            p.endPoint = {10, 20.0 * static_cast<double>(i), 0};
            lines.push_back(p);
            fs::create_directories(folder / lineNames[i]);
            std::ofstream(folder / lineNames[i] / "area 'x'.geojson")
                << R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                << R"("geometry":null,"properties":{"面积":100}}]})";
        }
        // Three equal areas 20 apart: two prisms of 2000 each.
        EXPECT_EQ(CaleMiningRate(folder.string().c_str(), "area 'x'.geojson", lines.data(), 3,
                                 "none", "none", 0, 0, 0, 0, 0, 0, 1000),
                  1000 / 4000.0)
            << folderName;
    }
}

TEST(HostilePaths, AFileThatIsNoStoreIsNamedInTheError)
{
    TempDir dir;
    const fs::path lines = dir / "lines.csv";
    std::ofstream(lines) << "LINE,NAME,START_X,START_Y,END_X,END_Y\nK1,Line 1,0,0,700,0\n";
    for (const std::string& name : kOddNames) {
        const std::string path = (dir / (name + ".sqlite")).string();
        std::ofstream(path) << "not an SQLite file";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"samples", path},
              std::vector<std::string>{"import", path, "--lines", lines.string()}}) {
            std::ostringstream out, err;
            EXPECT_EQ(lodestat::cli::RunCli(args, out, err), 1) << args[0];
            EXPECT_NE(err.str().find(name + ".sqlite"), std::string::npos)
                << args[0] << ": " << err.str();
        }
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not an SQLite file");
    }
}

TEST(HostilePaths, TheImportReadsAndWritesAtAnyPath)
{
    TempDir dir;
    for (const std::string& name : kOddNames) {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path lines = folder / (name + " lines.csv");
        std::ofstream(lines) << "LINE,NAME,START_X,START_Y,END_X,END_Y\nK1,Line 1,0,0,700,0\n";
        const std::string store = (folder / (name + ".sqlite")).string();
        std::ostringstream out, err;
        EXPECT_EQ(lodestat::cli::RunCli({"import", store, "--lines", lines.string()}, out, err), 0)
            << name << ": " << err.str();
        EXPECT_EQ(Column(store, "SELECT line_code FROM exploration_line"),
                  std::vector<std::string>{"K1"});
    }
}

} // namespace
