// Every routine that takes working storage, run with its 1st, 2nd, ... allocation
// refused until a run completes: each refused run must give the routine's failure
// value, leave its out-parameters alone and release what it took (the sanitizer
// build checks the last with leak detection).
#include "lodestat_internal.h"
#include "columns.h"
#include "import_tables.h"
#include "store_writer.h"
#include "table.h"
#include "support/failing_allocator.h"
#include "support/messages.h"
#include "support/store_fixture.h"

#include <borebank/borebank.h>
#include <gridkern/gridkern.h>
#include <lodestat/lodestat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using lodestat::test::MessageCapture;
using lodestat::test::TempDir;
using lodestat::test::TempStore;

// The shared allocator (support/failing_allocator.h) refuses one request of a
// run: the sweep sets which, and only code inside an `Armed` scope is counted, so
// the test's own set-up and checks are never refused anything. The count goes on
// from one armed stretch of a run to the next.
thread_local lodestat::test::Refusal* gRun = nullptr;

class Armed : public lodestat::test::Armed {
public:
    Armed() : lodestat::test::Armed(gRun) {}
};

// `call` as one run held against `run` in its armed stretches.
template <class Call>
auto RunRefusing(lodestat::test::Refusal& run, Call call)
{
    gRun = &run;
    struct Ended {
        ~Ended() { gRun = nullptr; }
    } ended;
    return call();
}

// Runs `attempt` with the 1st, 2nd, ... request of its armed stretches refused
// until a run meets no refusal. `attempt` returns true when the run gave what the
// routine promises for missing storage; a run that throws lets an exception out
// of the routine. Returns how many runs were refused something.
template <class Attempt>
long SweepRefusals(const char* routine, Attempt attempt)
{
    const long kEnough = 200000; // far more requests than any routine here makes
    for (long n = 1; n < kEnough; ++n) {
        bool promised = false;
        bool threw = false;
        lodestat::test::Refusal run = lodestat::test::Refusal::Nth(n);
        try {
            promised = RunRefusing(run, attempt);
        } catch (...) {
            threw = true;
        }
        const bool refused = run.refused();
        EXPECT_FALSE(threw) << routine << ": an exception left the routine with request " << n
                            << " refused";
        if (!refused)
            return n - 1;
        EXPECT_TRUE(promised) << routine << ": request " << n
                              << " refused, but the routine did not answer its failure value";
        if (threw || !promised)
            return n;
    }
    ADD_FAILURE() << routine << " never completed";
    return kEnough;
}

// One call with its `n`th request refused; true when a request was refused.
template <class Call>
bool RefusingNth(long n, Call call)
{
    lodestat::test::Refusal run = lodestat::test::Refusal::Nth(n);
    RunRefusing(run, [&] {
        Armed armed;
        call();
    });
    return run.refused();
}

// ---- the platform's operations, outside the count -----------------------------
//
// The library's own storage is what these tests judge; what the platform does
// with a refusal inside one of its operations is its own matter (tested below on
// its own). While a test holds `PlatformUnarmed`, every Gridkern operation the
// library resolves runs with the count suspended.

// Nothing is counted or refused while it lives.
class Suspended : public lodestat::test::Armed {
public:
    Suspended() : lodestat::test::Armed(nullptr) {}
};

template <class Op, class Fn = typename Op::Type>
struct UnarmedOp;

template <class Op, class R, class... A>
struct UnarmedOp<Op, R (*)(A...)> {
    static R Call(A... args)
    {
        Suspended suspended;
        return reinterpret_cast<R (*)(A...)>(GridkernProc(Op::ordinal))(args...);
    }
    static void* Address() { return reinterpret_cast<void*>(&Call); }
};

void* UnarmedResolver(int ordinal)
{
    namespace gk = lodestat::gridkern;
    switch (ordinal) {
    case gk::GetContext::ordinal: return UnarmedOp<gk::GetContext>::Address();
    case gk::NewFile::ordinal: return UnarmedOp<gk::NewFile>::Address();
    case gk::LoadFile::ordinal: return UnarmedOp<gk::LoadFile>::Address();
    case gk::CountElements::ordinal: return UnarmedOp<gk::CountElements>::Address();
    case gk::ElementAttributes::ordinal: return UnarmedOp<gk::ElementAttributes>::Address();
    case gk::ReadField::ordinal: return UnarmedOp<gk::ReadField>::Address();
    case gk::ReleaseFile::ordinal: return UnarmedOp<gk::ReleaseFile>::Address();
    case gk::WritePolyline::ordinal: return UnarmedOp<gk::WritePolyline>::Address();
    case gk::WriteLabel::ordinal: return UnarmedOp<gk::WriteLabel>::Address();
    default: return nullptr;
    }
}

