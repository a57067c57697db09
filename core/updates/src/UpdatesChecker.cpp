// The update checker: one per (platform, host version), checks on a private pool, answers handed out
// once, and the JSON exchange with the update service.
#include "wn/detail/UpdatesCheckerImpl.h"

#include "http/Http.h"
#include "logging/Escaped.h"
#include "logging/Logging.h"
#include "networking/SslTcpClient.h"
#include "wn/detail/SkipPause.h"
#include "wn/utils/Environment.h"
#include "wn/utils/JsonNesting.h"
#include "wn/utils/Settings.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace wn {
namespace detail {
namespace {

using boost::property_tree::ptree;

constexpr std::int64_t CHECK_PERIOD_MICROSECONDS = 10800000000; // 3 hours
constexpr std::int64_t TEST_CHECK_PERIOD_MICROSECONDS = 600000000; // 10 minutes

// Each part is stored as text, so write_json emits the version fields as JSON strings such as "3"
// rather than as numbers.
ptree toPropertyTree(const Version& version)
{
    ptree tree;
    tree.put("major", std::to_string(version.major));
    tree.put("minor", std::to_string(version.minor));
    tree.put("patch", std::to_string(version.patch));
    return tree;
}

// Called only through the function-local static in settings(), so it runs once per process, on the
// first thread that asks.
UpdatesCheckerImpl::Settings initUpdateCheckerSettings()
{
    UpdatesCheckerImpl::Settings settings;
    std::string testVersion;
    if (utils::readEnvVar(UPDATER_TEST_AS_VERSION_ENV_VAR, testVersion)) {
        WN_LOG_DEBUG << "Update checker initialized with test version " << testVersion;
        settings.checkPeriodMicroseconds = TEST_CHECK_PERIOD_MICROSECONDS;
        // The variable's text is read as a version; a malformed or empty value gives whatever
        // readVersion leaves in a default Version.
        settings.pluginVersion = versionFromString(testVersion);
        std::random_device device("/dev/urandom");
        std::mt19937 generator(device());
        std::uniform_int_distribution<std::uint32_t> draw(0, 4294967295u);
        // A 32-bit draw fills only the four low bytes, and hexEncode writes the lowest byte first,
        // so the text ends in eight zeros and "T_" replaces the lowest byte; 0x12345678 gives
        // "T_56341200000000".
        settings.fingerprint = hexEncode(static_cast<std::uint64_t>(draw(generator)));
        settings.fingerprint.replace(0, 2, "T_");
    } else {
        settings.checkPeriodMicroseconds = CHECK_PERIOD_MICROSECONDS;
        settings.pluginVersion = version();
        // Outside test mode the fingerprint depends only on the machine identifier and the salt,
        // so it stays the same across runs on one machine while neither changes.
        settings.fingerprint = hexEncode(fingerprintHash(machineIdentifier(), fingerprintSalt()));
    }
    return settings;
}

} // namespace

std::string machineIdentifier()
{
    std::ifstream file("/etc/machine-id");
    std::string id;
    // Only the first line of the file is used; a missing file or an empty first line falls back to
    // the host name, and the result is empty when that fails too.
    if (file && std::getline(file, id) && !id.empty())
        return id;
    char name[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even when it is
    // cut short.
    if (gethostname(name, sizeof(name) - 1) == 0)
        return name;
    return {};
}

std::uint64_t fingerprintSalt()
{
    const utils::SettingsMap values = utils::loadSettings(UPDATER_SETTINGS_NAME, utils::SettingsAccess::OWNER_ONLY);
    const auto found = values.find(FINGERPRINT_SALT_KEY);
    if (found == values.end())
        return DEFAULT_FINGERPRINT_SALT;
    const std::string& text = found->second;
    // At most seven digits keeps stoull far from overflow and from throwing; the range check below
    // then rejects 0 and anything from 1048576 up.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return DEFAULT_FINGERPRINT_SALT;
    const std::uint64_t salt = std::stoull(text);
    return salt > 0 && salt < (1u << 20) ? salt : DEFAULT_FINGERPRINT_SALT;
}

std::string updaterUrl()
{
    // Read on every call, not cached, so a changed address takes effect on the next check.
    const utils::SettingsMap values = utils::loadSettings(UPDATER_SETTINGS_NAME, utils::SettingsAccess::OWNER_ONLY);
    const auto found = values.find(SERVICE_ADDRESS_KEY);
    const std::string address =
        found == values.end() || found->second.empty() ? DEFAULT_SERVICE_ADDRESS : found->second;
    // Only host[:port]: the scheme and the path are fixed.
    if (address.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-:") !=
        std::string::npos)
        throw http::Exception("Illegal address format");
    return std::string(UPDATER_URL_SCHEME) + "://" + address + UPDATER_URL_PATH;
}

std::string hexEncode(std::uint64_t value)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    // Byte 0 is the least significant and each byte gives its high digit first, so 0x0102 becomes
    // "0201000000000000".
    for (int byte = 0; byte < 8; ++byte) {
        const auto b = static_cast<unsigned>((value >> (8 * byte)) & 0xFF);
        text += DIGITS[b >> 4];
        text += DIGITS[b & 0xF];
    }
    return text;
}

std::uint64_t fingerprintHash(const std::string& machineId, std::uint64_t salt)
{
    std::uint64_t h = 0;
    for (const char c : machineId) {
        // Each char is sign-extended through signed char, so a byte such as 0xC3 enters the mix as
        // 0xFFFFFFFFFFFFFFC3, not 0xC3; changing this widening changes every fingerprint built
        // from such bytes.
        const auto widened = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(c)));
        h ^= (h << 6) + 0x9e3779b9u + (h >> 2) + widened;
    }
    // The salt is applied once, by XOR at the end; an empty identifier therefore yields the salt
    // itself.
    return h ^ salt;
}

