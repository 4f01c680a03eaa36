/*
 * Checks the borebank library from the outside: it builds SQLite stores from SQL text, opens them,
 * runs look-ups and compares the returned records field by field or byte by byte. Small tests
 * share the SmallStore fixture, while tests for refused stores read the error text left by a null
 * open. Larger tests pair GeneratedStore, which writes a predictable store, with LookEverythingUp,
 * which turns a whole pass of look-ups into bytes, so that threads, open modes and row orders can
 * be compared by one equality. In-memory banks are filled through the Put functions and closed off
 * with BorebankPutDone before anything is looked up. Records are dirtied before many calls, so a
 * zero in the result proves the call wrote it.
 */
#include <borebank/borebank.h>

#include "support/store_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using lodestat::test::ExecSql;
using lodestat::test::TempDir;
using lodestat::test::TempStore;
using lodestat::test::WriteStore;

namespace {

// Two lines; ZK1 (type 1, line L1) has survey points and samples written out of
// seq order; PD2 (type 4, line L2) has one sample given by its end points; ZK3 has
// nothing along it.
const char* const kSmallStore = R"SQL(
INSERT INTO exploration_line VALUES
  ('L1', 'Line one', 10.5, 20.25, 0, 410.5, 20.25, 3.5),
  ('L2', 'Line two', 0, 50, 0, 400, 50, 0);
INSERT INTO engineering VALUES
  ('ZK1', 'L1', 1, 100, 20, 500), ('PD2', 'L2', 4, 150, 50, 450), ('ZK3', 'L1', 1, NULL, NULL, NULL);
INSERT INTO survey_point VALUES
  ('ZK1', 3, 100, 185, 86, 99.9, -3.9, 400.1),
  ('ZK1', 1, 0, 180, 90, 100, 20, 500),
  ('ZK1', 2, 50, 182, 88, 100, 18.8, 450.0),
  ('PD2', 1, 0, 90, 88, 150, 50, 450);
INSERT INTO assay_item VALUES (1, 'Cu', '%'), (2, 'Au', 'g/t'), (3, 'Ag', 'g/t');
INSERT INTO assay_sample VALUES
  ('ZK1', 'S3', 30, 0, 43.0, 45.0, 0, 0, 0, 0, 0, 0, 2.0),
  ('ZK1', 'S1', 10, 0, 40.0, 41.5, 0, 0, 0, 0, 0, 0, 1.5),
  ('ZK1', 'ABCDEFGHIJ', 40, 0, 45.0, 46.0, 0, 0, 0, 0, 0, 0, 1.0),
  ('ZK1', 'S2', 20, 0, 41.5, 43.0, 0, 0, 0, 0, 0, 0, 1.5),
  ('PD2', 'P1', 1, 1, 10, 12, 160, 50, 450, 162, 50.5, 449, 2.0);
INSERT INTO assay_grade VALUES
  ('ZK1', 'S1', 1, 0.45), ('ZK1', 'S1', 2, NULL), ('ZK1', 'S1', 3, 12.5),
  ('ZK1', 'S2', 1, 1.2),
  ('PD2', 'P1', 2, 0.95),
  ('ZK1', 'ABCDEFGHIJ', 9, 13.5), ('ZK1', 'ABCDEFGHIJ', 2, 3.0), ('ZK1', 'ABCDEFGHIJ', 7, 10.5),
  ('ZK1', 'ABCDEFGHIJ', 1, 1.5), ('ZK1', 'ABCDEFGHIJ', 4, 6.0), ('ZK1', 'ABCDEFGHIJ', 3, 4.5),
  ('ZK1', 'ABCDEFGHIJ', 8, NULL), ('ZK1', 'ABCDEFGHIJ', 6, 9.0), ('ZK1', 'ABCDEFGHIJ', 5, 7.5);
)SQL";

// Tests the object representation rather than the fields, so padding and reserved bytes count too.
// A double holding -0.0 fails the check, because its sign bit is set.
template <class T>
bool AllZero(const T& record)
{
    // Reading through unsigned char is allowed for an object of whatever type and has no alignment
    // needs, which matters for the packed records.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Overload for the reserved byte blocks. Binding a reference to a member of a packed record works
// here because bytes have alignment 1; the wider fields go through Copy instead.
template <std::size_t N>
bool AllZero(const uint8_t (&bytes)[N])
{
    for (uint8_t b : bytes)
        if (b != 0)
            return false;
    return true;
}

// A record as a caller hands it in: raw memory with whatever was there before.
template <class T>
T Dirty()
{
    T record;
    // A non-zero pattern makes untouched memory visible: a 2-byte integer the look-up forgets to
    // set reads as -21589, and a forgotten reserved byte fails AllZero.
    std::memset(&record, 0xAB, sizeof record);
    return record;
}

// Packed fields are read through a copy: a reference to one would be misaligned.
template <class T>
T Copy(T field)
{
    return field;
}

// Compares doubles by pattern where == is too weak: 0.0 == -0.0 is true though the bits differ,
// and a NaN never equals itself though its bits do.
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// GoogleTest constructs a new fixture object for each test, so each one opens its own copy of
// kSmallStore and no cached state passes from one test to the next.
class SmallStore : public ::testing::Test {
protected:
    SmallStore() : store_(kSmallStore) {}
    // A fatal failure here makes GoogleTest skip the test body, which is why the bodies use bank()
    // without a null check. It can't be in the constructor, since ASSERT macros return from the
    // function and need one returning void.
    void SetUp() override { ASSERT_NE(bank(), nullptr) << store_.error(); }
    // The pointer is borrowed from store_; the tests of this fixture never pass it to
    // BorebankClose.
    CBorebank* bank() const { return store_.bank(); }

    TempStore store_;
};

// The row for PD2 also holds 150, 50 and 450. The zero reserved blocks show that the record passes
// on the type alone, and that the 0xAB bytes put there by Dirty were cleared.
TEST_F(SmallStore, EngineeringFoundCarriesItsTypeAndNothingElse)
{
    CMineExpEng eng = Dirty<CMineExpEng>();
    EXPECT_EQ(bank()->GetExpEngInfoByCode("PD2", eng), 1);
    EXPECT_EQ(Copy(eng.engType), 4);
    EXPECT_TRUE(AllZero(eng.reserved0));
    EXPECT_TRUE(AllZero(eng.reserved1));
}

TEST_F(SmallStore, EngineeringMissLeavesTheRecordAllZero)
{
    // Codes match exactly: lower case, a trailing space, the empty string and null all miss. The
    // cast on nullptr is needed because the elements of a braced list in a range-for must deduce
    // to one type.
    for (const char* code : {"ZK9", "zk1", "ZK1 ", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(code != nullptr ? code : "(null)");
        CMineExpEng eng = Dirty<CMineExpEng>();
        EXPECT_EQ(bank()->GetExpEngInfoByCode(code, eng), 0);
        EXPECT_TRUE(AllZero(eng));
    }
}

// The array and sample look-ups find something only for the engineering's own
// line and type.
struct Where {
    const char* name;
    const char* lineCode;
    const char* engCode;
    int16_t engType;
    // Decides which half of the checks runs; when false, the outputs must be null, 0 and an
    // all-zero record.
    bool found;
};

// Each miss changes a single argument of the first row, so a failure points at the one check that
// let it through. L2 and type 4 do exist, for PD2, so testing only that a line or type is known
// somewhere would not be enough.
const Where kWhere[] = {
    {"own line and type", "L1", "ZK1", 1, true},
    {"other line", "L2", "ZK1", 1, false},
    {"unknown line", "L9", "ZK1", 1, false},
    {"other type", "L1", "ZK1", 4, false},
    {"unknown engineering", "L1", "ZK9", 1, false},
    {"engineering code as line code", "ZK1", "ZK1", 1, false},
    {"null line code", nullptr, "ZK1", 1, false},
    {"null engineering code", "L1", nullptr, 1, false},
};

TEST_F(SmallStore, ArraysAndSamplesOnlyOnTheEngineeringsLineAndType)
{
    for (const Where& where : kWhere) {
        SCOPED_TRACE(where.name);
        // The pointers start at 0x1 and the counts at -7, values no look-up would give. On a miss
        // the null and 0 must therefore have been written by the call, not left over from the
        // caller.
        auto* points = reinterpret_cast<CMineExpEngSurvey*>(0x1);
        int32_t pointCount = -7;
        bank()->GetEngSurveyInfosByCode(where.lineCode, where.engCode, where.engType, &points, &pointCount);
        AssayCode* codes = reinterpret_cast<AssayCode*>(0x1);
        int32_t codeCount = -7;
        bank()->GetAssayCodesByCode(where.lineCode, where.engCode, where.engType, &codes, &codeCount);
        CMineAssay assay = Dirty<CMineAssay>();
        const int32_t items[] = {1};
        const int32_t result =
            bank()->GetAssayInfoByCode(where.lineCode, where.engCode, "S1", where.engType, items, 1, assay);
        if (where.found) {
            // ZK1 has three survey points and four samples in kSmallStore, and its S1 is 1.5 long.
            EXPECT_EQ(pointCount, 3);
            EXPECT_NE(points, nullptr);
            EXPECT_EQ(codeCount, 4);
            EXPECT_NE(codes, nullptr);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(Copy(assay.sampleLength), 1.5);
        } else {
            EXPECT_EQ(pointCount, 0);
            EXPECT_EQ(points, nullptr);
            EXPECT_EQ(codeCount, 0);
            EXPECT_EQ(codes, nullptr);
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(AllZero(assay));
        }
    }
}

// The rows are inserted with seq 3, 1, 2, so depths 0, 50, 100 come out only if the look-up sorts
// by seq. Equality is exact, so values like 18.8 must pass through the store as doubles without
// rounding.
TEST_F(SmallStore, SurveyPointsComeInSeqOrderWithTheirFields)
{
    CMineExpEngSurvey* points = nullptr;
    int32_t count = 0;
    EXPECT_EQ(bank()->GetEngSurveyInfosByCode("L1", "ZK1", 1, &points, &count), 1);
    // Has to be fatal: the loop below uses count to index expected arrays of three entries.
    ASSERT_EQ(count, 3);
    const double depths[] = {0, 50, 100};
    const double azimuths[] = {180, 182, 185};
    const double inclinations[] = {90, 88, 86};
    const Point3D positions[] = {{100, 20, 500}, {100, 18.8, 450.0}, {99.9, -3.9, 400.1}};
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Copy(points[i].depth), depths[i]);
        EXPECT_EQ(Copy(points[i].azimuth), azimuths[i]);
        EXPECT_EQ(Copy(points[i].inclination), inclinations[i]);
        EXPECT_EQ(Copy(points[i].position.x), positions[i].x);
        EXPECT_EQ(Copy(points[i].position.y), positions[i].y);
        EXPECT_EQ(Copy(points[i].position.z), positions[i].z);
        EXPECT_TRUE(AllZero(points[i].reserved0));
        EXPECT_TRUE(AllZero(points[i].reserved1));
    }
}

