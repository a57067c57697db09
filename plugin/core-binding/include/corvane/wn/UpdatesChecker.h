// The core's update check for one host platform and version, polled for one plug-in name at a time.
#pragma once

#include "corvane/wn.h"
#include "corvane/wn/Values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::wn {

class UpdatesChecker {
public:
    // Declared in this order; each entry carries the core's number.
    enum class Platform { Nuke = 1, AfterEffects = 2, Blender = 0 };

    struct Response {
        std::string pluginName;
        Version version;
        std::string descriptionUrl;
        std::string downloadUrl;
        std::string message;

        friend bool operator==(const Response&, const Response&) = default;
        std::int32_t hashCode() const;
        std::string toString() const;
    };

    // The core's checker of the platform and host version; kept by the core for the whole process.
    UpdatesChecker(Platform platform, const Version& hostVersion);

    // The core's answer for the plug-in once a request has finished, copied; none before, and none
    // again after it was handed out.
    std::optional<Response> checkForUpdates(const std::string& pluginName) const;

    wn_UpdatesChecker* handle() const { return handle_; }

private:
    wn_UpdatesChecker* handle_;
};

// The entry's name.
const char* toString(UpdatesChecker::Platform platform);

} // namespace corvane::wn

template <>
struct std::hash<corvane::wn::UpdatesChecker::Response> : utils::HashCodeHasher {};