struct PlatformUnarmed {
    PlatformUnarmed() { lodestat::gridkern::SetResolver(&UnarmedResolver); }
    ~PlatformUnarmed() { lodestat::gridkern::SetResolver(nullptr); }
    PlatformUnarmed(const PlatformUnarmed&) = delete;
    PlatformUnarmed& operator=(const PlatformUnarmed&) = delete;
};

// Out-values that a routine must not write: a bit pattern no routine produces.
constexpr double kUntouched = -12345.678;

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Line L along x, engineerings E (three samples) and F (two) on it, each standing
// vertical with two survey points; item 1 graded.
const char* const kStore = R"SQL(
INSERT INTO exploration_line VALUES ('L', 'Line L', 0, 0, 0, 100, 0, 0);
INSERT INTO engineering VALUES ('E', 'L', 1, 40, 5, 100);
INSERT INTO survey_point VALUES ('E', 1, 0, 0, -90, 40, 5, 100);
INSERT INTO survey_point VALUES ('E', 2, 100, 0, -90, 40, 5, 0);
INSERT INTO engineering VALUES ('F', 'L', 1, 60, 5, 100);
INSERT INTO survey_point VALUES ('F', 1, 0, 0, -90, 60, 5, 100);
INSERT INTO survey_point VALUES ('F', 2, 100, 0, -90, 60, 5, 0);
INSERT INTO assay_item VALUES (1, 'Cu', '%');
INSERT INTO assay_sample (eng_code, assay_code, seq, depth_from, depth_to, sample_length)
  VALUES ('E', 'S1', 1, 10, 12, 2), ('E', 'S2', 2, 12, 15, 3), ('E', 'S3', 3, 15, 16, 1),
         ('F', 'T1', 1, 20, 22, 2), ('F', 'T2', 2, 22, 26, 4);
INSERT INTO assay_grade VALUES ('E', 'S1', 1, 1.5), ('E', 'S2', 1, 2.5), ('E', 'S3', 1, 0.5),
                               ('F', 'T1', 1, 3.0), ('F', 'T2', 1, 1.0);
)SQL";

class AllocationFailure : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(store.bank(), nullptr) << store.error(); }

    static OreSegInfo Run(const char* first, const char* last, int16_t count)
    {
        OreSegInfo run{};
        std::strncpy(run.firstAssayCode, first, sizeof run.firstAssayCode - 1);
        std::strncpy(run.lastAssayCode, last, sizeof run.lastAssayCode - 1);
        run.assayCount = count;
        return run;
    }

    TempStore store{kStore};
    MessageCapture messages; // none expected, but a box must not reach the terminal
    const int32_t items[1] = {1};
};

TEST_F(AllocationFailure, ReAllocBufLeavesTheBufferWithTheCaller)
{
    long refusedRuns = SweepRefusals("ReAllocBuf", [] {
        auto* buffer = static_cast<unsigned char*>(::operator new(4));
        std::memcpy(buffer, "abcd", 4);
        void* grown = nullptr;
        {
            Armed armed;
            grown = ReAllocBuf(buffer, 4, 4);
        }
        if (grown != nullptr) {
            ::operator delete(grown);
            return false;
        }
        bool kept = std::memcmp(buffer, "abcd", 4) == 0;
        ::operator delete(buffer);
        return kept;
    });
    EXPECT_EQ(refusedRuns, 1);
}

TEST_F(AllocationFailure, SingleEngAvgGrade2AnswersMinusOne)
{
    SamInfo samples[2]{};
    samples[0].sampleLength = 2;
    samples[0].grades[0] = 1.5;
    samples[1].sampleLength = 3;
    samples[1].grades[0] = 2.5;
    const AssayCode codes[2] = {"S1", "S2"};
    for (int32_t selector : {1, 0}) {
        auto call = [&] {
            return _GetSingleEngAvgGrade2(store.bank(), "L", "E", samples, codes, 2, 0, -90, 0,
                                          0, 100, selector);
        };
        const double complete = call();
        ASSERT_FALSE(std::isnan(complete));
        long refusedRuns = SweepRefusals("_GetSingleEngAvgGrade2", [&] {
            Armed armed;
            return call() == -1.0;
        });
        EXPECT_EQ(refusedRuns, 2) << "selector " << selector; // grades and weights
        EXPECT_EQ(call(), complete);
    }
}

