// The plug-in's own version and build time, fixed when the plug-in is built.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace buildinfo {

struct PluginVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::string stage;

    // The build's version with the stage "RELEASE", and the same numbers with "DEVELOPMENT".
    static const PluginVersion& release();
    static const PluginVersion& development();

    friend bool operator==(const PluginVersion&, const PluginVersion&) = default;
    std::int32_t hashCode() const
    {
        using utils::hashStep;
        return hashStep(hashStep(hashStep(major, minor), patch), utils::textHashCode(stage));
    }
    std::string toString() const
    {
        return utils::RecordText("PluginVersion")
            .field("major", major)
            .field("minor", minor)
            .field("patch", patch)
            .field("stage", stage)
            .str();
    }
};

// The build's date and time, as "Nov 17 2023, 16:46:39".
std::string_view buildTime();

} // namespace buildinfo

template <>
struct std::hash<buildinfo::PluginVersion> : utils::HashCodeHasher {};
