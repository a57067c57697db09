// The update checker against a TLS server of our own: one exchange per period, answers handed out
// once, failures quiet for a period, skipped versions dropped, and the exact request.
#include "wn/detail/UpdatesCheckerImpl.h"

#include "http/Http.h"
#include "networking/Client.h"
#include "wn/detail/SkipPause.h"
#include "wn/utils/Paths.h"
#include "wn/utils/Settings.h"

#include "updates_testing/TestSupport.h"

#include <testsupport/CoreDebugLogging.h>

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono;
using updates_test::LogCapture;
using updates_test::TestServer;
using wn::Version;
using wn::detail::UpdatesCheckerImpl;
using Platform = wn::UpdatesChecker::Platform;

// The answer the tests expect to parse: minor comes as the string "4", and the unknown field "x"
// does not stop it.
const std::string ANSWER_BODY = R"({"plugin_name":"SolidWatch","plugin_version":{"major":2023,"minor":"4","patch":0},)"
                                R"("description_url":"https://d/notes","url":"https://d/get","message":"New!","x":1})";

std::string reply(int status, const std::string& body)
{
    // A raw HTTP reply with a fixed reason phrase and a JSON content type, which the test server
    // sends as it stands.
    return "HTTP/1.1 " + std::to_string(status) + " Reason\r\nContent-Type: application/json\r\n\r\n" + body;
}

// A status-200 reply of exactly `size` bytes whose body is one JSON string.
std::string oneStringReply(std::size_t size)
{
    const std::string head = reply(200, "\"");
    // The filler is size less the head (which holds the opening quote) less the closing quote, so
    // size must be larger than the head.
    return head + std::string(size - head.size() - 1, 'a') + "\"";
}

std::string bodyOf(const std::string& request)
{
    // The body is whatever follows the first blank line; the request is expected to have one.
    return request.substr(request.find("\r\n\r\n") + 4);
}

class UpdatesChecker : public ::testing::Test {
protected:
    void SetUp() override
    {
        updates_test::usePrivateHome();
        // Trusting the test CA lets the checker's TLS exchange with the local server verify.
        updates_test::installBundledCa();
        LogCapture::install();
        // Clearing the log means hasMessage sees this test's messages alone.
        LogCapture::clear();
        name = std::string("Plugin") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    void startServer(const std::string& answer)
    {
        // emplace destroys any earlier server first, so a loop can start one per case.
        server.emplace(
            updates_test::TlsIdentity{updates_test::certificates().localCert, updates_test::certificates().localKey},
            answer);
        // Checks are pointed at this server through the updater's settings rather than through a
        // constructor argument.
        useServiceAddress("127.0.0.1:" + std::to_string(server->port()));
    }

    static void useServiceAddress(const std::string& address)
    {
        ASSERT_TRUE(wn::utils::saveSettings(wn::detail::UPDATER_SETTINGS_NAME,
                                            {{wn::detail::SERVICE_ADDRESS_KEY, address}},
                                            wn::utils::SettingsAccess::OWNER_ONLY));
    }

    UpdatesCheckerImpl makeChecker(const Version& host = {23, 5, 0})
    {
        // The checker's clock returns the fixture's now, read through this at each call, so tests
        // move time by changing now.
        return UpdatesCheckerImpl(Platform::AfterEffects, host, [this] { return now; });
    }

    // Polls until the check has finished (its finish time is set); returns the answer, if any.
    std::optional<UpdatesCheckerImpl::UpdateResponse> finish(UpdatesCheckerImpl& checker)
    {
        std::optional<UpdatesCheckerImpl::UpdateResponse> answer;
        const auto giveUp = steady_clock::now() + seconds(20);
        // Each poll may return the answer; a check counts as finished once no new one may start,
        // and 20 seconds bound a stuck exchange.
        while (checker.canStartNewCheck(name) && steady_clock::now() < giveUp) {
            answer = checker.checkForUpdates(name);
            if (answer)
                break;
            std::this_thread::sleep_for(milliseconds(5));
        }
        EXPECT_FALSE(checker.canStartNewCheck(name)) << "the check did not finish";
        return answer;
    }

    std::string name;
    // A fixed start time, moved only by the tests themselves.
    system_clock::time_point now = system_clock::time_point(seconds(1700000000));
    std::optional<TestServer> server;
};

TEST_F(UpdatesChecker, HandsOutTheAnswerOnceAndChecksAgainOnlyAfterThePeriod)
{
    startServer(reply(200, ANSWER_BODY));
    UpdatesCheckerImpl checker = makeChecker();
    EXPECT_FALSE(checker.checkForUpdates(name)) << "the first poll starts the check";
    const auto answer = finish(checker);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->pluginName, "SolidWatch");
    EXPECT_TRUE(answer->version == Version(2023, 4, 0));
    EXPECT_EQ(answer->descriptionUrl, "https://d/notes");
    EXPECT_EQ(answer->downloadUrl, "https://d/get");
    EXPECT_EQ(answer->message, "New!");
    EXPECT_TRUE(LogCapture::hasMessage("Update check request sent for " + name));
    EXPECT_TRUE(LogCapture::hasMessage("Recieved update response for SolidWatchv2023.4.0"));

