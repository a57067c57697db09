/*
 * Checks that the face-tracker effect reports its name, match name, development version and about
 * text. It also checks that an effect driver built around the effect ends up with exactly three
 * parameters and no custom UI elements.
 */
#include "mienwatch/MienWatchPlugin.h"

#include "buildinfo/BuildInfo.h"
#include "framework/EcwPluginDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(MienWatchPlugin, DeclaresItsIdentityAndTheDevelopmentVersion)
{
    const mienwatch::MienWatchPlugin plugin;
    EXPECT_EQ(plugin.name(), "MienWatch");
    EXPECT_EQ(plugin.description(), "Corvane MienWatch");
    EXPECT_EQ(plugin.matchName(), "MienWatch");
    // The version the host sees: stage DEVELOPMENT, build number 0.
    EXPECT_EQ(plugin.version(), (ae::Version{2023, 3, 0, ae::Stage::DEVELOPMENT, 0}));
    EXPECT_EQ(plugin.about(),
              std::string("Corvane MienWatch version: 2023.3.0 - ") + std::string(buildinfo::buildTime()));
}

TEST(MienWatchPlugin, ItsDriverHoldsOnlyTheElementsEveryEffectHas)
{
    const auto driver = std::make_shared<framework::EcwPluginDriver>(std::make_shared<mienwatch::MienWatchPlugin>());
    // The plugin's layout adds nothing, so all three parameters come from the driver.
    EXPECT_EQ(driver->paramInfoStorage()->count, 3);
    EXPECT_TRUE(driver->uiElements().empty());
    EXPECT_EQ(driver->pluginName(), "MienWatch");
}

} // namespace
