// The "Geo Path" parameter's values.
#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"

#include "utils/Whitespace.h"

namespace solidwatch::components::geo {

NullablePathArbitraryParamHandler::Value NullablePathArbitraryParamHandler::deserialize(std::string_view text)
{
    if (utils::isBlank(text)) {
        return std::nullopt;
    }
    return path::toPath(text);
}

std::string NullablePathArbitraryParamHandler::serialize(const Value& value)
{
    return value ? value->text() : std::string();
}

} // namespace solidwatch::components::geo