TEST_F(AllocationFailure, SingleEngAvgGradesAnswersZeroAndWritesNoAverage)
{
    SamInfo samples[2]{};
    for (int i = 0; i < 2; ++i) {
        samples[i].sampleLength = 1 + i;
        samples[i].grades[0] = 1.0 + i;
        samples[i].grades[1] = 3.0 * i;
    }
    const double caps[2] = {10, 10};
    double averages[2];
    long refusedRuns = SweepRefusals("_GetSingleEngAvgGrades", [&] {
        averages[0] = averages[1] = kUntouched;
        Armed armed;
        int16_t status = _GetSingleEngAvgGrades(nullptr, nullptr, nullptr, samples, nullptr, 2, 2,
                                                caps, averages);
        return status == 0 && Same(averages[0], kUntouched) && Same(averages[1], kUntouched);
    });
    EXPECT_EQ(refusedRuns, 1);
    EXPECT_EQ(_GetSingleEngAvgGrades(nullptr, nullptr, nullptr, samples, nullptr, 2, 2, caps,
                                     averages),
              1);
}

TEST_F(AllocationFailure, SingleEngAvgGrade1AnswersZero)
{
    const OreSegInfo run = Run("S1", "", 3);
    auto call = [&] {
        return _GetSingleEngAvgGrade1(store.bank(), "L", "E", run, items, 0, -90, 0, 0, 100, 1);
    };
    const double complete = call();
    EXPECT_EQ(complete, (1.5 * 2 + 2.5 * 3 + 0.5 * 1) / 6);
    long refusedRuns = SweepRefusals("_GetSingleEngAvgGrade1", [&] {
        Armed armed;
        return call() == 0.0;
    });
    EXPECT_EQ(refusedRuns, 1);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(AllocationFailure, AreaGrade1AnswersMinusOne)
{
    const Point2D segments[4] = {{0, 0}, {3, 4}, {0, 0}, {6, 8}};
    const OreSegInfo run1 = Run("S1", "S3", 0);
    const OreSegInfo run2 = Run("T1", "T2", 0);
    auto call = [&] {
        return _GetAreaGrade1(store.bank(), run1, run2, "L", "E", "F", segments, items, 0, -90, 0,
                              0, 100, 1);
    };
    const double complete = call();
    ASSERT_GT(complete, 0);
    long refusedRuns = SweepRefusals("_GetAreaGrade1", [&] {
        Armed armed;
        return call() == -1.0;
    });
    EXPECT_EQ(refusedRuns, 2); // one run of codes per engineering
    EXPECT_EQ(call(), complete);
}

TEST_F(AllocationFailure, CoorOfSingleEngAnswersZeroAndLeavesThePoint)
{
    long refusedRuns = SweepRefusals("_GetCoorOfSingleEng", [&] {
        Point3D point{kUntouched, kUntouched, kUntouched};
        Armed armed;
        int16_t status = _GetCoorOfSingleEng(store.bank(), "L", "E", 25, &point);
        return status == 0 && Same(point.x, kUntouched) && Same(point.y, kUntouched) &&
               Same(point.z, kUntouched);
    });
    EXPECT_EQ(refusedRuns, 2); // depths and positions
    Point3D point{};
    ASSERT_EQ(_GetCoorOfSingleEng(store.bank(), "L", "E", 25, &point), 1);
    EXPECT_EQ(point.z, 75.0);
}

TEST_F(AllocationFailure, LinkAreaGradesAnswersZeroAndWritesNoGrade)
{
    LinkAreaInfo records[2]{};
    records[0].grade = 1;
    records[0].weight = 2;
    records[0].moreGrades[0] = 5;
    records[1].grade = 3;
    records[1].weight = 2;
    records[1].moreGrades[0] = 7;
    double grades[2];
    long refusedRuns = SweepRefusals("_GetLinkAreaGrades", [&] {
        grades[0] = grades[1] = kUntouched;
        Armed armed;
        int16_t status = _GetLinkAreaGrades(records, 2, 2, grades);
        return status == 0 && Same(grades[0], kUntouched) && Same(grades[1], kUntouched);
    });
    EXPECT_EQ(refusedRuns, 1);
    ASSERT_EQ(_GetLinkAreaGrades(records, 2, 2, grades), 1);
    EXPECT_EQ(grades[0], 2.0);
    EXPECT_EQ(grades[1], 6.0);
}

TEST_F(AllocationFailure, PinchoutRoutinesAnswerZeroAndLeaveTheirResults)
{
    using Pinch1 = int16_t (*)(CBorebank*, const char*, const char*, double, Point2D, Point2D,
                               float, float, Point2D*);
    using Pinch2 = int16_t (*)(CBorebank*, const char*, const char*, double, Point2D, Point2D,
                               float, float, Point2D*, Point2D*);
    struct Routine {
        const char* name;
        Pinch1 one;
        Pinch2 two;
    };
    const Routine routines[] = {
        {"_GetPinchoutPoint", &_GetPinchoutPoint, nullptr},
        {"_GetPinchoutPoint1", &_GetPinchoutPoint1, nullptr},
        {"_GetPinchoutPoint2", &_GetPinchoutPoint2, nullptr},
        {"_GetPinchoutPoint3", &_GetPinchoutPoint3, nullptr},
        {"_GetPinchoutPoints", nullptr, &_GetPinchoutPoints},
        {"_GetPinchoutPoints1", nullptr, &_GetPinchoutPoints1},
    };
    // Contacts left of F at x = 60 on the section: the 30-degree lines reach it.
    const Point2D c1{20, 60};
    const Point2D c2{20, 40};
    for (const Routine& r : routines) {
        auto call = [&](Point2D& a, Point2D& b) {
            return r.one ? r.one(store.bank(), "L", "F", 0, c1, c2, 30, 0.5f, &a)
                         : r.two(store.bank(), "L", "F", 0, c1, c2, 30, 0.5f, &a, &b);
        };
        Point2D a{}, b{};
        ASSERT_EQ(call(a, b), 1) << r.name;
        long refusedRuns = SweepRefusals(r.name, [&] {
            Point2D x{kUntouched, kUntouched}, y{kUntouched, kUntouched};
            int16_t status = 0;
            {
                Armed armed;
                status = call(x, y);
            }
            return status == 0 && Same(x.x, kUntouched) && Same(x.y, kUntouched) &&
                   Same(y.x, kUntouched) && Same(y.y, kUntouched);
        });
        EXPECT_EQ(refusedRuns, 2) << r.name; // survey positions and the trace
    }
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(AllocationFailure, DrawSectFrameAnswersZeroAndDrawsNothing)
{
    TempDir dir;
    const std::string log = (dir / "frame.log").string();
    PlatformUnarmed platform;
    long refusedRuns = SweepRefusals("_DrawSectFrame", [&] {
        int16_t target = GridkernOpenTarget(log.c_str());
        if (target == 0)
            return false; // the platform's own storage; nothing of ours to judge
        Point2D inner[2] = {{kUntouched, kUntouched}, {kUntouched, kUntouched}};
        int16_t status = 0;
        {
            Armed armed;
            status = lodestat::_DrawSectFrame(target, target, 0, 0, 100, 50, 5, 0.1f, 20, 2, 1,
                                              inner);
        }
        GridkernCloseTarget(target);
        std::ifstream in(log);
        std::string firstLine;
        bool drewNothing = !std::getline(in, firstLine) || firstLine.empty();
        return status == 0 && drewNothing && Same(inner[0].x, kUntouched) &&
               Same(inner[1].y, kUntouched);
    });
    EXPECT_EQ(refusedRuns, 3); // frame, grid and text arrays
}

TEST_F(AllocationFailure, DrawingRefusedInsideThePlatformNeverLeavesAnException)
{
    // A refusal inside the platform's drawing calls drops that call (the frame
    // does not look at their answers) or the target's file; either way the frame
    // answers 0 or 1 and the next frame is drawn whole.
    TempDir dir;
    const std::string log = (dir / "frame.log").string();
    auto draw = [&](bool armed) {
        int16_t target = 0, status = -1, closed = -1;
        {
            std::optional<Armed> arm;
            if (armed)
                arm.emplace();
            target = GridkernOpenTarget(log.c_str());
            status = lodestat::_DrawSectFrame(target, target, 0, 0, 100, 50, 5, 0.1f, 20, 2, 1,
                                              nullptr);
            closed = GridkernCloseTarget(target);
        }
        return std::vector<int>{target != 0, status, closed};
    };
    const std::vector<int> whole = draw(false);
    ASSERT_EQ(whole, (std::vector<int>{1, 1, 1}));
    std::ifstream in(log);
    const std::string drawn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long refusedRuns = SweepRefusals("_DrawSectFrame with the platform", [&] {
        std::vector<int> got = draw(true);
        return got[1] == 0 || got[1] == 1;
    });
    EXPECT_GT(refusedRuns, 3);
    EXPECT_EQ(draw(false), whole);
    std::ifstream again(log);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
              drawn);
}

// ---- the mining rate: working records, the key array, and the platform ---------

class MiningRateAllocation : public testing::Test {
protected:
    void SetUp() override
    {
        AddLine("A", 0, 100);
        AddLine("B", 20, 80);
        AddLine("C", 40, 60);
    }

    void AddLine(const std::string& name, double y, double area)
    {
        CMineProfile p{};
        std::memcpy(p.lineName, name.data(), name.size());
        p.startPoint = {0, y, 0};
        p.endPoint = {10, y, 0};
        lines.push_back(p);
        std::filesystem::create_directories(dir / name);
        std::ofstream(dir / name / "area.geojson")
            << R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":null,)"
            << R"("properties":{"面积":)" << area << "}}]}";
    }

    double Rate()
    {
        const std::string folder = dir.path().string();
        Armed armed;
        return CaleMiningRate(folder.c_str(), "area.geojson", lines.data(),
                              static_cast<int32_t>(lines.size()), "A", "C", 10, 10, 1, 2, 0, 0,
                              1000);
    }

    TempDir dir;
    std::vector<CMineProfile> lines;
};

TEST_F(MiningRateAllocation, EveryRefusalAnswersMinusOne)
{
    PlatformUnarmed platform;
    const double complete = Rate();
    ASSERT_GT(complete, 0);
    long refusedRuns = SweepRefusals("CaleMiningRate", [&] { return Rate() == -1.0; });
    EXPECT_EQ(refusedRuns, 3); // records, path, keys
    EXPECT_EQ(Rate(), complete);
}

TEST_F(MiningRateAllocation, RefusalsInsideThePlatformNeverLeaveAnException)
{
    // A refusal inside the platform's file reading is absorbed there (the file is
    // read all the same) or fails the read: the rate is complete or -1.0, nothing
    // else, and no exception reaches the caller.
    const double complete = Rate();
    ASSERT_GT(complete, 0);
    long refusedRuns = SweepRefusals("CaleMiningRate with the platform", [&] {
        double rate = Rate();
        return rate == -1.0 || rate == complete;
    });
    EXPECT_GT(refusedRuns, 3);
}

TEST_F(MiningRateAllocation, TheOwnStorageOfTheRateIsChecked)
{
    // The rate's own three arrays (records, path, keys), reached with nothing else
    // in between: each refusal is -1.0.
    PlatformUnarmed platform;
    const int32_t count = static_cast<int32_t>(lines.size());
    std::vector<lodestat::ProfileArea> records(lines.size());
    ASSERT_EQ(lodestat::ReadProfileAreas(dir.path().string().c_str(), "area.geojson",
                                         lines.data(), count, records.data()),
              1);
    int16_t sorted = 1;
    EXPECT_TRUE(RefusingNth(1, [&] { sorted = lodestat::SortProfileAreas(records.data(), count); }));
    EXPECT_EQ(sorted, 0);
    const std::string folder = dir.path().string();
    for (long n : {1, 2}) {
        double rate = 0;
        EXPECT_TRUE(RefusingNth(n, [&] {
            rate = CaleMiningRate(folder.c_str(), "area.geojson", lines.data(), count, "A", "C",
                                  10, 10, 1, 2, 0, 0, 1000);
        }));
        EXPECT_EQ(rate, -1.0) << "request " << n;
    }
}

// ---- the store: opening under refusals ---------------------------------------

TEST(StoreAllocation, OpenEitherSucceedsOrSaysWhy)
{
    TempDir dir;
    const std::string path = (dir / "store.sqlite").string();
    lodestat::test::WriteStore(path, kStore);
    long refusedRuns = SweepRefusals("BorebankOpen", [&] {
        CBorebank* bank = nullptr;
        {
            Armed armed;
            bank = BorebankOpen(path.c_str());
        }
        if (bank != nullptr) {
            // A refusal absorbed while loading must not cost a row.
            CMineExpEng eng{};
            bool whole = bank->GetExpEngInfoByCode("F", eng) == 1 && eng.engType == 1;
            AssayCode* codes = nullptr;
            int32_t count = 0;
            bank->GetAssayCodesByCode("L", "E", 1, &codes, &count);
            BorebankClose(bank);
            return whole && count == 3;
        }
        return std::strlen(BorebankLastError()) > 0;
    });
    EXPECT_GT(refusedRuns, 0);
}

// A store read on demand reads an engineering inside its first look-up: a refusal
// there is a miss with a reason, never an exception, and the next look-up reads it.
TEST(StoreAllocation, LookUpsOfAStoreReadOnDemandMissOrAnswerWhole)
{
    TempDir dir;
    const std::string path = (dir / "store.sqlite").string();
    lodestat::test::WriteStore(path, kStore);
    long refusedRuns = SweepRefusals("look-ups of BorebankOpenOnDemand", [&] {
        CBorebank* bank = BorebankOpenOnDemand(path.c_str());
        if (bank == nullptr)
            return false;
        AssayCode* codes = nullptr;
        int32_t count = 0;
        int32_t found = 0;
        {
            Armed armed;
            found = bank->GetAssayCodesByCode("L", "E", 1, &codes, &count);
        }
        bool answered = found == 1 ? count == 3 : count == 0 && std::strlen(BorebankLastError()) > 0;
        answered = answered && bank->GetAssayCodesByCode("L", "E", 1, &codes, &count) == 1 && count == 3;
        BorebankClose(bank);
        return answered;
    });
    EXPECT_GT(refusedRuns, 0);
}

// ---- the command-line import: all or nothing when memory runs out ------------------

// Every row of every table of the store at `path`, as text, in a fixed order.
std::string Dump(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "(cannot open)";
    }
    for (const char* table : {"exploration_line", "engineering", "survey_point", "assay_sample",
                              "assay_item", "assay_grade"}) {
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1, 2, 3";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                out += text ? reinterpret_cast<const char*>(text) : "NULL";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

class ImportAllocation : public testing::Test {
protected:
    void SetUp() override
    {
        Write("lines.csv", "LINE,NAME,START_X,START_Y,END_X,END_Y\nL1,Line 1,0,0,100,0\n");
        Write("collars.csv", "HOLEID,LINE,TYPE,X,Y,Z\nH1,L1,1,10,0,100\nH2,L1,1,60,0,100\n");
        Write("surveys.csv", "HOLEID,AT,AZ,DIP\nH1,0,0,90\nH1,50,0,90\nH2,0,180,60\nH2,40,180,60\n");
        Write("assays.csv", "HOLEID,SAMPLE,FROM,TO,Cu,Au\nH1,S1,0,2,1.5,0.2\nH1,S2,2,4,3.0,\n"
                            "H2,S1,10,12,2.0,0.1\n");
        namespace cli = lodestat::cli;
        tables.lines = cli::ReadTable((dir / "lines.csv").string(), cli::TableKind::Lines);
        tables.collars = cli::ReadTable((dir / "collars.csv").string(), cli::TableKind::Collars);
        tables.surveys = cli::ReadTable((dir / "surveys.csv").string(), cli::TableKind::Surveys);
        tables.assays = cli::TableFile::Read((dir / "assays.csv").string(), cli::TableKind::Assays, {}, false);
    }

    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name) << text;
    }

    // The import's own work, from the tables checked to the store written, with the
    // `n`th request refused; true when it ran to its end. The plan is made unrefused:
    // it reads the assay table through GDAL, whose state a refused request inside it
    // leaves broken for the thread's later reading.
    bool Import(const std::string& store, long n, bool& refused)
    {
        lodestat::cli::ImportPlan plan = lodestat::cli::PlanImport(tables, {});
        EXPECT_EQ(plan.diagnostics.Count(lodestat::cli::Diagnostic::Severity::Error), 0u);
        lodestat::test::Refusal run = lodestat::test::Refusal::Nth(n);
        bool completed = false;
        try {
            RunRefusing(run, [&] {
                Armed armed;
                completed = lodestat::cli::WriteImport(store, plan).has_value();
            });
        } catch (const std::bad_alloc&) {
        }
        refused = run.refused();
        return completed;
    }

    TempDir dir;
    lodestat::cli::ImportTables tables;
};

