// The assay table read a few rows at a time and its rows staged on disk: what the
// import makes of it must not depend on where the blocks end. Two vertical holes, so
// that every position is the collar less the depth.
#include "cli_test_support.h"
#include "file_limit.h"
#include "import_tables.h"
#include "store_writer.h"
#include "support/store_fixture.h"

#include <gdal.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace lodestat::cli::test {
namespace {

using lodestat::test::TempDir;

class BlocksTest : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(dir / "collars.csv", "HOLEID,LINE,X,Y,Z\nV1,L1,100,200,500\nV2,L1,150,200,480\n");
        WriteFile(dir / "surveys.csv", "HOLEID,AT,AZ,DIP\nV1,0,0,90\nV1,100,0,90\nV2,0,0,90\nV2,100,0,90\n");
    }

    // The tables with the assay table `assays`, read `blockRows` rows at a time.
    ImportTables Tables(const std::string& assays, size_t blockRows = 2)
    {
        WriteFile(dir / "assays.csv", assays);
        ImportTables tables;
        tables.line = "L1";
        tables.lines = ReadTable(Path("lines.csv", "LINE,START_X,START_Y,END_X,END_Y\nL1,0,200,1000,200\n"),
                                 TableKind::Lines);
        tables.collars = ReadTable((dir / "collars.csv").string(), TableKind::Collars);
        tables.surveys = ReadTable((dir / "surveys.csv").string(), TableKind::Surveys);
        tables.assays = TableFile::Read((dir / "assays.csv").string(), TableKind::Assays, {}, false);
        LocateHeader(tables.assays->top, TableKind::Assays, tables);
        tables.assayBlockRows = blockRows;
        return tables;
    }

    std::string Path(const std::string& name, const std::string& text)
    {
        WriteFile(dir / name, text);
        return (dir / name).string();
    }

    // Every error's text, one a line.
    static std::string Errors(const Diagnostics& diagnostics)
    {
        std::string text;
        for (const Diagnostic& d : diagnostics.All())
            if (d.severity == Diagnostic::Severity::Error)
                text += d.Text() + "\n";
        return text;
    }

    // The store's samples: "engineering seq code from to z-from z-to", one a line.
    std::string Samples()
    {
        return Query("SELECT eng_code || ' ' || seq || ' ' || assay_code || ' ' || depth_from || ' ' || depth_to || "
                     "' ' || from_z || ' ' || to_z FROM assay_sample ORDER BY eng_code, seq");
    }

    std::string Query(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const unsigned char* cell = sqlite3_column_text(stmt, 0);
                text += (cell ? reinterpret_cast<const char*>(cell) : "NULL") + std::string("\n");
            }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return text;
    }

    TempDir dir;
    const std::string store = (dir / "store.sqlite").string();
};

TEST_F(BlocksTest, AnEngineeringsRowsInBlocksFarApartMakeOneHoleInOrderOfDepth)
{
    ImportPlan plan = PlanImport(Tables("HOLEID,SAMPLE,FROM,TO,Cu\n"
                                        "V1,A3,4,6,3\nV2,B1,0,2,10\nV1,A1,0,2,1\nV2,B2,2,4,20\n"
                                        "V2,B3,4,6,30\nV1,A2,2,4,2\nV1,A4,6,8,4\n"),
                                 {});
    ASSERT_EQ(Errors(plan.diagnostics), "");
    std::optional<ImportCounts> counts = WriteImport(store, plan);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->samples, 7u);
    EXPECT_EQ(Samples(), "V1 0 A1 0.0 2.0 500.0 498.0\nV1 1 A2 2.0 4.0 498.0 496.0\n"
                         "V1 2 A3 4.0 6.0 496.0 494.0\nV1 3 A4 6.0 8.0 494.0 492.0\n"
                         "V2 0 B1 0.0 2.0 480.0 478.0\nV2 1 B2 2.0 4.0 478.0 476.0\nV2 2 B3 4.0 6.0 476.0 474.0\n");
    EXPECT_EQ(Query("SELECT assay_code || ' ' || grade FROM assay_grade ORDER BY eng_code, assay_code"),
              "A1 1.0\nA2 2.0\nA3 3.0\nA4 4.0\nB1 10.0\nB2 20.0\nB3 30.0\n");
}

