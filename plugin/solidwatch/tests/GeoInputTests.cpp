// The tracker's geometry input of an effect: a model file or a primitive built during the call, also
// from a render thread while the main thread runs commands.
#include "GeoEffectFixture.h"

#include "solidwatch/components/geo/PrimitiveGeoInput.h"
#include "solidwatch/components/geo/Primitives.h"

#include "components/geo/GeoManager.h"
#include "components/inputs/PathGeoInput.h"
#include "corvane/wn/PoseMath.h"
#include "support/CoreGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using solidwatch::components::geo::keyOf;
using solidwatch::components::geo::PrimitiveDescription;
using solidwatch::components::geo::PrimitiveGeoInput;
using Source = GeoManager::SourceOption;
using Primitive = GeoManager::PrimitiveOption;
using PrimitiveIds = Ids::Primitive;
using OptionalPath = std::optional<path::Path>;

// Both caches start and end empty.
class GeoInput : public GeoEffectFixture {
protected:
    // Caches are cleared before the fixture applies the effect, so every cache size a test checks
    // counts only entries built during that test.
    void SetUp() override
    {
        clearCaches();
        GeoEffectFixture::SetUp();
    }
    // The fixture's teardown runs first and ends the lifetime that the outside views live on. Only
    // after that are the caches emptied for the next test.
    void TearDown() override
    {
        GeoEffectFixture::TearDown();
        clearCaches();
    }
    static void clearCaches()
    {
        ::geo::geoManager().primitiveCache().clear();
        ::geo::geoManager().modelFileCache().clear();
    }

    // Stored as static stream values, so a command or an outside view made afterwards reads them.
    // The float sizes and int segment counts are widened to the doubles the streams hold.
    void setPlane(float width, float height, int xSegments, int ySegments)
    {
        const auto& ids = PrimitiveIds::Plane::get();
        setSlider(ids.sizeX, width);
        setSlider(ids.sizeY, height);
        setSlider(ids.segmentsX, xSegments);
        setSlider(ids.segmentsY, ySegments);
    }

    // The path is an arbitrary parameter, so it is written through the command's parameter array
    // inside a User Changed Param command, not as a static stream value like the sliders.
    // std::nullopt stands for no path chosen.
    void setGeoPath(OptionalPath path)
    {
        inside([&](framework::effect::PFEffect& effect) {
            effect.paramArray()
                .get(params::GeoManagerParameters::get().geoPath)
                .toArbitrary<OptionalPath>()
                ->setPrimitiveDisposableValue(path);
        });
    }
};

TEST_F(GeoInput, AFileSourceGivesAnInputOverTheChosenPath)
{
    setSource(Source::FILE);
    setPrimitive(Primitive::PLANE);
    inside([](framework::effect::PFEffect& effect) {
        auto input = GeoManager::get().getGeoInput(effect);
        auto* file = dynamic_cast<::components::inputs::PathGeoInput*>(input.get());
        ASSERT_NE(file, nullptr);
        // With no path chosen yet, the input still exists but has no path and no geometry.
        EXPECT_EQ(file->path(), std::nullopt);
        EXPECT_EQ(input->geo(), std::nullopt);
    });
    // Neither cache grows: a file source leaves the primitive popup's Plane unread, and no file
    // has been loaded.
    EXPECT_EQ(::geo::geoManager().modelFileCache().size(), 0u);
    EXPECT_EQ(::geo::geoManager().primitiveCache().size(), 0u);

    setGeoPath(path::toPath("/models/none.obj"));
    // The outside view is made after the command that wrote the path, so it reads the new path.
    auto outsideView = outside();
    auto input = GeoManager::get().getGeoInput(*outsideView);
    auto* file = dynamic_cast<::components::inputs::PathGeoInput*>(input.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(), path::toPath("/models/none.obj"));
    EXPECT_EQ(::geo::geoManager().modelFileCache().size(), 0u) << "loaded only when the core asks";
}

TEST_F(GeoInput, APrimitiveSourceBuildsThePrimitiveDuringTheCall)
{
    setSource(Source::PRIMITIVE);
    setPrimitive(Primitive::PLANE);
    setPlane(100, 50, 2, 5);
    const PrimitiveDescription::Plane expected{100, 50, 2, 5};
    inside([&](framework::effect::PFEffect& effect) {
        auto input = GeoManager::get().getGeoInput(effect);
        ASSERT_NE(dynamic_cast<PrimitiveGeoInput*>(input.get()), nullptr);
        // The entry is already in the primitive cache before geo() is asked for, so the plane is
        // built inside getGeoInput and keyed by its description's geometry hash.
        EXPECT_TRUE(::geo::geoManager().primitiveCache().contains(keyOf(expected).geometryHash));
        const auto geo = input->geo();
        ASSERT_TRUE(geo);
        EXPECT_EQ(geo->geometryHash(), keyOf(expected).geometryHash);
        // The plane's bounding box spans its width along x and its height along y: 100 by 50 here.
        const math::BBox box = math::calculateBBox(*geo);
        EXPECT_EQ(box.max.x() - box.min.x(), 100.0f);
        EXPECT_EQ(box.max.y() - box.min.y(), 50.0f);
    });
    // Asked again outside a command, the same primitive is not built again.
    auto outsideView = outside();
    const auto again = GeoManager::get().getGeoInput(*outsideView);
    // Still one entry: the outside view's input found the plane built in the command under the
    // same hash.
    EXPECT_EQ(::geo::geoManager().primitiveCache().size(), 1u);
}