TEST_F(ImportAllocation, ANewStoreIsWholeOrNotThere)
{
    const std::string store = (dir / "new.sqlite").string();
    bool refused = false;
    ASSERT_TRUE(Import(store, 0, refused));
    const std::string whole = Dump(store);
    std::filesystem::remove(store);
    long n = 1;
    for (;; ++n) {
        bool completed = Import(store, n, refused);
        if (!refused) {
            ASSERT_TRUE(completed);
            break;
        }
        if (completed)
            EXPECT_EQ(Dump(store), whole) << "request " << n;
        else
            EXPECT_FALSE(std::filesystem::exists(store)) << "request " << n;
        std::filesystem::remove(store);
    }
    EXPECT_GT(n, 10);
    EXPECT_EQ(Dump(store), whole);
}

TEST_F(ImportAllocation, AnExistingStoreIsUpdatedWholeOrLeftAsItWas)
{
    const std::string store = (dir / "old.sqlite").string();
    bool refused = false;
    ASSERT_TRUE(Import(store, 0, refused));
    // The same engineerings again with other grades: an update that replaces rows.
    Write("assays.csv", "HOLEID,SAMPLE,FROM,TO,Cu,Ag\nH1,S1,0,2,9.5,7\nH2,S9,10,11,4.0,\n");
    tables.assays = lodestat::cli::TableFile::Read((dir / "assays.csv").string(),
                                                   lodestat::cli::TableKind::Assays, {}, false);
    const std::string before = Dump(store);
    const std::filesystem::path copy = dir / "copy.sqlite";
    std::filesystem::copy_file(store, copy);
    ASSERT_TRUE(Import(store, 0, refused));
    const std::string after = Dump(store);
    ASSERT_NE(after, before);
    for (long n = 1;; ++n) {
        std::filesystem::copy_file(copy, store, std::filesystem::copy_options::overwrite_existing);
        bool completed = Import(store, n, refused);
        if (!refused) {
            ASSERT_TRUE(completed);
            break;
        }
        EXPECT_EQ(Dump(store), completed ? after : before) << "request " << n;
    }
}

