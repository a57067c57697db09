// Point picking as the rigid tracker effect's composition-window routing drives it. The effect's own
// routing is not in the tree yet: routeSelectPoint below is written from what that routing does while
// an instance is in the "SELECT_POINT" context, and stays here until the effect's routing replaces it.
#include "SurfacePointFixture.h"

#include "components/EventContext.h"
#include "components/exports/EffectLayerName.h"
#include "components/exports/SelectPointContext.h"

#include "ae/HostErrors.h"
#include "ae/OutFlags.h"
#include "ae/aegp/HostCall.h"
#include "framework/utils/EventCoords.h"

#include <cstdint>

namespace {

using namespace surface_point_test;
using components::exports::SELECT_POINT_CONTEXT;

// The value this routing sets as the cursor on every ADJUST_CURSOR. The tests compare against the
// same constant.
constexpr PF_CursorType crossHairCursor = 92;
// The key code that ends picking, compared after the code has been cut down to 16 bits below.
constexpr A_long finishKey = 6;

// The routing's step for the "SELECT_POINT" context, after its move-tool gate. The model overlay that
// the routing draws under the cross-hair is the overlay's own and is left out.
void routeSelectPoint(framework::effect::PFEffect& effect, PF_EventExtra& extra,
                      components::TrackerProvider& provider, bool moveToolActive)
{
    // While the move tool is active, every event except DRAW is dropped. Clicks, keys, cursor
    // changes and closes then neither pick nor end picking, but the cross-hair is still drawn.
    if (extra.e_type != PF_Event_DRAW && moveToolActive) {
        return;
    }
    // Instances that are not picking ignore every event. This is why a second click after a pick
    // makes nothing.
    if (components::eventContext(effect) != SELECT_POINT_CONTEXT) {
        return;
    }
    const ExportSurfacePoint& exports = ExportSurfacePoint::get();
    switch (extra.e_type) {
    case PF_Event_DO_CLICK: {
        // Renaming comes first because the exported layer's expressions name the effect's layer.
        // With another layer called "Clip", they must see "Clip 1", not the duplicated name.
        components::exports::renameEffectLayerIfNameIsDuplicated(effect);
        // Ending the selection before exporting returns the context to default and restores Export
        // Null. This happens even when the click then misses the model.
        exports.finishSelection(effect);
        const utils::LayerCoords layer = utils::toLayerCoords(utils::mouse(extra.u.do_click), effect.inData(), extra);
        // Layer coordinates have y going down, while the picked point has y going up. With a
        // height of 1080, a click at layer y 300 becomes 780. onModel in the fixture applies the
        // inverse.
        const math::Vec2F point(layer.coords.x(), static_cast<float>(effect.height()) - layer.coords.y());
        exports.onSurfacePointSelected(effect, point, provider);
        // Marked handled even on a miss, since pick mode has ended either way.
        extra.evt_out_flags |= PF_EO_HANDLED_EVENT;
        break;
    }
    case PF_Event_DRAW:
        if (!(extra.evt_in_flags & PF_EI_DONT_DRAW)) {
            // drawSelector marks the event handled itself. The DRAW checks in the tests rely on
            // that.
            exports.drawSelector(effect, extra);
        }
        break;
    case PF_Event_CLOSE_CONTEXT:
        // Only the context is reset here. No out flags are raised, so the buttons keep showing
        // Choose Point until it is pressed.
        exports.resetEventContext(effect);
        break;
    case PF_Event_ADJUST_CURSOR:
        // The mouse is recorded only for the composition window with a context. The whole window
        // is then invalidated and UPDATE_NOW is asked for, so the cross-hair redraws at the new
        // point. The cursor and the handled flag are set for every window.
        if (extra.contextH && extra.contextH->w_type == PF_Window_COMP) {
            const PFAppSuite6& app = effect.suites().pfAppSuite6();
            PF_Point mouse{};
            ae::checkPFErr(app.PF_GetMouse(extra.contextH, &mouse));
            const components::exports::MouseData data = components::exports::mouseData(effect);
            data.setX(mouse.h);
            data.setY(mouse.v);
            ae::checkPFErr(app.PF_InvalidateRect(extra.contextH, nullptr));
            extra.evt_out_flags |= PF_EO_UPDATE_NOW;
        }
        extra.u.adjust_cursor.set_cursor = crossHairCursor;
        extra.evt_out_flags |= PF_EO_HANDLED_EVENT;
        break;
    case PF_Event_KEYDOWN: {
        // Codes of zero or less become 0, and the rest keep their low 16 bits. So 6 + 0x10000 =
        // 65542 becomes 6 and ends picking, while -1 and 0 both become 0.
        const A_long code = extra.u.key_down.key_code <= 0 ? 0 : static_cast<std::uint16_t>(extra.u.key_down.key_code);
        if (code == finishKey) {
            exports.finishSelection(effect);
            // ORs RefreshUI into the existing out flags rather than replacing them, so the host
            // re-shows Export Null.
            effect.outData().outFlags.setValue(effect.outData().outFlags.getValue() |
                                               static_cast<std::int32_t>(ae::OutFlags::RefreshUI));
            extra.evt_out_flags |= PF_EO_HANDLED_EVENT;
        }
        break;
    }
    default:
        break;
    }
}

class SurfacePointRoutingTest : public SurfacePointFixture {
protected:
    // Picks a point, routes every event through routeSelectPoint, moves to a tracked time, and
    // presses Export Null to enter pick mode. moveToolActive is read through this on each event,
    // so a test can change it afterwards.
    hostsim::EffectInstance& picking()
    {
        auto& fx = effect();
        picked_ = pickOnFace(fx);
        plugin->routing = [this](framework::effect::PFEffect& effect, PF_EventExtra& extra) {
            routeSelectPoint(effect, extra, *provider, moveToolActive);
        };
        comp->item->currentTime = A_Time{3, 30}; // a tracked frame
        EXPECT_EQ(changeParam(fx, buttons().exportDefault, 3), PF_Err_NONE) << host.lastReturnMessage();
        return fx;
    }

