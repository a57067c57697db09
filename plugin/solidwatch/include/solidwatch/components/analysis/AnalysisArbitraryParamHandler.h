// The handler of the analysis record parameter: an Analysis, or none. Its flat form is the four state
// words in signed decimal, each followed by one blank, then the file's path (which may hold blanks);
// none is the empty text.
#pragma once

#include "solidwatch/components/analysis/Analysis.h"

#include "ae/arbitrary/Handlers.h"

#include <optional>

namespace solidwatch::components::analysis {

class AnalysisArbitraryParamHandler final
    : public ae::arbitrary::ImmutableTextArbitraryParamHandler<std::optional<Analysis>> {
public:
    using Value = std::optional<Analysis>;

    // The empty text is none. Fewer than five parts raise utils::IndexOutOfBoundsException; a state
    // word that is not a signed 32-bit decimal (an empty one between two blanks included) raises
    // utils::NumberFormatException. The words are read before the path is looked for.
    Value deserialize(std::string_view text) override;
    Value newValue() override { return std::nullopt; }
    std::string serialize(const Value& value) override;
};

} // namespace solidwatch::components::analysis