TEST(StoreAllocation, PuttingRowsEitherSucceedsOrSaysWhy)
{
    // A host filling a store row by row: every refusal is a 0 (or a null store)
    // with a reason, never an exception, and a store that answers 1 to the last
    // call holds every row.
    long refusedRuns = SweepRefusals("BorebankPut...", [&] {
        Armed armed;
        CBorebank* bank = BorebankOpen(":memory:");
        if (bank == nullptr)
            return std::strlen(BorebankLastError()) > 0;
        bool ok = BorebankPutLine(bank, "L", "Line L", {0, 0, 0}, {100, 0, 0}) == 1 &&
                  BorebankPutEngineering(bank, "E", "L", 1) == 1 &&
                  BorebankPutSurvey(bank, "E", 1, 0, 0, -90, {40, 5, 100}) == 1 &&
                  BorebankPutSurvey(bank, "E", 2, 100, 0, -90, {40, 5, 0}) == 1 &&
                  BorebankPutSample(bank, "E", "S1", 1, 0, 10, 12, {}, {}, 2) == 1 &&
                  BorebankPutGrade(bank, "E", "S1", 1, 1.5) == 1 && BorebankPutDone(bank) == 1;
        bool answered = ok || std::strlen(BorebankLastError()) > 0;
        if (ok) {
            Suspended suspended;
            Point3D point{};
            answered = _GetCoorOfSingleEng(bank, "L", "E", 25, &point) == 1 && point.z == 75.0;
        }
        BorebankClose(bank);
        return answered;
    });
    EXPECT_GT(refusedRuns, 0);
}

} // namespace
