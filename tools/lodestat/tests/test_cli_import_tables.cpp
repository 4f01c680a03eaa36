// Tables as other tools and people keep them: a few holes that need every rule of the
// import, checked against positions worked out here from the circle the hole follows.
#include "cli_test_support.h"
#include "numbers.h"
#include "table.h"
#include "support/store_fixture.h"

#include <gdal.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace lodestat::cli::test {
namespace {

using lodestat::test::TempDir;

// The collar table as a Chinese spreadsheet program writes it: GBK, Chinese headers
// (孔号 hole, X坐标 / Y坐标 / Z坐标 coordinates, 孔深 depth), and no line column. The
// third hole is 钻孔3号 ("drill hole number 3").
const std::string kGbkCollars = "\xbf\xd7\xba\xc5,X\xd7\xf8\xb1\xea,Y\xd7\xf8\xb1\xea,Z\xd7\xf8\xb1\xea,"
                                "\xbf\xd7\xc9\xee\n"
                                "ARC,1000,2000,500,420\n"
                                "ONE,1100,2000,480,80\n"
                                "\xd7\xea\xbf\xd7\x33\xba\xc5,1200,2000,470,40\n";
const std::string kHole3 = "\xe9\x92\xbb\xe5\xad\x94\x33\xe5\x8f\xb7"; // 钻孔3号 in UTF-8, 10 bytes

// ARC builds from vertical to 60 degrees from the vertical over 300 m towards azimuth
// 327 (written -33 at every other station), on one circle; ONE has a single station
// at its collar, 45 degrees down towards the east. Dips are negative downwards, the
// rows out of order, the header with blanks and units.
const std::string kSurveys = "Hole ID,Depth (m),Azimuth,Dip\n"
                             "ARC,300,-33,-30\n"
                             "ARC,0,327,-90\n"
                             "ARC,200,327,-50\n"
                             "ARC,100,-33,-70\n"
                             "ONE,0,90,-45\n" +
                             kHole3 + ",0,0,-90\n" + kHole3 + ",40,0,-90\n";

// No sample column: codes are made. ONE has a gap and a placeholder grade; a row of
// empty cells ends the table.
std::string Assays()
{
    std::string text = "HOLEID,From (m),To (m),Cu\n";
    for (int from = 10; from < 420; from += 2)
        text += "ARC," + std::to_string(from) + "," + std::to_string(from + 2) + ",1.5\n";
    text += "ONE,0,5,2\nONE,7,10,-99\n" + kHole3 + ",0,2,1\n" + kHole3 + ",2,4,3\n,,,\n";
    return text;
}

// The circle of ARC: radius R = 300 m over 60 degrees, in the vertical plane of azimuth
// 327. At depth s the hole is R (1 - cos(s/R)) out along 327 and R sin(s/R) down;
// below 300 m it goes straight on, 60 degrees from the vertical.
struct Arc {
    const Point3D collar{1000, 2000, 500};
    const double radius = 300 / (M_PI / 3);
    const double azimuth = 327 * M_PI / 180;

    Point3D At(double s) const
    {
        double a = std::min(s, 300.0) / radius, beyond = std::max(s - 300, 0.0);
        double out = radius * (1 - std::cos(a)) + beyond * std::sin(a);
        double down = radius * std::sin(a) + beyond * std::cos(a);
        return {collar.x + out * std::sin(azimuth), collar.y + out * std::cos(azimuth), collar.z - down};
    }
    // East, north, down.
    std::array<double, 3> Tangent(double s) const
    {
        double a = std::min(s, 300.0) / radius;
        return {std::sin(a) * std::sin(azimuth), std::sin(a) * std::cos(azimuth), std::cos(a)};
    }
};

// The angle in degrees between a direction and the one an azimuth and an inclination
// below the horizontal give.
double AngleTo(const std::array<double, 3>& t, double azimuth, double inclination)
{
    double a = azimuth * M_PI / 180, i = inclination * M_PI / 180;
    double d[3] = {std::cos(i) * std::sin(a), std::cos(i) * std::cos(a), std::sin(i)};
    double dot = t[0] * d[0] + t[1] * d[1] + t[2] * d[2];
    return std::acos(std::min(1.0, dot)) * 180 / M_PI;
}

class RealTablesTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string store = (dir / "store.sqlite").string();
    std::string collars = (dir / "collars.csv").string();
    std::string surveys = (dir / "surveys.csv").string();
    std::string assays = (dir / "assays.csv").string();