// Insertion order is S3, S1, ABCDEFGHIJ, S2 with seq 30, 10, 40, 20, so the expected order is S1,
// S2, S3, ABCDEFGHIJ. It is also not the order of the code texts, which would put ABCDEFGHIJ
// first.
TEST_F(SmallStore, CodesComeInSeqOrderElevenBytesApart)
{
    AssayCode* codes = nullptr;
    int32_t count = 0;
    EXPECT_EQ(bank()->GetAssayCodesByCode("L1", "ZK1", 1, &codes, &count), 1);
    ASSERT_EQ(count, 4);
    // Back to back: a 10-byte code ends with its terminator in the eleventh byte.
    const char expected[4 * 11 + 1] = "S1\0\0\0\0\0\0\0\0\0"
                                      "S2\0\0\0\0\0\0\0\0\0"
                                      "S3\0\0\0\0\0\0\0\0\0"
                                      "ABCDEFGHIJ";
    // The codes start at offsets 0, 11, 22 and 33. Comparing all 44 bytes also checks the zero
    // fill behind the short codes, which a string comparison would stop short of.
    EXPECT_EQ(std::memcmp(codes, expected, 4 * 11), 0);
}

// ZK3 exists on L1 with type 1, so this is a found engineering with no rows, not a miss. The
// counts start at 5 so that the 0 must come from the call. Its three NULL numbers don't keep the
// store from opening.
TEST_F(SmallStore, EngineeringWithNothingAlongItHasEmptyArrays)
{
    CMineExpEngSurvey* points = nullptr;
    int32_t pointCount = 5;
    bank()->GetEngSurveyInfosByCode("L1", "ZK3", 1, &points, &pointCount);
    EXPECT_EQ(pointCount, 0);
    EXPECT_EQ(points, nullptr);
    AssayCode* codes = nullptr;
    int32_t codeCount = 5;
    bank()->GetAssayCodesByCode("L1", "ZK3", 1, &codes, &codeCount);
    EXPECT_EQ(codeCount, 0);
    EXPECT_EQ(codes, nullptr);
}

// Callers may hold the returned arrays until the bank is closed, so a repeated look-up must return
// the same address and the bytes behind it must not change. The test never frees the arrays,
// because they belong to the bank.
TEST_F(SmallStore, ArraysStayTheSameUntilClose)
{
    CMineExpEngSurvey* points = nullptr;
    int32_t pointCount = 0;
    bank()->GetEngSurveyInfosByCode("L1", "ZK1", 1, &points, &pointCount);
    ASSERT_EQ(pointCount, 3);
    // A private copy of the bytes, taken before other calls run; comparing the array with itself
    // later would prove nothing.
    std::vector<unsigned char> pointBytes(reinterpret_cast<unsigned char*>(points),
                                          reinterpret_cast<unsigned char*>(points + pointCount));
    AssayCode* codes = nullptr;
    int32_t codeCount = 0;
    bank()->GetAssayCodesByCode("L1", "ZK1", 1, &codes, &codeCount);
    ASSERT_EQ(codeCount, 4);
    std::vector<unsigned char> codeBytes(reinterpret_cast<unsigned char*>(codes),
                                         reinterpret_cast<unsigned char*>(codes + codeCount));

    // Other look-ups in between must not move or change what was handed out.
    CMineAssay assay;
    const int32_t items[] = {1, 2, 3};
    bank()->GetAssayInfoByCode("L1", "ZK1", "S2", 1, items, 3, assay);
    CMineExpEngSurvey* otherPoints = nullptr;
    int32_t otherCount = 0;
    bank()->GetEngSurveyInfosByCode("L2", "PD2", 4, &otherPoints, &otherCount);

    CMineExpEngSurvey* pointsAgain = nullptr;
    int32_t pointCountAgain = 0;
    bank()->GetEngSurveyInfosByCode("L1", "ZK1", 1, &pointsAgain, &pointCountAgain);
    AssayCode* codesAgain = nullptr;
    int32_t codeCountAgain = 0;
    bank()->GetAssayCodesByCode("L1", "ZK1", 1, &codesAgain, &codeCountAgain);
    EXPECT_EQ(pointsAgain, points);
    EXPECT_EQ(codesAgain, codes);
    // Reads through the first pointers, so storage that was reused in between would show as a
    // difference from the copies.
    EXPECT_EQ(std::memcmp(points, pointBytes.data(), pointBytes.size()), 0);
    EXPECT_EQ(std::memcmp(codes, codeBytes.data(), codeBytes.size()), 0);
}

// The ten values expected here (1, 10, 12, 160, 50, 450, 162, 50.5, 449 and 2) all differ, so two
// swapped columns can't cancel out. Passing null items with count 0 still finds the sample.
TEST_F(SmallStore, SampleRecordCarriesItsColumns)
{
    CMineAssay assay = Dirty<CMineAssay>();
    EXPECT_EQ(bank()->GetAssayInfoByCode("L2", "PD2", "P1", 4, nullptr, 0, assay), 1);
    EXPECT_EQ(Copy(assay.directionByPoints), 1);
    EXPECT_EQ(Copy(assay.depthFrom), 10.0);
    EXPECT_EQ(Copy(assay.depthTo), 12.0);
    EXPECT_EQ(Copy(assay.fromPoint.x), 160.0);
    EXPECT_EQ(Copy(assay.fromPoint.y), 50.0);
    EXPECT_EQ(Copy(assay.fromPoint.z), 450.0);
    EXPECT_EQ(Copy(assay.toPoint.x), 162.0);
    EXPECT_EQ(Copy(assay.toPoint.y), 50.5);
    EXPECT_EQ(Copy(assay.toPoint.z), 449.0);
    EXPECT_EQ(Copy(assay.sampleLength), 2.0);
    EXPECT_TRUE(AllZero(assay.reserved0));
    EXPECT_TRUE(AllZero(assay.reserved1));
}

