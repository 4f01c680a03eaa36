#include <lodestat/lodestat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

TEST(GetDis, SumsTheThreeSquaresInOrder)
{
    Point3D a{1.0, 2.0, 3.0};
    Point3D b{4.0, 6.0, 15.0};
    EXPECT_EQ(GetDis(a, b), 13.0);
    EXPECT_EQ(GetDis(b, a), GetDis(a, b));
    EXPECT_EQ(GetDis(a, a), 0.0);
}

TEST(GetDis, NonFiniteInputsPropagate)
{
    Point3D a{0.0, 0.0, 0.0};
    Point3D inf{HUGE_VAL, 0.0, 0.0};
    Point3D nan{std::nan(""), 0.0, 0.0};
    EXPECT_EQ(GetDis(a, inf), HUGE_VAL);
    EXPECT_TRUE(std::isnan(GetDis(a, nan)));
}

// A block from the global operator new, as a host would hand in.
unsigned char* NewBlock(const char* bytes, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(::operator new(n));
    std::memcpy(p, bytes, n);
    return p;
}

TEST(ReAllocBuf, NullBufferGivesZeroBlock)
{
    auto* p = static_cast<unsigned char*>(ReAllocBuf(nullptr, 0, 8));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], 0) << i;
    ::operator delete(p);
}

TEST(ReAllocBuf, NoExtraReturnsTheBufferItself)
{
    unsigned char* p = NewBlock("abcd", 4);
    EXPECT_EQ(ReAllocBuf(p, 4, 0), p);
    EXPECT_EQ(ReAllocBuf(p, 4, -1), p);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    EXPECT_EQ(ReAllocBuf(nullptr, 4, 0), nullptr);
    ::operator delete(p);
}

TEST(ReAllocBuf, GrowsKeepingContentsAndZeroFilling)
{
    unsigned char* p = NewBlock("abcd", 4);
    auto* q = static_cast<unsigned char*>(ReAllocBuf(p, 4, 4)); // p is released
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "abcd\0\0\0\0", 8), 0);
    ::operator delete(q);
}

TEST(ReAllocBuf, ZeroLengthKeepsNothingAndDoesNotReleaseTheBuffer)
{
    unsigned char* p = NewBlock("abcd", 4);
    auto* q = static_cast<unsigned char*>(ReAllocBuf(p, 0, 4));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(std::memcmp(q, "\0\0\0\0", 4), 0);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0); // still the caller's, still intact
    ::operator delete(q);
    ::operator delete(p);
}

} // namespace