    void SetUp() override
    {
        WriteFile(collars, kGbkCollars);
        WriteFile(surveys, kSurveys);
        WriteFile(assays, Assays());
    }
    std::vector<std::string> Args(const std::string& command = "import") const
    {
        return {command, store, "--collars", collars, "--surveys", surveys, "--assays", assays,
                "--line", "KX1", "--dip-convention", "negative-down"};
    }
    double Count(const std::string& where) const
    {
        return StoreReal(store, "SELECT COUNT(*) FROM " + where);
    }
};

TEST_F(RealTablesTest, ImportsWithNotesAndWarnings)
{
    CliResult result = Lodestat(Args());
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<std::vector<std::string>> summary = CsvRows(result.out);
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0].back(), "warnings");
    EXPECT_EQ(summary[1][2], "3"); // engineerings
    EXPECT_EQ(summary[1][4], std::to_string(205 + 2 + 2));
    // A gap, a placeholder grade, one station on an 80 m hole.
    EXPECT_EQ(summary[1].back(), "3") << result.err;
    for (const char* piece : {"read as GBK", "line KX1 made from its collars", "no sample column",
                              "1 gap between samples", "\"-99\"", "one survey station for 80"})
        EXPECT_NE(result.err.find(piece), std::string::npos) << piece << " not in " << result.err;

    // The line through the collars, from the first to the last.
    EXPECT_NEAR(StoreReal(store, "SELECT start_x FROM exploration_line WHERE line_code = 'KX1'"), 1000, 1e-9);
    EXPECT_NEAR(StoreReal(store, "SELECT end_x FROM exploration_line WHERE line_code = 'KX1'"), 1200, 1e-9);
    EXPECT_NEAR(StoreReal(store, "SELECT start_y FROM exploration_line WHERE line_code = 'KX1'"), 2000, 1e-9);
    // Texts in UTF-8; codes made of the hole and the order, the order alone when too long.
    EXPECT_EQ(Count("engineering WHERE eng_code = '" + kHole3 + "' AND line_code = 'KX1'"), 1);
    EXPECT_EQ(Count("assay_sample WHERE eng_code = 'ARC' AND assay_code = 'ARC-1' AND depth_from = 10"), 1);
    EXPECT_EQ(Count("assay_sample WHERE eng_code = '" + kHole3 + "' AND assay_code = '2' AND depth_from = 2"), 1);
    // The measured stations stay recognisable among the points of the path.
    EXPECT_EQ(Count("survey_point WHERE eng_code = 'ARC' AND measured = 1"), 4);
    EXPECT_GT(Count("survey_point WHERE eng_code = 'ARC' AND measured = 0"), 10);
    EXPECT_EQ(Count("survey_point WHERE eng_code = 'ONE'"), 2); // the collar's station and the end
    EXPECT_EQ(Count("survey_point WHERE eng_code = '" + kHole3 + "'"), 2); // straight: nothing between
    EXPECT_EQ(StoreReal(store, "SELECT MAX(depth) FROM survey_point WHERE eng_code = 'ARC'"), 420);
    // Dips negative downwards are kept positive downwards, as the store holds them.
    EXPECT_EQ(StoreReal(store, "SELECT inclination FROM survey_point WHERE eng_code = 'ARC' AND depth = 300"), 30);
}

