// The records are shared byte for byte with the host and the store: sizes and
// offsets are pinned by static_asserts in the header; these tests read fields
// through raw byte images, as a host on another compiler would write them.
#include <lodestat/records.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

template <class T>
T FieldAt(const unsigned char* bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

TEST(Records, SamInfoArrayElementsFollowBackToBack)
{
    std::vector<SamInfo> samples(3);
    std::memset(samples.data(), 0, sizeof(SamInfo) * 3);
    samples[1].directionByPoints = 7;
    samples[2].sampleLength = 12.5;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
    EXPECT_EQ(sizeof(SamInfo) * 3, 915u);
    EXPECT_EQ(FieldAt<int16_t>(bytes, 305 + 43), 7);         // odd offset
    EXPECT_EQ(FieldAt<double>(bytes, 2 * 305 + 109), 12.5);  // third element's length at 719
}

TEST(Records, AssayCodesAreElevenBytesBackToBack)
{
    AssayCode codes[2];
    std::memset(codes, 'x', sizeof codes);
    std::memcpy(codes[0], "ABCDEFGHIJ", 11); // ten characters and the terminator
    std::memcpy(codes[1], "K1", 3);
    const auto* bytes = reinterpret_cast<const unsigned char*>(codes);
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(std::strcmp(reinterpret_cast<const char*>(bytes + 11), "K1"), 0);
}

TEST(Records, FieldsSitWhereTheHostWritesThem)
{
    unsigned char image[305];
    std::memset(image, 0xFF, sizeof image);
    double length = 2.25;
    double grade1 = 4.5;
    std::memcpy(image + 109, &length, 8);
    std::memcpy(image + 117 + 8, &grade1, 8);
    SamInfo sample;
    std::memcpy(&sample, image, sizeof sample);
    // Packed fields are copied out before gtest takes them by reference.
    double readLength = sample.sampleLength;
    double readGrade = sample.grades[1];
    EXPECT_EQ(readLength, 2.25);
    EXPECT_EQ(readGrade, 4.5);

    unsigned char line[142] = {};
    std::memcpy(line + 21, "L-07", 5);
    double endY = -3.0;
    std::memcpy(line + 116, &endY, 8);
    CMineProfile profile;
    std::memcpy(&profile, line, sizeof profile);
    EXPECT_STREQ(profile.lineName, "L-07");
    double readEndY = profile.endPoint.y;
    EXPECT_EQ(readEndY, -3.0);

    unsigned char seg[308] = {};
    std::memcpy(seg + 32, "S01", 4);
    std::memcpy(seg + 43, "S09", 4);
    int16_t count = -2;
    std::memcpy(seg + 58, &count, 2);
    OreSegInfo run;
    std::memcpy(&run, seg, sizeof run);
    EXPECT_STREQ(run.firstAssayCode, "S01");
    EXPECT_STREQ(run.lastAssayCode, "S09");
    int16_t readCount = run.assayCount;
    EXPECT_EQ(readCount, -2);

    unsigned char link[305] = {};
    double last = 9.75;
    std::memcpy(link + 297, &last, 8);
    LinkAreaInfo area;
    std::memcpy(&area, link, sizeof area);
    double readLast = area.moreGrades[6];
    EXPECT_EQ(readLast, 9.75);
}

} // namespace