TEST_F(SmallStore, SampleMissLeavesTheRecordAllZero)
{
    const int32_t items[] = {1};
    // P1 is a real sample, but of PD2: sample codes belong to their engineering and aren't
    // searched for across the whole store. As with engineering codes, case matters.
    for (const char* code : {"S9", "P1", "s1", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(code != nullptr ? code : "(null)");
        CMineAssay assay = Dirty<CMineAssay>();
        EXPECT_EQ(bank()->GetAssayInfoByCode("L1", "ZK1", code, 1, items, 1, assay), 0);
        EXPECT_TRUE(AllZero(assay));
    }
}

// grades[j] belongs to itemIds[j]: NaN where the sample has no grade for it
// (NULL, or no row), zero beyond the items asked for.
struct GradeCase {
    // The two vectors run in parallel and have the same length, because the test uses
    // grades.size() both for the positions it compares and for where the zero tail begins.
    const char* name;
    const char* assayCode;
    std::vector<int32_t> items;
    std::vector<double> grades; // NAN: not analysed
};

// Sample ABCDEFGHIJ has the grade 1.5 times the item number, so item 9 gives 13.5 and a grade
// taken from the wrong item is recognisable. Its item 8 is stored as NULL and item 10 has no row;
// both must come back as NaN.
const GradeCase kGradeCases[] = {
    {"one item", "S1", {1}, {0.45}},
    {"items in the caller's order", "S1", {3, 1}, {12.5, 0.45}},
    {"NULL grade", "S1", {2}, {NAN}},
    {"no row for the item", "S2", {2, 1, 3}, {NAN, 1.2, NAN}},
    {"unknown item", "S1", {99, 1}, {NAN, 0.45}},
    {"sample without grades", "S3", {1, 2}, {NAN, NAN}},
    {"same item twice", "S1", {3, 3}, {12.5, 12.5}},
    {"sample with many items", "ABCDEFGHIJ", {9, 1, 5, 10, 8, 2}, {13.5, 1.5, 7.5, NAN, NAN, 3.0}},
};

TEST_F(SmallStore, GradesFollowTheItemIdentifiers)
{
    for (const GradeCase& c : kGradeCases) {
        SCOPED_TRACE(c.name);
        CMineAssay assay = Dirty<CMineAssay>();
        ASSERT_EQ(bank()->GetAssayInfoByCode("L1", "ZK1", c.assayCode, 1, c.items.data(),
                                             static_cast<int32_t>(c.items.size()), assay), 1);
        for (std::size_t j = 0; j < c.grades.size(); ++j) {
            // NaN compares unequal even to itself, so the expected value is tested with isnan
            // before the plain comparison.
            if (std::isnan(c.grades[j]))
                EXPECT_TRUE(std::isnan(assay.grades[j])) << j;
            else
                EXPECT_EQ(Copy(assay.grades[j]), c.grades[j]) << j;
        }
        // Unused slots must hold positive zero, not NaN: zero means the item was not asked for,
        // NaN that the sample has no grade for it. With one item asked for, this covers slot 1 up
        // to the last slot.
        for (std::size_t j = c.grades.size(); j < LODESTAT_MAX_GRADES; ++j)
            EXPECT_EQ(Bits(assay.grades[j]), 0u) << j;
    }
}

// A missing or non-positive item list isn't a miss: the call still returns 1 and fills the other
// fields. The last case pairs a null pointer with count 2, so the look-up must test the pointer
// before it trusts the count.
TEST_F(SmallStore, NoItemsLeaveEveryGradeZero)
{
    const int32_t items[] = {1, 2};
    struct { const char* name; const int32_t* items; int32_t count; } cases[] = {
        {"null items", nullptr, 0}, {"count 0", items, 0}, {"negative count", items, -3},
        {"null items with a count", nullptr, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMineAssay assay = Dirty<CMineAssay>();
        EXPECT_EQ(bank()->GetAssayInfoByCode("L1", "ZK1", "S1", 1, c.items, c.count, assay), 1);
        EXPECT_EQ(Copy(assay.sampleLength), 1.5);
        for (int j = 0; j < LODESTAT_MAX_GRADES; ++j)
            EXPECT_EQ(Bits(assay.grades[j]), 0u) << j;
    }
}

TEST_F(SmallStore, AtMostTwentyThreeGradesAreFilled)
{
    // Thirty requests for item 1 are more than the record has slots for. Each slot gets 0.45, the
    // surplus requests are dropped, and reserved1 must stay zero, so nothing spills into it.
    std::vector<int32_t> items(30, 1);
    CMineAssay assay = Dirty<CMineAssay>();
    bank()->GetAssayInfoByCode("L1", "ZK1", "S1", 1, items.data(), 30, assay);
    for (int j = 0; j < LODESTAT_MAX_GRADES; ++j)
        EXPECT_EQ(Copy(assay.grades[j]), 0.45) << j;
    EXPECT_TRUE(AllZero(assay.reserved1));
}

// EXPECT_STREQ stops at the terminator, so the loop goes on from index 8 to the end of the buffer
// to catch 0xAB bytes left behind the name.
TEST_F(SmallStore, LineFoundWithNameAndEnds)
{
    CMineProfile line = Dirty<CMineProfile>();
    EXPECT_EQ(bank()->GetKTXInfoByCode("L1", line), 1);
    EXPECT_STREQ(line.lineName, "Line one");
    for (std::size_t i = std::strlen("Line one"); i < sizeof line.lineName; ++i)
        EXPECT_EQ(line.lineName[i], '\0') << i;
    EXPECT_EQ(Copy(line.startPoint.x), 10.5);
    EXPECT_EQ(Copy(line.startPoint.y), 20.25);
    EXPECT_EQ(Copy(line.startPoint.z), 0.0);
    EXPECT_EQ(Copy(line.endPoint.x), 410.5);
    EXPECT_EQ(Copy(line.endPoint.y), 20.25);
    EXPECT_EQ(Copy(line.endPoint.z), 3.5);
    EXPECT_TRUE(AllZero(line.reserved0));
    EXPECT_TRUE(AllZero(line.reserved1));
}

TEST_F(SmallStore, LineMissLeavesTheRecordAllZero)
{
    // ZK1 is a valid engineering code, but engineerings and lines are looked up separately, so it
    // misses here.
    for (const char* code : {"L9", "ZK1", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(code != nullptr ? code : "(null)");
        CMineProfile line = Dirty<CMineProfile>();
        EXPECT_EQ(bank()->GetKTXInfoByCode(code, line), 0);
        EXPECT_TRUE(AllZero(line));
    }
}

// However the grade rows were written (a sample at a time in item order, or mixed
// across samples and items), every sample gets exactly its own grades.
TEST(BorebankGrades, EveryWritingOrderGivesEachSampleItsGrades)
{
    // The smallest case that can mix things up: two samples with two items each, and four
    // different grades, so a value given to the wrong sample or item can't go unnoticed.
    const char* const samples = "INSERT INTO exploration_line VALUES ('L1', 'Line one', 0, 0, 0, 1, 0, 0);"
                                "INSERT INTO engineering VALUES ('ZK1', 'L1', 1, 0, 0, 0);"
                                "INSERT INTO assay_item VALUES (1, 'Cu', NULL), (2, 'Au', NULL);"
                                "INSERT INTO assay_sample VALUES"
                                " ('ZK1', 'S1', 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1),"
                                " ('ZK1', 'S2', 2, 0, 1, 2, 0, 0, 0, 0, 0, 0, 1);";
    // The same four rows in three orders: grouped by sample, grouped by item so that the samples
    // alternate, and fully reversed. A loader that relies on a sample's rows being adjacent or
    // sorted fails on one of the last two.
    const char* const orders[] = {
        "('ZK1', 'S1', 1, 0.1), ('ZK1', 'S1', 2, 0.2), ('ZK1', 'S2', 1, 0.3), ('ZK1', 'S2', 2, 0.4)",
        "('ZK1', 'S1', 1, 0.1), ('ZK1', 'S2', 1, 0.3), ('ZK1', 'S1', 2, 0.2), ('ZK1', 'S2', 2, 0.4)",
        "('ZK1', 'S2', 2, 0.4), ('ZK1', 'S2', 1, 0.3), ('ZK1', 'S1', 2, 0.2), ('ZK1', 'S1', 1, 0.1)",
    };
    const int32_t items[] = {1, 2};
    for (const char* order : orders) {
        TempStore store(std::string(samples) + "INSERT INTO assay_grade VALUES " + order + ";");
        ASSERT_NE(store.bank(), nullptr) << store.error();
        CMineAssay assay;
        ASSERT_EQ(store.bank()->GetAssayInfoByCode("L1", "ZK1", "S1", 1, items, 2, assay), 1) << order;
        EXPECT_EQ(Copy(assay.grades[0]), 0.1) << order;
        EXPECT_EQ(Copy(assay.grades[1]), 0.2) << order;
        ASSERT_EQ(store.bank()->GetAssayInfoByCode("L1", "ZK1", "S2", 1, items, 2, assay), 1) << order;
        EXPECT_EQ(Copy(assay.grades[0]), 0.3) << order;
        EXPECT_EQ(Copy(assay.grades[1]), 0.4) << order;
    }
}

// A grade as the look-up gives it back, bit for bit: a NaN keeps its payload, and an
// item a sample has no grade for is the quiet NaN.
struct PutGradeRow {
    // The bits are kept as an integer so that the tables can spell out NaN payloads, -0.0 and
    // subnormals, which decimal literals cannot express reliably.
    const char* engCode;
    const char* assayCode;
    int32_t itemId;
    uint64_t bits;
};

// The inverse of Bits. Copying the bytes keeps a NaN payload, where converting the integer would
// produce its numeric value.
double FromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Exponent bits all set, top fraction bit set, sign and payload zero. This exact pattern is
// expected for a missing grade, which sets it apart from the stored NaN that ends in ABC.
const uint64_t kQuietNan = 0x7FF8000000000000u;

// D: every sample has most items (one item missing from one sample, one grade a NaN
// with a payload of its own). P: every sample has one item of its own, so most pairs
// of sample and item have no grade. Each gets back exactly the grades it was given,
// whichever order the rows came in.
TEST(BorebankGrades, DenseAndSparseEngineeringsGiveBackEveryGradeBitForBit)
{
    const PutGradeRow rows[] = {
        {"D", "D1", 1, 0x3FD0000000000000u},  // 0.25
        {"D", "D1", 4, 0x4010000000000000u},  // 4.0
        {"D", "D1", 9, 0x7FF8000000000ABCu},  // NaN with a payload
        {"D", "D2", 1, 0x3FE0000000000000u},  // 0.5
        {"D", "D2", 9, 0xC000000000000000u},  // -2.0
        {"D", "D3", 1, 0x0000000000000001u},  // the smallest subnormal
        {"D", "D3", 4, 0x8000000000000000u},  // -0.0
        {"D", "D3", 9, 0x4059000000000000u},  // 100.0
        {"P", "P1", 1, 0x3FF0000000000000u},  // 1.0
        {"P", "P2", 2, 0x4000000000000000u},  // 2.0
        {"P", "P3", 3, 0x4008000000000000u},  // 3.0
        {"P", "P4", 4, 0x7FF0000000000000u},  // +infinity
    };
    // Mixes unsorted, unknown (77), negative (-5) and repeated (1) items. For D1 the expected
    // answer is the NaN with its payload, 0.25, 4.0, four plain quiet NaNs for 2, 3, 77 and -5,
    // then 0.25 again.
    const int32_t asked[] = {9, 1, 4, 2, 3, 77, -5, 1};
    const std::size_t count = sizeof rows / sizeof rows[0];
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "rows in reverse" : "rows in order");
        // Filled by Put calls instead of SQL, in the order line, engineerings, samples, grades.
        // Only the order of the grades changes between the two rounds.
        CBorebank* bank = BorebankOpen(":memory:");
        ASSERT_NE(bank, nullptr);
        ASSERT_EQ(BorebankPutLine(bank, "L1", "Line one", {0, 0, 0}, {1, 0, 0}), 1);
        for (const char* eng : {"D", "P"})
            ASSERT_EQ(BorebankPutEngineering(bank, eng, "L1", 1), 1);
        const char* const samples[][2] = {{"D", "D1"}, {"D", "D2"}, {"D", "D3"},
                                          {"P", "P1"}, {"P", "P2"}, {"P", "P3"}, {"P", "P4"}};
        int32_t seq = 0;
        for (const auto& sample : samples) {
            ++seq;
            ASSERT_EQ(BorebankPutSample(bank, sample[0], sample[1], seq, 0, seq, seq + 1.0, {0, 0, 0}, {0, 0, 0}, 1.0),
                      1);
        }
        for (std::size_t r = 0; r < count; ++r) {
            // In the reversed round, r = 0 takes rows[11] and r = 11 takes rows[0].
            const PutGradeRow& row = rows[reversed ? count - 1 - r : r];
            ASSERT_EQ(BorebankPutGrade(bank, row.engCode, row.assayCode, row.itemId, FromBits(row.bits)), 1);
        }
        // Ends the batch; look-ups start only after it has returned 1.
        ASSERT_EQ(BorebankPutDone(bank), 1) << BorebankLastError();
        for (const auto& sample : samples) {
            CMineAssay assay = Dirty<CMineAssay>();
            ASSERT_EQ(bank->GetAssayInfoByCode("L1", sample[0], sample[1], 1, asked, 8, assay), 1) << sample[1];
            for (int j = 0; j < 8; ++j) {
                uint64_t expected = kQuietNan;
                // Matching on the sample code alone is enough, since no code is used under both D
                // and P. Without a matching row the quiet NaN set above remains the expected
                // value.
                for (const PutGradeRow& row : rows)
                    if (std::strcmp(row.assayCode, sample[1]) == 0 && row.itemId == asked[j])
                        expected = row.bits;
                // Must compare bits: == would fail for the NaN cases and would accept 0.0 where
                // -0.0 was stored.
                EXPECT_EQ(Bits(assay.grades[j]), expected) << sample[1] << ", item " << asked[j];
            }
        }
        BorebankClose(bank);
    }
}

// Engineerings and samples enough that the tables finding them grow many times over;
// codes that differ only in length or by a leading zero are told apart.
TEST(BorebankLookUps, EveryEngineeringAndSampleOfAManyIsFoundUnderItsOwnCode)
{
    // Engineerings get 0 to 6 samples, except E1234 with 300, so the test covers engineerings with
    // no samples, with a few, and one with far more than its neighbours.
    const int engineerings = 3000;
    auto sampleCount = [](int e) { return e == 1234 ? 300 : e % 7; };
    CBorebank* bank = BorebankOpen(":memory:");
    ASSERT_NE(bank, nullptr);
    // Returns void so that ASSERT macros can be used inside. The sample length carries the
    // identity of the sample: E12 with S3 stores 12003, and since k stays below 1000, no two
    // samples share a value.
    auto fill = [&](CBorebank* into) {
        ASSERT_EQ(BorebankPutLine(into, "L1", "Line one", {0, 0, 0}, {1, 0, 0}), 1);
        for (int e = 0; e < engineerings; ++e) {
            const std::string eng = "E" + std::to_string(e);
            ASSERT_EQ(BorebankPutEngineering(into, eng.c_str(), "L1", e % 5), 1);
            for (int k = 0; k < sampleCount(e); ++k)
                ASSERT_EQ(BorebankPutSample(into, eng.c_str(), ("S" + std::to_string(k)).c_str(), k, 0, k, k + 1.0,
                                            {0, 0, 0}, {0, 0, 0}, e * 1000.0 + k),
                          1);
        }
    };
    fill(bank);
    // The repeated code is refused at once, and the refusal also makes the later BorebankPutDone
    // return 0: one bad row spoils the whole batch. The bank must still be closed, and a new one
    // is filled for the look-ups.
    EXPECT_EQ(BorebankPutEngineering(bank, "E17", "L1", 1), 0);
    ASSERT_EQ(BorebankPutDone(bank), 0) << "the batch with a repeated engineering is refused";
    BorebankClose(bank);

    bank = BorebankOpen(":memory:");
    ASSERT_NE(bank, nullptr);
    fill(bank);
    ASSERT_EQ(BorebankPutDone(bank), 1) << BorebankLastError();
    for (int e = 0; e < engineerings; ++e) {
        const std::string eng = "E" + std::to_string(e);
        CMineExpEng record;
        ASSERT_EQ(bank->GetExpEngInfoByCode(eng.c_str(), record), 1) << eng;
        ASSERT_EQ(record.engType, e % 5) << eng;
        for (int k = 0; k < sampleCount(e); ++k) {
            CMineAssay assay;
            ASSERT_EQ(bank->GetAssayInfoByCode("L1", eng.c_str(), ("S" + std::to_string(k)).c_str(), e % 5, nullptr,
                                               0, assay),
                      1)
                << eng << " S" << k;
            // Compares the value built from e and k, so finding some other sample with a similar
            // code would not pass.
            ASSERT_EQ(Copy(assay.sampleLength), e * 1000.0 + k) << eng << " S" << k;
        }
        // Asks for the first code past the last sample, such as S0 for an engineering without
        // samples or S300 for E1234.
        CMineAssay assay;
        EXPECT_EQ(bank->GetAssayInfoByCode("L1", eng.c_str(), ("S" + std::to_string(sampleCount(e))).c_str(), e % 5,
                                           nullptr, 0, assay),
                  0)
            << eng;
    }
    // Near misses: one past the last engineering, a bare prefix, leading zeros, lower case, a
    // trailing space, the empty code, and one longer than the stored codes. A comparison by
    // number, by prefix or without case would wrongly accept some of them.
    const char* const absent[] = {"E3000", "E", "E00", "E01", "e1", "E1 ", "", "E12345"};
    for (const char* eng : absent) {
        CMineExpEng record;
        EXPECT_EQ(bank->GetExpEngInfoByCode(eng, record), 0) << "'" << eng << "'";
    }
    // S2999 has the existing S299 as its prefix, and S01 equals S1 only when read as a number.
    // E1234 is used because it has the most samples to confuse them with.
    const char* const absentSamples[] = {"S", "S01", "S300", "s1", "S1 ", "S2999"};
    for (const char* code : absentSamples) {
        CMineAssay assay;
        EXPECT_EQ(bank->GetAssayInfoByCode("L1", "E1234", code, 1234 % 5, nullptr, 0, assay), 0) << code;
    }
    BorebankClose(bank);
}

// Columns without a declared type keep values as written; those that mean the
// same thing are taken as the typed schema would have stored them.
TEST(BorebankLimits, UntypedColumnsTakeEquivalentValues)
{
    // The integer 101 must be found as the text code 101, and the real 3.0 must be accepted as
    // type 3. The table also lacks the last three columns, and line L1 has no row in
    // exploration_line; neither stops the store from opening.
    TempStore store("DROP TABLE engineering; CREATE TABLE engineering (eng_code, line_code, eng_type);"
                    "INSERT INTO engineering VALUES (101, 'L1', 3.0);");
    ASSERT_NE(store.bank(), nullptr) << store.error();
    CMineExpEng eng;
    EXPECT_EQ(store.bank()->GetExpEngInfoByCode("101", eng), 1);
    EXPECT_EQ(Copy(eng.engType), 3);
}

TEST(BorebankLimits, TextsThatJustFitAreKeptWhole)
{
    // 62 bytes is the longest line name accepted; the refused stores below include one of 63.
    const std::string name(62, 'N');
    TempStore store("INSERT INTO exploration_line VALUES ('L1', '" + name + "', 0, 0, 0, 1, 1, 0);"
                    "INSERT INTO engineering VALUES ('ZK1', 'L1', 1, 0, 0, 0);"
                    "INSERT INTO assay_sample VALUES ('ZK1', '0123456789', 1, 0, 0, 1, 0,0,0,0,0,0, 1);");
    ASSERT_NE(store.bank(), nullptr) << store.error();
    CMineProfile line;
    store.bank()->GetKTXInfoByCode("L1", line);
    EXPECT_EQ(std::string(line.lineName), name);
    AssayCode* codes = nullptr;
    int32_t count = 0;
    store.bank()->GetAssayCodesByCode("L1", "ZK1", 1, &codes, &count);
    ASSERT_EQ(count, 1);
    // Eleven bytes, so the terminator after the ten characters is compared too.
    EXPECT_EQ(std::memcmp(codes[0], "0123456789", 11), 0);
}

// ---- stores that are refused --------------------------------------------------

struct BadStore {
    // One way to spoil a store, and what the message must tell the user about it.
    const char* name;
    std::string sql; // run after the schema
    // Every fragment must occur somewhere in the error; their order isn't checked.
    std::vector<std::string> says;
};

// A minimal set of good rows, so that the statement added after it is the only reason for the
// refusal.
const char* const kOneSample = R"SQL(
INSERT INTO exploration_line VALUES ('L1', 'Line one', 0, 0, 0, 1, 1, 0);
INSERT INTO engineering VALUES ('ZK1', 'L1', 1, 0, 0, 0);
INSERT INTO assay_sample VALUES ('ZK1', 'S1', 1, 0, 0, 1, 0,0,0,0,0,0, 1);
)SQL";

