// Test mode switched on with a version: shorter period, the claimed version and a marked random
// fingerprint. The variable is read once per process, so this executable sets it before any check.
#include "wn/detail/UpdatesCheckerImpl.h"

#include "wn/utils/Settings.h"

#include "updates_testing/TestSupport.h"

#include <testsupport/CoreDebugLogging.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

TEST(UpdatesCheckerTestMode, ClaimsTheGivenVersionWithAMarkedFingerprint)
{
    ::setenv(wn::detail::UPDATER_TEST_AS_VERSION_ENV_VAR, "1.2.3", 1);
    updates_test::LogCapture::install();
    const auto& settings = wn::detail::UpdatesCheckerImpl::settings();
    EXPECT_TRUE(updates_test::LogCapture::hasMessage("Update checker initialized with test version 1.2.3"));
    EXPECT_EQ(settings.checkPeriodMicroseconds, 600000000);
    EXPECT_TRUE(settings.pluginVersion == wn::Version(1, 2, 3));
    EXPECT_TRUE(std::regex_match(settings.fingerprint, std::regex("T_[0-9A-F]{6}00000000"))) << settings.fingerprint;

    const std::string body =
        wn::detail::buildRequestBody(settings, "SolidWatch", wn::UpdatesChecker::Platform::AfterEffects, {23, 5, 0});
    EXPECT_NE(body.find(R"("plugin_name":"SolidWatch","plugin_version":{"major":"1","minor":"2","patch":"3"})"),
              std::string::npos)
        << body;

    // Ten minutes after an answer was taken out, the name may be checked again.
    std::chrono::system_clock::time_point now{std::chrono::seconds(1700000000)};
    wn::detail::UpdatesCheckerImpl checker(wn::UpdatesChecker::Platform::AfterEffects, {23, 5, 0}, [&] { return now; });
    updates_test::usePrivateHome();
    ASSERT_TRUE(wn::utils::saveSettings(wn::detail::UPDATER_SETTINGS_NAME, {{wn::detail::SERVICE_ADDRESS_KEY, "bad/"}},
                                        wn::utils::SettingsAccess::OWNER_ONLY));
    while (checker.canStartNewCheck("P"))
        checker.checkForUpdates("P");
    now += std::chrono::minutes(10) - std::chrono::microseconds(1);
    EXPECT_FALSE(checker.canStartNewCheck("P"));
    now += std::chrono::microseconds(1);
    EXPECT_TRUE(checker.canStartNewCheck("P"));
}

} // namespace
