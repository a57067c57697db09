// The name after a duplicate: a final number after a blank counts up, any other name gets " 1".
#include "components/exports/EffectLayerName.h"

#include "components/utils/ExportLayerNaming.h"

#include "framework/effect/PFEffect.h"
#include "utils/NumberText.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace components::exports {
namespace {

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "Name 7" -> "Name 8", read as "^(.+) (\d+)$" would: split at the last blank, ASCII digits after it,
// at least one character before it that is no line break. Scanned by hand: a regular expression
// engine recursing per character overflows the stack on a long name.
std::string nextName(const std::string& name)
{
    const std::size_t blank = name.rfind(' ');
    const bool numbered = blank != std::string::npos && blank > 0 && blank + 1 < name.size() &&
                          std::all_of(name.begin() + static_cast<std::ptrdiff_t>(blank) + 1, name.end(), isAsciiDigit) &&
                          name.find_first_of("\r\n") > blank;
    if (!numbered) {
        return name + " 1";
    }
    const std::int32_t number = ::utils::parseInt(std::string_view(name).substr(blank + 1));
    // One past 2147483647 wraps to the smallest integer, as the export layers' numbering does.
    const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) + 1u);
    return name.substr(0, blank + 1) + std::to_string(next);
}

} // namespace

void renameEffectLayerIfNameIsDuplicated(framework::effect::PFEffect& effect)
{
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    ae::aegp::Comp& comp = *layer->comp();
    const std::string own = utils::expressionLayerName(*layer);
    int count = 0;
    const std::int32_t layers = comp.numLayers();
    for (std::int32_t index = 0; index < layers; ++index) {
        count += utils::expressionLayerName(*comp.getLayerByIndex(index)) == own ? 1 : 0;
    }
    if (count > 1) {
        layer->setName(nextName(own));
    }
}

} // namespace components::exports