// Tables created again here carry no constraints, so SQLite itself accepts the NULL or duplicate
// rows and the refusal has to come from the open. The numbers sit just past a limit on purpose:
// 65536 cut to 16 bits and 4294967296 cut to 32 bits would both become 0 and pass unnoticed. In
// ZK\x001 the NUL byte is printed as \x00, and the 1 after it is the last character of the code.
const BadStore kBadStores[] = {
    {"missing table", "DROP TABLE assay_grade;", {"table assay_grade is missing"}},
    {"missing column",
     "DROP TABLE survey_point;"
     "CREATE TABLE survey_point (eng_code TEXT, seq INTEGER, depth REAL, azimuth REAL, x REAL, y REAL, z REAL);",
     {"table survey_point has no column inclination"}},
    {"assay code over 10 bytes",
     std::string(kOneSample) + "INSERT INTO assay_sample VALUES ('ZK1', 'ABCDEFGHIJK', 2, 0, 0, 1, 0,0,0,0,0,0, 1);",
     {"table assay_sample", "row (eng_code 'ZK1', assay_code 'ABCDEFGHIJK')", "assay_code is 11 bytes",
      "at most 10"}},
    {"line name over 62 bytes",
     "INSERT INTO exploration_line VALUES ('L7', '" + std::string(63, 'N') + "', 0, 0, 0, 1, 1, 0);",
     {"table exploration_line", "row (line_code 'L7')", "line_name is 63 bytes", "at most 62"}},
    {"NULL in a required number",
     "DROP TABLE survey_point;"
     "CREATE TABLE survey_point (eng_code TEXT, seq INTEGER, depth REAL, azimuth REAL, inclination REAL,"
     " x REAL, y REAL, z REAL);"
     "INSERT INTO engineering VALUES ('ZK1', 'L1', 1, 0, 0, 0);"
     "INSERT INTO survey_point VALUES ('ZK1', 2, NULL, 0, 90, 0, 0, 0);",
     {"table survey_point", "row (eng_code 'ZK1', seq 2)", "depth is NULL"}},
    {"NULL key",
     "INSERT INTO engineering VALUES (NULL, 'L1', 1, 0, 0, 0);",
     {"table engineering", "row (eng_code NULL)", "eng_code is NULL"}},
    {"text in a number column",
     std::string(kOneSample) + "UPDATE assay_sample SET sample_length = 'long';",
     {"table assay_sample", "row (eng_code 'ZK1', assay_code 'S1')", "sample_length is the text 'long'"}},
    {"fraction as a type", "INSERT INTO engineering VALUES ('ZK1', 'L1', 3.5, 0, 0, 0);",
     {"table engineering", "row (eng_code 'ZK1')", "eng_type is 3.5"}},
    {"type too wide for the record", "INSERT INTO engineering VALUES ('ZK1', 'L1', 40000, 0, 0, 0);",
     {"table engineering", "row (eng_code 'ZK1')", "eng_type 40000 is outside -32768..32767"}},
    {"direction flag too wide",
     std::string(kOneSample) + "UPDATE assay_sample SET direction_by_points = 65536;",
     {"table assay_sample", "direction_by_points 65536 is outside"}},
    {"item id too wide", std::string(kOneSample) + "INSERT INTO assay_grade VALUES ('ZK1', 'S1', 4294967296, 1);",
     {"table assay_grade", "item_id 4294967296 is outside"}},
    {"duplicate engineering",
     "DROP TABLE engineering;"
     "CREATE TABLE engineering (eng_code TEXT, line_code TEXT, eng_type INTEGER);"
     "INSERT INTO engineering VALUES ('ZK1', 'L1', 1), ('ZK1', 'L2', 1);",
     {"table engineering", "row (eng_code 'ZK1')", "more than once"}},
    {"duplicate sample seq",
     "DROP TABLE assay_sample;"
     "CREATE TABLE assay_sample (eng_code TEXT, assay_code TEXT, seq INTEGER, direction_by_points INTEGER,"
     " depth_from REAL, depth_to REAL, from_x REAL, from_y REAL, from_z REAL, to_x REAL, to_y REAL,"
     " to_z REAL, sample_length REAL);"
     "INSERT INTO engineering VALUES ('ZK1', 'L1', 1, 0, 0, 0);"
     "INSERT INTO assay_sample VALUES ('ZK1', 'S1', 5, 0, 0, 1, 0,0,0,0,0,0, 1),"
     " ('ZK1', 'S2', 5, 0, 1, 2, 0,0,0,0,0,0, 1);",
     {"table assay_sample", "seq 5 is taken by sample"}},
    {"duplicate survey seq",
     "DROP TABLE survey_point;"
     "CREATE TABLE survey_point (eng_code TEXT, seq INTEGER, depth REAL, azimuth REAL, inclination REAL,"
     " x REAL, y REAL, z REAL);"
     "INSERT INTO engineering VALUES ('ZK1', 'L1', 1, 0, 0, 0);"
     "INSERT INTO survey_point VALUES ('ZK1', 1, 0, 0, 90, 0, 0, 0), ('ZK1', 1, 5, 0, 90, 0, 0, -5);",
     {"table survey_point", "row (eng_code 'ZK1', seq 1)", "more than once"}},
    {"survey point of an unknown engineering",
     "INSERT INTO survey_point VALUES ('ZK9', 1, 0, 0, 90, 0, 0, 0);",
     {"table survey_point", "row (eng_code 'ZK9', seq 1)", "engineering 'ZK9' is not in table engineering"}},
    {"sample of an unknown engineering",
     "INSERT INTO assay_sample VALUES ('ZK9', 'S1', 1, 0, 0, 1, 0,0,0,0,0,0, 1);",
     {"table assay_sample", "row (eng_code 'ZK9', assay_code 'S1')", "engineering 'ZK9' is not in table engineering"}},
    {"grade of an unknown sample",
     std::string(kOneSample) + "INSERT INTO assay_grade VALUES ('ZK1', 'S7', 1, 0.5);",
     {"table assay_grade", "row (eng_code 'ZK1', assay_code 'S7', item_id 1)", "is not in table assay_sample"}},
    {"code with a NUL byte",
     "INSERT INTO engineering VALUES (CAST(X'5A4B0031' AS TEXT), 'L1', 1, 0, 0, 0);",
     {"table engineering", "row (eng_code 'ZK\\x001')", "eng_code contains a NUL byte"}},
    {"code as a blob", "INSERT INTO engineering VALUES (X'5A4B31', 'L1', 1, 0, 0, 0);",
     {"table engineering", "eng_code is a blob"}},
};

