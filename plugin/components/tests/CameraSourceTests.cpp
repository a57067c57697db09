// The camera source: its values, the exact bytes of its stored form, the reading rules, and the
// "Source Backend" parameter through the host's arbitrary-data callbacks and a saved project.
#include "CameraHost.h"

#include "components/camera/CameraSource.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using ae::arbitrary::Order;
using camera_test::CameraHost;
using camera_test::CameraSource;
using components::camera::CameraSourceArbitraryParamHandler;
using LayerID = ae::aegp::Layer::ID;

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

const std::string customText = R"({"type":"io.corvane.solidwatch.actions.camera.CameraSource.Custom"})";
const std::string activeText = R"({"type":"io.corvane.solidwatch.actions.camera.CameraSource.Active"})";
const std::string cameraTag = "io.corvane.solidwatch.actions.camera.CameraSource.Camera";

std::shared_ptr<CameraSource> camera(std::int32_t id, std::int32_t item)
{
    return std::make_shared<CameraSource::Camera>(LayerID{id, {item}});
}

// The flat form the host holds: the text and its NUL.
std::string flat(const std::string& text)
{
    return std::string(text.c_str(), text.size() + 1);
}

std::string textOf(const std::shared_ptr<CameraSource>& source)
{
    return CameraSourceArbitraryParamHandler().serialize(source);
}