// What the library answers from the store: points by straight interpolation between
// the survey points, directions from the first point below a sample's end.
TEST_F(RealTablesTest, TheLibraryFindsTheArcAtEveryDepth)
{
    ASSERT_EQ(Lodestat(Args()).code, 0);
    Arc arc;
    std::vector<std::string> args = {"point", store, "--eng", "ARC"};
    std::vector<double> depths;
    for (double s = 0; s <= 430; s += 1.7)
        depths.push_back(s);
    for (double s : depths)
        args.insert(args.end(), {"--depth", FormatNumber(s)});
    CliResult result = Lodestat(args);
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<std::vector<std::string>> rows = CsvRows(result.out);
    ASSERT_EQ(rows.size(), depths.size() + 1);
    for (size_t i = 0; i < depths.size(); ++i) {
        // Beyond the end of the hole the library keeps its last point.
        Point3D want = arc.At(std::min(depths[i], 420.0));
        double x = *ParseNumber(rows[i + 1][3]), y = *ParseNumber(rows[i + 1][4]), z = *ParseNumber(rows[i + 1][5]);
        EXPECT_LE(std::hypot(x - want.x, y - want.y, z - want.z), 0.01) << "at " << depths[i];
    }

    result = Lodestat({"samples", store, "--eng", "ARC"});
    ASSERT_EQ(result.code, 0) << result.err;
    rows = CsvRows(result.out);
    ASSERT_EQ(rows.size(), 206u);
    for (size_t r = 1; r < rows.size(); ++r) {
        double from = *ParseNumber(rows[r][4]), to = *ParseNumber(rows[r][5]);
        double angle = AngleTo(arc.Tangent((from + to) / 2), *ParseNumber(rows[r][7]), *ParseNumber(rows[r][8]));
        EXPECT_LE(angle, 0.5) << rows[r][3];
    }
}

TEST_F(RealTablesTest, ASingleStationHasAPathToItsEnd)
{
    ASSERT_EQ(Lodestat(Args()).code, 0);
    CliResult result = Lodestat({"point", store, "--eng", "ONE", "--depth", "60", "--depth", "80"});
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<std::vector<std::string>> rows = CsvRows(result.out);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t r = 1; r < 3; ++r) {
        double d = *ParseNumber(rows[r][2]);
        EXPECT_NEAR(*ParseNumber(rows[r][3]), 1100 + d * std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(*ParseNumber(rows[r][4]), 2000, 1e-6);
        EXPECT_NEAR(*ParseNumber(rows[r][5]), 480 - d * std::sqrt(0.5), 1e-6);
    }
}

TEST_F(RealTablesTest, DipsNegativeDownwardsAreRefusedWithoutTheOption)
{
    std::vector<std::string> args = Args();
    args.resize(args.size() - 2);
    CliResult result = Lodestat(args);
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("--dip-convention negative-down"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(store));
}

