// The "Surface Point" controls and point picking: the declared controls and slots, the buttons that
// start and end pick mode, the cross-hair, and the click that exports the point under it.
#include "SurfacePointFixture.h"

#include "components/EventContext.h"
#include "components/exports/SelectPointContext.h"

#include <cstdlib>

namespace {

using namespace surface_point_test;

// Fixture helpers that reach the effect do so inside inCommand, which hands each lambda the
// effect. Values are copied out to locals so that they outlive the command.
class SurfacePointPickingTest : public SurfacePointFixture {
protected:
    components::EventContext contextOf(hostsim::EffectInstance& fx)
    {
        // Default-constructed, then overwritten by the lambda. It is returned by value once
        // inCommand has returned.
        components::EventContext context;
        inCommand(fx, [&](framework::effect::PFEffect& effect) { context = components::eventContext(effect); });
        return context;
    }
    void setContext(hostsim::EffectInstance& fx, const components::EventContext& context)
    {
        // Writes through the two-argument eventContext overload. The button visibility only
        // follows once a later command, such as updateUI, reads it back.
        inCommand(fx, [&](framework::effect::PFEffect& effect) { components::eventContext(effect, context); });
    }
    void updateUI(hostsim::EffectInstance& fx)
    {
        // ASSERT_EQ in a void helper only leaves this helper on failure. The calling test goes on
        // and its own checks then report what the update failed to do.
        ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE) << host.lastReturnMessage();
    }
    // Reads the hidden flag that the host keeps on the parameter's stream, not the declared
    // ui_flags. The slot check in the UI test relies on this difference.
    bool hidden(hostsim::EffectInstance& fx, const params::ParamId& id) { return stream(fx, id).hidden; }
    // Presses a button; the command must succeed. Returns the command's out flags.
    A_long press(hostsim::EffectInstance& fx, const params::ParamId& id)
    {
        // EXPECT rather than ASSERT, so the out flags of the last command are still returned to
        // the caller when the press fails.
        EXPECT_EQ(changeParam(fx, id, 0), PF_Err_NONE) << host.lastReturnMessage();
        return host.lastOutData().out_flags;
    }

