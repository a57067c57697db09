// Test mode is on when the variable is present, even empty; the claimed version is then -1.-1.-1.
#include "wn/detail/UpdatesCheckerImpl.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(UpdatesCheckerTestMode, EmptyValueStillSwitchesTestModeOn)
{
    ::setenv(wn::detail::UPDATER_TEST_AS_VERSION_ENV_VAR, "", 1);
    const auto& settings = wn::detail::UpdatesCheckerImpl::settings();
    EXPECT_EQ(settings.checkPeriodMicroseconds, 600000000);
    EXPECT_TRUE(settings.pluginVersion == wn::Version());
    EXPECT_EQ(settings.fingerprint.substr(0, 2), "T_");
    EXPECT_EQ(settings.fingerprint.size(), 16u);
}

} // namespace
