// The composition-window overlay on the simulated host and real GL: the image of the cube where the
// event's transforms put it, refills, adaptive opacity, pins, the brush and failures.
#include "OverlayHost.h"

#include "components/draw/CompositionOverlay.h"
#include "components/draw/DrawGeoData.h"
#include "components/draw/DrawProperties.h"
#include "framework/effect/PFEffect.h"
#include "gl_testing/EntryReplacement.h"
#include "gl_testing/GLCallLog.h"
#include "opengl/GLEntryPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace drawtest;
using components::draw::GeoRenderConfig;

// Every colour here is distinct, so the call logs show which element drew. Pins use red when
// enabled, yellow when disabled and cyan for the line to the surface. The expected brush pen
// rgba(1, 1, 0, 1) is one minus each channel of the blue mask colour. The pin size 4 and brush
// radius 12 reappear as arc radii and as the start of each arc.
GeoRenderConfig opaqueGreenConfig()
{
    GeoRenderConfig config;
    config.wireframeOpacity = 1;
    config.wireframeColor = {0, 1, 0, 1};
    config.lineWidth = 3;
    config.pinsSize = 4;
    config.brushRadius = 12;
    config.enabledPinColor = {1, 0, 0, 1};
    config.disabledPinColor = {1, 1, 0, 1};
    config.residualColor = {0, 1, 1, 1};
    config.surfaceMaskColor = {0, 0, 1, 1};
    config.surfaceMaskOpacity = 0.5;
    return config;
}

class CompositionOverlay : public OverlayHost {
protected:
    // Keeps the host calls whose names are in `names`, in log order, and renders each as "Name(a,
    // b, …)" from args[1] on, leaving out args[0]. For example, a logged SetAntiAliasPolicy with
    // args {x, "0"} becomes "SetAntiAliasPolicy(0)". The const_cast is there because log() is
    // reached through a const method.
    std::vector<std::string> callNames(const std::set<std::string>& names) const
    {
        std::vector<std::string> out;
        for (const hostsim::Call& call : const_cast<hostsim::Host&>(host).log().calls()) {
            if (names.count(call.name)) {
                std::string text = call.name + "(";
                for (std::size_t i = 1; i < call.args.size(); ++i) {
                    // The separator goes before every argument except the first one shown, so a
                    // call with a single shown argument has no comma.
                    text += (i > 1 ? ", " : "") + call.args[i];
                }
                out.push_back(text + ")");
            }
        }
        return out;
    }

    // Draws the model's geometry over the window area of `setup`.
    PF_Err drawGeo(hostsim::EffectInstance& fx, CubeModel& model, const hostsim::Host::EventSetup& setup,
                   const GeoRenderConfig& config = opaqueGreenConfig())
    {
        // Runs drawGeo inside the host's event dispatch, so the simulated host sees the event
        // flags and any drawn image exactly as a real event would leave them.
        return sendEvent(fx, setup, [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
            components::draw::drawGeo(effect.inData(), event, effect, config, model);
        });
    }
};