    // The Drawbot calls of the last event, by name with their arguments after the object they act on.
    std::vector<std::string> drawing(std::size_t from)
    {
        // Only these Drawbot calls are kept, so suite acquisitions and other host calls in the
        // same event do not shift the indices the cross-hair test compares.
        static const std::set<std::string> names = {"SetAntiAliasPolicy", "NewPen", "NewPath", "MoveTo", "LineTo",
                                                    "StrokePath"};
        std::vector<std::string> out;
        const auto& calls = host.log().calls();
        // Starting at the caller's snapshot of the log size keeps calls from earlier events out of
        // the result.
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (!names.count(calls[i].name)) {
                continue;
            }
            std::string line = calls[i].name;
            // Index 1 onward skips args[0], the object acted on. A NewPen call with a colour and a
            // width becomes "NewPen rgba(1, 0, 0, 1) 1".
            for (std::size_t a = 1; a < calls[i].args.size(); ++a) {
                line += " " + calls[i].args[a];
            }
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(SurfacePointPickingTest, TheGroupDeclaresItsControlsThenOneHundredHiddenSlots)
{
    auto& fx = effect(false);
    const A_long group = indexOf(ids().root);
    EXPECT_EQ(type->params.at(group).def.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(type->params.at(group).name, "Surface Point");
    // Listed in declaration order. Entry i must sit at group + 1 + i, so "Mode" is expected at
    // group + 2 and "Choose Point" at group + 5.
    const struct {
        params::ParamId id;
        PF_ParamType kind;
        const char* name;
        bool animatable;
    } visible[] = {
        {ids().linked, PF_Param_CHECKBOX, "Link", false},
        {ids().mode, PF_Param_POPUP, "Mode", false},
        {ids().orientation, PF_Param_POPUP, "Orientation", false},
        {buttons().exportDefault, PF_Param_BUTTON, "", true},
        {buttons().exportSelection, PF_Param_BUTTON, "", true},
    };
    for (std::size_t i = 0; i < std::size(visible); ++i) {
        const auto& e = visible[i];
        SCOPED_TRACE(e.id.toString());
        EXPECT_EQ(indexOf(e.id), group + 1 + static_cast<A_long>(i)) << "in this order";
        const hostsim::ParamDefinition& param = type->params.at(indexOf(e.id));
        EXPECT_EQ(param.def.param_type, e.kind);
        EXPECT_EQ(param.name, e.name);
        EXPECT_EQ(param.def.ui_flags, 0);
        // Animatable entries (the two buttons) must have CANNOT_TIME_VARY cleared. The checkbox
        // and both popups must have it set.
        EXPECT_EQ(param.def.flags & PF_ParamFlag_CANNOT_TIME_VARY, e.animatable ? 0 : PF_ParamFlag_CANNOT_TIME_VARY);
    }
    // Popup values are 1-based, so a default of 1 picks the first name, "3D" or "Normal". For the
    // checkbox, 1 means checked.
    EXPECT_EQ(type->params.at(indexOf(ids().linked)).def.u.bd.dephault, 1) << "on";
    EXPECT_EQ(type->params.at(indexOf(ids().mode)).def.u.pd.dephault, 1) << "3D";
    // Only the leading names are compared, so further entries after "2D" or "Object" may follow
    // without breaking the test.
    EXPECT_EQ(std::string(type->params.at(indexOf(ids().mode)).def.u.pd.u.namesptr).substr(0, 6), "3D|2D|");
    EXPECT_EQ(type->params.at(indexOf(ids().orientation)).def.u.pd.dephault, 1) << "Normal";
    EXPECT_EQ(std::string(type->params.at(indexOf(ids().orientation)).def.u.pd.u.namesptr).substr(0, 14),
              "Normal|Object|");
    for (const auto& [id, caption] : {std::pair{buttons().exportDefault, "Export Null"},
                                      std::pair{buttons().exportSelection, "Choose Point"}}) {
        // Captions are searched for inside the button's name string rather than compared whole.
        const std::string text = type->params.at(indexOf(id)).def.u.button_d.u.namesptr;
        EXPECT_NE(text.find(caption), std::string::npos) << text;
    }

    // next starts just past the five visible controls and steps once per slot child. Each failure
    // is reported with ASSERT, because one misplaced slot would shift every later index.
    A_long next = group + 1 + static_cast<A_long>(std::size(visible));
    for (std::int32_t slot = 0; slot < 100; ++slot) {
        // Six children per slot, in the order children() gives them. The first three must be
        // angles and the last three float sliders, so 100 slots make 600 parameters.
        for (std::size_t k = 0; k < 6; ++k, ++next) {
            const params::ParamId id = slotId(slot, children()[k]);
            ASSERT_EQ(indexOf(id), next) << id.toString();
            const hostsim::ParamDefinition& param = type->params.at(next);
            ASSERT_EQ(param.def.param_type, k < 3 ? PF_Param_ANGLE : PF_Param_FLOAT_SLIDER) << id.toString();
            ASSERT_EQ(param.name, children()[k]);
            // ui_flags is compared as a whole value. The existing message names what it is meant
            // to give.
            ASSERT_EQ(param.def.ui_flags, 0x228) << "invisible and disabled";
            ASSERT_EQ(param.def.flags & (PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_SUPERVISE), 0)
                << "animatable, unsupervised";
        }
    }
    // After the loop, next is group + 606. A GROUP_END there rules out a 101st slot or anything
    // else before the group closes.
    EXPECT_EQ(type->params.at(next).def.param_type, PF_Param_GROUP_END) << "exactly 100 slots";
    EXPECT_EQ(slotId(0, "Rotation X").toString(),
              "ParamId(id=Export / Surface Point / Hidden Exported / Surface Point 0 / Rotation X)");
    EXPECT_EQ(slotId(99, "Position Z").toString(),
              "ParamId(id=Export / Surface Point / Hidden Exported / Surface Point 99 / Position Z)");
    // Only the last slot's slider range is checked. The earlier sliders are assumed to be declared
    // the same way.
    const hostsim::ParamDefinition& slider = type->params.at(indexOf(slotId(99, "Position Z")));
    EXPECT_EQ(slider.def.u.fs_d.slider_min, -100000.0);
    EXPECT_EQ(slider.def.u.fs_d.slider_max, 100000.0);
}

TEST_F(SurfacePointPickingTest, EveryUIUpdateShowsOrientationFor3DAndTheButtonOfTheEventContext)
{
    auto& fx = effect(false);
    const struct {
        Mode mode;
        bool picking;
    } cases[] = {{Mode::MODE_3D, false}, {Mode::MODE_2D, false}, {Mode::MODE_2D, true}, {Mode::MODE_3D, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + (c.picking ? " picking" : " idle"));
        choose(fx, true, c.mode);
        setContext(fx, c.picking ? components::exports::SELECT_POINT_CONTEXT
                                 : components::EventContext::Companion::DEFAULT());
        updateUI(fx);
        // Orientation is shown only in 3D, and the two buttons swap, so exactly one of them is
        // visible for any context.
        EXPECT_EQ(hidden(fx, ids().orientation), c.mode != Mode::MODE_3D);
        EXPECT_EQ(hidden(fx, buttons().exportDefault), c.picking);
        EXPECT_EQ(hidden(fx, buttons().exportSelection), !c.picking);
        // Slots are declared invisible through ui_flags. The UI update never sets their stream
        // hidden, so the stream flag stays false.
        EXPECT_FALSE(hidden(fx, slotId(0, "Rotation X"))) << "declared invisible; its stream is left alone";
    }
}

TEST_F(SurfacePointPickingTest, ExportNullEntersPickModeAndChoosePointLeavesItWithoutALayer)
{
    auto& fx = effect();
    // Seeds the stored mouse with (10, 20), so that pressing Export Null can be seen to clear it.
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        const components::exports::MouseData mouse = components::exports::mouseData(effect);
        mouse.setX(10);
        mouse.setY(20);
    });
    const A_long entering = press(fx, buttons().exportDefault);
    EXPECT_EQ(contextOf(fx), components::exports::SELECT_POINT_CONTEXT);
    EXPECT_NE(entering & 0x400000, 0) << "re-rendered";
    EXPECT_TRUE(hidden(fx, buttons().exportDefault));
    EXPECT_FALSE(hidden(fx, buttons().exportSelection));
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        // Reads the raw map under "Mouse" rather than mouseData. Both keys must be present with
        // empty values, not removed.
        const utils::Dynamic::Map map =
            effect.resetableExtra().get(utils::Dynamic::Primitive::ofString("Mouse"))->toMap();
        for (const char* key : {"x", "y"}) {
            EXPECT_TRUE(map.containsKey(utils::Dynamic::Primitive::ofString(key))) << "an explicit none: " << key;
            EXPECT_FALSE(map.get(utils::Dynamic::Primitive::ofString(key)));
        }
        EXPECT_FALSE(components::exports::mouseData(effect).x());
    });

    const std::size_t layers = comp->layers.size();
    // Choose Point is pressed twice. The second press, made with the context already default, must
    // leave the context, buttons and redraw flag exactly as the first did.
    for (int press2 = 0; press2 < 2; ++press2) {
        SCOPED_TRACE(press2);
        const A_long leaving = press(fx, buttons().exportSelection);
        EXPECT_EQ(contextOf(fx), components::EventContext::Companion::DEFAULT());
        EXPECT_NE(leaving & 0x400000, 0);
        EXPECT_FALSE(hidden(fx, buttons().exportDefault));
        EXPECT_TRUE(hidden(fx, buttons().exportSelection));
    }
    // Leaving pick mode by its button never adds a layer.
    EXPECT_EQ(comp->layers.size(), layers);
}