    PF_Err send(hostsim::EffectInstance& fx, hostsim::Host::EventSetup setup)
    {
        // Any return message fails the test. The error code still goes back to the caller, which
        // asserts on it.
        const PF_Err err = host.event(fx, setup);
        EXPECT_EQ(host.lastReturnMessage(), "");
        return err;
    }

    // Where the picked point is in the window: the layer's point with y down, the maps being identity.
    PF_Point onModel() const
    {
        // Rounds to the nearest whole pixel and flips y against a 1080-pixel height. An image
        // point (960.4, 300.6) becomes window point (960, 779).
        return {static_cast<A_long>(std::lround(picked_.image.x())),
                static_cast<A_long>(std::lround(1080.0f - picked_.image.y()))};
    }

    components::EventContext contextOf(hostsim::EffectInstance& fx)
    {
        components::EventContext context;
        inCommand(fx, [&](framework::effect::PFEffect& effect) { context = components::eventContext(effect); });
        return context;
    }
    std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> mouseOf(hostsim::EffectInstance& fx)
    {
        // Both sides stay empty when no position is stored. The cursor test compares against a
        // default-constructed pair for that case.
        std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> out;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            const components::exports::MouseData data = components::exports::mouseData(effect);
            out = {data.x(), data.y()};
        });
        return out;
    }
    bool showsExportNull(hostsim::EffectInstance& fx)
    {
        // True only when Export Null is shown and Choose Point is hidden, i.e. pick mode has been
        // left by a path that restores the buttons.
        return !stream(fx, buttons().exportDefault).hidden && stream(fx, buttons().exportSelection).hidden;
    }

    bool moveToolActive = false;
    PickedPoint picked_;
};

