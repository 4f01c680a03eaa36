// The library exports exactly its 27 functions, under their exact names, and the
// public header declares exactly those.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::set<std::string> kExports = {
    "CaleMiningRate", "GetDis", "GetInteger", "ReAllocBuf", "_CirDotToY", "_CirDotToY1",
    "_GetAreaGrade1", "_GetBlockAvgGrade", "_GetCoorOfSingleEng", "_GetLevercoorOfEngline",
    "_GetLinkAreaGrade", "_GetLinkAreaGrades", "_GetOreblockVol", "_GetOreblockVol1",
    "_GetOriPoint", "_GetPfjAzimuth", "_GetSamAzimuth", "_GetSamAzimuthBySamInfo",
    "_GetSampleRealThick", "_GetSampleRealThickBySamInfo", "_GetSingleEngAvgGrade",
    "_GetSingleEngAvgGrade1", "_GetSingleEngAvgGrade2", "_GetSingleEngAvgGrades",
    "_GetproCoor", "_IsInter", "_WinpointToSectpoint"};

std::set<std::string> DefinedFunctions(const std::string& library)
{
    std::set<std::string> names;
    std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe) != nullptr) {
        std::istringstream fields(line.data());
        std::string address, type, name;
        if (fields >> address >> type >> name && (type == "T" || type == "W" || type == "i"))
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

std::set<std::string> DeclaredExports(const std::string& header)
{
    std::ifstream in(header);
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    std::set<std::string> names;
    std::regex declaration(R"(LODESTAT_API[^;(]*?LODESTAT_CALL\s+(\w+)\s*\()");
    for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(Exports, LibraryExportsExactlyTheTwentySevenFunctions)
{
    std::set<std::string> defined = DefinedFunctions(LODESTAT_LIBRARY_FILE);
    ASSERT_FALSE(defined.empty()) << "nm found nothing in " << LODESTAT_LIBRARY_FILE;
    EXPECT_EQ(defined, kExports);
}

TEST(Exports, HeaderDeclaresExactlyTheExports)
{
    EXPECT_EQ(DeclaredExports(LODESTAT_HEADER_FILE), kExports);
}

} // namespace

#include <afx/afx.h>
#include <lodestat/lodestat.h>

namespace {

TEST(Exports, LoadingTheLibraryStartsItsApplicationObject)
{
    // This program links liblodestat: its start-up has run by the time main does.
    EXPECT_GE(AfxRunningModuleCount(), 1);
    Point3D a{0, 0, 0};
    EXPECT_EQ(GetDis(a, a), 0.0); // keep the link
}

} // namespace
