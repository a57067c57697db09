/*
 * Picks the next number for layers named as a prefix followed by a number. It scans every layer of
 * the composition by its expression name, which is the layer's own name or, when that is empty,
 * its source name. Whatever follows the prefix is trimmed and parsed as a decimal. The result is
 * one more than the largest number found, or 1 when no name matches.
 */
#include "components/utils/ExportLayerNaming.h"

#include "utils/NumberText.h"
#include "utils/Whitespace.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace components::utils {

std::int32_t getNextExportLayerIndexForPrefix(std::string_view prefix, ae::aegp::Comp& comp)
{
    // Stays empty until a matching name parses, so names with the prefix but no number (or junk
    // after it) do not count.
    std::optional<std::int32_t> largest;
    const std::int32_t count = comp.numLayers();
    for (std::int32_t index = 0; index < count; ++index) {
        const std::string name = expressionLayerName(*comp.getLayerByIndex(index));
        if (!name.starts_with(prefix)) {
            continue;
        }
        // Example: with the prefix "Exported Camera SW", the names "Exported Camera SW 1" and
        // "Exported Camera SW 7" parse to 1 and 7, and the result is 8.
        const std::optional<std::int32_t> number =
            ::utils::parseDecimalInt32(::utils::trimWhitespace(name.substr(prefix.size())));
        if (number) {
            // value_or(*number) seeds the maximum with the first parsed number, so negative
            // numbers are compared correctly too.
            largest = std::max(largest.value_or(*number), *number);
        }
    }
    // 2147483647 is followed by the smallest integer, as 32-bit arithmetic has it.
    return largest ? static_cast<std::int32_t>(static_cast<std::uint32_t>(*largest) + 1u) : 1;
}

std::string expressionLayerName(const ae::aegp::Layer& layer)
{
    auto [own, source] = layer.layerNames();
    // An empty own name means the layer shows its source's name, so that name is the one returned.
    return own.empty() ? std::move(source) : std::move(own);
}

} // namespace components::utils
