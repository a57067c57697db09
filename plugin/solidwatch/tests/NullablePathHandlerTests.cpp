// The "Geo Path" parameter's handler, on its own and through the host's arbitrary-data callbacks.
#include "GeoEffectFixture.h"

#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"

#include "hostsim/NewRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace solidwatchtest;
using ae::arbitrary::Order;
using solidwatch::components::geo::NullablePathArbitraryParamHandler;
using OptionalPath = std::optional<path::Path>;

const params::ParamId& geoPathId()
{
    return params::GeoManagerParameters::get().geoPath;
}

// Builds the flattened form these tests expect from the host's flatten callback: the text's bytes
// plus the terminating NUL that c_str guarantees. So flat("") is one zero byte, and flat("/a") is
// three bytes.
std::string flat(const std::string& text)
{
    return std::string(text.c_str(), text.size() + 1);
}

// Checks that the handler only ever answers Equal or NotEqual. Also checks that no path flattens
// to one byte, and that sizes count UTF-8 bytes plus the NUL.
TEST(NullablePathHandler, NoPathIsTheEmptyTextAndComparesEqualOnlyToNoPath)
{
    NullablePathArbitraryParamHandler handler;
    const OptionalPath none;
    const OptionalPath model = path::toPath("/models/head.obj");
    EXPECT_EQ(handler.newValue(), none);

    // Each row pairs two values with the order compare must give, in that argument order, so both
    // directions of none against a path are covered.
    const struct {
        OptionalPath a, b;
        Order order;
    } comparisons[] = {
        {none, none, Order::Equal},
        {none, model, Order::NotEqual},
        {model, none, Order::NotEqual},
        {model, path::toPath("/models/head.obj"), Order::Equal},
        {model, path::toPath("/models/head.fbx"), Order::NotEqual},
        {path::toPath("/a"), path::toPath("/b"), Order::NotEqual}, // never Less or Greater
    };
    for (const auto& c : comparisons) {
        // Serialized forms are streamed so a failing row names its pair; no path prints as an
        // empty text.
        EXPECT_EQ(handler.compare(c.a, c.b), c.order) << handler.serialize(c.a) << " " << handler.serialize(c.b);
    }
    // Pins the numbers hostCode hands to the host for the two orders this handler yields.
    EXPECT_EQ(ae::arbitrary::hostCode(handler.compare(none, none)), 0);
    EXPECT_EQ(ae::arbitrary::hostCode(handler.compare(none, model)), 3);

    EXPECT_EQ(handler.serialize(none), "");
    // No path serializes to "" and still needs one byte for the NUL. "/models/head.obj" is 16
    // bytes, so it flattens to 17.
    EXPECT_EQ(handler.flatSize(none), 1u);
    EXPECT_EQ(handler.serialize(model), "/models/head.obj");
    EXPECT_EQ(handler.flatSize(model), 17u);
    // UTF-8 bytes, not characters: "é" is two bytes.
    EXPECT_EQ(handler.flatSize(path::toPath("/é/é")), 7u);

    EXPECT_EQ(handler.clone(model), model);
    // Interpolation never blends paths: at 0.9 toward "/other" it still gives the first value, and
    // with no path first, even at 1.0, it stays no path.
    EXPECT_EQ(handler.interpolate(model, path::toPath("/other"), 0.9), model);
    EXPECT_EQ(handler.interpolate(none, model, 1.0), none);
}

TEST(NullablePathHandler, BlankTextsAndBlankPathsReadBackAsNoPath)
{
    NullablePathArbitraryParamHandler handler;
    // Whitespace-only text reads back as no path, including a multi-byte UTF-8 blank, so a blank
    // written by the host cannot become a path.
    for (const char* blank : {"", " ", "\t\n", "\xE3\x80\x80" /* ideographic space */}) {
        EXPECT_EQ(handler.deserialize(blank), std::nullopt) << blank;
    }
    // Blank once the separators are taken off, so the written form reads back the same.
    for (const char* blankPath : {" /", "\f/", "./ /", " \\"}) {
        // "./ /" reading back as no path shows the test expects a lone dot segment to count as
        // blank as well.
        EXPECT_EQ(handler.deserialize(blankPath), std::nullopt) << blankPath;
    }
    EXPECT_EQ(handler.deserialize("/models/head.obj"), path::toPath("/models/head.obj"));
    // Blanks are only ignored when nothing else is there: " /a " keeps its surrounding spaces,
    // untrimmed.
    EXPECT_EQ(handler.deserialize(" /a "), path::toPath(" /a "));
    // A backslash path round-trips through serialize and deserialize unchanged.
    EXPECT_EQ(handler.deserialize(handler.serialize(path::toPath("C:\\geo\\m.fbx"))), path::toPath("C:\\geo\\m.fbx"));
}

class GeoPathParameter : public GeoEffectFixture {};

