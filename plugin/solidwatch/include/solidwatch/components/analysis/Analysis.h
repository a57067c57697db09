// The analysis an effect instance remembers: the host's state of its input layer when the analysis
// started and the analysis file the core wrote.
#pragma once

#include "path/Path.h"
#include "utils/HashCode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace solidwatch::components::analysis {

// The host's state of the input layer over its whole time: four words that only the host reads
// (two states are compared through the host, never here).
struct State {
    std::array<std::int32_t, 4> state{};

    friend bool operator==(const State&, const State&) = default;
    std::int32_t hashCode() const;
    // "State(state=[12, -7, 0, 3])".
    std::string toString() const;
};

struct Analysis {
    State state;
    path::Path path;

    friend bool operator==(const Analysis&, const Analysis&) = default;
    std::int32_t hashCode() const;
    // "Analysis(state=State(state=[12, -7, 0, 3]), path=/c/x y.precalc)".
    std::string toString() const;
};

} // namespace solidwatch::components::analysis

template <>
struct std::hash<solidwatch::components::analysis::State> : utils::HashCodeHasher {};
template <>
struct std::hash<solidwatch::components::analysis::Analysis> : utils::HashCodeHasher {};