    ASSERT_EQ(server->requests().size(), 1u);
    const std::string request = server->requests()[0];
    const std::string body = bodyOf(request);
    // The fingerprint differs per machine, so the expected body is built from it.
    const std::string& fingerprint = UpdatesCheckerImpl::settings().fingerprint;
    // The request must match byte for byte; Content-Length counts the body with its trailing
    // newline.
    EXPECT_EQ(request,
              "POST /wnupdater/update HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
              "Accept: application/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nContent-Type: application/json\r\n\r\n" + body);
    // plugin_version is the library's own 2023.3.0, sent as strings.
    EXPECT_EQ(body,
              R"({"action":"check","data":{"fingerprint":")" + fingerprint + R"(","os":"OS X","plugin_name":")" + name +
                  R"(","plugin_version":{"major":"2023","minor":"3","patch":"0"},)"
                  R"("platform_name":"AfterEffects","platform_version":{"major":"23","minor":"5","patch":"0"}}})"
                  "\n");

    // Quiet for three hours from the poll that took the answer out.
    now += microseconds(10800000000 - 1);
    // Polls within the period return nothing and start no exchange; one microsecond later, at
    // exactly 10800000000 µs, a new check may start.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(checker.checkForUpdates(name));
    EXPECT_FALSE(checker.canStartNewCheck(name));
    now += microseconds(1);
    EXPECT_TRUE(checker.canStartNewCheck(name));
    EXPECT_TRUE(finish(checker));
    EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(UpdatesChecker, RepeatedPollsStartOneExchange)
{
    startServer(reply(204, ""));
    UpdatesCheckerImpl checker = makeChecker();
    // Twenty polls while one exchange is under way still send a single request.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(checker.checkForUpdates(name));
        std::this_thread::sleep_for(milliseconds(2));
    }
    finish(checker);
    EXPECT_FALSE(checker.checkForUpdates(name));
    EXPECT_EQ(server->requests().size(), 1u);
}

struct FailureCase {
    std::string reply;
    std::string record; // the log message, or its beginning when it ends with "..."
};