TEST_F(SurfacePointRoutingTest, AClickRenamesTheLayerLeavesPickModeAndExportsThePointUnderIt)
{
    auto& fx = picking();
    // A second layer named "Clip" makes the name duplicated, so the click renames the effect's
    // layer to "Clip 1".
    host.project().addLayer(*comp, "Clip"); // the expressions must find the effect's layer by its name
    choose(fx, true, Mode::MODE_3D, Orientation::NORMAL);
    auto click = hostsim::Host::EventSetup::ofType(PF_Event_DO_CLICK);
    click.screenPoint = onModel();
    ASSERT_EQ(send(fx, click), PF_Err_NONE);
    EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
    EXPECT_EQ(layer->name, "Clip 1");
    EXPECT_EQ(contextOf(fx), components::EventContext::Companion::DEFAULT());
    EXPECT_TRUE(showsExportNull(fx));
    const hostsim::Layer* null = layerNamed("Surface Point SW (normal) 1");
    ASSERT_NE(null, nullptr);
    EXPECT_NE(null->streams.at(AEGP_LayerStream_ROTATE_X).expression.find(u"thisComp.layer(\"Clip 1\")"),
              std::u16string::npos)
        << "renamed before the expressions were made";
    const components::SurfacePointsLinks::Links made = links(fx);
    ASSERT_EQ(made.size(), 1u);
    // The point under the click, which lands on the nearest whole pixel of the picked one.
    const wn_SurfacePoint& hit = made.begin()->second.surfacePoint.surfacePoint;
    const wn_SurfacePoint& near = picked_.point.surfacePoint;
    // The rounding in onModel moves the click by under half a pixel. It must still land on the
    // same triangle, with barycentrics within 0.01.
    EXPECT_EQ(std::vector<std::uint32_t>(hit.pointIds, hit.pointIds + 3),
              std::vector<std::uint32_t>(near.pointIds, near.pointIds + 3));
    EXPECT_NEAR(hit.barycentric.x, near.barycentric.x, 0.01);
    EXPECT_NEAR(hit.barycentric.y, near.barycentric.y, 0.01);

    // The next click is no longer picking.
    const std::size_t layers = comp->layers.size();
    // The context is now default, so the routing returns early and this click makes no layer.
    ASSERT_EQ(send(fx, click), PF_Err_NONE);
    EXPECT_EQ(comp->layers.size(), layers);
}

TEST_F(SurfacePointRoutingTest, AClickOutsideTheModelEndsPickingWithoutALayer)
{
    auto& fx = picking();
    const std::size_t layers = comp->layers.size();
    auto click = hostsim::Host::EventSetup::ofType(PF_Event_DO_CLICK);
    // A miss still ends picking and restores the buttons, because finishSelection runs before the
    // export is tried.
    click.screenPoint = {5, 5};
    ASSERT_EQ(send(fx, click), PF_Err_NONE);
    EXPECT_EQ(contextOf(fx), components::EventContext::Companion::DEFAULT());
    EXPECT_TRUE(showsExportNull(fx));
    EXPECT_EQ(comp->layers.size(), layers);
}

TEST_F(SurfacePointRoutingTest, WhileTheMoveToolIsActiveOnlyDrawingGoesOn)
{
    auto& fx = picking();
    // Set after picking(), so entering pick mode is unaffected. Only the click and the finish key
    // that follow are gated.
    moveToolActive = true;
    const std::size_t layers = comp->layers.size();
    auto click = hostsim::Host::EventSetup::ofType(PF_Event_DO_CLICK);
    click.screenPoint = onModel();
    ASSERT_EQ(send(fx, click), PF_Err_NONE);
    auto key = hostsim::Host::EventSetup::ofType(PF_Event_KEYDOWN);
    key.keyCode = finishKey;
    ASSERT_EQ(send(fx, key), PF_Err_NONE);
    EXPECT_EQ(comp->layers.size(), layers);
    EXPECT_EQ(contextOf(fx), SELECT_POINT_CONTEXT) << "picking goes on";
    ASSERT_EQ(send(fx, hostsim::Host::EventSetup::ofType(PF_Event_DRAW)), PF_Err_NONE);
    EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT) << "the cross-hair";
}

