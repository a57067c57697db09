// The byte form of per-frame detections.
#include "features/FrameDetectionData.h"

#include "wn/utils/CopyBufferToMat.h"

#include <opencv2/core/hal/interface.h>

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace features {

namespace {

// The header is these 8 bytes, then the 64-bit version and the 64-bit keypoint count, 24 bytes in
// all; deserialize rejects any buffer that does not start with them.
constexpr std::array<std::uint8_t, 8> MAGIC{'S', 'W', 'D', 'C', 0, 0, 0, 0};
constexpr std::uint64_t VERSION = 1;
constexpr std::size_t HEADER_SIZE = 24;
// Each keypoint record is five floats (x, y, size, angle, response) and two 32-bit ints (octave,
// class id).
constexpr std::size_t KEYPOINT_SIZE = 28;
constexpr int DESCRIPTOR_SIZE = 61;
constexpr int HIST_SIZE = 256;
// Each keypoint adds 28 + 61 + 256·4 = 1113 bytes. The body is laid out as all keypoint records,
// then all descriptor rows, then all histogram rows, so two keypoints make a 24 + 2226 = 2250-byte
// buffer.
constexpr std::size_t BYTES_PER_KEYPOINT = KEYPOINT_SIZE + DESCRIPTOR_SIZE + HIST_SIZE * sizeof(float);

// Integers and floats are written in the machine's order, which is little-endian on every target.
static_assert(std::endian::native == std::endian::little);

// Copies the value's bytes and returns the position just past them, so that calls can be chained.
template <class T>
std::uint8_t* put(std::uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof(T));
    return at + sizeof(T);
}

template <class T>
std::uint8_t const* take(std::uint8_t const* at, T& value)
{
    std::memcpy(&value, at, sizeof(T));
    return at + sizeof(T);
}

// The rows of a matrix one after another.
std::uint8_t* putRows(std::uint8_t* at, cv::Mat const& mat)
{
    // Copying row by row keeps the output packed even when the matrix has gaps between its rows.
    const std::size_t rowBytes = mat.cols * mat.elemSize();
    for (int r = 0; r < mat.rows; ++r) {
        std::memcpy(at, mat.ptr(r), rowBytes);
        at += rowBytes;
    }
    return at;
}

bool hasRows(cv::Mat const& mat, std::size_t rows, int cols, int type)
{
    // With no keypoints any matrix passes, because nothing is written from it.
    return rows == 0 || (static_cast<std::size_t>(mat.rows) == rows && mat.cols == cols && mat.type() == type);
}

} // namespace

void FrameDetectionData::serialize(FrameDetectionData const& data, std::vector<std::uint8_t>& bytes)
{
    const std::uint64_t count = data.keypoints.size();
    // A matrix of another shape would be read or written past its end.
    if (!hasRows(data.descriptors, count, DESCRIPTOR_SIZE, CV_8UC1) ||
        !hasRows(data.histDescriptors, count, HIST_SIZE, CV_32FC1)) {
        throw std::invalid_argument("detection data needs one descriptor row of 61 bytes and one histogram row of "
                                    "256 floats per keypoint");
    }
    // The buffer is sized up front, so every put below writes inside it.
    bytes.resize(HEADER_SIZE + BYTES_PER_KEYPOINT * count);
    std::uint8_t* at = bytes.data();
    std::memcpy(at, MAGIC.data(), MAGIC.size());
    at = put(at + MAGIC.size(), VERSION);
    at = put(at, count);
    for (cv::KeyPoint const& kp : data.keypoints) {
        at = put(at, kp.pt.x);
        at = put(at, kp.pt.y);
        at = put(at, kp.size);
        at = put(at, kp.angle);
        at = put(at, kp.response);
        at = put(at, std::int32_t(kp.octave));
        at = put(at, std::int32_t(kp.class_id));
    }
    if (count > 0) {
        at = putRows(at, data.descriptors);
        putRows(at, data.histDescriptors);
    }
}

std::optional<FrameDetectionData> FrameDetectionData::deserialize(std::vector<std::uint8_t> const& bytes)
{
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), MAGIC.data(), MAGIC.size()) != 0) {
        return std::nullopt;
    }
    std::uint64_t version = 0;
    std::uint64_t count = 0;
    // The version is read at offset 8 and the count at offset 16, right after the magic.
    take(take(bytes.data() + MAGIC.size(), version), count);
    // The count is compared before it is multiplied, so no count can wrap the length.
    const std::size_t body = bytes.size() - HEADER_SIZE;
    // A 2250-byte buffer leaves a 2226-byte body, which is exactly 2 records of 1113 bytes, so
    // only a stored count of 2 is accepted.
    if (version != VERSION || body % BYTES_PER_KEYPOINT != 0 || body / BYTES_PER_KEYPOINT != count) {
        return std::nullopt;
    }

    FrameDetectionData data;
    std::uint8_t const* at = bytes.data() + HEADER_SIZE;
    data.keypoints.resize(count);
    for (cv::KeyPoint& kp : data.keypoints) {
        std::int32_t octave = 0;
        std::int32_t classId = 0;
        at = take(at, kp.pt.x);
        at = take(at, kp.pt.y);
        at = take(at, kp.size);
        at = take(at, kp.angle);
        at = take(at, kp.response);
        // Octave and class id are read into 32-bit locals because that is their width in the
        // buffer.
        at = take(at, octave);
        at = take(at, classId);
        kp.octave = octave;
        kp.class_id = classId;
    }
    // The count check bounds rows by the body size. The descriptor bytes come first, and the byte
    // count they return moves `at` onto the histogram rows. With no keypoints both matrices stay
    // empty.
    const int rows = static_cast<int>(count);
    if (rows > 0) {
        at += wn::utils::copyBufferToMat<std::uint8_t>(at, data.descriptors, rows, DESCRIPTOR_SIZE);
        wn::utils::copyBufferToMat<float>(at, data.histDescriptors, rows, HIST_SIZE);
    }
    return data;
}

} // namespace features