TEST_F(UpdatesChecker, FailedOrEmptyExchangesGiveNoAnswerAndBlockTheNameForAPeriod)
{
    const std::vector<FailureCase> cases{
        {reply(500, "oops"), "update check request failed 500oops"},
        {reply(299, "odd"), "update check request failed -1odd"},
        {reply(204, ""), "no updates available"},
        {reply(404, "none"), "no updates available"},
        {reply(200, "{not json"), "error while checking for updates ..."},
        {reply(
             200,
             R"({"plugin_name":"S","plugin_version":{"major":1,"minor":2,"patch":3},"description_url":"d","url":"u"})"),
         "error while checking for updates No such node (message)"},
        {reply(
             200,
             R"({"plugin_name":"S","plugin_version":{"major":"x","minor":2,"patch":3},"description_url":"d","url":"u","message":"m"})"),
         "error while checking for updates conversion of data to type \"i\" failed"},
        {"HTTP/1.0 200 OK\r\n\r\n", "error while checking for updates Incorrect server response"},
        // Hostile answers: nesting deep enough to exhaust a recursive parser's stack, a reply of the
        // largest size made of one string, and terminal escapes meant for whoever reads the log.
        {reply(200, std::string(80000, '[')),
         "error while checking for updates The answer is nested deeper than 64 levels"},
        {oneStringReply(networking::MAX_REPLY_SIZE), "error while checking for updates ..."},
        {reply(500, "\x1B[2J\x1B]0;owned\x07\r\nforged line\xC2\x9B"),
         "update check request failed 500\\x1B[2J\\x1B]0;owned\\x07\\x0D\\x0Aforged line\\u009B"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.reply);
        LogCapture::clear();
        startServer(c.reply);
        UpdatesCheckerImpl checker = makeChecker();
        EXPECT_FALSE(finish(checker));
        EXPECT_EQ(server->requests().size(), 1u);
        // A trailing "..." matches as a prefix, where the parser's own wording is not fixed by the
        // test.
        if (c.record.ends_with("...")) {
            EXPECT_TRUE(LogCapture::hasMessageStartingWith(c.record.substr(0, c.record.size() - 3)));
        } else {
            EXPECT_TRUE(LogCapture::hasMessage(c.record)) << ::testing::PrintToString(LogCapture::messages());
        }
        // Every message, in every case, must be free of ESC, BEL, CR and LF, so a reply cannot
        // forge or garble log lines.
        for (const std::string& message : LogCapture::messages()) {
            EXPECT_EQ(message.find_first_of("\x1B\x07\r\n"), std::string::npos) << message;
        }
        // A failed or empty exchange still blocks the name until the period ends; three hours
        // later a check may start again.
        EXPECT_FALSE(checker.checkForUpdates(name));
        now += hours(3);
        EXPECT_TRUE(checker.canStartNewCheck(name));
    }
}

TEST_F(UpdatesChecker, UnreachableOrMalformedServiceAddressIsALoggedFailure)
{
    // A server is opened and closed to get a port on which nothing listens.
    unsigned short freePort = 0;
    {
        TestServer closed(std::nullopt, "");
        freePort = closed.port();
    }
    useServiceAddress("127.0.0.1:" + std::to_string(freePort));
    UpdatesCheckerImpl checker = makeChecker();
    EXPECT_FALSE(finish(checker));
    EXPECT_TRUE(LogCapture::hasMessageStartingWith("error while checking for updates Failed to connect to 127.0.0.1:" +
                                                   std::to_string(freePort) + ". Please check"));

    // A path and query in the address are not accepted; a fresh checker with another host version
    // makes a separate check.
    useServiceAddress("127.0.0.1/elsewhere?x=");
    UpdatesCheckerImpl other = makeChecker({24, 0, 0});
    EXPECT_FALSE(finish(other));
    EXPECT_TRUE(LogCapture::hasMessage("error while checking for updates Illegal address format"));
}

TEST_F(UpdatesChecker, SkippedOrPausedVersionIsNotHandedOut)
{
    startServer(reply(200, ANSWER_BODY));
    UpdatesCheckerImpl checker = makeChecker();
    // The version is skipped before the check, so the parsed answer is dropped and logged instead
    // of handed out.
    checker.doSkipOrPause(name, {2023, 4, 0}, true);
    EXPECT_FALSE(finish(checker));
    EXPECT_TRUE(LogCapture::hasMessage("    update is ignored (it is skipped or paused)"));

    // A pause under another host version, taken with the checker's clock.
    UpdatesCheckerImpl newer = makeChecker({24, 0, 0});
    newer.doSkipOrPause(name, {2023, 4, 0}, false);
    // The end is the checker's clock plus 86400 seconds, and the key names host 24.0.0.
    EXPECT_EQ(wn::utils::loadSettings(name).at("AfterEffects-24.0.0-paused-update-versions"),
              "1 2023.4.0 " + std::to_string(1700000000 + 86400));
}

TEST_F(UpdatesChecker, FailingToStoreAChoiceIsLoggedNotThrown)
{
    wn::detail::UpdatesCheckerImpl checker = makeChecker();
    // "../x" is refused as a settings name; both choices log a failure and return normally.
    checker.doSkipOrPause("../x", {2023, 4, 0}, true);
    checker.doSkipOrPause("../x", {2023, 4, 0}, false);
    EXPECT_TRUE(LogCapture::hasMessage("Failed to save settings while processing skip."));
    EXPECT_TRUE(LogCapture::hasMessage("Failed to save settings while processing pause."));
}

