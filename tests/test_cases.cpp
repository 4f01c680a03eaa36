// The case table shared with the 32-bit Windows build: here it is checked against
// the Linux library, the reference whose results the table holds.
//
// To rewrite the results after a deliberate change of behaviour:
//   LODESTAT_RECORD_CASES=tests/cases/exports.cases build/tests/test_cases
// then review the diff of the case file.
#include "cases/case_runner.h"
#include "support/store_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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

} // namespace
