// The update checker binding against the core's real checker and a TLS server on 127.0.0.1 with the
// test CA.
#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/UpdatesChecker.h"
#include "updates_testing/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using corvane::wn::UpdatesChecker;
using corvane::wn::Version;

// Builds a complete HTTP 200 reply whose JSON body gives the minor version as the string "4" and
// the other parts as numbers; the test at 178 expects Version{2023, 4, 1}, so that string is read
// as the number 4. `message` is spliced between quotes without escaping, so callers pass text
// without quotes or backslashes.
std::string answer(const std::string& message)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
           R"({"plugin_name":"SolidWatch","plugin_version":{"major":2023,"minor":"4","patch":1},)"
           R"("description_url":"https://d/notes","url":"https://d/get","message":")" +
        message + R"("})";
}

class UpdatesCheckerTest : public ::testing::Test {
protected:
    // Runs before every test, so each test starts with its own home, the test CA trusted, and no
    // reachable service until it starts a server.
    void SetUp() override
    {
        updates_test::usePrivateHome();
        updates_test::trustTestCaByDefaultFile();
        // A closed port unless a test starts a server: no test reaches beyond this machine.
        updates_test::useServiceAddress("127.0.0.1:1");
    }

    // Gives each test its own plug-in name, e.g. "BindingNoAnswerBeforeARequestFinished", so
    // requests of different tests never share a name.
    static std::string uniqueName()
    {
        return std::string("Binding") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Polls until the core has an answer, for at most 20 s.
    static std::optional<UpdatesChecker::Response> pollUntilAnswered(const UpdatesChecker& checker,
                                                                     const std::string& name)
    {
        // At 5 ms between tries this is at most about 4000 calls; the first non-empty answer ends
        // the loop.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (auto response = checker.checkForUpdates(name)) {
                return response;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    static updates_test::TlsIdentity localIdentity()
    {
        return {updates_test::certificates().localCert, updates_test::certificates().localKey};
    }
};

TEST_F(UpdatesCheckerTest, PlatformsAreDeclaredInOrderWithTheCoresNumbersAndPrintAsTheirNames)
{
    // Declaration order differs from the core's numbers: the second field is the number the core
    // expects for each platform.
    const std::vector<std::tuple<UpdatesChecker::Platform, std::uint32_t, const char*>> cases = {
        {UpdatesChecker::Platform::Nuke, 1, "Nuke"},
        {UpdatesChecker::Platform::AfterEffects, 2, "AfterEffects"},
        {UpdatesChecker::Platform::Blender, 0, "Blender"},
    };
    for (const auto& [platform, number, name] : cases) {
        EXPECT_STREQ(corvane::wn::toString(platform), name);
        const UpdatesChecker checker(platform, Version{23, 5, 0});
        // Equal handles show that the binding asks the core for the checker of exactly that number
        // and version.
        EXPECT_EQ(checker.handle(), wn_UpdatesChecker_instance(number, wn_Version{23, 5, 0})) << name;
    }
    // Checked after the three valid constructions and before the invalid one, so no core error is
    // left pending by them.
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
    // 3 is outside the three declared platforms and must raise rather than reach the core with an
    // unknown number.
    EXPECT_THROW(UpdatesChecker(static_cast<UpdatesChecker::Platform>(3), Version{23, 5, 0}),
                 corvane::wn::UknownExcpetion);
}

TEST_F(UpdatesCheckerTest, NoAnswerBeforeARequestFinished)
{
    const UpdatesChecker checker(UpdatesChecker::Platform::AfterEffects, Version{23, 5, 0});
    // Only a closed port is configured, so the request cannot have finished when the first call
    // asks.
    EXPECT_EQ(checker.checkForUpdates(uniqueName()), std::nullopt);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
}

TEST_F(UpdatesCheckerTest, AFinishedRequestIsCopiedOnceAndThenNoneAgain)
{
    updates_test::TestServer server(localIdentity(), answer("New!"));
    // The server is started before the service address names its port, and the checker is made
    // only after that.
    updates_test::useServiceAddress("127.0.0.1:" + std::to_string(server.port()));
    const UpdatesChecker checker(UpdatesChecker::Platform::AfterEffects, Version{23, 6, 0});

    const std::optional<UpdatesChecker::Response> response = pollUntilAnswered(checker, uniqueName());
    ASSERT_TRUE(response);
    const UpdatesChecker::Response expected{"SolidWatch", Version{2023, 4, 1}, "https://d/notes", "https://d/get",
                                            "New!"};
    // The whole answer must match field by field, including the minor version parsed from its
    // string form.
    EXPECT_EQ(*response, expected);
    EXPECT_EQ(response->toString(),
              "Response(pluginName=SolidWatch, version=Version(major=2023, minor=4, patch=1), "
              "descriptionUrl=https://d/notes, downloadUrl=https://d/get, message=New!)");
    // A second call with the same name after the answer was taken gets nothing.
    EXPECT_EQ(checker.checkForUpdates(uniqueName()), std::nullopt) << "an answer is handed out once";
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
}

TEST_F(UpdatesCheckerTest, AnEmptyMessageIsKept)
{
    updates_test::TestServer server(localIdentity(), answer(""));
    updates_test::useServiceAddress("127.0.0.1:" + std::to_string(server.port()));
    const UpdatesChecker checker(UpdatesChecker::Platform::AfterEffects, Version{23, 7, 0});

    const std::optional<UpdatesChecker::Response> response = pollUntilAnswered(checker, uniqueName());
    ASSERT_TRUE(response);
    // An empty message must arrive as an empty string, not be dropped.
    EXPECT_EQ(response->message, "");
    EXPECT_EQ(response->pluginName, "SolidWatch");
}

} // namespace