TEST(UpdatesCheckerInstances, OnePerPlatformAndHostVersion)
{
    // instance gives one shared checker per pair of platform and host version.
    auto& a = wn::UpdatesChecker::instance(Platform::AfterEffects, {23, 5, 0});
    EXPECT_EQ(&a, &wn::UpdatesChecker::instance(Platform::AfterEffects, {23, 5, 0}));
    EXPECT_NE(&a, &wn::UpdatesChecker::instance(Platform::AfterEffects, {24, 0, 0}));
    EXPECT_NE(&a, &wn::UpdatesChecker::instance(Platform::Nuke, {23, 5, 0}));
}

TEST(UpdatesCheckerProtocol, PlatformNames)
{
    EXPECT_EQ(wn::toString(Platform::Blender), "Blender");
    EXPECT_EQ(wn::toString(Platform::Nuke), "Nuke");
    EXPECT_EQ(wn::toString(Platform::AfterEffects), "AfterEffects");
    // A value outside the enumerators gives an empty name.
    EXPECT_EQ(wn::toString(static_cast<Platform>(7)), "");
}

TEST(UpdatesCheckerProtocol, RequestBodyEscapesTextAsThePropertyTreeWriterDoes)
{
    // The plug-in version {1, -1, 30} is reported as strings, -1 included.
    const UpdatesCheckerImpl::Settings settings{0, {1, -1, 30}, "0123456789ABCDEF"};
    const std::string body =
        wn::detail::buildRequestBody(settings, "a/b\"c\\d\te\x01\x7f\xc3\xa9.f", Platform::Nuke, {13, 0, 2});
    EXPECT_EQ(body,
              R"({"action":"check","data":{"fingerprint":"0123456789ABCDEF","os":"OS X",)"
              R"("plugin_name":"a\/b\"c\\d\te\u0001)"
              "\x7f\xc3\xa9"
              R"(.f","plugin_version":{"major":"1",)"
              R"("minor":"-1","patch":"30"},"platform_name":"Nuke","platform_version":{"major":"13",)"
              R"("minor":"0","patch":"2"}}})"
              "\n");
}

TEST(UpdatesCheckerProtocol, AnswerVersionFieldsAreNumbersOrDigitStrings)
{
    // Version fields may be numbers or digit strings, with keys in any order; a missing field or a
    // fraction such as 2.5 throws.
    const auto answer = wn::detail::parseUpdateResponse(
        R"({"message":"m","url":"u","description_url":"d","plugin_version":{"patch":"7","minor":12,"major":"2024"},"plugin_name":"P"})");
    EXPECT_EQ(answer.pluginName, "P");
    EXPECT_TRUE(answer.version == Version(2024, 12, 7));
    EXPECT_THROW(wn::detail::parseUpdateResponse(R"({"plugin_name":"P"})"), std::exception);
    EXPECT_THROW(
        wn::detail::parseUpdateResponse(
            R"({"message":"m","url":"u","description_url":"d","plugin_version":{"major":1,"minor":2.5,"patch":0},"plugin_name":"P"})"),
        std::exception);
}

TEST(UpdatesCheckerProtocol, FingerprintIsTheSaltedHashInHex)
{
    // hexEncode writes the lowest byte first, each byte as two upper-case digits.
    EXPECT_EQ(wn::detail::hexEncode(0x0102030405060708u), "0807060504030201");
    // With no characters the combining step never runs, and the result is the salt.
    EXPECT_EQ(wn::detail::fingerprintHash("", wn::detail::DEFAULT_FINGERPRINT_SALT),
              wn::detail::DEFAULT_FINGERPRINT_SALT);
    // h = 0 ^ (0 + 0x9e3779b9 + 0 + 'a'); bytes above 0x7F count as negative numbers.
    EXPECT_EQ(wn::detail::fingerprintHash("a", 0), 0x9e3779b9u + 97u);
    EXPECT_EQ(wn::detail::fingerprintHash("\xff", 0), 0x9e3779b9u - 1u);
    const std::uint64_t h1 = 0x9e3779b9u + 97u;
    // Each character c folds in as h ^ ((h << 6) + 0x9e3779b9 + (h >> 2) + c), starting from 0,
    // and the salt is XORed in at the end.
    EXPECT_EQ(wn::detail::fingerprintHash("ab", 5), (h1 ^ ((h1 << 6) + 0x9e3779b9u + (h1 >> 2) + 98u)) ^ 5u);

    const auto& settings = UpdatesCheckerImpl::settings();
    EXPECT_TRUE(std::regex_match(settings.fingerprint, std::regex("[0-9A-F]{16}"))) << settings.fingerprint;
    // The check period of 10800000000 µs is three hours.
    EXPECT_EQ(settings.checkPeriodMicroseconds, 10800000000);
    EXPECT_TRUE(settings.pluginVersion == wn::version());
    // The default salt lies in [100000, 2^20).
    EXPECT_GE(wn::detail::DEFAULT_FINGERPRINT_SALT, 100000u);
    EXPECT_LT(wn::detail::DEFAULT_FINGERPRINT_SALT, 1u << 20);
}