TEST_F(SurfacePointPickingTest, TheCrossHairCrossesTheFrameAtTheMouseOrAtItsCentre)
{
    auto& fx = effect(false);
    // Runs on the event extra just before drawSelector. It starts as a no-op and the silent cases
    // replace it. The routing captures it by reference, so each reassignment takes effect on the
    // next event.
    std::function<void(PF_EventExtra&)> tweak = [](PF_EventExtra&) {};
    plugin->routing = [&](framework::effect::PFEffect& effect, PF_EventExtra& extra) {
        tweak(extra);
        ExportSurfacePoint::get().drawSelector(effect, extra);
    };
    // Each call sets or clears the stored mouse, sends one DRAW event, and returns only the
    // Drawbot calls that event made.
    const auto draw = [&](std::optional<std::pair<int, int>> mouse) {
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            const components::exports::MouseData data = components::exports::mouseData(effect);
            data.setX(mouse ? std::optional<std::int32_t>(mouse->first) : std::nullopt);
            data.setY(mouse ? std::optional<std::int32_t>(mouse->second) : std::nullopt);
        });
        const std::size_t from = host.log().calls().size();
        hostsim::Host::EventSetup setup;
        setup.type = PF_Event_DRAW;
        // The PF_Rect fields are left, top, right and bottom. The centre is ((10 + 651) / 2, (20 +
        // 380) / 2) = (330.5, 200).
        setup.currentFrame = PF_Rect{10, 20, 651, 380};
        EXPECT_EQ(host.event(fx, setup), PF_Err_NONE) << host.lastReturnMessage();
        return drawing(from);
    };
    // Eight calls are expected: policy, pen and path, then two move/line pairs, then the stroke.
    // The horizontal line runs right to left and the vertical one bottom to top.
    const std::vector<std::string> centred = draw(std::nullopt);
    ASSERT_EQ(centred.size(), 8u) << ::testing::PrintToString(centred);
    EXPECT_EQ(centred[0], "SetAntiAliasPolicy 2");
    EXPECT_EQ(centred[1], "NewPen rgba(1, 0, 0, 1) 1");
    EXPECT_EQ(centred[2], "NewPath");
    // Through the centre (330.5, 200) of the frame (10, 20)-(651, 380).
    EXPECT_EQ(std::vector<std::string>(centred.begin() + 3, centred.end()),
              (std::vector<std::string>{"MoveTo 651 200", "LineTo 10 200", "MoveTo 330.5 380", "LineTo 330.5 20",
                                        centred[7]}));
    // Only StrokePath's name is checked. Its arguments are taken from the result itself in the
    // vector compared above.
    EXPECT_EQ(centred[7].substr(0, 10), "StrokePath");
    EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);

    // With the mouse at (100, 50), the lines pass through x = 100 and y = 50 as given, with no
    // offset by the frame's corner at (10, 20). Their ends stay on the frame's edges.
    const std::vector<std::string> atMouse = draw(std::pair{100, 50});
    ASSERT_EQ(atMouse.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(atMouse.begin() + 3, atMouse.begin() + 7),
              (std::vector<std::string>{"MoveTo 651 50", "LineTo 10 50", "MoveTo 100 380", "LineTo 100 20"}));

    // Each case must draw nothing and leave PF_EO_HANDLED_EVENT clear: the don't-draw input flag,
    // a window type other than the default one, or no context at all.
    const struct {
        const char* what;
        std::function<void(PF_EventExtra&)> tweak;
    } silent[] = {
        {"the don't-draw bit", [](PF_EventExtra& extra) { extra.evt_in_flags |= PF_EI_DONT_DRAW; }},
        {"another window", [](PF_EventExtra& extra) { extra.contextH->w_type = 1; }},
        {"no context", [](PF_EventExtra& extra) { extra.contextH = nullptr; }},
    };
    for (const auto& c : silent) {
        SCOPED_TRACE(c.what);
        tweak = c.tweak;
        EXPECT_TRUE(draw(std::nullopt).empty());
        EXPECT_EQ(host.lastEvent().evt_out_flags & PF_EO_HANDLED_EVENT, 0);
    }
}