TEST_F(BlocksTest, ARepeatedCodeInALaterBlockIsNamedAtItsLineBelowATitle)
{
    // The title is line 1 and the header line 2. B1 of line 4 is refused for its depths
    // and still holds its code: line 8 repeats it.
    ImportPlan plan = PlanImport(Tables("Assays of the north block,,,,\n"
                                        "HOLEID,SAMPLE,FROM,TO,Cu\n"
                                        "V1,A1,0,2,1\nV2,B1,5,4,1\nV1,A2,2,4,1\nV1,A3,4,6,1\n"
                                        "V2,B1,6,8,1\nV1,A1,10,12,1\n",
                                        3),
                                 {});
    EXPECT_EQ(Errors(plan.diagnostics),
              (dir / "assays.csv").string() + ":4: column TO: value \"4\": TO must be greater than FROM (5)\n" +
                  (dir / "assays.csv").string() + ":7: column SAMPLE: value \"B1\": duplicate sample code in "
                                                  "engineering V2\n" +
                  (dir / "assays.csv").string() + ":8: column SAMPLE: value \"A1\": duplicate sample code in "
                                                  "engineering V1\n");
}

TEST_F(BlocksTest, AColumnWithNumbersOnlyFarDownIsAnItem)
{
    std::string assays = "HOLEID,SAMPLE,FROM,TO,Cu,Au\n";
    for (int i = 0; i < 30; ++i)
        assays += "V1,S" + std::to_string(i) + "," + std::to_string(2 * i) + "," + std::to_string(2 * i + 2) + ",1," +
                  (i == 29 ? "0.5" : "") + "\n";
    ImportPlan plan = PlanImport(Tables(assays, 4), {});
    ASSERT_EQ(Errors(plan.diagnostics), "");
    EXPECT_EQ(plan.items, (std::vector<std::string>{"Cu", "Au"}));
    ASSERT_TRUE(WriteImport(store, plan));
    EXPECT_EQ(Query("SELECT assay_code || ' ' || ifnull(grade, 'NULL') FROM assay_grade JOIN assay_item USING "
                    "(item_id) WHERE name = 'Au' AND assay_code IN ('S0', 'S28', 'S29') ORDER BY assay_code"),
              "S0 NULL\nS28 NULL\nS29 0.5\n");
}

TEST_F(BlocksTest, GbkTextInALateBlockMakesTheWholeTableGbk)
{
    // 样1 in GBK (D1 F9 31) on the last row, far below the rows the header is looked for in.
    std::string assays = "HOLEID,SAMPLE,FROM,TO,Cu\n";
    for (int i = 0; i < 20; ++i)
        assays += "V1,S" + std::to_string(i) + "," + std::to_string(2 * i) + "," + std::to_string(2 * i + 2) + ",1\n";
    assays += "V2,\xd1\xf9\x31,0,2,7\n";
    ImportTables tables = Tables(assays, 4);
    EXPECT_EQ(tables.assays->top.encoding, "GBK");
    ImportPlan plan = PlanImport(tables, {});
    ASSERT_EQ(Errors(plan.diagnostics), "");
    ASSERT_TRUE(WriteImport(store, plan));
    EXPECT_EQ(Query("SELECT assay_code FROM assay_sample WHERE eng_code = 'V2'"), "\xe6\xa0\xb7" "1\n");
}

TEST_F(BlocksTest, TextThatIsNotTheUtf8GivenIsNamedAtItsFirstPlace)
{
    // GBK bytes on line 3, among the top rows, and on line 19, below them.
    std::string assays = "HOLEID,SAMPLE,FROM,TO,Cu\n";
    for (int i = 0; i < 20; ++i)
        assays += "V1," + std::string(i == 1 ? "\xd1\xf9" : i == 17 ? "\xd1\xfa" : "S" + std::to_string(i)) + "," +
                  std::to_string(2 * i) + "," + std::to_string(2 * i + 2) + ",1\n";
    const std::string path = Path("assays.csv", assays);
    try {
        TableFile::Read(path, TableKind::Assays, {"UTF-8"}, false);
        ADD_FAILURE() << "read as UTF-8";
    } catch (const DataError& error) {
        EXPECT_EQ(std::string(error.what()), path + ":3: the text is not valid UTF-8, the encoding given with --encoding");
    }
}

