// The source and primitive popups, the source tests and the reading of a primitive's controls, the
// same through the command's view and the view outside commands.
#include "GeoEffectFixture.h"

#include "solidwatch/components/geo/GeoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using solidwatch::components::geo::PrimitiveDescription;
using Source = GeoManager::SourceOption;
using Primitive = GeoManager::PrimitiveOption;
using PrimitiveIds = Ids::Primitive;

// Runs each check through both the command's PFEffect and the AEGPEffect made outside commands, so
// the same reads are compared across the two views.
class GeoSource : public GeoEffectFixture {
protected:
    // Runs `check` once with the command's view and once with the view outside commands.
    void bothViews(const std::function<void(framework::effect::Effect&, const std::string&)>& check)
    {
        inside([&](framework::effect::PFEffect& effect) { check(effect, "PFEffect"); });
        // The outside view is made from the same instance after the command has run, so both
        // checks see the same stream values.
        auto aegp = outside();
        check(*aegp, "AEGPEffect");
    }
};

// Option ids are 0-based positions in the single group, while the raw popup values the fixture
// writes are those positions plus 1; for example, PRIMITIVE at id 1 is stored as 2.
TEST(GeoManagerLayouts, OptionsCarryTheirEnumValueOrdinalAndText)
{
    GeoManager& manager = GeoManager::get();
    // GeoManager::get() returns the same instance on each call.
    EXPECT_EQ(&manager, &GeoManager::get());
    // The model files its file dialog offers.
    const ::components::CustomGeoManager& base = manager;
    EXPECT_EQ(base.extensions(), (std::vector<std::string>{"obj", "fbx", "dae"}));

    ASSERT_EQ(manager.sourceLayout().groups.size(), 1u);
    const auto& sources = manager.sourceLayout().groups[0].options;
    ASSERT_EQ(sources.size(), 2u);
    const std::vector<std::pair<Source, std::string>> expectedSources{{Source::FILE, "File"},
                                                                      {Source::PRIMITIVE, "Primitive"}};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(sources[i].id.id, static_cast<std::int32_t>(i));
        EXPECT_EQ(*sources[i].obj.tryAs<Source>(), expectedSources[i].first);
        EXPECT_EQ(sources[i].repr, expectedSources[i].second);
    }
    // toString gives the enumerator's name, while repr holds the popup's text: PRIMITIVE against
    // Primitive.
    EXPECT_EQ(sources[1].obj.toString(), "PRIMITIVE");

    ASSERT_EQ(manager.primitiveLayout().groups.size(), 1u);
    const auto& primitives = manager.primitiveLayout().groups[0].options;
    const std::vector<std::string> texts{"Plane", "Cube", "Sphere", "Cylinder", "Head"};
    ASSERT_EQ(primitives.size(), texts.size());
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        EXPECT_EQ(primitives[i].id.id, static_cast<std::int32_t>(i));
        EXPECT_EQ(static_cast<std::size_t>(*primitives[i].obj.tryAs<Primitive>()), i);
        EXPECT_EQ(primitives[i].repr, texts[i]);
    }
    EXPECT_EQ(primitives[4].obj.toString(), "HEAD");
}

// Under a file source, getGeoSelectorPrimitiveOption still returns the primitive popup's value,
// but every shape test is false unless the source is Primitive.
TEST_F(GeoSource, SourceTestsLookAtThePrimitivePopupOnlyForPrimitives)
{
    struct Case {
        Source source;
        Primitive primitive;
    };
    const GeoManager& manager = GeoManager::get();
    // The two FILE cases set Plane and Head, so a shape test cannot pass by reading the primitive
    // popup alone.
    for (const Case c : {Case{Source::FILE, Primitive::PLANE}, Case{Source::FILE, Primitive::HEAD},
                         Case{Source::PRIMITIVE, Primitive::PLANE}, Case{Source::PRIMITIVE, Primitive::CUBE},
                         Case{Source::PRIMITIVE, Primitive::SPHERE}, Case{Source::PRIMITIVE, Primitive::CYLINDER},
                         Case{Source::PRIMITIVE, Primitive::HEAD}}) {
        setSource(c.source);
        setPrimitive(c.primitive);
        const bool primitive = c.source == Source::PRIMITIVE;
        bothViews([&](framework::effect::Effect& effect, const std::string& view) {
            const std::string label = view + " " + toString(c.source) + " " + toString(c.primitive);
            EXPECT_EQ(manager.getGeoSelectorSourceOption(effect), c.source) << label;
            EXPECT_EQ(manager.getGeoSelectorPrimitiveOption(effect), c.primitive) << label;
            EXPECT_EQ(manager.usePrimitive(effect), primitive) << label;
            EXPECT_EQ(manager.usePlane(effect), primitive && c.primitive == Primitive::PLANE) << label;
            EXPECT_EQ(manager.useCube(effect), primitive && c.primitive == Primitive::CUBE) << label;
            EXPECT_EQ(manager.useSphere(effect), primitive && c.primitive == Primitive::SPHERE) << label;
            EXPECT_EQ(manager.useCylinder(effect), primitive && c.primitive == Primitive::CYLINDER) << label;
            EXPECT_EQ(manager.useHead(effect), primitive && c.primitive == Primitive::HEAD) << label;
        });
    }
}

