// The "Geo Path" parameter's values.
#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"

#include "utils/Whitespace.h"

namespace solidwatch::components::geo {

ae::arbitrary::Order NullablePathArbitraryParamHandler::compare(const Value& a, const Value& b)
{
    return a == b ? ae::arbitrary::Order::Equal : ae::arbitrary::Order::NotEqual;
}

NullablePathArbitraryParamHandler::Value NullablePathArbitraryParamHandler::deserialize(std::string_view text)
{
    if (utils::isBlank(text)) {
        return std::nullopt;
    }
    return path::toPath(text);
}

std::uint32_t NullablePathArbitraryParamHandler::flatSize(const Value& value)
{
    return static_cast<std::uint32_t>(serialize(value).size() + 1);
}

std::string NullablePathArbitraryParamHandler::serialize(const Value& value)
{
    return value ? value->text() : std::string();
}

} // namespace solidwatch::components::geo