TEST_F(SurfacePointRoutingTest, TheCursorIsTheCrossHairInEveryWindowAndTheMouseIsKeptFromTheCompositionOnly)
{
    auto& fx = picking();
    // The position the host reports from PF_GetMouse, read only when the window is the
    // composition.
    host.mouse = PF_Point{120, 240};
    auto other = hostsim::Host::EventSetup::ofType(PF_Event_ADJUST_CURSOR);
    // A window other than the default one. The cursor is set, but no mouse is stored and nothing
    // is invalidated.
    other.window = 1;
    ASSERT_EQ(send(fx, other), PF_Err_NONE);
    EXPECT_EQ(host.lastEvent().u.adjust_cursor.set_cursor, crossHairCursor);
    EXPECT_EQ(host.lastEvent().evt_out_flags, PF_EO_HANDLED_EVENT);
    // Still both empty: entering pick mode through Export Null clears the stored mouse.
    EXPECT_EQ(mouseOf(fx), (std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>{}));
    EXPECT_EQ(host.invalidations, 0);

    // The default setup targets the composition window. The mouse (120, 240) is stored and exactly
    // one invalidation is made.
    ASSERT_EQ(send(fx, hostsim::Host::EventSetup::ofType(PF_Event_ADJUST_CURSOR)), PF_Err_NONE);
    EXPECT_EQ(host.lastEvent().u.adjust_cursor.set_cursor, crossHairCursor);
    EXPECT_EQ(host.lastEvent().evt_out_flags, PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW);
    EXPECT_EQ(mouseOf(fx), (std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>{120, 240}));
    EXPECT_EQ(host.invalidations, 1);
    EXPECT_EQ(host.log().count("PF_InvalidateRect"), 1);
}

TEST_F(SurfacePointRoutingTest, OnlyKeyCodeSixEndsPicking)
{
    auto& fx = picking();
    // 5 and 7 are wrong codes, and -1 and 0 both reduce to 0. Only 6 + 0x10000, reduced to 6, is
    // handled, which ends the loop early, since later keys would find picking over.
    for (const A_long code : {5, 7, -1, 0, 6 + 0x10000}) {
        SCOPED_TRACE(code);
        auto key = hostsim::Host::EventSetup::ofType(PF_Event_KEYDOWN);
        key.keyCode = code;
        ASSERT_EQ(send(fx, key), PF_Err_NONE);
        EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, code == 6 + 0x10000 ? 1 : 0)
            << "read as 16 bits";
        if (code == 6 + 0x10000) {
            break;
        }
        EXPECT_EQ(contextOf(fx), SELECT_POINT_CONTEXT);
    }
    EXPECT_EQ(contextOf(fx), components::EventContext::Companion::DEFAULT());
    EXPECT_TRUE(showsExportNull(fx));

    // Re-enters pick mode with the button, then checks that the plain finish key raises RefreshUI
    // in the command's out flags.
    ASSERT_EQ(changeParam(fx, buttons().exportDefault, 3), PF_Err_NONE);
    auto key = hostsim::Host::EventSetup::ofType(PF_Event_KEYDOWN);
    key.keyCode = finishKey;
    ASSERT_EQ(send(fx, key), PF_Err_NONE);
    EXPECT_NE(host.lastOutData().out_flags & static_cast<A_long>(ae::OutFlags::RefreshUI), 0);
    EXPECT_EQ(contextOf(fx), components::EventContext::Companion::DEFAULT());
}

TEST_F(SurfacePointRoutingTest, ClosingTheWindowEndsTheContextButKeepsChoosePointUntilItIsPressed)
{
    auto& fx = picking();
    // Closing ends the context but does not refresh the buttons. Choose Point stays shown until it
    // is pressed, which then brings back Export Null.
    ASSERT_EQ(send(fx, hostsim::Host::EventSetup::ofType(PF_Event_CLOSE_CONTEXT)), PF_Err_NONE);
    EXPECT_EQ(contextOf(fx), components::EventContext::Companion::DEFAULT());
    EXPECT_FALSE(stream(fx, buttons().exportSelection).hidden) << "Choose Point still shown";
    EXPECT_TRUE(stream(fx, buttons().exportDefault).hidden);
    ASSERT_EQ(changeParam(fx, buttons().exportSelection, 3), PF_Err_NONE);
    EXPECT_TRUE(showsExportNull(fx));
}

} // namespace
