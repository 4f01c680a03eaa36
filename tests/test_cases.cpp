// The case table shared with the 32-bit Windows build: here it is checked against
// the Linux library, the reference whose results the table holds.
//
// To rewrite the results after a deliberate change of behaviour:
//   LODESTAT_RECORD_CASES=tests/cases/exports.cases build/tests/test_cases
// then review the diff of the case file.
#include "cases/case_runner.h"
#include "support/store_fixture.h"

#include <borebank/borebank.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// Fontconfig, under the text of the .svg case, keeps its font caches for the life of
// the process; the leak checker of the sanitizer build is told so.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

std::string ReadCaseFile()
{
    std::ifstream in(std::string(LODESTAT_SOURCE_DIR) + "/tests/cases/exports.cases",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CaseTable, EveryCaseAnswersAsRecorded)
{
    std::string text = ReadCaseFile();
    ASSERT_FALSE(text.empty());
    lodestat::test::TempDir scratch;
    lodestat::cases::CaseReport report = lodestat::cases::RunCases(text, scratch.path().string());

    if (const char* record = std::getenv("LODESTAT_RECORD_CASES")) {
        std::ofstream(record, std::ios::binary | std::ios::trunc) << report.recorded;
        GTEST_SKIP() << "results recorded to " << record;
    }
    for (const std::string& failure : report.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(report.failed, 0);
    EXPECT_GT(report.passed, 0);
}

// A case whose result is wrong must fail: the runner compares, not just runs.
TEST(CaseTable, AWrongResultIsReported)
{
    lodestat::test::TempDir scratch;
    auto report = lodestat::cases::RunCases(
        "GetDis [0 0 0] [3 4 0] => x4014000000000000\n"
        "GetDis [0 0 0] [3 4 0] => x4014000000000001\n",
        scratch.path().string());
    EXPECT_EQ(report.passed, 1);
    ASSERT_EQ(report.failed, 1);
    EXPECT_NE(report.failures[0].find("line 2"), std::string::npos);
}

TEST(CaseTable, FormatErrorsAreFailures)
{
    lodestat::test::TempDir scratch;
    auto report = lodestat::cases::RunCases("GetDis [0 0 0] => x0\n"
                                            "NoSuchExport 1 => 1\n"
                                            "GetDis [0 0 0] [1 1 1]\n",
                                            scratch.path().string());
    EXPECT_EQ(report.passed, 0);
    EXPECT_EQ(report.failed, 3);
}

// ---- Borebank's put calls: how a Windows host fills a store ----------------------

struct BankCloser {
    void operator()(CBorebank* bank) const { BorebankClose(bank); }
};
using Bank = std::unique_ptr<CBorebank, BankCloser>;

Bank MemoryStore()
{
    return Bank(BorebankOpen(":memory:"));
}

const Point3D kOrigin = {0, 0, 0};

TEST(BorebankPut, RowsAreSeenOnceThePutIsDone)
{
    Bank bank = MemoryStore();
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(BorebankPutLine(bank.get(), "L1", "Line 1", kOrigin, {400, 0, 0}), 1);
    ASSERT_EQ(BorebankPutEngineering(bank.get(), "ZK1", "L1", 3), 1);
    ASSERT_EQ(BorebankPutSample(bank.get(), "ZK1", "S1", 1, 0, 40, 41.5, kOrigin, kOrigin, 1.5), 1);
    ASSERT_EQ(BorebankPutGrade(bank.get(), "ZK1", "S1", 7, 0.45), 1);

    CMineProfile line;
    EXPECT_EQ(bank->GetKTXInfoByCode("L1", line), 0) << "seen before BorebankPutDone";
    ASSERT_EQ(BorebankPutDone(bank.get()), 1) << BorebankLastError();

    ASSERT_EQ(bank->GetKTXInfoByCode("L1", line), 1);
    EXPECT_STREQ(line.lineName, "Line 1");
    const double endX = line.endPoint.x;
    EXPECT_EQ(endX, 400.0);
    CMineExpEng eng;
    ASSERT_EQ(bank->GetExpEngInfoByCode("ZK1", eng), 1);
    const int16_t engType = eng.engType;
    EXPECT_EQ(engType, 3);
    const int32_t items[2] = {7, 8};
    CMineAssay assay;
    ASSERT_EQ(bank->GetAssayInfoByCode("L1", "ZK1", "S1", 3, items, 2, assay), 1);
    const double grade0 = assay.grades[0], grade1 = assay.grades[1], length = assay.sampleLength;
    EXPECT_EQ(grade0, 0.45);
    EXPECT_TRUE(std::isnan(grade1)) << "item 8 was not analysed";
    EXPECT_EQ(length, 1.5);
}

TEST(BorebankPut, NothingIsPutAfterTheStoreIsDone)
{
    Bank bank = MemoryStore();
    ASSERT_EQ(BorebankPutDone(bank.get()), 1);
    EXPECT_EQ(BorebankPutEngineering(bank.get(), "ZK1", "L1", 1), 0);
    EXPECT_NE(std::string(BorebankLastError()).find("BorebankPutDone"), std::string::npos);
    EXPECT_EQ(BorebankPutDone(bank.get()), 0);
}

TEST(BorebankPut, AStoreReadFromAFileTakesNoRows)
{
    lodestat::test::TempStore store("");
    ASSERT_NE(store.bank(), nullptr) << store.error();
    EXPECT_EQ(BorebankPutEngineering(store.bank(), "ZK1", "L1", 1), 0);
    EXPECT_NE(std::string(BorebankLastError()).find(":memory:"), std::string::npos);
}

// One refused row stops the filling for good, so no store is used half filled; the
// first reason is kept.
TEST(BorebankPut, ARefusedRowStopsTheFilling)
{
    Bank bank = MemoryStore();
    ASSERT_EQ(BorebankPutEngineering(bank.get(), "ZK1", "L1", 1), 1);
    EXPECT_EQ(BorebankPutSample(bank.get(), "ZK1", "ABCDEFGHIJK", 1, 0, 0, 1, kOrigin, kOrigin, 1), 0);
    std::string reason = BorebankLastError();
    EXPECT_NE(reason.find("assay_code is 11 bytes"), std::string::npos) << reason;
    EXPECT_NE(reason.find("ABCDEFGHIJK"), std::string::npos) << reason;

    EXPECT_EQ(BorebankPutEngineering(bank.get(), "ZK2", "L1", 1), 0);
    EXPECT_NE(std::string(BorebankLastError()).find(reason), std::string::npos);
    EXPECT_EQ(BorebankPutDone(bank.get()), 0);
    CMineExpEng eng;
    EXPECT_EQ(bank->GetExpEngInfoByCode("ZK1", eng), 0);
}

// The rows get the store file's checks: the same texts refuse the same way.
TEST(BorebankPut, TheChecksAreThoseOfTheStoreFile)
{
    const std::string name(63, 'n');
    lodestat::test::TempStore file(
        "INSERT INTO exploration_line VALUES ('L1', '" + name + "', 0, 0, 0, 1, 1, 0);");
    ASSERT_EQ(file.bank(), nullptr);

    Bank bank = MemoryStore();
    EXPECT_EQ(BorebankPutLine(bank.get(), "L1", name.c_str(), kOrigin, kOrigin), 0);
    std::string reason = BorebankLastError();
    EXPECT_NE(reason.find("table exploration_line, row (line_code 'L1'): line_name is 63 bytes"),
              std::string::npos) << reason;
    EXPECT_NE(file.error().find(reason), std::string::npos) << file.error();
}

TEST(BorebankPut, MissingTextsAndStoresAreRefused)
{
    EXPECT_EQ(BorebankPutEngineering(nullptr, "ZK1", "L1", 1), 0);
    EXPECT_STREQ(BorebankLastError(), "no store given");
    Bank bank = MemoryStore();
    EXPECT_EQ(BorebankPutGrade(bank.get(), "ZK1", nullptr, 1, 0.5), 0);
    EXPECT_STREQ(BorebankLastError(), "table assay_grade: assay_code is missing");
}

} // namespace
