// The handler of the analysis record parameter: an Analysis, or none. Its flat form is the four state
// words in signed decimal, each followed by one blank, then the file's path (which may hold blanks);
// none is the empty text.
#pragma once

#include "solidwatch/components/analysis/Analysis.h"

#include "ae/arbitrary/Arbitrary.h"

#include <optional>

namespace solidwatch::components::analysis {

class AnalysisArbitraryParamHandler final : public ae::arbitrary::IArbitraryParamHandler<std::optional<Analysis>> {
public:
    using Value = std::optional<Analysis>;

    // Records are immutable: a clone is the same record.
    Value clone(const Value& value) override { return value; }
    // Equal or NotEqual only: records have no order the host could use.
    ae::arbitrary::Order compare(const Value& a, const Value& b) override;
    // The empty text is none. Fewer than five parts raise utils::IndexOutOfBoundsException; a state
    // word that is not a signed 32-bit decimal (an empty one between two blanks included) raises
    // utils::NumberFormatException.
    Value deserialize(std::string_view text) override;
    void dispose(const Value&) override {}
    std::uint32_t flatSize(const Value& value) override;
    // The first value, whatever the second and the time.
    Value interpolate(const Value& a, const Value&, double) override { return a; }
    Value newValue() override { return std::nullopt; }
    std::string serialize(const Value& value) override;
};

} // namespace solidwatch::components::analysis
