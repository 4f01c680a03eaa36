// Opens a store once and prints the seconds the open took: run in a process of its
// own, so that the caller can read the open's peak memory from the process's usage.
//   open_store PATH
#include <borebank/borebank.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_store PATH\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    CBorebank* bank = BorebankOpen(argv[1]);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (bank == nullptr) {
        std::fprintf(stderr, "open_store: %s\n", BorebankLastError());
        return 1;
    }
    std::printf("%.6f\n", took.count());
    BorebankClose(bank);
    return 0;
}