// A corrected collar alone moves the engineering: its stations and samples stay, their
// positions follow the collar.
TEST_F(RealTablesTest, ACollarAloneUpdatesTheCollarAndThePositions)
{
    ASSERT_EQ(Lodestat(Args()).code, 0);
    double points = Count("survey_point WHERE eng_code = 'ARC'");
    double fromX = StoreReal(store, "SELECT from_x FROM assay_sample WHERE assay_code = 'ARC-71'");
    std::string moved = (dir / "moved.csv").string();
    WriteFile(moved, "HOLEID,X,Y,Z,DEPTH\nARC,1010,2000,500,420\n");
    CliResult result = Lodestat({"import", store, "--collars", moved, "--line", "KX1"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Count("survey_point WHERE eng_code = 'ARC'"), points);
    EXPECT_EQ(Count("survey_point WHERE eng_code = 'ARC' AND measured = 1"), 4);
    EXPECT_EQ(Count("assay_sample WHERE eng_code = 'ARC'"), 205);
    EXPECT_EQ(Count("assay_grade WHERE eng_code = 'ARC' AND grade = 1.5"), 205);
    EXPECT_NEAR(StoreReal(store, "SELECT from_x FROM assay_sample WHERE assay_code = 'ARC-71'"), fromX + 10, 1e-6);
    Arc arc;
    Point3D at150 = arc.At(150);
    result = Lodestat({"point", store, "--eng", "ARC", "--depth", "150"});
    std::vector<std::vector<std::string>> rows = CsvRows(result.out);
    ASSERT_EQ(rows.size(), 2u) << result.err;
    EXPECT_NEAR(*ParseNumber(rows[1][3]), at150.x + 10, 0.01);
    EXPECT_NEAR(*ParseNumber(rows[1][5]), at150.z, 0.01);
    EXPECT_EQ(Count("assay_sample WHERE eng_code = 'ONE'"), 2);
}

// A store another host wrote has no measured column: every point of it is a station.
// A collar imported alone into it recomputes the path from them. The host's station at
// 100 m lies on the circle described below (to a micrometre), so the path is the arc.
TEST(ImportHostStore, AStoreWithoutTheMeasuredColumnKeepsItsPointsAsStations)
{
    TempDir dir;
    std::string store = (dir / "host.sqlite").string();
    lodestat::test::WriteStore(store,
                               "INSERT INTO exploration_line VALUES ('L1', 'L1', 0, 0, 0, 100, 0, 0);"
                               "INSERT INTO engineering VALUES ('H1', 'L1', 1, 10, 0, 100);"
                               "INSERT INTO survey_point VALUES ('H1', 0, 0, 90, 90, 10, 0, 100);"
                               "INSERT INTO survey_point VALUES ('H1', 1, 100, 90, 60, 35.587243, 0, 4.507034);"
                               "INSERT INTO assay_sample VALUES ('H1', 'S1', 0, 0, 50, 52, 0, 0, 0, 0, 0, 0, 2);");
    std::string collars = (dir / "collars.csv").string();
    WriteFile(collars, "HOLEID,LINE,X,Y,Z\nH1,L1,20,0,100\n");
    CliResult result = Lodestat({"import", store, "--collars", collars});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(StoreReal(store, "SELECT COUNT(*) FROM survey_point WHERE measured = 1"), 2);
    EXPECT_GT(StoreReal(store, "SELECT COUNT(*) FROM survey_point WHERE measured = 0"), 0); // it curves
    // Build from vertical to 30 degrees from it towards the east over 100 m: a circle
    // of radius R = 100 / (pi / 6), on which the sample's end at 52 lies.
    double radius = 100 / (M_PI / 6);
    EXPECT_NEAR(StoreReal(store, "SELECT to_x FROM assay_sample"), 20 + radius * (1 - std::cos(52 / radius)), 1e-6);
    EXPECT_NEAR(StoreReal(store, "SELECT to_z FROM assay_sample"), 100 - radius * std::sin(52 / radius), 1e-6);
    CBorebank* bank = BorebankOpen(store.c_str());
    EXPECT_NE(bank, nullptr) << BorebankLastError();
    BorebankClose(bank);
}

// Each table's errors at once, each naming its place; nothing written.
TEST_F(RealTablesTest, EveryErrorIsReportedAndNothingWritten)
{
    WriteFile(surveys, kSurveys + "ARC,100,10,-60\n");                                 // a depth twice
    WriteFile(assays, Assays() + "ARC,500,400,1\nNOPE,0,1,1\nONE,20,21,<0.1\n");         // three bad rows
    CliResult result = Lodestat(Args());
    EXPECT_EQ(result.code, 1);
    for (const char* piece : {"surveys.csv:9: column Depth (m): value \"100\"", "on line 5 too",
                              "assays.csv:212: column To (m): value \"400\"", "assays.csv:213: column HOLEID",
                              "assays.csv:214: column Cu: value \"<0.1\"", "--below-detection",
                              "4 errors in the tables; nothing was written"})
        EXPECT_NE(result.err.find(piece), std::string::npos) << piece << " not in " << result.err;
    EXPECT_FALSE(std::filesystem::exists(store));

    result = Lodestat(Args("check"));
    EXPECT_EQ(result.code, 1);
    std::vector<std::vector<std::string>> rows = CsvRows(result.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"severity", "file", "line", "column", "value", "message"}));
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r[0] == "error"; }), 4);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r[0] == "warning"; }), 3);
    EXPECT_FALSE(std::filesystem::exists(store));

    std::vector<std::string> dry = Args();
    dry.push_back("--dry-run");
    EXPECT_EQ(Lodestat(dry).out, result.out);
    dry.push_back("--json");
    std::string json = Lodestat(dry).out;
    EXPECT_EQ(json.front(), '[');
    EXPECT_NE(json.find("\"severity\": \"error\""), std::string::npos) << json;
}

