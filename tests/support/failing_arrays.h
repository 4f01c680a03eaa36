// Working storage comes from the nothrow array form of operator new. Linking
// support/failing_arrays.cpp replaces that form, so a test can ask for the arrays
// of one byte size to be refused and reach "no storage" for exactly the array it
// means. Only tests that link it on purpose get the replacement.
#ifndef LODESTAT_TESTS_FAILING_ARRAYS_H
#define LODESTAT_TESTS_FAILING_ARRAYS_H

#include <cstddef>

namespace lodestat::test {

// While it lives, nothrow arrays of `size` bytes are refused.
class FailArraysOfSize {
public:
    explicit FailArraysOfSize(std::size_t size);
    ~FailArraysOfSize();
    FailArraysOfSize(const FailArraysOfSize&) = delete;
    FailArraysOfSize& operator=(const FailArraysOfSize&) = delete;
};

} // namespace lodestat::test

#endif