// One image is expected: 320 × 240 with 1280 row bytes, which is 4 bytes per pixel. It is placed
// at (40, 30), where the event's frame begins, because the zero-width and zero-height cases below
// set right to 40 and bottom to 30. Its pixels are then checked against the cube projected by
// hand.
TEST_F(CompositionOverlay, TheCubeIsDrawnWhereTheEventsTransformsPutItTopRowFirst)
{
    hostsim::EffectInstance& fx = applyEffect();
    CubeModel model(cube());
    ASSERT_EQ(drawGeo(fx, model, drawEvent()), PF_Err_NONE) << host.lastReturnMessage();
    // A successful draw must mark the event as handled.
    EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);

    const std::vector<hostsim::Host::DrawnImage> drawn = host.drawnImages();
    ASSERT_EQ(drawn.size(), 1u);
    const hostsim::Host::DrawbotImage& image = *drawn[0].image;
    EXPECT_EQ((std::vector<int>{image.width, image.height, image.rowBytes, image.layout}),
              (std::vector<int>{320, 240, 1280, 7}));
    EXPECT_EQ(drawn[0].originX, 40);
    EXPECT_EQ(drawn[0].originY, 30);
    EXPECT_EQ(drawn[0].alpha, 1);
    // The image itself is drawn with both policies at 0. The pin test expects anti-alias policy 2
    // instead.
    EXPECT_EQ(callNames({"SetAntiAliasPolicy", "SetInterpolationPolicy"}),
              (std::vector<std::string>{"SetAntiAliasPolicy(0)", "SetInterpolationPolicy(0)"}));

    // Model → camera → layer image (y up) → layer (y down) → window → image pixel, row 0 on top.
    const auto toImage = [&](const math::Vec3F& p) {
        // Applies the same matrices as the overlay. The y coordinate is flipped against a 1080-row
        // layer, matching the pin test where image (10, 20) becomes layer (10, 1060). The window
        // position is then shifted by the image origin (40, 30).
        const math::Vec4F q = model.projection.times(model.view.times(model.model.times(math::Vec4F(p, 1))));
        const Point2 window = layerToWindow({q.x() / q.w(), 1080 - q.y() / q.w()});
        return Point2{window.x - 40, window.y - 30};
    };
    const auto pixel = [&](Point2 p) {
        // Byte offset of a pixel, row-major with row 0 on top and 4 bytes per pixel. For example,
        // (5, 235) gives (235 × 320 + 5) × 4 = 300820.
        const std::size_t i = (static_cast<std::size_t>(std::floor(p.y)) * 320 + static_cast<std::size_t>(std::floor(p.x))) * 4;
        return std::vector<int>(image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                                image.pixels.begin() + static_cast<std::ptrdiff_t>(i + 4));
    };
    // This camera only decides which edges face the viewer. Its ae and viewport matrices are
    // identity, and its 320 × 240 port matches the image.
    const Camera camera{model.model, model.view, model.projection, identity(), identity(), 320, 240};
    int checked = 0;
    for (const Edge& edge : edgesOf(camera, facesOf(model.cube), {0, 0, 0})) {
        // Only edges bordering at least one camera-facing face are visible. Back edges could be
        // covered by front lines, so they are not sampled.
        if (edge.facingFaces > 0) {
            EXPECT_EQ(pixel(toImage(midpoint(edge))), (std::vector<int>{0, 255, 0, 255}));
            ++checked;
        }
    }
    // Three visible faces of a cube have 3 × 4 = 12 edge slots. Three edges are shared between
    // pairs of those faces, which leaves 9 distinct edges.
    EXPECT_EQ(checked, 9);
    EXPECT_EQ(pixel({5, 5}), (std::vector<int>{0, 0, 0, 0})) << "far from the cube";
    EXPECT_EQ(pixel({5, 235}), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(CompositionOverlay, TheBuffersAreRefilledOnlyWhenTheGeometryOrItsRecordChanged)
{
    hostsim::EffectInstance& fx = applyEffect();
    CubeModel model(cube());
    // Each call starts its own GL call log, so it counts only the glBufferData uploads of this one
    // draw.
    const auto uploads = [&] {
        gltest::GLCallLog calls;
        EXPECT_EQ(drawGeo(fx, model, drawEvent()), PF_Err_NONE) << host.lastReturnMessage();
        return rendertest::linesStartingWith(calls.take(), "D|glBufferData").size();
    };
    EXPECT_EQ(uploads(), 6u) << "the first draw: the index buffer of new resources, then the refill";
    // With nothing changed, a single upload remains on each draw.
    EXPECT_EQ(uploads(), 1u) << "the same geometry";
    model.cube = cube(3, 2);
    // A different geometry refills the buffers but drops the first draw's extra index-buffer
    // upload, which leaves 5.
    EXPECT_EQ(uploads(), 5u) << "a new size";
    EXPECT_EQ(uploads(), 1u);
    // Clearing the stored hash forces a refill even though the geometry is unchanged, as happens
    // after a reload.
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        components::draw::DrawProperties(effect.inData()).setDrawGeoHash(std::nullopt);
    });
    EXPECT_EQ(uploads(), 5u) << "a reloaded model file";

    // The stored hash is the effect id's hash code, widened with its sign, plus the geometry hash.
    std::optional<utils::Hash> stored;
    std::int32_t idHash = 0;
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        stored = components::draw::DrawProperties(effect.inData()).drawGeoHash();
        idHash = effect.id().hashCode();
    });
    // Worked example: an id hash of -1 sign-extends to 0xFFFFFFFFFFFFFFFF, and adding 2 wraps
    // around to 1.
    EXPECT_EQ(stored, utils::Hash{static_cast<std::uint64_t>(static_cast<std::int64_t>(idHash)) + 2});
}

