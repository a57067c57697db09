// The handler of the "State" parameter: the core's saved tracker state, kept as the opaque text the
// core wrote. Any text is stored as it is; the core decides what it can read when a tracker is restored.
#pragma once

#include "ae/arbitrary/Handlers.h"
#include "corvane/wn/TrackerValues.h"

#include <optional>

namespace solidwatch::state {

class SolidWatchStateArbitraryParamHandler final
    : public ae::arbitrary::ImmutableTextArbitraryParamHandler<std::optional<corvane::wn::SolidWatchState>> {
public:
    using Value = std::optional<corvane::wn::SolidWatchState>;

    Value deserialize(std::string_view text) override { return corvane::wn::SolidWatchState{std::string(text)}; }
    // A new instance holds the empty text, from which the core starts its initial tracker.
    Value newValue() override { return corvane::wn::SolidWatchState{}; }
    std::string serialize(const Value& value) override { return value ? value->text : std::string(); }
};

} // namespace solidwatch::state
