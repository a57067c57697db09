// The plug-in's version in the host's terms, its release stages, and the host's boolean.
#pragma once

#include "hostsdk/Effect.h"
#include "utils/HashCode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ae {

// Ordinals equal the host's stage codes.
enum class Stage : std::int32_t {
    DEVELOPMENT = PF_Stage_DEVELOP,
    ALPHA = PF_Stage_ALPHA,
    BETA = PF_Stage_BETA,
    RELEASE = PF_Stage_RELEASE
};

// "DEVELOPMENT", "ALPHA", "BETA", "RELEASE".
std::string toString(Stage stage);

struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t bug = 0;
    Stage stage = Stage::DEVELOPMENT;
    std::int32_t build = 0;

    friend bool operator==(const Version&, const Version&) = default;
    std::int32_t hashCode() const;
    // "Version(major=1, minor=2, bug=3, stage=BETA, build=4)".
    std::string toString() const;
};

constexpr PF_Boolean toPFBoolean(bool value)
{
    return value ? 1 : 0;
}

} // namespace ae

template <>
struct std::hash<ae::Version> : utils::HashCodeHasher {};