// The message of the failure that reading `text` raises, or "" when it reads.
std::string readingFailure(const std::string& text)
{
    try {
        CameraSourceArbitraryParamHandler().deserialize(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(CameraSourceStoredForm, EachVariantIsWrittenCompactlyWithItsTagFirstAndReadsBackEqual)
{
    const struct {
        std::shared_ptr<CameraSource> source;
        std::string text;
    } cases[] = {
        {CameraSource::custom(), customText},
        {CameraSource::active(), activeText},
        {camera(3, 17), R"({"type":")" + cameraTag + R"(","layerID":{"id":3,"compItemID":{"id":17}}})"},
        {camera(-5, 17), R"({"type":")" + cameraTag + R"(","layerID":{"id":-5,"compItemID":{"id":17}}})"},
        {camera(int32Min, int32Min),
         R"({"type":")" + cameraTag + R"(","layerID":{"id":-2147483648,"compItemID":{"id":-2147483648}}})"},
    };
    const std::size_t lengths[] = {67, 67, 109, 110, 128};
    CameraSourceArbitraryParamHandler handler;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.source->toString());
        EXPECT_EQ(handler.serialize(c.source), c.text);
        EXPECT_EQ(c.text.size(), lengths[i]);
        EXPECT_EQ(handler.flatSize(c.source), lengths[i] + 1);
        const auto read = handler.deserialize(c.text);
        EXPECT_EQ(handler.compare(read, c.source), Order::Equal);
        if (!c.source->asCamera()) {
            EXPECT_EQ(read, c.source) << "the shared value itself";
        }
    }
}

TEST(CameraSourceValues, CamerasCompareByLayerAndCompositionAndNeverEqualTheSharedValues)
{
    EXPECT_EQ(camera(3, 17)->hashCode(), 110);
    EXPECT_EQ(camera(3, 17)->toString(), "Camera(layerID=ID(id=3, compItemID=/item-17))");

    CameraSourceArbitraryParamHandler handler;
    const std::shared_ptr<CameraSource> values[] = {camera(3, 17), camera(3, 17),          camera(3, 18),
                                                    camera(4, 17), CameraSource::custom(), CameraSource::active()};
    // Equal exactly within these groups of indices.
    const int group[] = {0, 0, 1, 2, 3, 4};
    for (std::size_t a = 0; a < std::size(values); ++a) {
        for (std::size_t b = 0; b < std::size(values); ++b) {
            EXPECT_EQ(handler.compare(values[a], values[b]), group[a] == group[b] ? Order::Equal : Order::NotEqual)
                << values[a]->toString() << " against " << values[b]->toString();
        }
    }
}

TEST(CameraSourceHandler, MakesActiveAndHandsBackTheValuesItIsGiven)
{
    CameraSourceArbitraryParamHandler handler;
    EXPECT_EQ(handler.newValue(), CameraSource::active());
    const auto layer = camera(3, 17);
    EXPECT_EQ(handler.clone(layer), layer);
    EXPECT_EQ(handler.interpolate(CameraSource::custom(), CameraSource::active(), 0.99), CameraSource::custom());
    EXPECT_EQ(handler.interpolate(CameraSource::active(), CameraSource::custom(), 0.0), CameraSource::active());
    EXPECT_EQ(handler.interpolate(layer, CameraSource::custom(), 1.0), layer);
}

TEST(CameraSourceReading, MembersInAnyOrderAndWhiteSpaceBetweenTokensAreRead)
{
    CameraSourceArbitraryParamHandler handler;
    const auto reordered =
        handler.deserialize(R"({"layerID":{"compItemID":{"id":17},"id":3},"type":")" + cameraTag + R"("})");
    EXPECT_TRUE(reordered->equals(*camera(3, 17))) << reordered->toString();
    const auto spaced = handler.deserialize(" \r\n{\t\"type\" :\n \"io.corvane.solidwatch.actions.camera."
                                            "CameraSource.Active\" }\n ");
    EXPECT_EQ(spaced, CameraSource::active());
}

TEST(CameraSourceReading, EveryBreachOfTheFormIsAnErrorWithTheReadersMessage)
{
    const std::string camera = R"({"type":")" + cameraTag + R"(",)";
    const struct {
        std::string text;
        std::string message; // a part of the reader's message
    } cases[] = {
        {R"({"type":"io.corvane.solidwatch.actions.camera.CameraSource.Active","layerID":{"id":3,"compItemID":{"id":17}}})",
         "unknown key 'layerID'"},
        {camera + R"("layerID":{"id":3,"compItemID":{"id":17}},"name":"Camera 1"})", "unknown key 'name'"},
        {camera + R"("layerID":{"id":3,"compItemID":{"id":17},"index":0}})", "unknown key 'index'"},
        {camera + R"("layerID":{"id":3,"compItemID":{"id":17,"name":"Comp"}}})", "unknown key 'name'"},
        {R"({"type":")" + cameraTag + R"("})", "Field 'layerID' is required"},
        {R"({"layerID":{"id":3,"compItemID":{"id":17}}})", "Field 'type' is required"},
        {camera + R"("layerID":{"compItemID":{"id":17}}})", "'io.corvane.ae.aegp.Layer.ID'"},
        {camera + R"("layerID":{"id":3,"compItemID":{}}})", "'io.corvane.ae.aegp.Item.ID'"},
        {camera + R"("layerID":{"id":3}})", "Field 'compItemID' is required"},
        {R"({"type":"io.corvane.solidwatch.actions.camera.CameraSource.active"})", "is not a type of"},
        {R"({"type":"IO.CORVANE.SOLIDWATCH.ACTIONS.CAMERA.CAMERASOURCE.CUSTOM"})", "is not a type of"},
        {R"({"type":"io.corvane.utils.Dynamic.Map"})", "is not a type of"},
        {R"({"type":3})", "Expected a string"},
        {R"({"type":null})", "Expected a string"},
        {camera + R"("layerID":{"id":2147483648,"compItemID":{"id":17}}})", "Expected a 32-bit integer"},
        {camera + R"("layerID":{"id":-2147483649,"compItemID":{"id":17}}})", "Expected a 32-bit integer"},
        {camera + R"("layerID":{"id":1.5,"compItemID":{"id":17}}})", "Expected a 32-bit integer"},
        {camera + R"("layerID":{"id":3,"compItemID":{"id":1.0}}})", "Expected a 32-bit integer"},
        {camera + R"("layerID":{"id":3,"compItemID":{"id":1e0}}})", "Expected a 32-bit integer"},
        {camera + R"("layerID":{"id":"3","compItemID":{"id":17}}})", "Expected a 32-bit integer"},
        {camera + R"("layerID":{"id":null,"compItemID":{"id":17}}})", "Expected a 32-bit integer"},
        {camera + R"("layerID":null})", "Expected a JSON object"},
        {camera + R"("layerID":[3,17]})", "Expected a JSON object"},
        {"null", "Expected a JSON object"},
        {activeText + "x", "parse error"},
        {activeText + ",", "parse error"},
        {"", "parse error"},
        {R"({"type":"io.corvane.solidwatch.actions.camera.CameraSource.Active",})", "parse error"},
        {"{\"type\":\"io.corvane\xff\"}", "parse error"},
        {activeText.substr(0, activeText.size() - 1) +
             R"(,"type":"io.corvane.solidwatch.actions.camera.CameraSource.Active"})",
         "occurs twice"},
        {camera + R"("layerID":{"id":3,"id":4,"compItemID":{"id":17}}})", "occurs twice"},
        {camera + R"("layerID":{"id":3,"compItemID":{"id":{"id":17}}}})", "nests no deeper"},
        {std::string(100000, '[') + std::string(100000, ']'), "nests no deeper"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(readingFailure(c.text).find(c.message), std::string::npos)
            << c.text.substr(0, 160) << "\nfailed with: " << readingFailure(c.text);
    }
}

TEST(CameraSourceHandler, ValuesWithoutASourceCannotBeWritten)
{
    CameraSourceArbitraryParamHandler handler;
    EXPECT_THROW(handler.serialize(nullptr), utils::NullReferenceException);
    EXPECT_EQ(handler.compare(nullptr, nullptr), Order::Equal);
    EXPECT_EQ(handler.compare(nullptr, CameraSource::active()), Order::NotEqual);
}

class SourceBackend : public CameraHost {
protected:
    std::int32_t backend() const { return indexOf(camera_test::cameraIds().sourceBackend); }
};

TEST_F(SourceBackend, TheHostsCallbacksMakeCopyCompareAndFlattenTheSource)
{
    auto& fx = applyEffect();
    EXPECT_EQ(host.arbFlatten(fx, backend(), stream(fx, camera_test::cameraIds().sourceBackend).value.arbH),
              flat(activeText))
        << "a new effect holds Active";
    const PF_ArbitraryH made = host.arbNew(fx, backend());
    const PF_ArbitraryH active = host.arbUnflatten(fx, backend(), flat(activeText));
    const PF_ArbitraryH layerSource = host.arbUnflatten(fx, backend(), flat(textOf(camera(3, 17))));
    const PF_ArbitraryH sameLayer = host.arbUnflatten(fx, backend(), flat(textOf(camera(3, 17))));
    const PF_ArbitraryH copy = host.arbCopy(fx, backend(), layerSource);
    EXPECT_EQ(host.arbFlatten(fx, backend(), made), flat(activeText));
    EXPECT_EQ(host.arbCompare(fx, backend(), made, active), PF_ArbCompare_EQUAL);
    EXPECT_EQ(host.arbCompare(fx, backend(), layerSource, sameLayer), PF_ArbCompare_EQUAL);
    EXPECT_EQ(host.arbCompare(fx, backend(), copy, layerSource), PF_ArbCompare_EQUAL);
    EXPECT_EQ(host.arbCompare(fx, backend(), layerSource, active), PF_ArbCompare_NOT_EQUAL);
    EXPECT_EQ(host.arbCompare(fx, backend(), active, layerSource), PF_ArbCompare_NOT_EQUAL);
    const PF_ArbitraryH between = host.arbInterpolate(fx, backend(), layerSource, active, 0.5);
    EXPECT_EQ(host.arbFlatten(fx, backend(), between), flat(textOf(camera(3, 17))));
    for (const PF_ArbitraryH handle : {made, active, layerSource, sameLayer, copy, between}) {
        host.arbDispose(fx, backend(), handle);
    }
}

TEST_F(SourceBackend, ADamagedStoredTextFailsItsReadWithTheReadersMessage)
{
    auto& fx = applyEffect();
    const std::string damaged = R"({"type":")" + cameraTag + R"(","layerID":{"id":3.25,"compItemID":{"id":17}}})";
    EXPECT_THROW(host.arbUnflatten(fx, backend(), flat(damaged)), std::runtime_error);
    EXPECT_EQ(host.lastReturnMessage(), readingFailure(damaged));
    EXPECT_NE(host.lastOutData().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_EQ(storedSource(fx), CameraSource::active()) << "the parameter keeps its value";
}

// Three instances on the clip: a camera layer's source, the custom camera and the active camera.
TEST_F(SourceBackend, SourcesSurviveSavingAndReopeningInANewRun)
{
    auto& layerSource = applyEffect();
    auto& custom = host.applyEffect(*layer, *type);
    host.applyEffect(*layer, *type);
    setSource(layerSource, camera(3, 17));
    setSource(custom, CameraSource::custom());
    reopenInNewRun("SourceBackendReopened.ChildRun");
}

class SourceBackendReopened : public SourceBackend {};

// Runs only as the child of the test above.
TEST_F(SourceBackendReopened, ChildRun)
{
    if (!openSavedProject()) {
        GTEST_SKIP() << "runs in the child process of the reopening test";
    }
    auto& effects = comp->layers.at(0)->effects;
    ASSERT_EQ(effects.size(), 3u);
    const auto layerSource = storedSource(*effects[0]);
    EXPECT_TRUE(layerSource->equals(*camera(3, 17))) << layerSource->toString();
    EXPECT_EQ(storedSource(*effects[1]), CameraSource::custom());
    EXPECT_EQ(storedSource(*effects[2]), CameraSource::active());
}

} // namespace