TEST_F(RealTablesTest, TextThatIsNeitherUtf8NorGbkIsRefusedNamingTheOption)
{
    WriteFile(collars, "HOLEID,X,Y,Z\nB\xfft,1000,2000,500\n"); // 0xFF starts nothing in either
    CliResult result = Lodestat(Args());
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("collars.csv:2:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--encoding"), std::string::npos) << result.err;

    std::vector<std::string> args = Args();
    args.insert(args.end(), {"--encoding", "ISO-8859-1"});
    WriteFile(collars, "HOLEID,X,Y,Z,DEPTH,AZ,DIP\nB\xe9t,1000,2000,500,40,0,-90\nC2,1100,2000,500,40,0,-90\n");
    WriteFile(surveys, "HOLEID,AT,AZ,DIP\nB\xe9t,0,0,-90\n");
    WriteFile(assays, "HOLEID,SAMPLE,FROM,TO,Cu\nB\xe9t,S1,0,1,1\n");
    result = Lodestat(args);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Count("engineering WHERE eng_code = 'B\xc3\xa9t'"), 1); // Bét in UTF-8
}

// One assay cell and what the import makes of it under the options given.
struct ValueCase {
    const char* name;
    const char* cell;
    std::vector<std::string> options;
    std::optional<double> grade; // nothing: not analysed
    const char* refused;         // a piece of the message when refused
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

const ValueCase kValueCases[] = {
    {"Plain", "1.25", {}, 1.25, nullptr},
    {"DecimalComma", "1,25", {"--decimal-comma"}, 1.25, nullptr},
    {"DecimalCommaWithoutTheOption", "1,25", {}, std::nullopt, "--decimal-comma"},
    {"BelowDetectionRefused", "<0.02", {}, std::nullopt, "--below-detection"},
    {"BelowDetectionHalf", "<0.02", {"--below-detection", "half"}, 0.01, nullptr},
    {"BelowDetectionZero", "<0.02", {"--below-detection", "zero"}, 0.0, nullptr},
    {"BelowDetectionLimit", "<0.02", {"--below-detection", "limit"}, 0.02, nullptr},
    {"NotAnalysedText", "ND", {"--not-analysed", "nd"}, std::nullopt, nullptr},
    {"NotAnalysedTextWithoutTheOption", "NS", {}, std::nullopt, "--not-analysed NS"},
    {"Dash", "-", {"--not-analysed", "-"}, std::nullopt, nullptr},
};

class ValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueTest, IsReadAsTheOptionsSay)
{
    const ValueCase& c = GetParam();
    TempDir dir;
    std::string store = (dir / "store.sqlite").string();
    WriteFile(dir / "lines.csv", "LINE,START_X,START_Y,END_X,END_Y\nL1,0,0,100,0\n");
    WriteFile(dir / "collars.csv", "HOLEID,LINE,X,Y,Z,AZ,DIP,DEPTH\nH1,L1,10,0,100,0,90,10\n");
    // A second sample analysed plainly: Cu is an analysed item whatever the first cell holds.
    WriteFile(dir / "assays.csv", std::string("HOLEID;SAMPLE;FROM;TO;Cu;Au\nH1;S1;0;1;") + c.cell + ";2\nH1;S2;1;2;3;4\n");
    std::vector<std::string> args = {"import", store, "--lines", (dir / "lines.csv").string(), "--collars",
                                     (dir / "collars.csv").string(), "--assays", (dir / "assays.csv").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliResult result = Lodestat(args);
    if (c.refused) {
        EXPECT_EQ(result.code, 1);
        EXPECT_NE(result.err.find(c.refused), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("assays.csv:2: column Cu"), std::string::npos) << result.err;
        return;
    }
    ASSERT_EQ(result.code, 0) << result.err;
    double grade = StoreReal(store, "SELECT grade FROM assay_grade JOIN assay_item USING (item_id) WHERE name = 'Cu' AND assay_code = 'S1'");
    if (c.grade)
        EXPECT_DOUBLE_EQ(grade, *c.grade);
    else
        EXPECT_TRUE(std::isnan(grade));
}

INSTANTIATE_TEST_SUITE_P(Import, ValueTest, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Column names as other tools have them, Chinese ones, and names given with --column.
TEST(ImportColumns, NamesOfOtherToolsAndChineseTablesAndGivenOnes)
{
    TempDir dir;
    std::string store = (dir / "store.sqlite").string();
    WriteFile(dir / "lines.csv", "勘探线,起点X,起点Y,终点X,终点Y\nL1,0,0,100,0\n");
    WriteFile(dir / "collars.csv", "工程号,线号,X坐标,Y坐标,Z坐标,方位角,倾角,Bohrtiefe\nH1,L1,10,0,100,0,90,10\n");
    WriteFile(dir / "assays.csv", "孔号,样号,自,至,样长,Cu\nH1,S1,0,1,1,0.5\n");
    std::vector<std::string> args = {"import", store, "--lines", (dir / "lines.csv").string(), "--collars",
                                     (dir / "collars.csv").string(), "--assays", (dir / "assays.csv").string(),
                                     "--column", "collars.depth=bohrtiefe"};
    CliResult result = Lodestat(args);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(StoreReal(store, "SELECT MAX(depth) FROM survey_point"), 10);
    EXPECT_EQ(StoreReal(store, "SELECT depth_to FROM assay_sample WHERE assay_code = 'S1'"), 1);

    args.back() = "collars.bottom=bohrtiefe";
    result = Lodestat(args);
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("collars: engineering"), std::string::npos) << result.err;
}

// Depths no hole has (a number read where another was meant, 1e308 from a tool's
// "no value") are refused at their cell, before a path is worked out from them.
TEST(ImportDepths, MoreThanTenThousandKilometresAlongAHoleIsRefused)
{
    TempDir dir;
    WriteFile(dir / "collars.csv", "HOLEID,X,Y,Z,DEPTH\nH1,0,0,100,\nH2,50,0,100,2e7\n");
    WriteFile(dir / "surveys.csv", "HOLEID,AT,AZ,DIP\nH1,0,270,62\nH1,1e308,271,61\nH2,0,0,90\n");
    WriteFile(dir / "assays.csv", "HOLEID,FROM,TO,LENGTH,Cu\nH1,0,2e7,,1\nH1,3,4,1e9,1\nH1,5,6,,1\n");
    CliResult result = Lodestat({"check", "--line", "L1", "--collars", (dir / "collars.csv").string(), "--surveys",
                                 (dir / "surveys.csv").string(), "--assays", (dir / "assays.csv").string()});
    EXPECT_EQ(result.code, 1);
    std::vector<std::string> refused; // "file,line,column" of each such error
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("10,000 km") != std::string::npos) {
            std::string place = line.substr(0, line.find(",\"")); // the quoted message cut off
            place = place.substr(0, place.rfind(','));              // and the value
            refused.push_back(std::filesystem::path(place.substr(place.find(',') + 1)).filename().string());
        }
    EXPECT_EQ(refused, (std::vector<std::string>{"collars.csv,3,DEPTH", "surveys.csv,3,AT", "assays.csv,2,TO",
                                                 "assays.csv,3,LENGTH"}))
        << result.out;
}

