// Byte form of edge key frames: an 8-byte magic, version, point count, the opaque fields and score,
// then nine single-precision floats per edge point, all little-endian.
#include "edges/KeyFrameData.h"

#include "wn/utils/LittleEndian.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace edges {

namespace {

// The header is 48 bytes: magic at 0, version at 8, point count at 16, opaque0 at 24, opaque1 at
// 32 and the score's bits at 40. Each point takes 36 bytes: position at 0, normal at 12 and
// gradient direction at 24.
constexpr std::array<std::uint8_t, 8> MAGIC{'S', 'W', 'E', 'C', 0, 0, 0, 0};
constexpr std::uint64_t VERSION = 1;
constexpr std::size_t HEADER_SIZE = 48;
constexpr std::size_t POINT_SIZE = 36;

void putU64(std::uint8_t* out, std::uint64_t value)
{
    wn::utils::storeLittleEndian(out, value);
}

std::uint64_t getU64(std::uint8_t const* in)
{
    return wn::utils::loadLittleEndian<std::uint64_t>(in);
}

void putVec3(std::uint8_t* out, glm::vec3 const& v)
{
    for (int i = 0; i < 3; ++i) {
        wn::utils::storeLittleEndian(out + 4 * i, v[i]);
    }
}

glm::vec3 getVec3(std::uint8_t const* in)
{
    using wn::utils::loadLittleEndian;
    return {loadLittleEndian<float>(in), loadLittleEndian<float>(in + 4), loadLittleEndian<float>(in + 8)};
}

} // namespace

void KeyFrameData::serialize(KeyFrameData const& keyFrame, std::vector<std::uint8_t>& out)
{
    detail::serialize(keyFrame, out);
}

std::optional<KeyFrameData> KeyFrameData::deserialize(std::vector<std::uint8_t> const& bytes)
{
    return detail::deserialize(bytes);
}

namespace detail {

void serialize(KeyFrameData const& keyFrame, std::vector<std::uint8_t>& out)
{
    const std::size_t count = keyFrame.edgePoints.size();
    // assign discards whatever out held and zero-fills it; three points make 48 + 3 · 36 = 156
    // bytes.
    out.assign(HEADER_SIZE + POINT_SIZE * count, 0);
    std::uint8_t* p = out.data();
    std::memcpy(p, MAGIC.data(), MAGIC.size());
    putU64(p + 8, VERSION);
    putU64(p + 16, count);
    std::memcpy(p + 24, keyFrame.opaque0.data(), 8);
    std::memcpy(p + 32, keyFrame.opaque1.data(), 8);
    // The score is stored as its raw double bits, so every value, NaN included, comes back bit for
    // bit.
    putU64(p + 40, std::bit_cast<std::uint64_t>(keyFrame.score));
    p += HEADER_SIZE;
    for (EdgePoint const& point : keyFrame.edgePoints) {
        putVec3(p, point.position);
        putVec3(p + 12, point.normal);
        putVec3(p + 24, point.gradientDirection);
        p += POINT_SIZE;
    }
}

std::optional<KeyFrameData> deserialize(std::vector<std::uint8_t> const& bytes)
{
    // 24 bytes are enough to read the magic, version and count. A wrong magic or version is
    // rejected before the count is read.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), MAGIC.data(), MAGIC.size()) != 0 ||
        getU64(bytes.data() + 8) != VERSION) {
        return std::nullopt;
    }
    // Compared by division, so that a huge count cannot wrap the expected length around.
    const std::uint64_t count = getU64(bytes.data() + 16);
    // The length must match the count exactly. 156 bytes give (156 - 48) / 36 = 3, so only a count
    // of 3 passes, and a trailing partial point fails the remainder test.
    if (bytes.size() < HEADER_SIZE || (bytes.size() - HEADER_SIZE) % POINT_SIZE != 0 ||
        (bytes.size() - HEADER_SIZE) / POINT_SIZE != count) {
        return std::nullopt;
    }
    KeyFrameData keyFrame;
    std::uint8_t const* p = bytes.data();
    std::memcpy(keyFrame.opaque0.data(), p + 24, 8);
    std::memcpy(keyFrame.opaque1.data(), p + 32, 8);
    keyFrame.score = std::bit_cast<double>(getU64(p + 40));
    // Resized only after the length check, so count is bounded by the buffer size.
    keyFrame.edgePoints.resize(count);
    p += HEADER_SIZE;
    for (EdgePoint& point : keyFrame.edgePoints) {
        point.position = getVec3(p);
        point.normal = getVec3(p + 12);
        point.gradientDirection = getVec3(p + 24);
        p += POINT_SIZE;
    }
    return keyFrame;
}

std::vector<EdgePoint> mergeEdgePointLists(std::vector<KeyFrameData> const& keyFrames)
{
    // The sizes are summed first so merged is allocated once; points keep the key frames' order.
    std::size_t total = 0;
    for (KeyFrameData const& keyFrame : keyFrames) {
        total += keyFrame.edgePoints.size();
    }
    std::vector<EdgePoint> merged;
    merged.reserve(total);
    for (KeyFrameData const& keyFrame : keyFrames) {
        merged.insert(merged.end(), keyFrame.edgePoints.begin(), keyFrame.edgePoints.end());
    }
    return merged;
}

} // namespace detail

} // namespace edges