TEST_F(GeoPathParameter, TheHostCallbacksCarryThePath)
{
    // Position of the Geo Path parameter in the effect's parameter list; every host arbitrary-data
    // callback below is addressed by it.
    const std::int32_t index = indexOf(geoPathId());
    // A fresh instance holds no path.
    EXPECT_EQ(host.arbFlatten(*fx, index, fx->params.at(index).value.arbH), flat(""));

    // The value is written through the effect's own parameter array; the host-side handle read
    // afterwards must show the same path.
    inside([](framework::effect::PFEffect& effect) {
        auto value = effect.paramArray().get(geoPathId()).toArbitrary<OptionalPath>();
        EXPECT_EQ(value->getPrimitiveDisposableValue(), std::nullopt);
        value->setPrimitiveDisposableValue(path::toPath("/models/head.obj"));
    });
    // Read after the write, this handle is the parameter's own value and is the one compared
    // against below.
    const PF_ArbitraryH stored = fx->params.at(index).value.arbH;
    EXPECT_EQ(host.arbFlatten(*fx, index, stored), flat("/models/head.obj"));

    // Unflattening blank text must give a handle equal to a fresh arbNew one, matching
    // deserialize's blank rule.
    const PF_ArbitraryH blank = host.arbUnflatten(*fx, index, flat("   "));
    const PF_ArbitraryH none = host.arbNew(*fx, index);
    const PF_ArbitraryH same = host.arbUnflatten(*fx, index, flat("/models/head.obj"));
    EXPECT_EQ(host.arbCompare(*fx, index, blank, none), PF_ArbCompare_EQUAL);
    EXPECT_EQ(host.arbCompare(*fx, index, stored, same), PF_ArbCompare_EQUAL);
    EXPECT_EQ(host.arbCompare(*fx, index, stored, none), PF_ArbCompare_NOT_EQUAL);
    // Through the host too, interpolating at 0.75 toward no path keeps the first path.
    const PF_ArbitraryH between = host.arbInterpolate(*fx, index, stored, none, 0.75);
    EXPECT_EQ(host.arbFlatten(*fx, index, between), flat("/models/head.obj"));
    const PF_ArbitraryH copy = host.arbCopy(*fx, index, stored);
    EXPECT_EQ(host.arbFlatten(*fx, index, copy), flat("/models/head.obj"));
    // Only handles created by these callbacks are disposed; stored is left alone since it is the
    // parameter's own value.
    for (const PF_ArbitraryH handle : {blank, none, same, between, copy}) {
        host.arbDispose(*fx, index, handle);
    }

    // A view from outside a command sees the same value, so the write was kept in the effect's
    // parameters.
    auto outsideView = outside();
    EXPECT_EQ(outsideView->paramArray().get(geoPathId()).toArbitrary<OptionalPath>()->getPrimitiveDisposableValue(),
              path::toPath("/models/head.obj"));
}

// A per-process file name in the temp directory, so parallel runs of this test do not overwrite
// each other's project.
std::string projectPath()
{
    return (std::filesystem::temp_directory_path() / ("geo-path-reopen-" + std::to_string(getpid()) + ".json"))
        .string();
}

TEST_F(GeoPathParameter, APathSurvivesSavingAndReopeningInANewRun)
{
    inside([](framework::effect::PFEffect& effect) {
        // The path holds non-ASCII bytes, so the save and reload must carry UTF-8 through the
        // project file.
        effect.paramArray()
            .get(geoPathId())
            .toArbitrary<OptionalPath>()
            ->setPrimitiveDisposableValue(path::toPath("/models/caf\xC3\xA9 head.obj"));
    });
    const std::string file = projectPath();
    host.saveProject(file);
    // Reruns this test binary filtered to the child test, passing the project file through the
    // environment; exit code 0 means the child's checks passed. The file is removed afterwards
    // whether or not they did, as EXPECT does not stop the test.
    EXPECT_EQ(
        hostsim::runSelfInNewProcess({"--gtest_filter=GeoPathReopened.ChildRun"}, {{"GEO_PATH_REOPEN_FILE", file}}), 0);
    std::filesystem::remove(file);
}

class GeoPathReopened : public GeoEffectFixture {
protected:
    // Clears the fixture's applyOnSetUp flag, since the child takes its effect from the loaded
    // project rather than setting one up itself.
    GeoPathReopened() { applyOnSetUp = false; }
};

// Runs only as the child of the test above.
TEST_F(GeoPathReopened, ChildRun)
{
    // The variable is only set by the parent test, so a normal run of the whole suite skips this
    // test.
    const char* file = std::getenv("GEO_PATH_REOPEN_FILE");
    if (!file) {
        GTEST_SKIP() << "runs in the child process of the reopening test";
    }
    host.loadProject(file);
    // The saved project must come back as exactly one comp with one layer and one effect. fx is
    // then pointed at that effect, so inside() acts on the reopened instance.
    ASSERT_EQ(host.project().items().size(), 1u);
    hostsim::Comp& reopened = *host.project().items()[0]->comp;
    ASSERT_EQ(reopened.layers.size(), 1u);
    ASSERT_EQ(reopened.layers[0]->effects.size(), 1u);
    fx = reopened.layers[0]->effects[0].get();
    inside([](framework::effect::PFEffect& effect) {
        EXPECT_EQ(effect.paramArray().get(geoPathId()).toArbitrary<OptionalPath>()->getPrimitiveDisposableValue(),
                  path::toPath("/models/caf\xC3\xA9 head.obj"));
    });
}

} // namespace
