#include "support/failing_arrays.h"

#include <atomic>
#include <new>

namespace {
std::atomic<std::size_t> failingArraySize{0};
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (size != 0 && size == failingArraySize.load())
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace lodestat::test {

FailArraysOfSize::FailArraysOfSize(std::size_t size) { failingArraySize = size; }
FailArraysOfSize::~FailArraysOfSize() { failingArraySize = 0; }

} // namespace lodestat::test
