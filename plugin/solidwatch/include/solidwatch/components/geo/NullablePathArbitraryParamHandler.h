// The handler of the "Geo Path" parameter: the chosen model file, or none. Its flat form is the
// path's text (the empty text for none); a blank text reads back as none.
#pragma once

#include "ae/arbitrary/Arbitrary.h"
#include "path/Path.h"

#include <optional>

namespace solidwatch::components::geo {

class NullablePathArbitraryParamHandler final
    : public ae::arbitrary::IArbitraryParamHandler<std::optional<path::Path>> {
public:
    using Value = std::optional<path::Path>;

    Value clone(const Value& value) override { return value; }
    // Equal or NotEqual only: paths have no order the host could use.
    ae::arbitrary::Order compare(const Value& a, const Value& b) override;
    Value deserialize(std::string_view text) override;
    void dispose(const Value&) override {}
    std::uint32_t flatSize(const Value& value) override;
    // The first value, whatever the second and the time.
    Value interpolate(const Value& a, const Value&, double) override { return a; }
    Value newValue() override { return std::nullopt; }
    std::string serialize(const Value& value) override;
};

} // namespace solidwatch::components::geo
