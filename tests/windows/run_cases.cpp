// The case table run by the 32-bit Windows build (under wine on the build machine,
// or on Windows itself): the same runner and the same file as the Linux suite, so
// every result is compared with the bits the Linux build recorded.
//   lodestat_cases.exe CASEFILE
// Prints each failure and a closing "N passed, N failed" line; exits 0 only when
// every case passed. Message boxes are captured by the runner, so none can block.
#include "cases/case_runner.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A scratch folder of this run below the user's temporary folder; removed at the end.
std::string MakeScratch()
{
    char base[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH)
        return {};
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string path = std::string(base) + "lodestat-cases-" +
                           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        if (CreateDirectoryA(path.c_str(), nullptr))
            return path;
    }
    return {};
}

void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lodestat_cases CASEFILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    if (text.empty()) {
        std::fprintf(stderr, "%s holds no cases\n", argv[1]);
        return 2;
    }
    std::string scratch = MakeScratch();
    if (scratch.empty()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 2;
    }
    lodestat::cases::CaseReport report = lodestat::cases::RunCases(text, scratch);
    RemoveTree(scratch);
    for (const std::string& failure : report.failures)
        std::printf("FAILED %s\n", failure.c_str());
    std::printf("%d passed, %d failed\n", report.passed, report.failed);
    std::fflush(stdout);
    return report.failed == 0 && report.passed > 0 ? 0 : 1;
}