// The service address and the salt decide where checks go and what they reveal: another local user
// must not be able to change or read them.
TEST(UpdatesCheckerProtocol, ServiceSettingsAreReadableAndWritableByTheirOwnerAlone)
{
    updates_test::usePrivateHome();
    const auto file =
        wn::utils::getCorvaneDir() / "settings" / (std::string(wn::detail::UPDATER_SETTINGS_NAME) + ".ini");
    const auto modeOf = [](const boost::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        // Only the permission bits of the mode are kept.
        return info.st_mode & 0777;
    };
    // Reading the salt leaves the settings file and its lock file in place, both readable and
    // writable by the owner only.
    EXPECT_EQ(wn::detail::fingerprintSalt(), wn::detail::DEFAULT_FINGERPRINT_SALT);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.string() + ".lock"), 0600u);

    // A file left open to everyone (as older versions made it) is tightened on first use.
    ASSERT_TRUE(wn::utils::saveSettings(wn::detail::UPDATER_SETTINGS_NAME,
                                        {{wn::detail::SERVICE_ADDRESS_KEY, "example.org:8443"}}));
    // Saved without an access argument, the file gets 0666; reading the address through updaterUrl
    // tightens the file and its lock to 0600.
    EXPECT_EQ(modeOf(file), 0666u);
    EXPECT_EQ(wn::detail::updaterUrl(), "https://example.org:8443/wnupdater/update");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.string() + ".lock"), 0600u);

    // A plug-in's choices, open to everyone, are never stored under the service's name.
    EXPECT_FALSE(wn::detail::processSkipRequest(wn::detail::UPDATER_SETTINGS_NAME, Platform::AfterEffects, {23, 5, 0},
                                                {1, 4, 0}, {1, 3, 0}));
    // The refused request leaves the service file's mode untouched.
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(UpdatesCheckerProtocol, FingerprintSaltComesFromTheSettingsWithinItsRange)
{
    updates_test::usePrivateHome();
    const std::uint64_t fallback = wn::detail::DEFAULT_FINGERPRINT_SALT;
    EXPECT_EQ(wn::detail::fingerprintSalt(), fallback);
    // Only a plain decimal in [1, 1048575] is taken; zero, too large, negative, trailing text,
    // inner blanks, empty and overflowing values fall back to the default.
    const std::vector<std::pair<std::string, std::uint64_t>> cases{
        {"123456", 123456},    {"1", 1},
        {"1048575", 1048575},  {"0", fallback},
        {"1048576", fallback}, {"-5", fallback},
        {"12a", fallback},     {"12 3", fallback},
        {"", fallback},        {"99999999999999999999999", fallback}};
    for (const auto& [text, salt] : cases) {
        ASSERT_TRUE(wn::utils::saveSettings(wn::detail::UPDATER_SETTINGS_NAME,
                                            {{wn::detail::FINGERPRINT_SALT_KEY, text}},
                                            wn::utils::SettingsAccess::OWNER_ONLY));
        EXPECT_EQ(wn::detail::fingerprintSalt(), salt) << text;
    }
    // The machine identifier is non-empty and the same on each call.
    EXPECT_FALSE(wn::detail::machineIdentifier().empty());
    EXPECT_EQ(wn::detail::machineIdentifier(), wn::detail::machineIdentifier());
}

} // namespace