std::string buildRequestBody(const UpdatesCheckerImpl::Settings& settings, const std::string& pluginName,
                             UpdatesChecker::Platform platform, const Version& platformVersion)
{
    // Keys are added one by one: put() would read dots in a key as a path.
    ptree data;
    // push_back keeps insertion order, so the keys appear in the JSON in exactly this order.
    data.push_back({"fingerprint", ptree(settings.fingerprint)});
    data.push_back({"os", ptree(utils::CURRENT_OS_NAME)});
    data.push_back({"plugin_name", ptree(pluginName)});
    data.push_back({"plugin_version", toPropertyTree(settings.pluginVersion)});
    data.push_back({"platform_name", ptree(toString(platform))});
    data.push_back({"platform_version", toPropertyTree(platformVersion)});
    ptree root;
    root.push_back({"action", ptree("check")});
    root.push_back({"data", data});
    std::ostringstream body;
    boost::property_tree::write_json(body, root, false);
    return body.str();
}

UpdatesChecker::UpdateResponse parseUpdateResponse(const std::string& json)
{
    // The property-tree reader recurses once per level: a deep enough answer would end the process.
    if (utils::jsonNestingDepth(json, MAX_ANSWER_NESTING) > MAX_ANSWER_NESTING)
        throw http::Exception("The answer is nested deeper than " + std::to_string(MAX_ANSWER_NESTING) + " levels");
    ptree tree;
    std::istringstream stream(json);
    boost::property_tree::read_json(stream, tree);
    UpdatesChecker::UpdateResponse response;
    // A missing key makes get or get_child throw ptree_bad_path, and a non-numeric version field
    // makes get<std::int32_t> throw ptree_bad_data; doUpdateCheckRequest turns both into no
    // answer.
    response.pluginName = tree.get<std::string>("plugin_name");
    const ptree& version = tree.get_child("plugin_version");
    response.version = Version(version.get<std::int32_t>("major"), version.get<std::int32_t>("minor"),
                               version.get<std::int32_t>("patch"));
    response.descriptionUrl = tree.get<std::string>("description_url");
    response.downloadUrl = tree.get<std::string>("url");
    response.message = tree.get<std::string>("message");
    return response;
}

UpdatesCheckerImpl::UpdatesCheckerImpl(Platform platform, const Version& platformVersion, Clock clock)
    : platform(platform), platformVersion(platformVersion), clock(std::move(clock))
{}

const UpdatesCheckerImpl::Settings& UpdatesCheckerImpl::settings()
{
    static const Settings instance = initUpdateCheckerSettings();
    return instance;
}

std::optional<UpdatesCheckerImpl::UpdateResponse> UpdatesCheckerImpl::checkForUpdates(const std::string& pluginName)
{
    // A check is started only when none is pending for the name and the period has passed, so the
    // first poll usually returns nothing and a later poll collects the result.
    auto pending = pendingRequests.find(pluginName);
    if (pending == pendingRequests.end()) {
        if (!canStartNewCheck(pluginName))
            return std::nullopt;
        pending = pendingRequests.emplace(pluginName, startCheck(pluginName)).first;
    }
    // While the future is not ready, nothing is returned and the check stays pending for the next
    // poll.
    if (!pending->second.isReady(0))
        return std::nullopt;
    // A result is handed out once: the future is taken and its entry erased, so the next poll
    // either waits out the period or starts a new check.
    std::optional<UpdateResponse> result = pending->second.get();
    pendingRequests.erase(pending);
    // The period counts from the poll that took the result out, whatever the result was.
    finishedRequests[pluginName].finishTime = clock();
    return result;
}

bool UpdatesCheckerImpl::canStartNewCheck(const std::string& pluginName) const
{
    const auto finished = finishedRequests.find(pluginName);
    if (finished == finishedRequests.end())
        return true;
    // Measured with the injected clock, so a new check starts only once that clock reaches the
    // recorded finish plus the period, even if it went back; with the 3-hour period, a poll 2 h 59
    // min after the finish still gives false.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock() - finished->second.finishTime);
    return elapsed.count() >= settings().checkPeriodMicroseconds;
}