// A sheet of text cells in a workbook GDAL writes: the first row names the columns.
void AddTextSheet(GDALDatasetH dataset, const char* name, const std::vector<std::vector<std::string>>& rows)
{
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, name, nullptr, wkbNone, nullptr);
    ASSERT_NE(layer, nullptr);
    for (const std::string& column : rows[0]) {
        OGRFieldDefnH field = OGR_Fld_Create(column.c_str(), OFTString);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
    }
    for (size_t r = 1; r < rows.size(); ++r) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        for (size_t c = 0; c < rows[r].size(); ++c)
            OGR_F_SetFieldString(feature, static_cast<int>(c), rows[r][c].c_str());
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
}

// A workbook's sheet with a title row above its header.
TEST(ImportSheets, AHeaderBelowATitleIsFound)
{
    TempDir dir;
    std::string book = (dir / "deposit.xlsx").string();
    GDALAllRegister();
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("XLSX"), book.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr);
    auto sheet = [&](const char* name, const std::vector<std::vector<std::string>>& rows) {
        AddTextSheet(dataset, name, rows);
    };
    sheet("lines", {{"LINE", "START_X", "START_Y", "END_X", "END_Y"}, {"L1", "0", "0", "100", "0"}});
    sheet("collars", {{"Collars of the deposit", "F2", "F3", "F4", "F5", "F6", "F7"},
                      {"HOLEID", "LINE", "X", "Y", "Z", "DIP", "AZ"},
                      {"H1", "L1", "10", "0", "100", "90", "0"}});
    sheet("assays", {{"Assays", "F2", "F3", "F4"}, {"HOLEID", "FROM", "TO", "Cu"}, {"H1", "0", "2", "1.5"}});
    GDALClose(dataset);
    CliResult result = Lodestat({"import", (dir / "store.sqlite").string(), "--tables", book});
    ASSERT_EQ(result.code, 0) << result.err;

    std::string bad = (dir / "bad.xlsx").string();
    dataset = GDALCreate(GDALGetDriverByName("XLSX"), bad.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    sheet("lines", {{"LINE", "START_X", "START_Y", "END_X", "END_Y"}, {"L1", "0", "0", "100", "0"}});
    sheet("collars", {{"Collars", "F2"}, {"Hole", "Where"}, {"H1", "here"}});
    GDALClose(dataset);
    result = Lodestat({"import", (dir / "other.sqlite").string(), "--tables", bad});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("bad.xlsx (sheet collars): missing required column"), std::string::npos) << result.err;
}

