// Byte form of edge key frames and the merge of their edge points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "edges/KeyFrameData.h"

namespace edges {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One key frame with a single edge point, built afresh wherever needed and compared with == after
// a round trip.
KeyFrameData oneKeyFrame()
{
    KeyFrameData keyFrame;
    keyFrame.opaque0 = {1, 2, 3, 4, 5, 6, 7, 8};
    keyFrame.opaque1 = {9, 10, 11, 12, 13, 14, 15, 16};
    keyFrame.score = 0.5;
    keyFrame.edgePoints = {{{1.0f, -2.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, {0.25f, 0.0f, 0.0f}}};
    return keyFrame;
}

// Writes value little-endian into the eight bytes at offset; the tests use it to overwrite the
// version field at offset 8 and the point count at offset 16.
void putU64(Bytes& bytes, std::size_t offset, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        bytes[offset + i] = std::uint8_t(value >> (8 * i));
    }
}

TEST(KeyFrameBytes, OnePointFrameHasTheDocumentedBytes)
{
    // A 48-byte header of six 8-byte fields, then 36 bytes per point: nine 4-byte floats for
    // position, normal and gradient direction.
    const Bytes expected = {
        'S', 'W', 'E',  'C',  0,  0,  0,    0, // magic
        1,   0,   0,    0,    0,  0,  0,    0, // version
        1,   0,   0,    0,    0,  0,  0,    0, // point count
        1,   2,   3,    4,    5,  6,  7,    8, // opaque0
        9,   10,  11,   12,   13, 14, 15,   16, // opaque1
        0,   0,   0,    0,    0,  0,  0xE0, 0x3F, // score 0.5
        0,   0,   0x80, 0x3F, 0,  0,  0,    0xC0, 0, 0, 0,    0x3F, // position (1, -2, 0.5)
        0,   0,   0,    0,    0,  0,  0,    0,    0, 0, 0x80, 0x3F, // normal (0, 0, 1)
        0,   0,   0x80, 0x3E, 0,  0,  0,    0,    0, 0, 0,    0, // gradient direction (0.25, 0, 0)
    };
    // Five bytes of 0xAA check that serialize replaces the vector's contents instead of appending
    // to them.
    Bytes bytes(5, 0xAA); // previous contents are overwritten
    KeyFrameData::serialize(oneKeyFrame(), bytes);
    EXPECT_EQ(bytes, expected);

    const std::optional<KeyFrameData> read = KeyFrameData::deserialize(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, oneKeyFrame());
}

TEST(KeyFrameBytes, FrameWithoutPointsTakes48BytesAndReadsBack)
{
    KeyFrameData keyFrame = oneKeyFrame();
    keyFrame.edgePoints.clear();
    Bytes bytes;
    detail::serialize(keyFrame, bytes);
    // With no points only the 48-byte header remains.
    ASSERT_EQ(bytes.size(), 48u);
    const std::optional<KeyFrameData> read = detail::deserialize(bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->edgePoints.empty());
    EXPECT_EQ(read->opaque1, keyFrame.opaque1);
    EXPECT_EQ(read->score, 0.5);
}

TEST(KeyFrameBytes, MalformedFormsReadAsNothing)
{
    Bytes valid;
    KeyFrameData::serialize(oneKeyFrame(), valid);
    Bytes empty48;
    KeyFrameData keyFrame = oneKeyFrame();
    keyFrame.edgePoints.clear();
    KeyFrameData::serialize(keyFrame, empty48);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // 47 bytes is one byte below the smallest valid form.
    cases.push_back({"47 bytes", Bytes(empty48.begin(), empty48.end() - 1)});
    cases.push_back({"header of 24 bytes only", Bytes(valid.begin(), valid.begin() + 24)});
    Bytes version2 = valid;
    putU64(version2, 8, 2);
    cases.push_back({"version 2", version2});
    Bytes magic = valid;
    // Byte 4 follows the four magic characters; the whole 8-byte field must match, padding
    // included.
    magic[4] = 1;
    cases.push_back({"magic with a non-zero pad byte", magic});
    cases.push_back({"one byte too many", Bytes(valid)});
    cases.back().bytes.push_back(0);
    // Drops the point but keeps count 1: 48 bytes where 84 are declared.
    cases.push_back({"one point short", Bytes(valid.begin(), valid.end() - 36)});
    Bytes wrapping = empty48;
    // 36 × 2^62 = 9 × 2^64, which is 0 modulo 2^64, so a length computed in 64-bit arithmetic
    // equals the 48 bytes present; the count must still be refused.
    putU64(wrapping, 16, std::uint64_t(1) << 62); // 48 + 36 * 2^62 wraps around to 48
    cases.push_back({"count whose length wraps around", wrapping});
    Bytes wrappingOne = valid;
    // Here 48 + 36 × (1 + 2^62) wraps to 84, exactly the size of the one-point form passed in.
    putU64(wrappingOne, 16, 1 + (std::uint64_t(1) << 62));
    cases.push_back({"count whose length wraps around to one point", wrappingOne});

    for (Case const& c : cases) {
        EXPECT_FALSE(KeyFrameData::deserialize(c.bytes)) << c.name;
    }
}

TEST(KeyFrameBytes, SpecialScoresAndManyPointsSurviveTheRoundTrip)
{
    KeyFrameData keyFrame;
    // Negative zero compares equal to 0.0, so signbit checks the sign after reading.
    keyFrame.score = -0.0;
    for (int i = 0; i < 50; ++i) {
        const float f = float(i);
        // 1e-30 and 3e38 sit near the small and large ends of float's normal range and must come
        // back equal.
        keyFrame.edgePoints.push_back({{f, -f, f * 0.5f}, {1e-30f, 3e38f, -1.0f}, {f, f, f}});
    }
    Bytes bytes;
    KeyFrameData::serialize(keyFrame, bytes);
    // 48 + 36 × 50 = 1848 bytes.
    ASSERT_EQ(bytes.size(), 48u + 36u * 50u);
    const std::optional<KeyFrameData> read = KeyFrameData::deserialize(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->edgePoints, keyFrame.edgePoints);
    EXPECT_TRUE(std::signbit(read->score));
}

TEST(KeyFrameMerge, ConcatenatesPointsInKeyFrameOrder)
{
    EXPECT_TRUE(detail::mergeEdgePointLists({}).empty());

    std::vector<KeyFrameData> keyFrames(3);
    keyFrames[0].edgePoints = {{{1, 0, 0}, {}, {}}, {{2, 0, 0}, {}, {}}};
    // The middle key frame has no points and adds nothing, so the merged list reads 1, 2, 3.
    keyFrames[2].edgePoints = {{{3, 0, 0}, {}, {}}};
    const std::vector<EdgePoint> merged = detail::mergeEdgePointLists(keyFrames);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].position.x, 1.0f);
    EXPECT_EQ(merged[1].position.x, 2.0f);
    EXPECT_EQ(merged[2].position.x, 3.0f);
}

} // namespace
} // namespace edges
