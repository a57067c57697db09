// The update check through the C interface, against a TLS server on 127.0.0.1 with the test CA.
#include "corvane/wn.h"

#include "support/LastError.h"
#include "updates_testing/TestSupport.h"

#include "wn/detail/UpdatesCheckerImpl.h"
#include "wn/utils/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::takeLastError;

// Canned raw HTTP reply that the test server sends back. Note that minor is the JSON string "4",
// which the version accessor later reads back as the integer 4.
const std::string ANSWER = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
                           R"({"plugin_name":"SolidWatch","plugin_version":{"major":2023,"minor":"4","patch":1},)"
                           R"("description_url":"https://d/notes","url":"https://d/get","message":"New!"})";

class Updates : public ::testing::Test {
protected:
    // Runs before every test. It switches to a private home and installs the bundled CA, then
    // saves the updater settings.
    void SetUp() override
    {
        updates_test::usePrivateHome();
        updates_test::installBundledCa();
        // A closed port unless a test starts a server: no test reaches beyond this machine.
        useServiceAddress("127.0.0.1:1");
    }

    // ASSERT_TRUE needs a void function, so a failed save returns from this helper only, and the
    // calling test keeps running.
    static void useServiceAddress(const std::string& address)
    {
        ASSERT_TRUE(
            wn::utils::saveSettings(wn::detail::UPDATER_SETTINGS_NAME, {{wn::detail::SERVICE_ADDRESS_KEY, address}}));
    }

    // The per-name state of a checker instance, such as an answer already handed out, stays apart
    // between tests. This matters because instances are shared, as the next test shows. Example:
    // "CapiTheFirstPollHasNoAnswerAndIsNoFailure".
    std::string uniqueName() const
    {
        return std::string("Capi") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

// Copies the text out, then frees the handle. A null handle is recorded as a test failure and
// yields "", and delete is still called on it.
std::string take(wn_string* text)
{
    EXPECT_NE(text, nullptr);
    std::string copy = text ? wn_string_c_str(text) : "";
    wn_string_delete(text);
    return copy;
}

TEST_F(Updates, OneCheckerPerPlatformAndHostVersion)
{
    wn_UpdatesChecker* first = wn_UpdatesChecker_instance(2, {23, 5, 0});
    ASSERT_NE(first, nullptr);
    // The same platform and host version return the same cached instance, while another host
    // version gets a separate one.
    EXPECT_EQ(wn_UpdatesChecker_instance(2, {23, 5, 0}), first);
    wn_UpdatesChecker* other = wn_UpdatesChecker_instance(2, {24, 0, 0});
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // Platform numbers outside 0 to 2 give null plus error code 1 with this exact message.
    EXPECT_EQ(wn_UpdatesChecker_instance(3, {23, 5, 0}), nullptr);
    EXPECT_EQ(takeLastError(),
              LastError(1, "Invalid platform number 3: expected 0 (Blender), 1 (Nuke) or 2 (AfterEffects)."));
}

TEST_F(Updates, TheFirstPollHasNoAnswerAndIsNoFailure)
{
    wn_UpdatesChecker* checker = wn_UpdatesChecker_instance(2, {23, 5, 0});
    // Null here means no answer is ready yet, not a failure, so the last error stays clear.
    EXPECT_EQ(wn_UpdatesChecker_checkForUpdates(checker, uniqueName().c_str()), nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST_F(Updates, AnAnswerReadsBackThroughItsAccessorsEachANewString)
{
    updates_test::TestServer server(
        updates_test::TlsIdentity{updates_test::certificates().localCert, updates_test::certificates().localKey},
        ANSWER);
    useServiceAddress("127.0.0.1:" + std::to_string(server.port()));
    // Version 23.6.0 is used by no other test, so this instance is not one already created with
    // the closed-port address.
    wn_UpdatesChecker* checker = wn_UpdatesChecker_instance(2, {23, 6, 0});
    const std::string name = uniqueName();

    wn_UpdateResponse* answer = nullptr;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 5 ms until an answer arrives or 20 seconds pass. Each null result just means
    // "not yet".
    while (!answer && std::chrono::steady_clock::now() < giveUp) {
        answer = wn_UpdatesChecker_checkForUpdates(checker, name.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    wn_string* pluginName = wn_UpdateResponse_pluginName(answer);
    wn_string* again = wn_UpdateResponse_pluginName(answer);
    // Every accessor call allocates a fresh wn_string that the caller must free, so two calls give
    // two distinct pointers.
    EXPECT_NE(pluginName, again);
    EXPECT_EQ(take(pluginName), "SolidWatch");
    EXPECT_EQ(take(again), "SolidWatch") << "freeing one string leaves the other";
    const wn_Version version = wn_UpdateResponse_version(answer);
    EXPECT_EQ(std::vector<int>({version.major, version.minor, version.patch}), std::vector<int>({2023, 4, 1}));
    EXPECT_EQ(take(wn_UpdateResponse_descriptionUrl(answer)), "https://d/notes");
    EXPECT_EQ(take(wn_UpdateResponse_downloadUrl(answer)), "https://d/get");
    EXPECT_EQ(take(wn_UpdateResponse_message(answer)), "New!");
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_UpdateResponse_delete(answer);

    // Once an answer has been taken for a name, checking that name again returns null.
    EXPECT_EQ(wn_UpdatesChecker_checkForUpdates(checker, name.c_str()), nullptr) << "an answer is handed out once";

    wn_UpdatesChecker_skipUpdate(checker, name.c_str(), version);
    wn_UpdatesChecker_pauseUpdate(checker, name.c_str(), version);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST_F(Updates, InvalidHandlesAndNamesFailWithoutTouchingAnything)
{
    // Deleting a null response is accepted with no error.
    wn_UpdateResponse_delete(nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    wn_UpdatesChecker* checker = wn_UpdatesChecker_instance(1, {14, 0, 0});
    EXPECT_EQ(wn_UpdatesChecker_checkForUpdates(checker, nullptr), nullptr);
    EXPECT_EQ(takeLastError(), LastError(1, "The argument 'pluginName' must not be null."));
    wn_UpdatesChecker_skipUpdate(nullptr, "Plugin", {1, 2, 3});
    EXPECT_EQ(takeLastError(), capi_test::invalidHandle("wn_UpdatesChecker"));

    // A checker pointer passed as a response fails the handle check. The version accessor then
    // reports -1 in all three fields.
    const wn_Version none = wn_UpdateResponse_version(reinterpret_cast<wn_UpdateResponse*>(checker));
    EXPECT_EQ(std::vector<int>({none.major, none.minor, none.patch}), std::vector<int>({-1, -1, -1}));
    EXPECT_EQ(takeLastError(), capi_test::invalidHandle("wn_UpdateResponse"));
    // String accessors return null on an invalid handle and set the same invalid-handle error.
    EXPECT_EQ(wn_UpdateResponse_message(nullptr), nullptr);
    EXPECT_EQ(takeLastError(), capi_test::invalidHandle("wn_UpdateResponse"));
}

} // namespace