TEST_F(SurfacePointPickingTest, AClickExportsThePointUnderItAsTheControlsSay)
{
    auto& fx = effect();
    const PickedPoint picked = pickOnFace(fx);
    // Calls onSurfacePointSelected directly, bypassing events and the context check. A click
    // therefore exports even though the test never entered pick mode.
    const auto click = [&](const math::Vec2F& point) {
        inCommand(
            fx,
            [&](framework::effect::PFEffect& effect) {
                ExportSurfacePoint::get().onSurfacePointSelected(effect, point, *provider);
            },
            3);
    };
    const std::size_t layers = comp->layers.size();
    // (5, 5) misses the model. It adds no layer and no link.
    click(math::Vec2F{5.0f, 5.0f});
    EXPECT_EQ(comp->layers.size(), layers) << "a miss makes nothing";
    EXPECT_TRUE(links(fx).empty());

    // Linked in 2D with object orientation. This adds a layer named after the orientation, and
    // link entry {0, point, false, false} in slot 0, whose Position X gets four keys.
    choose(fx, true, Mode::MODE_2D, Orientation::OBJECT);
    click(picked.image);
    const hostsim::Layer* linked = layerNamed("Surface Point SW (object) 1");
    ASSERT_NE(linked, nullptr);
    const components::SurfacePointsLinks::Links made = links(fx);
    ASSERT_EQ(made.size(), 1u);
    const components::SurfacePointsLinks::Entry& entry = made.begin()->second;
    EXPECT_EQ(entry, (components::SurfacePointsLinks::Entry{0, picked.point, false, false}));
    EXPECT_EQ(keys(fx, slotId(0, "Position X")).size(), 4u);

    // Unlinked in 3D with normal orientation. The new layer is 3D and its own position carries the
    // four keys. The link count stays at one, because a copy writes no slot.
    choose(fx, false, Mode::MODE_3D, Orientation::NORMAL);
    click(picked.image);
    const hostsim::Layer* copied = layerNamed("Surface Point SW (normal) 1");
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->flags & AEGP_LayerFlag_LAYER_IS_3D, 0);
    EXPECT_EQ(copied->streams.at(AEGP_LayerStream_POSITION).keys.size(), 4u);
    EXPECT_EQ(links(fx).size(), 1u) << "a copy is not linked";
}

} // namespace