TEST(BorebankOpen, BadStoresAreRefusedSayingWhere)
{
    for (const BadStore& bad : kBadStores) {
        SCOPED_TRACE(bad.name);
        TempStore store(bad.sql);
        EXPECT_EQ(store.bank(), nullptr);
        // The message must fit on one line, name the store's path and contain each expected
        // fragment, which together lead a user to the faulty row.
        EXPECT_EQ(store.error().find('\n'), std::string::npos) << store.error();
        EXPECT_NE(store.error().find(store.path()), std::string::npos) << store.error();
        for (const std::string& part : bad.says)
            EXPECT_NE(store.error().find(part), std::string::npos)
                << "expected \"" << part << "\" in: " << store.error();
    }
}

TEST(BorebankOpen, TextFileIsNotAStore)
{
    TempDir dir;
    const std::string path = (dir / "notes.sqlite").string();
    // The temporary stream is destroyed at the end of the statement, which closes the file, so the
    // text is on disk before the open below.
    std::ofstream(path) << "line_code,line_name\nL1,Line one\n";
    EXPECT_EQ(BorebankOpen(path.c_str()), nullptr);
    const std::string error = BorebankLastError();
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("not an SQLite store"), std::string::npos) << error;
}

// Neither the file nor its folder exists, so the open can't create a new store there, as it does
// when only the file is missing.
TEST(BorebankOpen, UnreachablePathIsRefused)
{
    TempDir dir;
    const std::string path = (dir / "no-such-folder" / "store.sqlite").string();
    EXPECT_EQ(BorebankOpen(path.c_str()), nullptr);
    EXPECT_NE(std::string(BorebankLastError()).find("cannot open store"), std::string::npos)
        << BorebankLastError();
    // Still one line when the path holds a line break.
    const std::string broken = (dir / "two\nlines" / "store.sqlite").string();
    EXPECT_EQ(BorebankOpen(broken.c_str()), nullptr);
    EXPECT_EQ(std::string(BorebankLastError()).find('\n'), std::string::npos) << BorebankLastError();
    // The line break in the path is printed as \x0a, and the word lines follows directly, hence
    // x0alines.
    EXPECT_NE(std::string(BorebankLastError()).find("two\\x0alines"), std::string::npos) << BorebankLastError();
    EXPECT_EQ(BorebankOpen(nullptr), nullptr);
    EXPECT_NE(std::string(BorebankLastError()), "");
    EXPECT_EQ(BorebankOpen(""), nullptr);
    EXPECT_NE(std::string(BorebankLastError()), "");
}

