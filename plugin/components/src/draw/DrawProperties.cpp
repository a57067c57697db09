// The per-instance record of the overlay's uploaded geometry.
#include "components/draw/DrawProperties.h"

#include "framework/SequenceData.h"

#include <cstdint>

namespace components::draw {

namespace {

const utils::Dynamic::Primitive& drawPropertiesKey()
{
    static const utils::Dynamic::Primitive key = utils::Dynamic::Primitive::key("DrawProperties");
    return key;
}

const utils::Dynamic::Primitive& drawGeoHashKey()
{
    static const utils::Dynamic::Primitive key = utils::Dynamic::Primitive::key("drawGeoHash");
    return key;
}

} // namespace

// Unlike `DrawGeoData`, this record lives in the plugin data's resettable extra, not in its extra.
DrawProperties::DrawProperties(const ae::InData& inData)
    : DrawProperties(framework::ecwPluginData(inData)->resetableExtra)
{}

DrawProperties::DrawProperties(const utils::Dynamic::Map& resetableExtra)
    : map_(resetableExtra.getOrPut(drawPropertiesKey(), [] { return utils::Dynamic::Map(); }).toMap())
{}

std::optional<utils::Hash> DrawProperties::drawGeoHash() const
{
    // Uses `get`, not `getOrPut`, so reading never creates an entry. A missing entry yields
    // nullopt, which `drawGeo` treats as never uploaded.
    const std::optional<utils::Dynamic> value = map_.get(drawGeoHashKey());
    if (!value) {
        return std::nullopt;
    }
    // The hash is stored as a signed long; casting back to 64 unsigned bits restores every bit.
    // For example, a hash of 2^63 is stored as −2^63 and read back as 2^63.
    return utils::Hash{static_cast<std::uint64_t>(value->toPrimitive().longValue())};
}

void DrawProperties::setDrawGeoHash(std::optional<utils::Hash> hash) const
{
    if (!hash) {
        // A null hash is written as an empty value under the same key.
        map_.put(drawGeoHashKey(), std::nullopt);
        return;
    }
    map_.put(drawGeoHashKey(), utils::Dynamic::Primitive::ofLong(static_cast<std::int64_t>(hash->hash)));
}

} // namespace components::draw
