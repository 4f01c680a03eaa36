// Independent pieces of work on every core.
#ifndef LODESTAT_CLI_PARALLEL_H
#define LODESTAT_CLI_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace lodestat::cli {

// work(i) for every i below count, on as many threads as there are cores. The
// pieces must share nothing they write. When pieces throw, the exception of the
// lowest i is rethrown, the one a loop in order would have met first.
template <class Work>
void ForEachIndex(size_t count, Work work)
{
    std::vector<std::exception_ptr> failures(count);
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(run);
    run();
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace lodestat::cli

#endif
