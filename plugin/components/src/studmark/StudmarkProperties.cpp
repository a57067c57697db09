/*
 * Keeps a studmark tool's state in a map nested inside an effect's resetable extra map.
 * studmarkProperties finds or creates the nested map under one fixed key and wraps it together
 * with the outer map. The context accessors pass both maps to the shared stored-context helpers.
 * The previous mouse position is kept as two float primitives, one per axis, and a coordinate that
 * has never been written reads as 0.
 */
#include "components/studmark/StudmarkProperties.h"

#include "components/StoredToolContext.h"

#include "framework/effect/PFEffect.h"

#include <optional>
#include <string>

namespace components::studmark {
namespace {

using Fields = StudmarkProperties::Companion::fields;
using ::utils::Dynamic;

// Reads a float field from the map, giving 0.0f when the key is absent, so a fresh record reports
// the origin as its previous mouse position.
float storedFloat(const Dynamic::Map& map, std::string_view name)
{
    const std::optional<Dynamic> stored = map.get(Dynamic::Primitive::key(name));
    return stored ? stored->toPrimitive().floatValue() : 0.0f;
}

} // namespace

std::shared_ptr<StudmarkContext> StudmarkProperties::context() const
{
    // Both the outer extra map and the nested map go to the helper, so the context is tied to the
    // same resetable storage that holds this record.
    return storedContext<StudmarkContext>(resetableExtra_, map_, Dynamic::Primitive::key(Fields::context));
}

void StudmarkProperties::setContext(std::shared_ptr<StudmarkContext> context) const
{
    storeContext(resetableExtra_, map_, Dynamic::Primitive::key(Fields::context), std::move(context));
}

::utils::ScreenCoords StudmarkProperties::prevMouseCoords() const
{
    return {{storedFloat(map_, Fields::prevScreenMouseCoords::x), storedFloat(map_, Fields::prevScreenMouseCoords::y)}};
}

void StudmarkProperties::setPrevMouseCoords(const ::utils::ScreenCoords& coords) const
{
    // Each axis is written under its own key; a reader that runs between these two puts would see
    // a new x with an old y.
    map_.put(Dynamic::Primitive::key(Fields::prevScreenMouseCoords::x), Dynamic::Primitive::ofFloat(coords.coords.x()));
    map_.put(Dynamic::Primitive::key(Fields::prevScreenMouseCoords::y), Dynamic::Primitive::ofFloat(coords.coords.y()));
}

StudmarkProperties studmarkProperties(const Dynamic::Map& resetableExtra)
{
    // The key is built once on first use and reused on every later call.
    static const Dynamic::Primitive recordKey = Dynamic::Primitive::key("StudmarkContext");
    // getOrPut inserts an empty map only the first time, so every later call for the same extra
    // map wraps that same nested record.
    return StudmarkProperties(resetableExtra.getOrPut(recordKey, [] { return Dynamic::Map(); }).toMap(),
                              resetableExtra);
}

StudmarkProperties studmarkProperties(framework::effect::PFEffect& effect)
{
    return studmarkProperties(effect.resetableExtra());
}

} // namespace components::studmark
