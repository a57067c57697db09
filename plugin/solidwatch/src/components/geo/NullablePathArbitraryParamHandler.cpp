// The "Geo Path" parameter's values.
#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"

#include "utils/Whitespace.h"

namespace solidwatch::components::geo {

NullablePathArbitraryParamHandler::Value NullablePathArbitraryParamHandler::deserialize(std::string_view text)
{
    if (utils::isBlank(text)) {
        return std::nullopt;
    }
    // Blank as written, too: " /" is the path " ", whose text would read back as no path.
    path::Path path = path::toPath(text);
    if (utils::isBlank(path.text())) {
        return std::nullopt;
    }
    return path;
}

std::string NullablePathArbitraryParamHandler::serialize(const Value& value)
{
    return value ? value->text() : std::string();
}

} // namespace solidwatch::components::geo