TEST(BorebankOpen, LastErrorIsPerThreadAndClearedBySuccess)
{
    EXPECT_EQ(BorebankOpen(""), nullptr);
    // Copied into a string, so the comparison at the end doesn't depend on what the returned
    // pointer refers to by then.
    const std::string mine = BorebankLastError();
    ASSERT_NE(mine, "");
    std::string theirs;
    // The new thread first reads its own error, which must be empty although this thread has just
    // failed, and then fails an open of its own, which must not replace the message here. The join
    // comes before theirs is read, so there is no data race.
    std::thread([&] {
        theirs = BorebankLastError();
        TempDir dir;
        BorebankOpen((dir / "missing" / "x.sqlite").string().c_str());
    }).join();
    EXPECT_EQ(theirs, "");
    EXPECT_EQ(BorebankLastError(), mine);

    // A successful open resets the message to the empty string, so an old error isn't mistaken for
    // a new one.
    CBorebank* bank = BorebankOpen(":memory:");
    ASSERT_NE(bank, nullptr);
    EXPECT_STREQ(BorebankLastError(), "");
    BorebankClose(bank);
}

// No Put calls are needed before look-ups: they miss and clear the record as usual. Closing a null
// bank is allowed.
TEST(BorebankOpen, MemoryStoreIsEmptyButWorks)
{
    CBorebank* bank = BorebankOpen(":memory:");
    ASSERT_NE(bank, nullptr) << BorebankLastError();
    CMineExpEng eng = Dirty<CMineExpEng>();
    EXPECT_EQ(bank->GetExpEngInfoByCode("ZK1", eng), 0);
    EXPECT_TRUE(AllZero(eng));
    BorebankClose(bank);
    BorebankClose(nullptr);
}

TEST(BorebankOpen, NewAndEmptyFilesGetTheSchema)
{
    TempDir dir;
    const std::string fresh = (dir / "fresh.sqlite").string();
    const std::string empty = (dir / "empty.sqlite").string();
    // Creates a file of zero bytes; fresh is left uncreated. Both count as new stores and receive
    // the schema.
    std::ofstream(empty).flush();
    for (const std::string& path : {fresh, empty}) {
        SCOPED_TRACE(path);
        CBorebank* bank = BorebankOpen(path.c_str());
        ASSERT_NE(bank, nullptr) << BorebankLastError();
        BorebankClose(bank);
        // The schema is there: a host can write rows straight away, and they load.
        ExecSql(path, "INSERT INTO exploration_line VALUES ('L1', 'Line one', 0, 0, 0, 1, 1, 0);"
                      "INSERT INTO engineering VALUES ('ZK1', 'L1', 2, 0, 0, 0);"
                      "INSERT INTO assay_item VALUES (1, 'Cu', '%');");
        // The rows were written after the first bank was closed, so only a second open can see
        // them.
        bank = BorebankOpen(path.c_str());
        ASSERT_NE(bank, nullptr) << BorebankLastError();
        CMineExpEng eng;
        EXPECT_EQ(bank->GetExpEngInfoByCode("ZK1", eng), 1);
        EXPECT_EQ(Copy(eng.engType), 2);
        BorebankClose(bank);
    }
}

// Only a missing or zero-byte file is given the schema. A database that already has tables is
// checked as a store, so the first table it lacks is reported and nothing is added to it.
TEST(BorebankOpen, StoreWithForeignTablesOnlyIsNotTakenOver)
{
    TempDir dir;
    const std::string path = (dir / "other.sqlite").string();
    ExecSql(path, "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);");
    EXPECT_EQ(BorebankOpen(path.c_str()), nullptr);
    EXPECT_NE(std::string(BorebankLastError()).find("table exploration_line is missing"), std::string::npos)
        << BorebankLastError();
}

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, so
// callers comparing contents should know that the file exists.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files that are not stores, though BorebankOpen could take them for new ones.
TEST(BorebankOpen, FileThatIsNoStoreIsRefusedAndLeftAsItWas)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // The length 16 is needed to include the NUL that ends the header, since a string built from
    // the literal alone stops after 15 bytes, as the second case does on purpose. The last file
    // has 116 bytes: a valid opening with nothing usable behind it.
    const Case cases[] = {
        {"one byte", "x", "not an SQLite store"},
        {"fifteen bytes of the header", std::string("SQLite format 3"), "not an SQLite store"},
        {"a header and zeros", std::string("SQLite format 3\0", 16) + std::string(100, '\0'), "store"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "file.sqlite").string();
        // The same path serves all three cases; opening an ofstream truncates what the previous
        // case wrote.
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(BorebankOpen(path.c_str()), nullptr);
        EXPECT_NE(std::string(BorebankLastError()).find(c.says), std::string::npos) << BorebankLastError();
        EXPECT_EQ(FileBytes(path), c.bytes);
        // A leftover journal would mean that the refused open had begun to write.
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    }
}

TEST(BorebankOpen, SqliteFileWithoutTablesIsRefusedAndLeftAsItWas)
{
    TempDir dir;
    const std::string path = (dir / "bare.sqlite").string();
    // Setting user_version makes SQLite write its header page, so the file is a real database that
    // has no table.
    ExecSql(path, "PRAGMA user_version = 7; VACUUM;");
    const std::string before = FileBytes(path);
    // A zero-byte file would be accepted as a new store, so this makes sure the test really meets
    // the other case.
    ASSERT_GT(before.size(), 0u);
    EXPECT_EQ(BorebankOpen(path.c_str()), nullptr);
    EXPECT_NE(std::string(BorebankLastError()).find("without any table"), std::string::npos) << BorebankLastError();
    EXPECT_EQ(FileBytes(path), before);
}

TEST(BorebankOpen, StoreCutShortIsRefusedAsDamaged)
{
    TempStore store(kSmallStore);
    ASSERT_NE(store.bank(), nullptr) << store.error();
    // One byte off the end is enough: a file of eight pages, 32768 bytes, would become 32767,
    // which 4096 doesn't divide. The store opened well before the cut, so the cut is what gets it
    // refused.
    std::filesystem::resize_file(store.path(), std::filesystem::file_size(store.path()) - 1);
    EXPECT_EQ(BorebankOpen(store.path().c_str()), nullptr);
    const std::string error = BorebankLastError();
    EXPECT_NE(error.find(store.path()), std::string::npos) << error;
    EXPECT_NE(error.find("not a whole number of its 4096-byte pages"), std::string::npos) << error;
}