// Records which streams each source test opens: the source popup always first, and the primitive
// popup only when the source is Primitive.
TEST_F(GeoSource, SourceTestsReadTheSourcePopupFirstAndThePrimitivePopupOnlyWhenNeeded)
{
    const GeoManager& manager = GeoManager::get();
    const std::int32_t sourceIndex = indexOf(Ids::get().source);
    const std::int32_t primitiveIndex = indexOf(PrimitiveIds::get().root);
    setPrimitive(Primitive::PLANE);

    setSource(Source::FILE);
    // Each check takes a new outside view and marks the log after making it, so only the streams
    // that check opens are counted.
    auto effect = outside();
    std::size_t mark = host.log().calls().size();
    EXPECT_FALSE(manager.usePrimitive(*effect));
    EXPECT_EQ(streamsReadSince(mark), (std::vector<std::int32_t>{sourceIndex}));

    effect = outside();
    mark = host.log().calls().size();
    // usePlane under a file source reads exactly one stream value, the source popup's, and never
    // opens the primitive popup.
    const int valuesBefore = host.log().count("AEGP_GetNewStreamValue");
    EXPECT_FALSE(manager.usePlane(*effect));
    EXPECT_EQ(streamsReadSince(mark), (std::vector<std::int32_t>{sourceIndex}));
    EXPECT_EQ(host.log().count("AEGP_GetNewStreamValue") - valuesBefore, 1);

    setSource(Source::PRIMITIVE);
    effect = outside();
    mark = host.log().calls().size();
    EXPECT_TRUE(manager.usePlane(*effect));
    // With Primitive as the source, usePlane opens the source popup and then the primitive popup,
    // once each.
    EXPECT_EQ(streamsReadSince(mark), (std::vector<std::int32_t>{sourceIndex, primitiveIndex}));
}

TEST_F(GeoSource, PrimitivesAreReadAlikeThroughBothViews)
{
    const auto& plane = PrimitiveIds::Plane::get();
    const auto& cube = PrimitiveIds::Cube::get();
    const auto& sphere = PrimitiveIds::Sphere::get();
    const auto& cylinder = PrimitiveIds::Cylinder::get();
    const auto& head = PrimitiveIds::Head::get();
    // Fractional values show how fields are converted. The plane's segment sliders 2.5 and 3.5 are
    // expected as 2 and 4, halves going to the even integer, while sizes stay floats such as
    // 100.1f.
    setSlider(plane.sizeX, 100.1);
    setSlider(plane.sizeY, 50.0);
    setSlider(plane.segmentsX, 2.5);
    setSlider(plane.segmentsY, 3.5);
    setSlider(cube.sizeX, 1.0);
    setSlider(cube.sizeY, 2.0);
    setSlider(cube.sizeZ, 3.0);
    setSlider(cube.segmentsX, 4.0);
    setSlider(cube.segmentsY, 5.0);
    setSlider(cube.segmentsZ, 6.0);
    setSlider(sphere.radius, 50.0);
    setSlider(sphere.radialSegments, 12.0);
    setSlider(sphere.verticalSegments, 8.0);
    setSlider(cylinder.radius, 25.0);
    setSlider(cylinder.height, 100.0);
    setSlider(cylinder.radialSegments, 16.0);
    setSlider(cylinder.verticalSegments, -3.0); // a damaged project: read as no segments
    setSlider(head.sizeWidth, 150.0);
    setSlider(head.sizeHeight, 200.0);
    setSlider(head.sizeDepth, 180.0);
    // The head's masks follow the face data's name order, Eyes then Neck, which gives {true,
    // false}.
    setCheckbox(solidwatch::components::geo::headMaskId("Eyes"), true);
    setCheckbox(solidwatch::components::geo::headMaskId("Neck"), false);

    const std::vector<std::pair<Primitive, PrimitiveDescription::Any>> expected{
        {Primitive::PLANE, PrimitiveDescription::Plane{100.1f, 50.0f, 2, 4}},
        {Primitive::CUBE, PrimitiveDescription::Cube{1, 2, 3, 4, 5, 6}},
        {Primitive::SPHERE, PrimitiveDescription::Sphere{50.0f, 12, 8}},
        {Primitive::CYLINDER, PrimitiveDescription::Cylinder{25.0f, 100.0f, 16, 0}},
        {Primitive::HEAD, PrimitiveDescription::Head{150.0f, 200.0f, 180.0f, {true, false}}},
    };
    // readPrimitive is called for each primitive without setting the popups, so each description
    // comes only from that primitive's own controls.
    bothViews([&](framework::effect::Effect& effect, const std::string& view) {
        for (const auto& [primitive, description] : expected) {
            EXPECT_EQ(GeoManager::get().readPrimitive(effect, primitive), description)
                << view << " " << toString(primitive);
        }
    });
}

