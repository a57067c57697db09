// The appearance value: read from the controls of the running command, its text form and equality.
#include "ComponentsHost.h"

#include "components/AppearanceManager.h"
#include "components/masks/SurfaceMaskManager.h"
#include "components/utils/GeoRenderConfig.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using components::draw::GeoRenderConfig;

// Shorthand for the singleton holding the appearance parameter ids.
const params::AppearanceParameters& ids()
{
    return params::AppearanceParameters::get();
}

// The layout puts the appearance controls and the surface mask controls each under its own topic.
// The brush radius that `getGeoRenderConfig` reads comes from the second group.
class GeoRenderConfigReading : public components_test::ComponentsHost {
protected:
    GeoRenderConfigReading()
    {
        plugin->layout = [](framework::EcwContainer& root) {
            framework::topic(root, ids().appearance,
                             [](framework::EcwTopic& topic) { components::AppearanceManager::get().layout(topic); });
            framework::topic(root, params::SurfaceMaskParameters::get().root, [](framework::EcwTopic& topic) {
                components::masks::SurfaceMaskManager::get().layout(topic, nullptr);
            });
        };
    }
};

TEST_F(GeoRenderConfigReading, EveryFieldComesFromItsControl)
{
    // Stream values are set on the applied effect before any command runs. The command below then
    // reads them back through the controls.
    auto& fx = applyEffect();
    stream(fx, ids().wireframeOpacity).value = value(0.35);
    stream(fx, ids().adaptiveOpacity).value = value(0.0);
    stream(fx, ids().litWireframe).value = value(0.0);
    stream(fx, ids().lineWidth).value = value(2.5);
    stream(fx, ids().pinsSize).value = value(6);
    stream(fx, ids().surfaceMaskOpacity).value = value(0.75);
    // The brush radius drops the fraction.
    stream(fx, params::SurfaceMaskParameters::get().brushRadius).value = value(17.9);
    AEGP_StreamVal2 orange{};
    // `AEGP_ColorVal` is ordered alpha, red, green, blue. So {1, 1, 51/255, 0} is opaque red 1,
    // green 51/255, blue 0, which becomes RGBA {1, 51/255, 0, 1} in the expected value.
    orange.color = {1.0, 1.0, 51.0 / 255, 0.0};
    stream(fx, ids().residualColor).value = orange;
    std::optional<GeoRenderConfig> config;
    // The config can only be read while a command runs, so it is copied out into an optional and
    // checked after the command returns.
    inCommand(fx, [&](framework::effect::PFEffect& effect) { config = components::utils::getGeoRenderConfig(effect); });
    ASSERT_TRUE(config.has_value());
    // The colours and `backfaceCulling` were never set above, so the expected values are what
    // those controls hold untouched.
    const GeoRenderConfig expected{
        .wireframeOpacity = 0.35,
        .adaptiveOpacity = false,
        .wireframeColor = {0, 1, 0, 1},
        .enabledPinColor = {1, 0, 0, 1},
        .disabledPinColor = {1, 1, 0, 1},
        .residualColor = {1, 51.0f / 255.0f, 0, 1},
        .surfaceMaskColor = {0, 0, 1, 1},
        .surfaceMaskOpacity = 0.75,
        .lineWidth = 2.5,
        .pinsSize = 6,
        .brushRadius = 17,
        .backfaceCulling = true,
        .litWireframe = false,
    };
    // On failure the full text form is printed, so every field can be compared.
    EXPECT_EQ(*config, expected) << config->toString();
}

TEST(GeoRenderConfig, TextFormListsTheFieldsInOrderAndEqualValuesHashAlike)
{
    // The fields left out are value-initialised: every colour is all zeros, `surfaceMaskOpacity`
    // is 0 and `backfaceCulling` is false. The text below also prints the integers 1, 3 and 10 as
    // 1.0, 3.0 and 10.0.
    const GeoRenderConfig config{.wireframeOpacity = 0.2, .adaptiveOpacity = true, .lineWidth = 1, .pinsSize = 3,
                                 .brushRadius = 10, .litWireframe = true};
    EXPECT_EQ(config.toString(),
              "GeoRenderConfig(wireframeOpacity=0.2, adaptiveOpacity=true, "
              "wireframeColor=RGBA(r=0.0, g=0.0, b=0.0, a=0.0), enabledPinColor=RGBA(r=0.0, g=0.0, b=0.0, a=0.0), "
              "disabledPinColor=RGBA(r=0.0, g=0.0, b=0.0, a=0.0), residualColor=RGBA(r=0.0, g=0.0, b=0.0, a=0.0), "
              "surfaceMaskColor=RGBA(r=0.0, g=0.0, b=0.0, a=0.0), surfaceMaskOpacity=0.0, lineWidth=1.0, "
              "pinsSize=3.0, brushRadius=10.0, backfaceCulling=false, litWireframe=true)");
    GeoRenderConfig other = config;
    EXPECT_EQ(other, config);
    EXPECT_EQ(other.hashCode(), config.hashCode());
    // Flipping a single boolean must change both equality and the hash.
    other.litWireframe = false;
    EXPECT_NE(other, config);
    EXPECT_NE(other.hashCode(), config.hashCode());
    // The duplicate `config` collapses into one element, leaving 2. This needs the `std::hash`
    // support that `hashCode` provides.
    const std::unordered_set<GeoRenderConfig> set{config, config, other};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
