// The state and the exchange behind wn::UpdatesChecker: pending and finished checks per plug-in
// name, the per-process settings, and the JSON request and answer of the update service.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "threading/ThreadPool.h"
#include "wn/UpdatesChecker.h"

namespace wn::detail {

class UpdatesCheckerImpl {
public:
    using Platform = UpdatesChecker::Platform;
    using UpdateResponse = UpdatesChecker::UpdateResponse;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Fixed for the life of the process; test mode (CORVANE_UPDATER_TEST_AS_VERSION present, even
    // empty) shortens the period, claims the variable's version and uses a random fingerprint.
    struct Settings {
        std::int64_t checkPeriodMicroseconds = 0;
        Version pluginVersion;
        std::string fingerprint;
    };

    struct FinishedRequestsInfo {
        std::chrono::system_clock::time_point finishTime;
    };

    // The clock decides when a plug-in name may be checked again.
    UpdatesCheckerImpl(
        Platform platform, const Version& platformVersion,
        Clock clock = [] { return std::chrono::system_clock::now(); });

    std::optional<UpdateResponse> checkForUpdates(const std::string& pluginName);
    bool canStartNewCheck(const std::string& pluginName) const;
    threading::Future<std::optional<UpdateResponse>> startCheck(const std::string& pluginName);
    // One exchange with the update service; every failure becomes no answer and a log record.
    static std::optional<UpdateResponse> doUpdateCheckRequest(const std::string& pluginName, Platform platform,
                                                              const Version& platformVersion);
    // Stores a skip (or a pause); failures are logged, never thrown.
    void doSkipOrPause(const std::string& pluginName, const Version& version, bool skip) const;

    Platform getPlatform() const { return platform; }
    const Version& getPlatformVersion() const { return platformVersion; }

    static const Settings& settings();

private:
    Platform platform;
    Version platformVersion;
    Clock clock;
    std::map<std::string, FinishedRequestsInfo> finishedRequests;
    std::map<std::string, threading::Future<std::optional<UpdateResponse>>> pendingRequests;
};

// The environment variable that switches test mode on.
inline constexpr const char* UPDATER_TEST_AS_VERSION_ENV_VAR = "CORVANE_UPDATER_TEST_AS_VERSION";
// Fixed parts of the update service's address; its host[:port] is the setting below.
inline constexpr const char* UPDATER_URL_SCHEME = "https";
inline constexpr const char* UPDATER_URL_PATH = "/wnupdater/update";

// Settings of the update service (a named settings map): "service-address" holds host[:port], read
// when a check starts; "fingerprint-salt" the salt of the machine fingerprint, read once.
inline constexpr const char* UPDATER_SETTINGS_NAME = "CorvaneUpdater";
inline constexpr const char* SERVICE_ADDRESS_KEY = "service-address";
inline constexpr const char* FINGERPRINT_SALT_KEY = "fingerprint-salt";
inline constexpr const char* DEFAULT_SERVICE_ADDRESS = "updates.corvane.invalid:443";
inline constexpr std::uint64_t DEFAULT_FINGERPRINT_SALT = 739153;

// "https://<service address>/wnupdater/update"; throws http::Exception for an address that is not
// host[:port].
std::string updaterUrl();
// The fingerprint salt from the settings; a value that is not a whole number in [1, 2^20) gives the
// default. Read once per process by settings(); never logged.
std::uint64_t fingerprintSalt();
// The text the fingerprint is hashed from: the system's machine id, else the host name.
std::string machineIdentifier();
// The eight bytes least significant first, two upper-case hex digits each.
std::string hexEncode(std::uint64_t value);
// The machine fingerprint's hash of an identifier text, finished with the salt.
std::uint64_t fingerprintHash(const std::string& machineId, std::uint64_t salt);
// The compact JSON request, ending with a line feed.
std::string buildRequestBody(const UpdatesCheckerImpl::Settings& settings, const std::string& pluginName,
                             UpdatesChecker::Platform platform, const Version& platformVersion);
// The deepest nesting of arrays and objects an answer may have.
inline constexpr std::size_t MAX_ANSWER_NESTING = 64;
// Reads the answer of status 200; throws when it nests deeper than MAX_ANSWER_NESTING, a key is
// missing or a version field is not a number.
UpdatesChecker::UpdateResponse parseUpdateResponse(const std::string& json);

} // namespace wn::detail