TEST_F(GeoSource, EachPrimitiveReadsItsControlsInItsOwnOrder)
{
    const auto& sphere = PrimitiveIds::Sphere::get();
    const auto& cylinder = PrimitiveIds::Cylinder::get();
    const auto& plane = PrimitiveIds::Plane::get();
    const auto& cube = PrimitiveIds::Cube::get();
    const auto& head = PrimitiveIds::Head::get();
    using solidwatch::components::geo::headMaskId;
    // These orders differ from the fixture's slider order. The sphere reads radial segments before
    // vertical ones, the cylinder reads radius before height, and the head reads its three sizes
    // before one checkbox per mask name.
    const std::vector<std::pair<Primitive, std::vector<params::ParamId>>> orders{
        {Primitive::PLANE, {plane.sizeX, plane.sizeY, plane.segmentsX, plane.segmentsY}},
        {Primitive::CUBE, {cube.sizeX, cube.sizeY, cube.sizeZ, cube.segmentsX, cube.segmentsY, cube.segmentsZ}},
        {Primitive::SPHERE, {sphere.radius, sphere.radialSegments, sphere.verticalSegments}},
        {Primitive::CYLINDER, {cylinder.radius, cylinder.height, cylinder.radialSegments, cylinder.verticalSegments}},
        {Primitive::HEAD, {head.sizeWidth, head.sizeHeight, head.sizeDepth, headMaskId("Eyes"), headMaskId("Neck")}},
    };
    for (const auto& [primitive, ids] : orders) {
        std::vector<std::int32_t> indices;
        for (const params::ParamId& id : ids) {
            indices.push_back(indexOf(id));
        }
        // A new view for each primitive, with the mark taken after it, so each list holds only
        // that primitive's reads.
        auto effect = outside();
        const std::size_t mark = host.log().calls().size();
        GeoManager::get().readPrimitive(*effect, primitive);
        EXPECT_EQ(streamsReadSince(mark), indices) << toString(primitive);
    }
}

TEST_F(GeoSource, TheScaleIsTheSliderInSinglePrecisionOverAHundred)
{
    const params::ParamId& scaleId = params::GeoManagerParameters::get().scale;
    // 0.7 in single precision over 100 is not the double 0.007 narrowed to a float.
    ASSERT_NE(0.7f / 100.0f, static_cast<float>(0.7 / 100.0));
    for (const double percent : {50.0, 100.0, 0.7, 250.0}) {
        setSlider(scaleId, percent);
        bothViews([&](framework::effect::Effect& effect, const std::string& view) {
            // The expected value narrows the slider to float and then divides by 100.0f; for
            // example, 250 gives 2.5f.
            EXPECT_EQ(GeoManager::get().scale(effect), utils::Scale{static_cast<float>(percent) / 100.0f})
                << view << " " << percent;
        });
    }
    setSlider(scaleId, 50.0);
    // 50 percent gives exactly 0.5f, so the value field can be compared directly inside the
    // command.
    inside([](framework::effect::PFEffect& effect) { EXPECT_EQ(GeoManager::get().scale(effect).value, 0.5f); });
}

TEST(HeadMaskIds, AreTheHeadIdAndTheMaskName)
{
    // The id is the head primitive's path with Mask and the name appended.
    EXPECT_EQ(solidwatch::components::geo::headMaskId("Eyes").id(), "Geo Manager / Primitive Type / Head / Mask Eyes");
    EXPECT_EQ(solidwatch::components::geo::headMaskId("Neck").id(), "Geo Manager / Primitive Type / Head / Mask Neck");
}

// A core mask name without a declared checkbox makes the lookup fail instead of reading a default.
class GeoSourceWithoutMasks : public GeoEffectFixture {
protected:
    // With no mask names the fixture declares no mask checkboxes; the test body then sets the face
    // data itself.
    GeoSourceWithoutMasks() : GeoEffectFixture({}) {}
};

TEST_F(GeoSourceWithoutMasks, AMaskNameWithoutACheckboxFailsTheRead)
{
    // The face data now names Ears, which has no checkbox, so reading the head throws
    // NullReferenceException. The fixture's destructor resets the face data afterwards.
    solidwatch::components::geo::setHeadFaceData(testFaceData({"Ears"}));
    EXPECT_THROW(
        inside([](framework::effect::PFEffect& effect) { GeoManager::get().readPrimitive(effect, Primitive::HEAD); }),
        utils::NullReferenceException);
}

} // namespace
