// The stored form of surface-point links and its decoding.
#include "components/SurfacePointsLinks.h"

#include "utils/Exceptions.h"
#include "utils/RecordText.h"

namespace components {

namespace {

using Companion = SurfacePointsLinks::Companion;

// The member under `key`; a missing member (or a stored null) fails the decoding.
utils::Dynamic member(const utils::Dynamic::Map& map, const utils::Dynamic::Primitive& key)
{
    std::optional<utils::Dynamic> value = map.get(key);
    if (!value) {
        // The message names the missing key, so a broken record points at the field that failed.
        throw utils::NullReferenceException("A surface point link has no \"" + key.string() + "\".");
    }
    return *value;
}

utils::Dynamic::Array firstThree(const utils::Dynamic::Map& map, const utils::Dynamic::Primitive& key)
{
    // Arrays longer than three are accepted, and entryOf reads only their first three elements.
    // Four stored indices decode to the first three.
    const utils::Dynamic::Array array = member(map, key).toArray();
    if (array.size() < 3) {
        throw utils::IndexOutOfBoundsException("A surface point link's \"" + key.string() + "\" holds " +
                                               std::to_string(array.size()) + " elements instead of 3.");
    }
    return array;
}

// A link's map key is itself a map holding the layer id and its composition item id. This is the
// inverse of toDynamic(Layer::ID).
ae::aegp::Layer::ID layerOf(const utils::Dynamic& key)
{
    const utils::Dynamic::Map map = key.toMap();
    return ae::aegp::Layer::ID{member(map, Companion::idKey()).toPrimitive().intValue(),
                               {member(map, Companion::compItemIDKey()).toPrimitive().intValue()}};
}

SurfacePointsLinks::Entry entryOf(const utils::Dynamic& value)
{
    const utils::Dynamic::Map map = value.toMap();
    SurfacePointsLinks::Entry entry;
    // Inverse of toDynamic(Entry): paramIndex, then the surfacePoint map with its index and weight
    // arrays, then the two flags. Any missing member throws before the entry is returned.
    entry.paramIndex = member(map, Companion::paramIndexKey()).toPrimitive().intValue();
    const utils::Dynamic::Map point = member(map, Companion::surfacePointKey()).toMap();
    const utils::Dynamic::Array indices = firstThree(point, Companion::geoPointIdxsKey());
    const utils::Dynamic::Array weights = firstThree(point, Companion::barycentricCoordinatesKey());
    wn_SurfacePoint& raw = entry.surfacePoint.surfacePoint;
    for (std::size_t i = 0; i < 3; ++i) {
        // Indices are stored as int32 and cast back to uint32, so the round trip keeps large
        // values. An index of 4294967295 is stored as -1 and restored as 4294967295.
        raw.pointIds[i] = static_cast<std::uint32_t>(indices.get(i).toPrimitive().intValue());
    }
    raw.barycentric = {weights.get(0).toPrimitive().floatValue(), weights.get(1).toPrimitive().floatValue(),
                       weights.get(2).toPrimitive().floatValue()};
    entry.is3d = member(map, Companion::is3dKey()).toPrimitive().boolValue();
    entry.isNormal = member(map, Companion::isNormalKey()).toPrimitive().boolValue();
    return entry;
}

} // namespace

// Folds the fields through hashStep in a fixed order, starting from paramIndex. Each flag
// contributes 1 or 0.
std::int32_t SurfacePointsLinks::Entry::hashCode() const
{
    std::int32_t h = paramIndex;
    h = utils::hashStep(h, surfacePoint.hashCode());
    h = utils::hashStep(h, is3d ? 1 : 0);
    return utils::hashStep(h, isNormal ? 1 : 0);
}

std::string SurfacePointsLinks::Entry::toString() const
{
    return utils::RecordText("Entry")
        .field("paramIndex", paramIndex)
        .field("surfacePoint", surfacePoint)
        .field("is3d", is3d)
        .field("isNormal", isNormal)
        .str();
}

// These key names are the stored format. Renaming one makes previously stored links fail to decode
// with the missing-member exception.
utils::Dynamic::Primitive Companion::idKey()
{
    return utils::Dynamic::Primitive::key("id");
}
utils::Dynamic::Primitive Companion::compItemIDKey()
{
    return utils::Dynamic::Primitive::key("compItemID");
}
utils::Dynamic::Primitive Companion::paramIndexKey()
{
    return utils::Dynamic::Primitive::key("paramIndex");
}
utils::Dynamic::Primitive Companion::surfacePointKey()
{
    return utils::Dynamic::Primitive::key("surfacePoint");
}
utils::Dynamic::Primitive Companion::is3dKey()
{
    return utils::Dynamic::Primitive::key("is3d");
}
utils::Dynamic::Primitive Companion::isNormalKey()
{
    return utils::Dynamic::Primitive::key("isNormal");
}
utils::Dynamic::Primitive Companion::barycentricCoordinatesKey()
{
    return utils::Dynamic::Primitive::key("barycentricCoordinates");
}
utils::Dynamic::Primitive Companion::geoPointIdxsKey()
{
    return utils::Dynamic::Primitive::key("geoPointIdxs");
}

// Encodes a layer id as the map used for a link's key, which layerOf reads back.
utils::Dynamic Companion::toDynamic(const ae::aegp::Layer::ID& layer)
{
    utils::Dynamic::Map key;
    key.put(idKey(), utils::Dynamic::Primitive::ofInt(layer.id));
    key.put(compItemIDKey(), utils::Dynamic::Primitive::ofInt(layer.compItemID.id));
    return key;
}

utils::Dynamic Companion::toDynamic(const Entry& entry)
{
    const wn_SurfacePoint& raw = entry.surfacePoint.surfacePoint;
    utils::Dynamic::Array indices;
    // pointIds are written in their array order, which entryOf relies on when it restores them by
    // position.
    for (const std::uint32_t index : raw.pointIds) {
        indices.add(utils::Dynamic::Primitive::ofInt(static_cast<std::int32_t>(index)));
    }
    utils::Dynamic::Array weights;
    for (const float weight : {raw.barycentric.x, raw.barycentric.y, raw.barycentric.z}) {
        weights.add(utils::Dynamic::Primitive::ofFloat(weight));
    }
    utils::Dynamic::Map point;
    point.put(geoPointIdxsKey(), indices);
    point.put(barycentricCoordinatesKey(), weights);

    utils::Dynamic::Map value;
    value.put(paramIndexKey(), utils::Dynamic::Primitive::ofInt(entry.paramIndex));
    value.put(surfacePointKey(), point);
    value.put(is3dKey(), utils::Dynamic::Primitive::ofBool(entry.is3d));
    value.put(isNormalKey(), utils::Dynamic::Primitive::ofBool(entry.isNormal));
    return value;
}

// Decodes every stored link eagerly: one null or malformed entry throws, and no partial map is
// returned. insertOrAssign means that when two stored keys decode to the same layer, the one met
// later in iteration wins.
SurfacePointsLinks::Links SurfacePointsLinks::toMap() const
{
    Links decoded;
    for (const auto& [key, value] : links_) {
        if (!value) {
            throw utils::NullReferenceException("A surface point link has no value.");
        }
        decoded.insertOrAssign(layerOf(key), entryOf(*value));
    }
    return decoded;
}

} // namespace components