// A sheet of text cells, as many programs write them: its first row is the header all
// the same, and a message names a row by the spreadsheet's own number.
class TextSheetTest : public testing::TestWithParam<const char*> {};

TEST_P(TextSheetTest, NamesRowsAsTheSpreadsheetNumbersThem)
{
    TempDir dir;
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName(GetParam());
    if (!driver)
        GTEST_SKIP() << "GDAL has no " << GetParam() << " driver here";
    std::string book = (dir / (std::string("collars.") + GetParam())).string();
    GDALDatasetH dataset = GDALCreate(driver, book.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr);
    const std::vector<std::vector<std::string>> rows = {
        {"HOLEID", "X", "Y", "Z", "DIP", "AZ"}, {"H1", "10", "0", "100", "90", "0"}, {"H2", "east", "0", "100", "90", "0"}};
    AddTextSheet(dataset, "collars", rows);
    GDALClose(dataset);

    CliResult result = Lodestat({"check", "--collars", book, "--line", "L1"});
    EXPECT_EQ(result.code, 1);
    std::vector<std::vector<std::string>> report = CsvRows(result.out);
    auto at = [&](const std::string& column) {
        for (const auto& row : report)
            if (row.size() > 3 && row[3] == column)
                return row[2];
        return std::string("none");
    };
    EXPECT_EQ(at("X"), "3") << result.out; // spreadsheet row 3: H2
}

