/*
 * Keeps the surface-mask tool's state in a map stored under the "SurfaceMaskProperties" key of the
 * effect's resetable extra map, adding an empty map there the first time it is looked up. The
 * stroke's context goes through the shared stored-context helpers; the paint mode, drag action,
 * mouse position and radius-drag start values are plain ints and floats in that map. Every getter
 * has a fallback for an absent field: ERASE, DEFAULT, no mouse position, 0.
 */
#include "components/masks/SurfaceMaskProperties.h"

#include "components/StoredToolContext.h"

#include "framework/effect/PFEffect.h"

#include <string>

namespace components::masks {
namespace {

using Fields = SurfaceMaskProperties::Companion::fields;
using ::utils::Dynamic;

std::optional<Dynamic::Primitive> stored(const Dynamic::Map& map, std::string_view name)
{
    // An absent field gives nullopt, which each getter turns into its fallback.
    const std::optional<Dynamic> value = map.get(Dynamic::Primitive::key(name));
    return value ? std::optional<Dynamic::Primitive>(value->toPrimitive()) : std::nullopt;
}

} // namespace

const EventContext SURFACE_MASK_CONTEXT{"SURFACE_MASK"};

std::shared_ptr<HighlightingContext> SurfaceMaskProperties::context() const
{
    // The resetable extra map is passed along with the record, so the context is kept through the
    // same helpers the other tools use.
    return storedContext<HighlightingContext>(resetableExtra_, map_, Dynamic::Primitive::key(Fields::context));
}

void SurfaceMaskProperties::setContext(std::shared_ptr<HighlightingContext> context) const
{
    storeContext(resetableExtra_, map_, Dynamic::Primitive::key(Fields::context), std::move(context));
}

PaintMode SurfaceMaskProperties::paintMode() const
{
    const std::optional<Dynamic::Primitive> value = stored(map_, Fields::paintMode);
    // Only a stored 1 reads as PAINT; setPaintMode writes 1 or 0, and an absent or other value
    // reads as ERASE.
    return value && value->intValue() == 1 ? PaintMode::PAINT : PaintMode::ERASE;
}

void SurfaceMaskProperties::setPaintMode(PaintMode mode) const
{
    map_.put(Dynamic::Primitive::key(Fields::paintMode), Dynamic::Primitive::ofInt(mode == PaintMode::PAINT ? 1 : 0));
}

DragAction SurfaceMaskProperties::dragAction() const
{
    const std::optional<Dynamic::Primitive> value = stored(map_, Fields::dragAction);
    // Reads 1 as CHANGE_RADIUS and anything else, absent included, as DEFAULT; setDragAction
    // writes the enumerator's integer value.
    return value && value->intValue() == 1 ? DragAction::CHANGE_RADIUS : DragAction::DEFAULT;
}

void SurfaceMaskProperties::setDragAction(DragAction action) const
{
    map_.put(Dynamic::Primitive::key(Fields::dragAction), Dynamic::Primitive::ofInt(static_cast<std::int32_t>(action)));
}

std::optional<math::Vec2F> SurfaceMaskProperties::mousePosition() const
{
    const std::optional<Dynamic::Primitive> x = stored(map_, Fields::mousePositionX);
    const std::optional<Dynamic::Primitive> y = stored(map_, Fields::mousePositionY);
    // A position needs both coordinates; if either is missing there is none.
    if (!x || !y) {
        return std::nullopt;
    }
    return math::Vec2F{x->floatValue(), y->floatValue()};
}

void SurfaceMaskProperties::setMousePosition(std::optional<math::Vec2F> position) const
{
    const auto value = [&](float coordinate) {
        // A nullopt position puts an empty value under both keys; a present one puts each
        // coordinate as a float.
        return position ? std::optional<Dynamic>(Dynamic::Primitive::ofFloat(coordinate)) : std::nullopt;
    };
    map_.put(Dynamic::Primitive::key(Fields::mousePositionX), value(position ? position->x() : 0.0f));
    map_.put(Dynamic::Primitive::key(Fields::mousePositionY), value(position ? position->y() : 0.0f));
}

float SurfaceMaskProperties::floatOr0(std::string_view field) const
{
    const std::optional<Dynamic::Primitive> value = stored(map_, field);
    // Fields never set read as 0, so a radius drag with no stored start measures from (0, 0) and
    // radius 0.
    return value ? value->floatValue() : 0.0f;
}

void SurfaceMaskProperties::setFloat(std::string_view field, float value) const
{
    map_.put(Dynamic::Primitive::key(field), Dynamic::Primitive::ofFloat(value));
}

SurfaceMaskProperties surfaceMaskProperties(const Dynamic::Map& resetableExtra)
{
    static const Dynamic::Primitive recordKey = Dynamic::Primitive::key("SurfaceMaskProperties");
    return SurfaceMaskProperties(resetableExtra.getOrPut(recordKey, [] { return Dynamic::Map(); }).toMap(),
                                 resetableExtra);
}

SurfaceMaskProperties surfaceMaskProperties(framework::effect::PFEffect& effect)
{
    return surfaceMaskProperties(effect.resetableExtra());
}

} // namespace components::masks