TEST_F(GeoInput, ASphereReadsTheSourceThePrimitiveThenRadiusRadialAndVertical)
{
    setSource(Source::PRIMITIVE);
    setPrimitive(Primitive::SPHERE);
    const auto& sphere = PrimitiveIds::Sphere::get();
    setSlider(sphere.radius, 50);
    setSlider(sphere.radialSegments, 10);
    setSlider(sphere.verticalSegments, 10);
    auto effect = outside();
    // The mark is taken after outside(), so streams opened while making the view are not counted.
    const std::size_t mark = host.log().calls().size();
    const auto input = GeoManager::get().getGeoInput(*effect);
    // The sphere reads radius, then radial, then vertical segments, which is not the fixture's
    // declaration order (vertical before radial).
    EXPECT_EQ(streamsReadSince(mark),
              (std::vector<std::int32_t>{indexOf(Ids::get().source), indexOf(PrimitiveIds::get().root),
                                         indexOf(sphere.radius), indexOf(sphere.radialSegments),
                                         indexOf(sphere.verticalSegments)}));
    EXPECT_EQ(input->geo()->geometryHash(), keyOf(PrimitiveDescription::Sphere{50, 10, 10}).geometryHash);
}

TEST_F(GeoInput, TheOperationsOfTheSecondGeometryIssueAreNotImplementedYet)
{
    inside([](framework::effect::PFEffect& effect) {
        EXPECT_THROW(GeoManager::get().onScaleChange(effect), utils::NotImplementedError);
        EXPECT_THROW(GeoManager::get().onSelectGeoClickTrackerChange(effect, utils::Scale{2.0f}, utils::Frame{3}),
                     utils::NotImplementedError);
    });
}

TEST_F(GeoInput, ARenderThreadAndTheMainThreadShareTheCachesSafely)
{
    setSource(Source::PRIMITIVE);
    setPrimitive(Primitive::PLANE);
    setPlane(10, 10, 1, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> renderInputs{0};
    std::string renderFailure;
    // Runs on the render thread during the smart render. Failures are caught and kept as text so
    // the main thread checks them after the render has ended.
    plugin->overlay = [&](const utils::Lifetime&, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
        try {
            // At least 20 inputs, and more while the main thread runs its commands.
            for (int i = 0; i < 100000 && (i < 20 || !stop); ++i) {
                // The input is taken and its geometry read under one hold of the lock: a command on
                // the main thread that evicts the entry in between would end the geometry's lifetime.
                ::geo::geoManager().locked([&] {
                    const auto input = GeoManager::get().getGeoInput(effect);
                    math::calculateBBox(*input->geo());
                });
                ++renderInputs;
            }
        } catch (const std::exception& e) {
            renderFailure = e.what();
        }
        return nullptr;
    };
    // A small layer to render.
    layer->width = 4;
    layer->height = 2;
    comp->item->width = 4;
    comp->item->height = 2;
    layer->frames = [](A_long, hostsim::World&) {};
    // Waiting until the render is under way makes the main thread's commands below overlap the
    // render thread's loop.
    auto render = host.startSmartRender(*fx);
    render.waitUntilRendering();
    // Forty different widths each build a new plane from a command. The cache staying at 30
    // entries or fewer requires older entries to be evicted while the render thread keeps reading.
    for (int i = 1; i <= 40; ++i) {
        setPlane(static_cast<float>(i), 2, 1, 1);
        inside([](framework::effect::PFEffect& effect) { GeoManager::get().getGeoInput(effect); });
        EXPECT_LE(::geo::geoManager().primitiveCache().size(), 30u);
    }
    // Lets the render loop stop once it has taken its 20 inputs; render.wait() then gives the
    // render's result.
    stop = true;
    const auto result = render.wait();
    // Cleared so no later render runs this lambda, which refers to this test's local variables.
    plugin->overlay = nullptr;
    EXPECT_EQ(result.renderErr, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_EQ(renderFailure, "");
    EXPECT_GE(renderInputs.load(), 20);
}

} // namespace