TEST_F(BlocksTest, AnOverlapFoundAfterOtherEngineeringsWereWrittenLeavesTheStoreAsItWas)
{
    ImportPlan first = PlanImport(Tables("HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,2,1\nV2,B1,0,2,1\n"), {});
    ASSERT_TRUE(WriteImport(store, first));
    const std::string before = DumpStore(store);

    // V1 is sound and goes into the store's transaction before V2's overlap is found.
    ImportPlan second = PlanImport(Tables("HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,3,5\nV1,A2,3,4,5\n"
                                          "V2,B1,0,2,1\nV2,B2,1,3,1\n"),
                                   {});
    ASSERT_EQ(Errors(second.diagnostics), "");
    EXPECT_FALSE(WriteImport(store, second));
    EXPECT_EQ(Errors(second.diagnostics),
              (dir / "assays.csv").string() + ":5: column FROM: value \"1\": sample B2 (1 to 3) overlaps sample B1 "
                                              "(0 to 2, line 4) in engineering V2\n");
    EXPECT_EQ(DumpStore(store), before);

    // Into a new store: no file is left.
    const std::string fresh = (dir / "fresh.sqlite").string();
    ImportPlan third = PlanImport(Tables("HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,2,1\nV2,B1,0,2,1\nV2,B2,1,3,1\n"), {});
    EXPECT_FALSE(WriteImport(fresh, third));
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(BlocksTest, ARefusedImportNamesTheEngineeringsOwnErrorsBesideTheRowErrors)
{
    // Line 4 is refused as a row; V1's overlap and V3's missing path are found only
    // by the checks of each engineering, which come after the rows.
    WriteFile(dir / "collars.csv", "HOLEID,LINE,X,Y,Z\nV1,L1,100,200,500\nV2,L1,150,200,480\nV3,L1,190,200,470\n");
    WriteFile(dir / "assays.csv", "HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,2,1\nV1,A2,1,3,1\nV2,B1,4,2,1\n");
    const std::string assays = (dir / "assays.csv").string(), collars = (dir / "collars.csv").string();
    auto args = [&](const std::string& command) {
        return std::vector<std::string>{command, store, "--lines",
                                        Path("lines.csv", "LINE,START_X,START_Y,END_X,END_Y\nL1,0,200,1000,200\n"),
                                        "--collars", collars, "--surveys", (dir / "surveys.csv").string(),
                                        "--assays", assays};
    };
    const std::vector<std::string> errors = {
        assays + ":4: column TO: value \"2\": TO must be greater than FROM (4)",
        assays + ":3: column FROM: value \"1\": sample A2 (1 to 3) overlaps sample A1 (0 to 2, line 2) in "
                 "engineering V1",
        collars + ":4: engineering V3 has no survey rows and no azimuth and inclination in the collar table"};

    CliResult imported = Lodestat(args("import"));
    EXPECT_EQ(imported.code, 1);
    for (const std::string& error : errors)
        EXPECT_NE(imported.err.find("error: " + error + "\n"), std::string::npos) << error << " not in " << imported.err;
    EXPECT_NE(imported.err.find("3 errors in the tables; nothing was written"), std::string::npos) << imported.err;
    EXPECT_FALSE(std::filesystem::exists(store));

    CliResult checked = Lodestat(args("check"));
    EXPECT_EQ(checked.code, 1);
    EXPECT_NE(checked.err.find("3 errors in the tables"), std::string::npos) << checked.err;
}

// 120 rows of V1, 2 m each from 0 down, every one with the grade `grade`.
std::string ManyRows(const std::string& grade)
{
    std::string text = "HOLEID,SAMPLE,FROM,TO,Cu\n";
    for (int i = 0; i < 120; ++i)
        text += "V1,S" + std::to_string(i) + "," + std::to_string(2 * i) + "," + std::to_string(2 * i + 2) + "," +
                grade + "\n";
    return text;
}

TEST_F(BlocksTest, OfMillionsOfFindingsThePlanKeepsTheFirstAndCountsThemAll)
{
    // Every row refused (a grade below detection, without a rule for it) and every
    // row warned of (a placeholder grade), in tables of their own.
    for (const char* grade : {"<0.1", "-99"}) {
        ImportTables tables = Tables(ManyRows(grade), 16);
        tables.keptDiagnostics = 3;
        ImportPlan plan = PlanImport(tables, {});
        plan.EachEngineering([](const EngineeringRecord&) {});
        const Diagnostic::Severity severity =
            grade[0] == '<' ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning;
        EXPECT_EQ(plan.diagnostics.Count(severity), 120u) << grade;
        std::vector<long> lines;
        for (const Diagnostic& d : plan.diagnostics.All())
            if (d.severity == severity)
                lines.push_back(d.line);
        EXPECT_EQ(lines, (std::vector<long>{2, 3, 4})) << grade;
    }
}

TEST_F(BlocksTest, TheImportPrintsTheFirstFiftyOfEachKindAndCountsEveryOne)
{
    auto args = [&](const std::string& command) {
        return std::vector<std::string>{command, store, "--lines",
                                        Path("lines.csv", "LINE,START_X,START_Y,END_X,END_Y\nL1,0,200,1000,200\n"),
                                        "--collars", (dir / "collars.csv").string(), "--surveys",
                                        (dir / "surveys.csv").string(), "--assays", (dir / "assays.csv").string()};
    };
    auto count = [](const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    };
    const std::string assays = (dir / "assays.csv").string();

    WriteFile(dir / "assays.csv", ManyRows("<0.1"));
    CliResult refused = Lodestat(args("import"));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(count(refused.err, "lodestat: error: " + assays + ":"), 50u) << refused.err;
    EXPECT_NE(refused.err.find("lodestat: error: " + assays + ":51: column Cu"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("lodestat: error: ... and 70 more (lodestat check lists them all)\n"
                               "lodestat: 120 errors in the tables; nothing was written"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(store));
    CliResult checked = Lodestat(args("check"));
    EXPECT_EQ(count(checked.out, "\nerror,"), 120u) << checked.out;

    WriteFile(dir / "assays.csv", ManyRows("-99"));
    CliResult imported = Lodestat(args("import"));
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(count(imported.err, "lodestat: warning: " + assays + ":"), 50u) << imported.err;
    EXPECT_NE(imported.err.find("lodestat: warning: ... and 70 more (lodestat check lists them all)"),
              std::string::npos)
        << imported.err;
    EXPECT_EQ(CsvRows(imported.out).at(1).back(), "120") << imported.out; // the summary's warnings
}

TEST_F(BlocksTest, ATableThatChangesBetweenItsTwoReadingsIsRefused)
{
    ImportTables tables = Tables("HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,2,1\nV1,A2,2,4,1\nV2,B1,0,2,1\n");
    WriteFile(dir / "assays.csv", "HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,2,1\n"); // cut short meanwhile
    ImportPlan plan = PlanImport(tables, {});
    EXPECT_EQ(Errors(plan.diagnostics), (dir / "assays.csv").string() +
                                            ": the table changed while it was read: 3 rows the first time, 1 the "
                                            "second (is it being written, or a pipe? give a file that stays as it "
                                            "is)\n");
    EXPECT_FALSE(WriteImport(store, plan));
    EXPECT_FALSE(std::filesystem::exists(store));
}

// Rewrites of the assay table that keep its number of rows: what the first reading
// learnt (no GBK text, five columns) would not hold for the rows of the second.
struct Rewrite {
    const char* name;
    const char* assays;
    const char* why;
};

class RewrittenTableTest : public BlocksTest, public testing::WithParamInterface<Rewrite> {};

TEST_P(RewrittenTableTest, IsRefusedAndNothingIsWritten)
{
    const std::string first = "HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,2,1\nV1,A2,2,4,1\nV2,B1,0,2,1\n";
    ImportTables tables = Tables(first);
    const std::filesystem::path assays = dir / "assays.csv";
    const auto written = std::filesystem::last_write_time(assays);
    WriteFile(assays, GetParam().assays);
    // Saved a moment later, as an editor saves: the clock of the file system may be
    // coarser than the time this test takes.
    std::filesystem::last_write_time(assays, written + std::chrono::seconds(2));
    ImportPlan plan = PlanImport(tables, {});
    EXPECT_EQ(Errors(plan.diagnostics), assays.string() + ": the table changed while it was read: " + GetParam().why +
                                            " (is it being written, or a pipe? give a file that stays as it is)\n");
    EXPECT_FALSE(WriteImport(store, plan));
    EXPECT_FALSE(std::filesystem::exists(store));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RewrittenTableTest,
    testing::Values(
        // The same size: another grade.
        Rewrite{"AGrade", "HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,2,7\nV1,A2,2,4,1\nV2,B1,0,2,1\n",
                "the file was written after its first reading"},
        // 样 in GBK where A was: not the UTF-8 the first reading found.
        Rewrite{"GbkText", "HOLEID,SAMPLE,FROM,TO,Cu\nV1,\xd1\xf9" "1,0,2,1\nV1,A2,2,4,1\nV2,B1,0,2,1\n",
                "the file was written after its first reading"},
        Rewrite{"ColumnsSwapped", "HOLEID,SAMPLE,TO,FROM,Cu\nV1,A1,2,0,1\nV1,A2,4,2,1\nV2,B1,2,0,1\n",
                "the file was written after its first reading"},
        // A column more: the rows no longer fit the header of the first reading.
        Rewrite{"AColumnMore", "HOLEID,SAMPLE,FROM,TO,Cu,Au\nV1,A1,0,2,1,1\nV1,A2,2,4,1,1\nV2,B1,0,2,1,1\n",
                "5 columns the first time, 6 the second"}),
    [](const testing::TestParamInfo<Rewrite>& info) { return std::string(info.param.name); });

TEST_F(BlocksTest, AWorkbookLayerGoneBeforeTheSecondReadingIsRefused)
{
    // A GeoPackage of two layers, the assays found by their layer's name.
    const std::string book = (dir / "tables.gpkg").string();
    GDALAllRegister();
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GPKG"), book.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr);
    for (const char* name : {"notes", "assays"}) {
        OGRLayerH layer = GDALDatasetCreateLayer(dataset, name, nullptr, wkbNone, nullptr);
        const std::vector<std::string> row = {"V1", "A1", "0", "2", "1"};
        int c = 0;
        for (const char* field : {"HOLEID", "SAMPLE", "FROM", "TO", "Cu"}) {
            OGRFieldDefnH definition = OGR_Fld_Create(field, OFTString);
            OGR_L_CreateField(layer, definition, TRUE);
            OGR_Fld_Destroy(definition);
        }
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        for (const std::string& cell : row)
            OGR_F_SetFieldString(feature, c++, cell.c_str());
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    GDALClose(dataset);

    ImportTables tables = Tables("HOLEID,SAMPLE,FROM,TO,Cu\nV1,A1,0,2,1\n");
    tables.assays = TableFile::Read(book, TableKind::Assays, {}, true);
    ASSERT_TRUE(tables.assays);
    dataset = GDALOpenEx(book.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr);
    ASSERT_EQ(GDALDatasetDeleteLayer(dataset, 1), OGRERR_NONE);
    GDALClose(dataset);

    ImportPlan plan = PlanImport(tables, {});
    EXPECT_EQ(Errors(plan.diagnostics), book + " (sheet assays): the table changed while it was read: its layer is "
                                               "gone (is it being written, or a pipe? give a file that stays as it "
                                               "is)\n");
}

TEST_F(BlocksTest, AFullTemporaryFolderIsOneErrorAndNothingIsWritten)
{
    std::string assays = "HOLEID,SAMPLE,FROM,TO,Cu\n";
    for (int i = 0; i < 4000; ++i)
        assays += std::string(i % 2 ? "V1" : "V2") + ",S" + std::to_string(i) + "," + std::to_string(i) + "," +
                  std::to_string(i + 1) + ",1.5\n";
    ImportTables tables = Tables(assays, 500);
    tables.scratchCacheKiB = 64; // the scratch file is written long before the table's end
    ImportPlan plan;
    {
        FileSizeLimit full(16 * 1024);
        plan = PlanImport(tables, {});
    }
    ASSERT_EQ(plan.diagnostics.Count(Diagnostic::Severity::Error), 1u) << Errors(plan.diagnostics);
    EXPECT_NE(Errors(plan.diagnostics).find("scratch database in the temporary folder (SQLITE_TMPDIR or TMPDIR"),
              std::string::npos)
        << Errors(plan.diagnostics);
    EXPECT_FALSE(WriteImport(store, plan));
    EXPECT_FALSE(std::filesystem::exists(store));
}

} // namespace
} // namespace lodestat::cli::test
