// The byte form of per-frame detections.
#include "features/FrameDetectionData.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;
using features::FrameDetectionData;

// Two keypoints with distinct fields, the second with a negative angle and class id, and matrices
// of the shapes serialize accepts: 61 bytes and 256 floats per keypoint; every descriptor byte r *
// 100 + c stays below 256.
FrameDetectionData twoKeypoints()
{
    FrameDetectionData data;
    data.keypoints = {cv::KeyPoint(1.5f, 2.5f, 3.0f, 45.0f, 0.25f, 2, 7), cv::KeyPoint(10, 20, 4, -1, 0.5f, 0, -1)};
    data.descriptors = cv::Mat(2, 61, CV_8UC1);
    data.histDescriptors = cv::Mat(2, 256, CV_32FC1);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 61; ++c) {
            data.descriptors.at<std::uint8_t>(r, c) = std::uint8_t(r * 100 + c);
        }
        for (int c = 0; c < 256; ++c) {
            data.histDescriptors.at<float>(r, c) = float(r) + float(c) / 256.0f;
        }
    }
    return data;
}

// The little-endian bytes of a value.
template <class T>
Bytes le(T value)
{
    // Takes byte i of the value's bit pattern by shifting, least significant byte first; T must be
    // at most 8 bytes for the copy into bits.
    Bytes bytes(sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(T));
        bytes[i] = std::uint8_t(bits >> (8 * i));
    }
    return bytes;
}

void putCount(Bytes& bytes, std::uint64_t count)
{
    // Bytes 16 to 23 hold the keypoint count, after the first 8 bytes and the 8-byte version.
    std::memcpy(bytes.data() + 16, &count, 8);
}

// The N with 1113 N = 1 modulo 2^64 (Newton's iteration for the inverse of an odd number).
std::uint64_t inverseOf1113()
{
    // Any odd a has a * a = 1 modulo 8, so starting from 1113 is correct to 3 bits; each step
    // doubles that, and six steps give 192 bits, more than the 64 needed.
    std::uint64_t inverse = 1113;
    for (int i = 0; i < 6; ++i) {
        inverse *= 2 - 1113 * inverse;
    }
    return inverse;
}

void append(Bytes& to, Bytes const& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

TEST(FrameDetectionData, NoKeypointsIsTheHeaderAlone)
{
    Bytes bytes{1, 2, 3};
    // Whatever the vector held is replaced, not appended to: the result is the 24-byte header
    // alone, with version 1 and count 0.
    FrameDetectionData::serialize(FrameDetectionData(), bytes);
    Bytes expected{'S', 'W', 'D', 'C', 0, 0, 0, 0};
    append(expected, le<std::uint64_t>(1));
    append(expected, le<std::uint64_t>(0));
    EXPECT_EQ(bytes, expected);

    const std::optional<FrameDetectionData> read = FrameDetectionData::deserialize(bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->keypoints.empty());
    EXPECT_TRUE(read->descriptors.empty());
    EXPECT_TRUE(read->histDescriptors.empty());
}

TEST(FrameDetectionData, BytesAreHeaderKeypointsDescriptorsAndHistograms)
{
    const FrameDetectionData data = twoKeypoints();
    Bytes bytes;
    FrameDetectionData::serialize(data, bytes);

    Bytes expected{'S', 'W', 'D', 'C', 0, 0, 0, 0};
    append(expected, le<std::uint64_t>(1));
    append(expected, le<std::uint64_t>(2));
    for (cv::KeyPoint const& kp : data.keypoints) {
        for (float f : {kp.pt.x, kp.pt.y, kp.size, kp.angle, kp.response}) {
            append(expected, le(f));
        }
        append(expected, le<std::int32_t>(kp.octave));
        append(expected, le<std::int32_t>(kp.class_id));
    }
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 61; ++c) {
            expected.push_back(data.descriptors.at<std::uint8_t>(r, c));
        }
    }
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 256; ++c) {
            append(expected, le(data.histDescriptors.at<float>(r, c)));
        }
    }
    // Each keypoint takes 5 floats and 2 int32 (28 bytes), 61 descriptor bytes and 256 floats
    // (1024 bytes): 28 + 61 + 1024 = 1113.
    ASSERT_EQ(expected.size(), 24u + 1113u * 2u);
    EXPECT_EQ(bytes, expected);

    const std::optional<FrameDetectionData> read = FrameDetectionData::deserialize(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->keypoints.size(), 2u);
    EXPECT_EQ(read->keypoints[0].pt, data.keypoints[0].pt);
    EXPECT_EQ(read->keypoints[0].octave, 2);
    EXPECT_EQ(read->keypoints[1].class_id, -1);
    EXPECT_EQ(cv::norm(read->descriptors, data.descriptors, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(read->histDescriptors, data.histDescriptors, cv::NORM_INF), 0.0);
    EXPECT_EQ(read->histDescriptors.type(), CV_32FC1);
}

TEST(FrameDetectionData, OtherBytesReadAsNothing)
{
    Bytes valid;
    FrameDetectionData::serialize(twoKeypoints(), valid);

    auto changed = [&valid](auto edit) {
        Bytes bytes = valid;
        edit(bytes);
        return bytes;
    };
    // In order: one byte too many, one too few, shorter than the header, a changed byte 3 or 7 of
    // the first eight, version 2 in byte 8, and count 3 in byte 16 against bytes for 2.
    const Bytes cases[] = {
        changed([](Bytes& b) { b.push_back(0); }),
        changed([](Bytes& b) { b.resize(b.size() - 1); }),
        changed([](Bytes& b) { b.resize(23); }),
        changed([](Bytes& b) { b[3] = 'X'; }),
        changed([](Bytes& b) { b[7] = 1; }),
        changed([](Bytes& b) { b[8] = 2; }),
        changed([](Bytes& b) { b[16] = 3; }),
        // Counts far beyond the bytes: 2^60, and the one whose 1113-fold wraps round to exactly the
        // one byte after the header.
        changed([](Bytes& b) { putCount(b, std::uint64_t(1) << 60); }),
        changed([](Bytes& b) {
            b.resize(25);
            putCount(b, inverseOf1113());
        }),
    };
    // In 64 bits 24 + 1113 × count wraps to 25, the size of these bytes, so only a count check
    // that does not rest on that wrapped sum refuses this case.
    ASSERT_EQ(std::uint64_t(24) + 1113 * inverseOf1113(), 25u);
    for (Bytes const& bytes : cases) {
        // &bytes - cases is the index of the case that was read as valid.
        EXPECT_FALSE(FrameDetectionData::deserialize(bytes)) << "case " << &bytes - cases;
    }
}

TEST(FrameDetectionData, MatricesOfAnotherShapeAreRefused)
{
    FrameDetectionData data = twoKeypoints();
    // 64 descriptor columns instead of 61 make serialize throw std::invalid_argument.
    data.descriptors = cv::Mat(2, 64, CV_8UC1, cv::Scalar(0));
    Bytes bytes;
    EXPECT_THROW(FrameDetectionData::serialize(data, bytes), std::invalid_argument);
}

} // namespace
