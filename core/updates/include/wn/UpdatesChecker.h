// The update checker: does the update service offer a newer version of a plug-in running in a given
// host application and host version? Checks run on a worker pool; polling never blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "wn/Version.h"

namespace wn {

namespace detail {
class UpdatesCheckerImpl;
}

class UpdatesChecker {
public:
    enum class Platform : std::uint32_t { Blender = 0, Nuke = 1, AfterEffects = 2 };

    // One answer of the update service.
    struct UpdateResponse {
        std::string pluginName;
        Version version;
        std::string descriptionUrl;
        std::string downloadUrl;
        std::string message;
    };

    // The process-wide checker of the pair, created on first request. Not thread-safe: all calls on
    // checkers come from one thread at a time.
    static UpdatesChecker& instance(Platform platform, const Version& platformVersion);

    explicit UpdatesChecker(std::unique_ptr<detail::UpdatesCheckerImpl> impl);
    ~UpdatesChecker();
    UpdatesChecker(const UpdatesChecker&) = delete;
    UpdatesChecker& operator=(const UpdatesChecker&) = delete;

    // Starts a check for the name when none ran within the check period, and hands out a finished
    // check's answer once. Never waits for the network.
    std::optional<UpdateResponse> checkForUpdates(const std::string& pluginName);
    // Never offer this version again (for this host application and version).
    void skipUpdate(const std::string& pluginName, const Version& version) const;
    // Do not offer this version for the next 24 hours.
    void pauseUpdate(const std::string& pluginName, const Version& version) const;

private:
    std::unique_ptr<detail::UpdatesCheckerImpl> impl_;
};

// "Blender", "Nuke", "AfterEffects"; empty for any other value.
std::string toString(UpdatesChecker::Platform platform);

} // namespace wn
