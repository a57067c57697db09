// The per-instance pin-drag record.
#include "components/draw/DrawGeoData.h"

#include "framework/SequenceData.h"
#include "framework/effect/PFEffect.h"

namespace components::draw {
namespace {

// Each key is built once on first use and then shared by every call.
const ::utils::Dynamic::Primitive& drawGeoDataKey()
{
    static const auto key = ::utils::Dynamic::Primitive::key("DrawGeoData");
    return key;
}

const ::utils::Dynamic::Primitive& dragKey()
{
    static const auto key = ::utils::Dynamic::Primitive::key("drag");
    return key;
}

} // namespace

// `getOrPut` creates the empty DrawGeoData map in the instance's extra the first time a record is
// built for it.
DrawGeoData::DrawGeoData(const ::utils::Dynamic::Map& extra)
    : map_(extra.getOrPut(drawGeoDataKey(), [] { return ::utils::Dynamic::Map(); }).toMap())
{}

bool DrawGeoData::drag() const
{
    // The flag defaults to false, and `getOrPut` stores that default on first read, so `drag()`
    // can also write.
    return map_.getOrPut(dragKey(), [] { return ::utils::Dynamic::Primitive::ofBool(false); }).toPrimitive().boolValue();
}

void DrawGeoData::setDrag(bool dragging) const
{
    map_.put(dragKey(), ::utils::Dynamic::Primitive::ofBool(dragging));
}

// Reaches the record through the effect's own extra.
DrawGeoData drawGeoData(framework::effect::PFEffect& effect)
{
    return DrawGeoData(effect.extra());
}

DrawGeoData drawGeoData(const ae::InData& inData)
{
    // Reaches the record through the extra of the plugin data found from in-data, for callers that
    // hold only in-data, such as `drawPin`.
    return DrawGeoData(framework::ecwPluginData(inData)->extra);
}

} // namespace components::draw