INSTANTIATE_TEST_SUITE_P(Import, TextSheetTest, testing::Values("XLSX", "ODS"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ImportOptions, NonsenseIsAUsageError)
{
    TempDir dir;
    std::string store = (dir / "store.sqlite").string();
    WriteFile(dir / "collars.csv", "HOLEID,LINE,X,Y,Z\n");
    std::string collars = (dir / "collars.csv").string();
    for (std::vector<std::string> extra : std::vector<std::vector<std::string>>{
             {"--dip-convention", "sideways"}, {"--below-detection", "third"}, {"--type", "70000"},
             {"--column", "collars"}, {"--column", "rocks.engineering=HOLE"}, {"--column", "collars.engineering="},
             {"--encoding", "klingon"}}) {
        std::vector<std::string> args = {"import", store, "--collars", collars};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Lodestat(args).code, 2) << extra[0] << " " << extra[1];
    }
    EXPECT_FALSE(std::filesystem::exists(store));
}


// The table's compact cells: numbers of a GeoPackage next to texts, rows dropped from
// the top (a title above the header), texts recoded, the rows let go.
TEST(ImportTableCells, KeepTheirKindTextAndNumberThroughEveryChange)
{
    auto text = [](const std::string& t) { return Cell{Cell::Kind::Text, t, 0}; };
    auto number = [](double v, const std::string& t) { return Cell{Cell::Kind::Number, t, v}; };
    Table table;
    table.file = "t.gpkg";
    table.AddRow({text("Title"), Cell{}, Cell{}}, 2);
    table.AddRow({text("HOLE"), number(0.1, "0.1"), text("x")}, 3);
    table.AddRow({Cell{}, number(2.5, "2.5"), number(-7, "-7")}, 5);
    ASSERT_EQ(table.Rows(), 3u);
    EXPECT_EQ(table.At(1, 1).number, 0.1);
    EXPECT_EQ(table.TextAt(1, 2), "x");

    table.DropFirstRows(1);
    ASSERT_EQ(table.Rows(), 2u);
    EXPECT_EQ(table.Line(0), 3);
    EXPECT_EQ(table.At(0, 0).text, "HOLE");
    EXPECT_EQ(table.At(1, 0).kind, Cell::Kind::Empty);
    EXPECT_EQ(table.At(1, 2).kind, Cell::Kind::Number);
    EXPECT_EQ(table.At(1, 2).number, -7);
    EXPECT_EQ(table.At(1, 1).number, 2.5);
    EXPECT_EQ(table.At(1, 1).text, "2.5");

    // Texts longer and shorter after the change; numbers and empty cells untouched.
    Where failed;
    ASSERT_TRUE(table.EditTexts([](std::string& t) { t = t == "x" ? "" : t + t; return true; }, failed));
    EXPECT_EQ(table.TextAt(0, 0), "HOLEHOLE");
    EXPECT_EQ(table.TextAt(0, 1), "0.1");
    EXPECT_EQ(table.TextAt(0, 2), "");
    EXPECT_EQ(table.TextAt(1, 2), "-7");
    EXPECT_FALSE(table.EachText([](std::string_view t) { return t != "HOLEHOLE"; }, failed));
    EXPECT_EQ(failed.line, 3);

    table.ReleaseRows();
    EXPECT_EQ(table.Rows(), 0u);
    EXPECT_EQ(table.file, "t.gpkg");
}

} // namespace
} // namespace lodestat::cli::test
