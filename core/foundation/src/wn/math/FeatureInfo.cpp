// The stored form of features, byte by byte so that padding never carries stray memory.
#include "wn/math/FeatureInfo.h"

#include "wn/utils/LittleEndian.h"

namespace wn::math {

namespace {

// Writes value little-endian at the given byte offset of the record.
template <class T>
void put(FeatureRecord& record, std::size_t offset, T value)
{
    utils::storeLittleEndian(record.data() + offset, value);
}

template <class T>
T get(std::uint8_t const* record, std::size_t offset)
{
    return utils::loadLittleEndian<T>(record + offset);
}

} // namespace

// The record layout is id at byte 0, x at 4, y at 8, quality at 12, the two flow errors at 16 and
// 20, and the tracked flag at 24. The value-initialised record zeroes every byte not written.
FeatureRecord toRecord(FeatureInfo const& feature)
{
    FeatureRecord record{};
    put(record, 0, feature.id);
    put(record, 4, feature.x);
    put(record, 8, feature.y);
    put(record, 12, feature.quality);
    put(record, 16, feature.flowQuality.forwardBackwardError);
    put(record, 20, feature.flowQuality.flowError);
    record[24] = feature.flowQuality.tracked ? 1 : 0;
    return record;
}

// Reads the offsets toRecord writes, so the record needs at least 25 bytes. Any non-zero flag byte
// reads as tracked.
FeatureInfo fromRecord(std::uint8_t const* record)
{
    FlowQuality flow;
    flow.forwardBackwardError = get<float>(record, 16);
    flow.flowError = get<float>(record, 20);
    flow.tracked = record[24] != 0;
    return FeatureInfo(get<std::uint32_t>(record, 0), get<float>(record, 4), get<float>(record, 8),
                       get<float>(record, 12), flow);
}

} // namespace wn::math
