#include "cli.h"

#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig, under the text of the section maps' pictures, keeps its font caches for
// the life of the process; the leak checker of the sanitizer build is told so.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return lodestat::cli::RunCli(args, std::cout, std::cerr);
}