TEST_F(CompositionOverlay, NothingIsDrawnWithoutAContextOrAreaOrInAnUnknownWindow)
{
    hostsim::EffectInstance& fx = applyEffect();
    CubeModel model(cube());
    struct Case {
        const char* what;
        bool dropContext;
        std::function<void(hostsim::Host::EventSetup&, CubeModel&)> change;
    };
    // Leaves the setup and the model untouched, for the case that only drops the context.
    const auto keep = [](auto&, auto&) {};
    const Case cases[] = {
        {"no context handle", true, keep},
        {"window type 4", false, [](hostsim::Host::EventSetup& setup, auto&) { setup.window = 4; }},
        {"window type -1", false, [](hostsim::Host::EventSetup& setup, auto&) { setup.window = -1; }},
        {"nothing to render", false, [](auto&, CubeModel& m) { m.render = false; }},
        {"zero width", false, [](hostsim::Host::EventSetup& setup, auto&) { setup.currentFrame.right = 40; }},
        {"zero height", false, [](hostsim::Host::EventSetup& setup, auto&) { setup.currentFrame.bottom = 30; }},
    };
    for (const Case& c : cases) {
        hostsim::Host::EventSetup setup = drawEvent();
        // The "nothing to render" case turns render off on the shared model, so it is switched
        // back on before each case.
        model.render = true;
        c.change(setup, model);
        std::optional<A_long> flags;
        const PF_Err err = sendEvent(fx, setup, [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
            // Only this copy loses its context handle. The flags are therefore read from the copy
            // that drawGeo wrote into, not from the host's event.
            PF_EventExtra changed = event;
            if (c.dropContext) {
                changed.contextH = nullptr;
            }
            components::draw::drawGeo(effect.inData(), changed, effect, opaqueGreenConfig(), model);
            flags = changed.evt_out_flags;
        });
        EXPECT_EQ(err, PF_Err_NONE) << c.what;
        // Every case returns without error yet leaves the event unmarked.
        EXPECT_EQ(flags, 0) << c.what;
    }
    // Across all six cases no image was even created, not just left undrawn.
    EXPECT_EQ(host.log().count("NewImageFromBuffer"), 0);
    EXPECT_TRUE(host.drawnImages().empty());
}

TEST_F(CompositionOverlay, AdaptiveOpacityScalesByTheProjectedBoxOverTheWindowDiagonal)
{
    hostsim::EffectInstance& fx = applyEffect();
    const corvane::wn::Geo geo = cube(); // box corners at ±1
    hostsim::Host::EventSetup setup = drawEvent();
    // With identity layer and source transforms, the window position equals the projected
    // position.
    setup.layerToComp = {1, 0, 0, 1, 0, 0};
    setup.sourceToFrame = {1, 0, 0, 1, 0, 0};
    // A 300 × 400 frame has a diagonal of √(300² + 400²) = 500.
    setup.currentFrame = {0, 0, 300, 400}; // diagonal 500
    // The box projects to ±s in x and y: its window extent is 2 s √2.
    const auto scale = [](float s) { return math::Mat4F::fromRowMajorArgs(s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); };
    // With s = half, the extent is 2 · half · √2 = 250, half the diagonal. The opacity is then 0.8
    // × 250 / 500 = 0.4.
    const float half = 250 / (2 * std::sqrt(2.0f));
    struct Case {
        bool adaptive;
        float s;
        float expected;
    };
    // At 2 · half the extent equals the diagonal, giving the full 0.8. At 10 · half it stays
    // capped at 0.8. Without adaptive opacity, the given 0.8 is returned unchanged.
    const Case cases[] = {{true, half, 0.4f}, {true, 2 * half, 0.8f}, {true, 10 * half, 0.8f}, {false, half, 0.8f}};
    for (const Case& c : cases) {
        // -1 is a value evaluateOpacity never returns here, so a callback that did not run would
        // fail the check.
        float opacity = -1;
        ASSERT_EQ(sendEvent(fx, setup,
                            [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
                                opacity = components::draw::evaluateOpacity(c.adaptive, geo, scale(c.s),
                                                                            effect.inData(), event, 0.8f);
                            }),
                  PF_Err_NONE);
        EXPECT_NEAR(opacity, c.expected, 1e-4) << c.adaptive << " " << c.s;
    }
}

