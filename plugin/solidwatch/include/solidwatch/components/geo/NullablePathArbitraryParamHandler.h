// The handler of the "Geo Path" parameter: the chosen model file, or none. Its flat form is the
// path's text (the empty text for none); a blank text reads back as none.
#pragma once

#include "ae/arbitrary/Handlers.h"
#include "path/Path.h"

#include <optional>

namespace solidwatch::components::geo {

class NullablePathArbitraryParamHandler final
    : public ae::arbitrary::ImmutableTextArbitraryParamHandler<std::optional<path::Path>> {
public:
    using Value = std::optional<path::Path>;

    Value deserialize(std::string_view text) override;
    Value newValue() override { return std::nullopt; }
    std::string serialize(const Value& value) override;
};

} // namespace solidwatch::components::geo