threading::Future<std::optional<UpdatesCheckerImpl::UpdateResponse>>
UpdatesCheckerImpl::startCheck(const std::string& pluginName)
{
    // Shared by all checkers; lives until the library is unloaded, and ends before the TLS library and
    // the settings: both are made before it, so a check still running when the library goes away
    // finishes before they are destroyed.
    networking::initializeTls();
    static_cast<void>(settings());
    static threading::ThreadPool pool(threading::CONCURRENCY_LEVEL + 2, false);
    return threading::runParallel(
        [pluginName, platform = platform, platformVersion = platformVersion] {
            return doUpdateCheckRequest(pluginName, platform, platformVersion);
        },
        pool);
}

std::optional<UpdatesCheckerImpl::UpdateResponse>
UpdatesCheckerImpl::doUpdateCheckRequest(const std::string& pluginName, Platform platform,
                                         const Version& platformVersion)
{
    try {
        WN_LOG_DEBUG << "Update check request sent for " << pluginName;
        // The service address is read here, on the pool thread, for every check; an illegal
        // address throws and is caught below like any other failure.
        const std::string body = buildRequestBody(settings(), pluginName, platform, platformVersion);
        const http::Headers headers{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        const http::Response response = http::post(updaterUrl(), headers, body);
        // Status 200 is the only one that yields an answer; 204 and 404 both mean no update, and
        // any other status is logged with its escaped body.
        switch (response.statusCode) {
        case http::Response::OK: {
            UpdateResponse answer = parseUpdateResponse(response.messageBody);
            WN_LOG_DEBUG << "Recieved update response for " << logging::escaped(answer.pluginName) << "v"
                         << answer.version;
            // Skips and pauses are stored under the name the host asked for, not the answer's.
            if (shouldIgnoreUpdate(pluginName, answer.version, platform, platformVersion)) {
                WN_LOG_INFO << "    update is ignored (it is skipped or paused)";
                return std::nullopt;
            }
            return answer;
        }
        case http::Response::NoContent:
        case http::Response::NotFound:
            WN_LOG_DEBUG << "no updates available";
            return std::nullopt;
        default:
            WN_LOG_INFO << "update check request failed " << static_cast<int>(response.statusCode)
                        << logging::escaped(response.messageBody);
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        // Exceptions from building the body, the request, the parsing or the skip lookup all end
        // here and give no answer.
        WN_LOG_DEBUG << "error while checking for updates " << logging::escaped(error.what());
    } catch (...) {
        WN_LOG_DEBUG << "unknown error  while checking for updates";
    }
    return std::nullopt;
}

void UpdatesCheckerImpl::doSkipOrPause(const std::string& pluginName, const Version& version, bool skip) const
{
    try {
        // The current version comes from settings(), so in test mode skips and pauses are pruned
        // against the test version.
        const Version& current = settings().pluginVersion;
        const bool saved = skip ? processSkipRequest(pluginName, platform, platformVersion, version, current)
                                : processPauseRequest(pluginName, platform, platformVersion, version, current, clock());
        if (!saved) {
            WN_LOG_WARN << "Failed to save settings while processing " << (skip ? "skip" : "pause") << ".";
        }
    } catch (const std::exception& error) {
        WN_LOG_WARN << "error while processing skip/pause " << error.what();
    } catch (...) {
        WN_LOG_WARN << "unknown error while processing skip/pause";
    }
}

} // namespace detail

UpdatesChecker& UpdatesChecker::instance(Platform platform, const Version& platformVersion)
{
    // Freed when the library is unloaded; at most one checker per pair.
    static std::vector<std::shared_ptr<UpdatesChecker>> globalUpdatesCheckers;
    // Found by linear search on platform and host version; a new pair adds a checker that is kept
    // for the rest of the process.
    for (const auto& checker : globalUpdatesCheckers) {
        if (checker->impl_->getPlatform() == platform && checker->impl_->getPlatformVersion() == platformVersion)
            return *checker;
    }
    globalUpdatesCheckers.push_back(
        std::make_shared<UpdatesChecker>(std::make_unique<detail::UpdatesCheckerImpl>(platform, platformVersion)));
    // The reference stays valid when the vector grows, because it points at the shared object, not
    // at the vector's element.
    return *globalUpdatesCheckers.back();
}

UpdatesChecker::UpdatesChecker(std::unique_ptr<detail::UpdatesCheckerImpl> impl) : impl_(std::move(impl)) {}

UpdatesChecker::~UpdatesChecker() = default;

std::optional<UpdatesChecker::UpdateResponse> UpdatesChecker::checkForUpdates(const std::string& pluginName)
{
    return impl_->checkForUpdates(pluginName);
}

void UpdatesChecker::skipUpdate(const std::string& pluginName, const Version& version) const
{
    impl_->doSkipOrPause(pluginName, version, true);
}

void UpdatesChecker::pauseUpdate(const std::string& pluginName, const Version& version) const
{
    impl_->doSkipOrPause(pluginName, version, false);
}

std::string toString(UpdatesChecker::Platform platform)
{
    switch (platform) {
    case UpdatesChecker::Platform::Blender:
        return "Blender";
    case UpdatesChecker::Platform::Nuke:
        return "Nuke";
    case UpdatesChecker::Platform::AfterEffects:
        return "AfterEffects";
    }
    // A value outside the three listed platforms gives an empty string, which then also goes into
    // setting keys and requests.
    return {};
}

} // namespace wn