// A process that changes every sample of `path` and dies before its commit, leaving
// the store half written beside a journal that must be rolled back.
void DieHalfwayThroughAWrite(const std::string& path)
{
    pid_t pid = fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // A small cache spills the changed pages into the file before the commit.
        sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE assay_sample SET depth_from = depth_from + 1000;"
                         "INSERT INTO engineering SELECT eng_code || 'x', line_code, eng_type, NULL, NULL, NULL"
                         " FROM engineering;",
                     nullptr, nullptr, nullptr);
        // Leaves without closing the connection or running exit handlers. An orderly close would
        // roll the transaction back and remove the journal, and a normal exit would also run the
        // test program's own clean-up in the child.
        _exit(0);
    }
    int status = 0;
    // Waits for the child to end, so its file locks are released and the half-written state is
    // final before the caller looks at it.
    waitpid(pid, &status, 0);
}

std::string GeneratedStore(int engineerings, int samplesEach);

TEST(BorebankOpen, OpenRollsBackAWriteThatDiedHalfway)
{
    TempDir dir;
    const std::string path = (dir / "store.sqlite").string();
    // 2400 samples take up far more pages than the child's cache of two, so changed pages must
    // spill into the file before it dies.
    WriteStore(path, GeneratedStore(40, 60));
    const std::string before = FileBytes(path);
    DieHalfwayThroughAWrite(path);
    // These two checks prove the setup: there is a journal and the file has really changed.
    // Without them the test could pass with nothing to roll back.
    ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
    ASSERT_NE(FileBytes(path), before) << "the dead write must have reached the file";
    CBorebank* bank = BorebankOpen(path.c_str());
    ASSERT_NE(bank, nullptr) << BorebankLastError();
    CMineExpEng eng;
    // E4x would exist only if the dead transaction's INSERT had survived.
    EXPECT_EQ(bank->GetExpEngInfoByCode("E4x", eng), 0);
    CMineAssay assay;
    int32_t item = 1;
    ASSERT_EQ(bank->GetAssayInfoByCode("L1", "E4", "S0", 1, &item, 1, assay), 1);
    // S0 starts at depth 0 and would read 1000 if the UPDATE had survived.
    EXPECT_LT(Copy(assay.depthFrom), 1000);
    BorebankClose(bank);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    // Rolling back must restore the file byte for byte, and the used journal must be gone.
    EXPECT_EQ(FileBytes(path), before);
}

TEST(BorebankOpen, JournalThatCannotBeRolledBackIsNamed)
{
    TempDir dir;
    const std::string path = (dir / "store.sqlite").string();
    WriteStore(path, GeneratedStore(40, 60));
    DieHalfwayThroughAWrite(path);
    // The file becomes read-only and its folder closed to changes, so the open can neither write
    // the old pages back nor delete the journal.
    chmod(path.c_str(), 0444);
    chmod(dir.path().c_str(), 0555);
    // A privileged user can write despite the mode bits, which would make the scenario impossible.
    // The folder's mode is restored before skipping, so that its contents can be deleted again.
    if (access(path.c_str(), W_OK) == 0) {
        chmod(dir.path().c_str(), 0755);
        GTEST_SKIP() << "this user may write any file";
    }
    EXPECT_EQ(BorebankOpen(path.c_str()), nullptr);
    const std::string error = BorebankLastError();
    // The permissions are put back before the checks, and the message is copied before that, so a
    // failed check leaves no locked folder behind.
    chmod(dir.path().c_str(), 0755);
    EXPECT_NE(error.find(path + "-journal"), std::string::npos) << error;
    EXPECT_NE(error.find("roll it back"), std::string::npos) << error;
}

// ---- several threads ------------------------------------------------------------

std::string GeneratedStore(int engineerings, int samplesEach)
{
    // The contents follow from the two counts alone. Engineering e lies on L1 if even and L2 if
    // odd, with type 1 + e % 4: E5 is on L2 with type 2. One transaction holds all the rows, which
    // spares a commit per row. LookEverythingUp and several tests repeat these formulas, so they
    // must change together.
    std::string sql = "BEGIN;INSERT INTO exploration_line VALUES ('L1','One',0,0,0,1,0,0),('L2','Two',0,1,0,1,1,0);"
                      "INSERT INTO assay_item VALUES (1,'Cu','%'),(2,'Au','g/t');";
    for (int e = 0; e < engineerings; ++e) {
        const std::string code = "E" + std::to_string(e);
        sql += "INSERT INTO engineering VALUES ('" + code + "','L" + std::to_string(1 + e % 2) + "'," +
               std::to_string(1 + e % 4) + ",0,0,0);";
        for (int p = 0; p < 4; ++p)
            sql += "INSERT INTO survey_point VALUES ('" + code + "'," + std::to_string(p) + "," +
                   std::to_string(p * 25) + "," + std::to_string(e % 360) + ",80," + std::to_string(e) +
                   ",0," + std::to_string(500 - p * 25) + ");";
        // Written from the highest seq down, so an answer in seq order cannot simply be the order
        // of the rows.
        for (int s = samplesEach - 1; s >= 0; --s) {
            const std::string assay = "'S" + std::to_string(s) + "'";
            // The length is joined as text, so S5 gets 1.5 and S15 gets 1.15.
            sql += "INSERT INTO assay_sample VALUES ('" + code + "'," + assay + "," + std::to_string(s) +
                   ",0," + std::to_string(s) + "," + std::to_string(s + 1) + ",0,0,0,0,0,0,1." +
                   std::to_string(s) + ");";
            // Samples 0, 3, 6 and so on have no grade row, and item 2 never has one, so missing
            // grades are part of the comparison. E2 with S5 gets 0.205.
            if (s % 3 != 0)
                sql += "INSERT INTO assay_grade VALUES ('" + code + "'," + assay + ",1,0." +
                       std::to_string(e * 100 + s) + ");";
        }
    }
    return sql + "COMMIT;";
}

// Everything one look-up pass returns, as bytes.
std::vector<unsigned char> LookEverythingUp(CBorebank* bank, int engineerings, int samplesEach)
{
    std::vector<unsigned char> out;
    // Raw bytes can be compared because the look-ups set the whole record, on a miss as well. With
    // a null pointer and size 0, as for an empty array, nothing is added.
    auto append = [&out](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    const int32_t items[] = {1, 2};
    // Goes two codes past the last engineering so that misses are compared too; there the record
    // is zero and its type 0 is passed on to the other look-ups.
    for (int e = 0; e < engineerings + 2; ++e) {
        const std::string code = "E" + std::to_string(e);
        CMineExpEng eng;
        bank->GetExpEngInfoByCode(code.c_str(), eng);
        append(&eng, sizeof eng);
        const std::string line = "L" + std::to_string(1 + e % 2);
        CMineExpEngSurvey* points = nullptr;
        int32_t pointCount = 0;
        bank->GetEngSurveyInfosByCode(line.c_str(), code.c_str(), eng.engType, &points, &pointCount);
        // The count goes in before the array, so two results with different splits can't produce
        // the same bytes.
        append(&pointCount, sizeof pointCount);
        append(points, sizeof *points * pointCount);
        AssayCode* codes = nullptr;
        int32_t codeCount = 0;
        bank->GetAssayCodesByCode(line.c_str(), code.c_str(), eng.engType, &codes, &codeCount);
        append(&codeCount, sizeof codeCount);
        append(codes, sizeof *codes * codeCount);
        // One sample past the last, again to include a miss.
        for (int s = 0; s < samplesEach + 1; ++s) {
            CMineAssay assay;
            const std::string assayCode = "S" + std::to_string(s);
            bank->GetAssayInfoByCode(line.c_str(), code.c_str(), assayCode.c_str(), eng.engType, items, 2, assay);
            append(&assay, sizeof assay);
        }
        CMineProfile profile;
        bank->GetKTXInfoByCode(line.c_str(), profile);
        append(&profile, sizeof profile);
    }
    return out;
}

TEST(BorebankThreads, ConcurrentLookUpsGiveTheSameAnswersAsOne)
{
    const int engineerings = 60;
    const int samplesEach = 15;
    TempStore store(GeneratedStore(engineerings, samplesEach));
    ASSERT_NE(store.bank(), nullptr) << store.error();
    // The reference pass runs alone, before the threads start. It also means that the threads then
    // look up what has been looked up once already.
    const std::vector<unsigned char> alone = LookEverythingUp(store.bank(), engineerings, samplesEach);

    const int threadCount = 8;
    // Each thread writes only its own element, so no lock is needed. That would not hold for
    // vector<bool>, where elements share bytes.
    std::vector<int> sameAsAlone(threadCount, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads are running;
    // the rest is captured by reference and outlives them, since they are joined below.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                sameAsAlone[t] += LookEverythingUp(store.bank(), engineerings, samplesEach) == alone;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(sameAsAlone[t], 20) << "thread " << t;
}

// ---- read on demand ---------------------------------------------------------------

// Large enough that an open reads each big table in halves on threads of their own.
TEST(BorebankOnDemand, AnswersAsTheWholeStoreDoes)
{
    // Gives 7200 samples and 4800 grades, as a third of the samples have no grade.
    const int engineerings = 60, samplesEach = 120;
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "rows in no order" : "rows by engineering");
        TempDir dir;
        const std::string path = (dir / "store.sqlite").string();
        WriteStore(path, GeneratedStore(engineerings, samplesEach));
        // Copies the rows out, deletes them and puts them back in random order, so an
        // engineering's rows are scattered over the table. The values, seq included, stay the
        // same, and so must the answers.
        if (scrambled)
            ExecSql(path, "CREATE TABLE s AS SELECT * FROM assay_sample ORDER BY random(); DELETE FROM assay_sample;"
                          "INSERT INTO assay_sample SELECT * FROM s ORDER BY random(); DROP TABLE s;"
                          "CREATE TABLE g AS SELECT * FROM assay_grade; DELETE FROM assay_grade;"
                          "INSERT INTO assay_grade SELECT * FROM g ORDER BY random(); DROP TABLE g;");
        CBorebank* whole = BorebankOpen(path.c_str());
        ASSERT_NE(whole, nullptr) << BorebankLastError();
        CBorebank* onDemand = BorebankOpenOnDemand(path.c_str());
        ASSERT_NE(onDemand, nullptr) << BorebankLastError();
        // Compared with == inside EXPECT_TRUE so that a failure doesn't print both long byte
        // vectors.
        EXPECT_TRUE(LookEverythingUp(onDemand, engineerings, samplesEach) ==
                    LookEverythingUp(whole, engineerings, samplesEach));
        BorebankClose(onDemand);
        BorebankClose(whole);
    }
}