TEST_F(CompositionOverlay, PinsAreALineToTheirSurfacePointUnderACircleInLayerRowsFromTheTop)
{
    hostsim::EffectInstance& fx = applyEffect();
    CubeModel model(cube());
    // One enabled pin, from image point (10, 20) to its surface point (50, 60).
    model.pinList = {{true, {10, 20}, {50, 60}}};
    // Clearing the log keeps earlier calls out of the expected sequence below.
    host.log().clear();
    ASSERT_EQ(sendEvent(fx, drawEvent(),
                        [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
                            components::draw::drawPins(effect.inData(), event, opaqueGreenConfig(), model);
                        }),
              PF_Err_NONE);
    // Image (10, 20) is layer (10, 1060), window (42.5, 292); (50, 60) is layer (50, 1020), window (52.5, 282).
    EXPECT_EQ(callNames({"SetAntiAliasPolicy", "NewPen", "NewBrush", "MoveTo", "LineTo", "AddArc", "Close",
                         "StrokePath", "FillPath"}),
              (std::vector<std::string>{
                  "SetAntiAliasPolicy(2)", "NewPen(rgba(0, 1, 1, 1), 3)", "MoveTo(42.5, 292)", "LineTo(52.5, 282)",
                  "StrokePath(" + host.log().calls("StrokePath").at(0).args[1] + ", " +
                      host.log().calls("StrokePath").at(0).args[2] + ")",
                  "NewBrush(rgba(1, 0, 0, 1))", "MoveTo(46.5, 292)", "AddArc((42.5, 292), 4, 0, 360)", "Close()",
                  "FillPath(" + host.log().calls("FillPath").at(0).args[1] + ", " +
                      host.log().calls("FillPath").at(0).args[2] + ", 1)"}));
    EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
}

TEST_F(CompositionOverlay, DisabledPinsHideWhileAPinIsDraggedAndNoPinsStillMarksTheEvent)
{
    hostsim::EffectInstance& fx = applyEffect();
    CubeModel model(cube());
    // One enabled pin and one disabled pin, each at its own surface point.
    model.pinList = {{true, {10, 20}, {10, 20}}, {false, {30, 40}, {30, 40}}};
    // Returns the brush colours of one drawPins event, one per filled pin.
    const auto fills = [&] {
        host.log().clear();
        EXPECT_EQ(sendEvent(fx, drawEvent(),
                            [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
                                components::draw::drawPins(effect.inData(), event, opaqueGreenConfig(), model);
                            }),
                  PF_Err_NONE);
        std::vector<std::string> colours;
        for (const hostsim::Call& call : host.log().calls("NewBrush")) {
            colours.push_back(call.args[1]);
        }
        return colours;
    };
    EXPECT_EQ(fills(), (std::vector<std::string>{"rgba(1, 0, 0, 1)", "rgba(1, 1, 0, 1)"})) << "never dragged";
    std::optional<utils::Dynamic> stored;
    // Reads the "drag" value that drawPins left in the effect's "DrawGeoData" map.
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        stored = effect.extra().get(utils::Dynamic::Primitive::ofString("DrawGeoData"))->toMap().get(
            utils::Dynamic::Primitive::ofString("drag"));
    });
    ASSERT_TRUE(stored.has_value()) << "the first disabled pin stored drag";
    EXPECT_FALSE(stored->toPrimitive().boolValue());

    // While dragging, only the enabled pin's red fill is drawn.
    inCommand(fx, [](framework::effect::PFEffect& effect) { components::draw::drawGeoData(effect).setDrag(true); });
    EXPECT_EQ(fills(), (std::vector<std::string>{"rgba(1, 0, 0, 1)"})) << "dragging";

    model.pinList.clear();
    // With no pins nothing is filled, but the event below is still marked handled.
    EXPECT_TRUE(fills().empty());
    EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
}

