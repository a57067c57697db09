// The keyframes to remove on one parameter stream of an effect: a run of keyframe indices, both ends
// included, and the host index of the parameter that owns the stream.
#pragma once

#include "utils/HashCode.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace components::utils {

struct StreamData {
    static constexpr const char* serialName = "io.corvane.components.utils.StreamData";

    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t paramIndex = 0;

    friend bool operator==(const StreamData&, const StreamData&) = default;
    constexpr std::int32_t hashCode() const { return ::utils::hashStep(::utils::hashStep(from, to), paramIndex); }
    // "StreamData(from=0, to=4, paramIndex=7)".
    std::string toString() const;
};

// {"from":0,"to":4,"paramIndex":7}; every member is required when read.
void to_json(nlohmann::ordered_json& json, const StreamData& data);
void from_json(const nlohmann::ordered_json& json, StreamData& data);

} // namespace components::utils

template <>
struct std::hash<components::utils::StreamData> : utils::HashCodeHasher {};
