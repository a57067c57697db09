#include "components/studmark/StudmarkProperties.h"

#include "components/StoredToolContext.h"

#include "framework/effect/PFEffect.h"
#include "log/Logger.h"
#include "utils/ObjectHandles.h"

#include <optional>
#include <string>

namespace components::studmark {
namespace {

using Fields = StudmarkProperties::Companion::fields;
using ::utils::Dynamic;

const logging::Logger& logger()
{
    static const logging::Logger instance = logging::Logger::withTag("io.corvane.components.studmark.Studmark");
    return instance;
}

Dynamic::Primitive key(std::string_view name)
{
    return Dynamic::Primitive::ofString(std::string(name));
}

float storedFloat(const Dynamic::Map& map, std::string_view name)
{
    const std::optional<Dynamic> stored = map.get(key(name));
    return stored ? stored->toPrimitive().floatValue() : 0.0f;
}

} // namespace

std::shared_ptr<StudmarkContext> StudmarkProperties::context() const
{
    std::shared_ptr<StudmarkContext> context = storedContext<StudmarkContext>(map_, key(Fields::context));
    if (!context) {
        if (const std::optional<::utils::ObjectHandle> handle = storedContextHandle(map_, key(Fields::context))) {
            logger().warn("The stored pin drag " + std::to_string(*handle) + " has ended; no drag is in progress.");
        }
    }
    return context;
}

void StudmarkProperties::setContext(std::shared_ptr<StudmarkContext> context) const
{
    storeContext(map_, key(Fields::context), std::move(context));
}

::utils::ScreenCoords StudmarkProperties::prevMouseCoords() const
{
    return {{storedFloat(map_, Fields::prevScreenMouseCoords::x), storedFloat(map_, Fields::prevScreenMouseCoords::y)}};
}

void StudmarkProperties::setPrevMouseCoords(const ::utils::ScreenCoords& coords) const
{
    map_.put(key(Fields::prevScreenMouseCoords::x), Dynamic::Primitive::ofFloat(coords.coords.x()));
    map_.put(key(Fields::prevScreenMouseCoords::y), Dynamic::Primitive::ofFloat(coords.coords.y()));
}

StudmarkProperties studmarkProperties(const Dynamic::Map& resetableExtra)
{
    static const Dynamic::Primitive recordKey = Dynamic::Primitive::ofString("StudmarkContext");
    return StudmarkProperties(resetableExtra.getOrPut(recordKey, [] { return Dynamic::Map(); }).toMap());
}

StudmarkProperties studmarkProperties(framework::effect::PFEffect& effect)
{
    return studmarkProperties(effect.resetableExtra());
}

} // namespace components::studmark
