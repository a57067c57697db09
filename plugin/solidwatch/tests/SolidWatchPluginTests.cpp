// The effect object's identity, about text and failure translation.
#include "solidwatch/SolidWatchPlugin.h"

#include "buildinfo/BuildInfo.h"
#include "corvane/wn/Errors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using solidwatch::SolidWatchPlugin;

// Rethrows and returns what(); only std::exception-derived failures are handled, which matches its
// single use below.
std::string messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Checks the name, match name, description and version, with the version read as release stage
// 2023.3.0.
TEST(SolidWatchPlugin, IdentityIsTheReleaseVersionOfTheBuild)
{
    const SolidWatchPlugin plugin;
    EXPECT_EQ(plugin.name(), "SolidWatch");
    EXPECT_EQ(plugin.matchName(), "SolidWatch");
    EXPECT_EQ(plugin.description(), "Corvane SolidWatch");
    const ae::Version version = plugin.version();
    EXPECT_EQ(version.major, 2023);
    EXPECT_EQ(version.minor, 3);
    EXPECT_EQ(version.bug, 0);
    EXPECT_EQ(version.stage, ae::Stage::RELEASE);
}

// The about text is the description, "version: ", major.minor.patch, " - " and the build time.
TEST(SolidWatchPlugin, AboutNamesTheVersionAndTheBuildTime)
{
    const buildinfo::PluginVersion& version = buildinfo::PluginVersion::release();
    EXPECT_EQ(SolidWatchPlugin().about(), "Corvane SolidWatch version: " + std::to_string(version.major) + "." +
                                              std::to_string(version.minor) + "." + std::to_string(version.patch) +
                                              " - " + std::string(buildinfo::buildTime()));
}

// Derived only to show that the translation matches the exact type and not the hierarchy.
class AbsentGeoSubclass : public corvane::wn::AbsentGeoException {
public:
    using AbsentGeoException::AbsentGeoException;
};

// Only an exact AbsentGeoException is replaced, by a new exception carrying the user text. A
// subclass, another library exception, a plain runtime_error and a thrown int come back as the
// same exception_ptr.
TEST(SolidWatchPlugin, OnlyExactlyAnAbsentGeometryGetsTheUserText)
{
    SolidWatchPlugin plugin;
    const std::exception_ptr absent = std::make_exception_ptr(corvane::wn::AbsentGeoException("Absent Geo: none"));
    const std::exception_ptr translated = plugin.processException(absent);
    EXPECT_NE(translated, absent);
    EXPECT_EQ(messageOf(translated), "Geometry not specified: select a primitive or upload a model");

    const std::exception_ptr others[] = {
        std::make_exception_ptr(AbsentGeoSubclass("Absent Geo: subclass")),
        std::make_exception_ptr(corvane::wn::ModelLoadingException("Model Loading: x")),
        std::make_exception_ptr(std::runtime_error("plain")),
        std::make_exception_ptr(42),
    };
    for (const std::exception_ptr& other : others) {
        EXPECT_EQ(plugin.processException(other), other);
    }
}

} // namespace