// Read in halves, a store still says which row it refuses, wherever the row lies.
TEST(BorebankOpen, LargeStoreNamesItsRefusedRowInEitherHalf)
{
    // E59 is the last engineering and its added rows are the newest in the table, while E1 lies
    // near the start, so the faults fall at both ends. The grade update hits a real row, since 7
    // isn't divisible by 3, and seq 3 is sample S3.
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT INTO assay_sample VALUES ('E59', 'LONGERTHANTEN', 999, 0, 0, 1, 0,0,0,0,0,0, 1);",
         "row (eng_code 'E59', assay_code 'LONGERTHANTEN')"},
        {"INSERT INTO assay_grade VALUES ('E59', 'S999', 1, 0.5);", "row (eng_code 'E59', assay_code 'S999', item_id 1)"},
        {"UPDATE assay_sample SET depth_to = 'deep' WHERE eng_code = 'E1' AND seq = 3;",
         "row (eng_code 'E1', assay_code 'S3'): depth_to is the text 'deep'"},
        {"UPDATE assay_grade SET grade = 'high' WHERE eng_code = 'E58' AND assay_code = 'S7';",
         "row (eng_code 'E58', assay_code 'S7', item_id 1): grade is the text 'high'"},
    };
    for (const auto& [sql, says] : cases) {
        SCOPED_TRACE(says);
        TempStore store(GeneratedStore(60, 120) + sql);
        EXPECT_EQ(store.bank(), nullptr);
        EXPECT_NE(store.error().find(says), std::string::npos) << store.error();
    }
}

// Another host may keep the store in write-ahead-log mode, its last rows still in the log.
TEST(BorebankOpen, StoreInWriteAheadLogModeOpensWholeAndOnDemand)
{
    const int engineerings = 60, samplesEach = 120;
    TempDir dir;
    const std::string plain = (dir / "plain.sqlite").string(), logged = (dir / "logged.sqlite").string();
    WriteStore(plain, GeneratedStore(engineerings, samplesEach));
    // The expected bytes come from an ordinary store with the same rows, so the logged store is
    // compared with known answers and not just with itself.
    CBorebank* reference = BorebankOpen(plain.c_str());
    ASSERT_NE(reference, nullptr) << BorebankLastError();
    const std::vector<unsigned char> expected = LookEverythingUp(reference, engineerings, samplesEach);
    BorebankClose(reference);

    // Creates the schema only; the rows are added below through the host's connection, after the
    // switch to log mode.
    WriteStore(logged, "");
    sqlite3* host = nullptr;
    ASSERT_EQ(sqlite3_open(logged.c_str(), &host), SQLITE_OK);
    // With automatic checkpoints off, the rows stay in the -wal file. An open that reads the main
    // file alone would miss them.
    const std::string sql = "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;" +
                            GeneratedStore(engineerings, samplesEach);
    ASSERT_EQ(sqlite3_exec(host, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(host);
    ASSERT_TRUE(std::filesystem::exists(logged + "-wal"));
    // Both open functions have the same signature, so one loop covers the two modes.
    for (auto open : {BorebankOpen, BorebankOpenOnDemand}) {
        CBorebank* bank = open(logged.c_str());
        ASSERT_NE(bank, nullptr) << BorebankLastError();
        EXPECT_TRUE(LookEverythingUp(bank, engineerings, samplesEach) == expected);
        BorebankClose(bank);
    }
    // The host stays connected until here because SQLite checkpoints and removes the log when the
    // last connection closes, which would undo the setup.
    sqlite3_close(host);
}

TEST(BorebankOnDemand, RefusedRowsAreNamedByTheLookUpThatMeetsThem)
{
    // The added grade names sample P9, which PD2 doesn't have. A full open refuses the store for
    // it, while an on-demand open succeeds and reports the row only when PD2's samples are needed.
    TempStore store(std::string(kSmallStore) + "INSERT INTO assay_grade VALUES ('PD2', 'P9', 1, 0.5);");
    EXPECT_EQ(store.bank(), nullptr);
    CBorebank* bank = BorebankOpenOnDemand(store.path().c_str());
    ASSERT_NE(bank, nullptr) << BorebankLastError();
    // ZK1 is sound; PD2 has a grade of a sample it lacks.
    AssayCode* codes = nullptr;
    int32_t count = 0;
    EXPECT_EQ(bank->GetAssayCodesByCode("L1", "ZK1", 1, &codes, &count), 1);
    EXPECT_EQ(count, 4);
    // The second round shows that the refusal lasts: the same look-up must fail again with the
    // full message, not return a half-read engineering. The count still holds 4 from ZK1 before
    // the first round, so it must be reset to 0.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(bank->GetAssayCodesByCode("L2", "PD2", 4, &codes, &count), 0);
        EXPECT_EQ(count, 0);
        const std::string error = BorebankLastError();
        EXPECT_NE(error.find(store.path()), std::string::npos) << error;
        EXPECT_NE(error.find("row (eng_code 'PD2', assay_code 'P9', item_id 1)"), std::string::npos) << error;
    }
    CMineExpEng eng;
    // The engineering's own record doesn't depend on its samples and grades, so it is still found.
    EXPECT_EQ(bank->GetExpEngInfoByCode("PD2", eng), 1);
    BorebankClose(bank);
}

// The store stays as the open saw it while engineerings remain unread: a writer waits.
TEST(BorebankOnDemand, HoldsItsSnapshotUntilEverythingIsReadOrItIsClosed)
{
    TempDir dir;
    const std::string path = (dir / "store.sqlite").string();
    WriteStore(path, GeneratedStore(4, 3));
    // Tries to add 1 to every depth_to and returns SQLite's result code. No busy timeout is set,
    // so a locked file is reported at once instead of being waited for. Each success changes the
    // values the later checks expect.
    auto tryWrite = [&path] {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const int rc = sqlite3_exec(db, "UPDATE assay_sample SET depth_to = depth_to + 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc;
    };
    CBorebank* bank = BorebankOpenOnDemand(path.c_str());
    ASSERT_NE(bank, nullptr) << BorebankLastError();
    EXPECT_EQ(tryWrite(), SQLITE_BUSY);
    CMineAssay assay;
    ASSERT_EQ(bank->GetAssayInfoByCode("L1", "E0", "S1", 1, nullptr, 0, assay), 1);
    // S1 ends at depth 2 in the generated store; the refused write left it unchanged.
    EXPECT_EQ(Copy(assay.depthTo), 2.0);
    BorebankClose(bank);
    // Closing releases the file though most engineerings were never read, and this write now
    // succeeds: depth 2 becomes 3.
    EXPECT_EQ(tryWrite(), SQLITE_OK);

    // Once every engineering is read, the file is free again.
    bank = BorebankOpenOnDemand(path.c_str());
    ASSERT_NE(bank, nullptr) << BorebankLastError();
    // Asking for one sample is enough to have its engineering read, so four look-ups cover the
    // whole store.
    for (int e = 0; e < 4; ++e) {
        const std::string code = "E" + std::to_string(e);
        CMineExpEng eng;
        ASSERT_EQ(bank->GetExpEngInfoByCode(code.c_str(), eng), 1);
        ASSERT_EQ(bank->GetAssayInfoByCode(("L" + std::to_string(1 + e % 2)).c_str(), code.c_str(), "S1",
                                           Copy(eng.engType), nullptr, 0, assay),
                  1);
    }
    EXPECT_EQ(tryWrite(), SQLITE_OK);
    // The record comes from the last look-up, S1 of E3, made before the second write. It shows 3,
    // the result of the first write, although the file now holds 4.
    EXPECT_EQ(Copy(assay.depthTo), 3.0);
    BorebankClose(bank);
}

} // namespace