TEST_F(CompositionOverlay, TheBrushIsAnOutlineInTheComplementColourOnlyInTheCompositionWindow)
{
    hostsim::EffectInstance& fx = applyEffect();
    const auto brush = [&](PF_WindowType window, std::optional<math::Vec2F> point) {
        host.log().clear();
        hostsim::Host::EventSetup setup = drawEvent();
        setup.window = window;
        EXPECT_EQ(sendEvent(fx, setup,
                            [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
                                components::draw::drawBrush(point, effect.inData(), event, opaqueGreenConfig());
                            }),
                  PF_Err_NONE);
        // Returns an empty list when no drawing call at all was made, so "nothing drawn" reads as
        // an empty result.
        return callNames({"NewPen", "MoveTo", "AddArc", "Close", "StrokePath", "FillPath"}).size() > 0
            ? callNames({"NewPen", "MoveTo", "AddArc", "Close"})
            : std::vector<std::string>{};
    };
    // The outline starts at the right edge of the circle, 100 + 12 = 112, with radius 12 around
    // the point.
    EXPECT_EQ(brush(PF_Window_COMP, math::Vec2F(100, 50)),
              (std::vector<std::string>{"NewPen(rgba(1, 1, 0, 1), 3)", "MoveTo(112, 50)", "AddArc((100, 50), 12, 0, 360)",
                                        "Close()"}));
    // The brush is stroked once as an outline, not filled.
    EXPECT_EQ(host.log().count("StrokePath"), 1);
    EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
    // Window type 1 is not the composition window: nothing is drawn and the flags stay 0.
    EXPECT_TRUE(brush(1, math::Vec2F(100, 50)).empty()) << "the layer window";
    EXPECT_EQ(host.lastEvent().evt_out_flags, 0);
    EXPECT_TRUE(brush(PF_Window_COMP, std::nullopt).empty()) << "no point";
    EXPECT_EQ(host.lastEvent().evt_out_flags, 0);
}

TEST_F(CompositionOverlay, AFailureLeavesTheEventUnmarkedAndTheStoredHashAsItWas)
{
    hostsim::EffectInstance& fx = applyEffect();
    CubeModel model(cube());
    // The seeded hash 42 must survive both failures below.
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        components::draw::DrawProperties(effect.inData()).setDrawGeoHash(utils::Hash{42});
    });
    // Injects a failure, expects drawGeo to throw, and then expects the event to be left unmarked.
    const auto failingDraw = [&](const std::function<void()>& inject) {
        std::optional<A_long> flags;
        bool failed = false;
        // The return value of sendEvent is not checked, because only the throw and the flags
        // matter here.
        sendEvent(fx, drawEvent(), [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
            inject();
            try {
                components::draw::drawGeo(effect.inData(), event, effect, opaqueGreenConfig(), model);
            } catch (...) {
                failed = true;
            }
            flags = event.evt_out_flags;
        });
        EXPECT_TRUE(failed);
        EXPECT_EQ(flags, 0);
    };
    // Makes the host's layer_to_comp callback fail.
    failingDraw([&] { host.log().failOn("layer_to_comp", PF_Err_BAD_CALLBACK_PARAM); });
    {
        // glDrawArrays is null only inside this block, so the GL drawing itself fails.
        gltest::EntryReplacement blank(opengl::glFunctions().glDrawArrays, nullptr);
        failingDraw([] {});
    }
    std::optional<utils::Hash> stored;
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        stored = components::draw::DrawProperties(effect.inData()).drawGeoHash();
    });
    // The hash stored before the failures is still 42, so neither failed draw overwrote it.
    EXPECT_EQ(stored, utils::Hash{42});
}

} // namespace
