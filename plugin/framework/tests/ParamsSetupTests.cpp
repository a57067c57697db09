/*
 * Tests setupParameters, which turns an element tree into host parameter declarations, one
 * add_param per entry in tree order. Names, flags, values and ids are written in the host's
 * formats. The fixture's declare runs the setup against a fake host, and declared, def and name
 * read back what was added. host.log() records callbacks and can make one fail, and host.ledger()
 * counts handles not yet released. A failure ends the walk but keeps earlier declarations, and a
 * refused arbitrary parameter hands back its default and its refcon.
 */
#include "framework/ecw/ParamsSetup.h"

#include "TestEffect.h"
#include "ae/HostErrors.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

using frameworktest::EffectFixture;
using frameworktest::TestEffect;
using namespace framework;
using params::ParamId;

// Each name is both the option's value and its text, so its id is the hash of that string.
PopupLayout layoutOf(std::initializer_list<std::initializer_list<const char*>> groups)
{
    PopupLayout layout;
    for (const auto& names : groups) {
        PopupGroup group;
        for (const char* name : names) {
            group.options.push_back(PopupOption::fromObject(std::string(name), name));
        }
        layout.groups.push_back(group);
    }
    return layout;
}

// Rethrows the stored failure and returns its message when it is an E. Any other std::exception
// gets a prefix on its message, and anything not derived from std::exception propagates.
template <class E>
std::string failureOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("unexpected failure: ") + e.what();
    }
}

class ParamsSetup : public EffectFixture {};

// With no user elements the root declares three entries: index 0, which is not inspected here, the
// anchor at 1 and the events receiver at 2.
TEST_F(ParamsSetup, FixedRootDeclaresTheAnchorAndTheEventsReceiver)
{
    declare({});
    ASSERT_EQ(declared(), 3u);

    const PF_ParamDef& anchor = def(1);
    EXPECT_EQ(name(1), "AE Anchor");
    EXPECT_EQ(anchor.param_type, PF_Param_ARBITRARY_DATA);
    EXPECT_EQ(anchor.flags, 0);
    EXPECT_EQ(anchor.ui_flags, 0x208);
    EXPECT_EQ(anchor.ui_width, 100);
    EXPECT_EQ(anchor.ui_height, 100);
    EXPECT_EQ(anchor.uu.id, 1553755978);
    EXPECT_EQ(anchor.u.arb_d.value, nullptr);
    EXPECT_NE(anchor.u.arb_d.refconPV, nullptr);
    // The default is an 8-byte host handle whose cell refers to the string handler's new value.
    ASSERT_NE(anchor.u.arb_d.dephault, nullptr);
    const auto newHandles = host.log().calls("host_new_handle");
    ASSERT_EQ(newHandles.size(), 1u);
    EXPECT_EQ(newHandles[0].args.at(0), "8");
    // dephault is a handle, so one dereference reaches the 8-byte block and a second reads the
    // pointer stored in it.
    void* reference = *static_cast<void**>(*anchor.u.arb_d.dephault);
    const auto value = utils::resolveStableReference<std::string>(reference);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, "");

    EXPECT_EQ(name(2), "AE Events Receiver");
    EXPECT_EQ(def(2).param_type, PF_Param_NO_DATA);
    EXPECT_EQ(def(2).flags, 0);
    EXPECT_EQ(def(2).ui_flags, 0x202);
    EXPECT_EQ(def(2).uu.id, -968137938);
    EXPECT_EQ(host.lastOutData().num_params, 3);
}

// Count: Results takes 4 entries (start, X, Y, end) and Folded takes 2, plus the 3 fixed entries,
// for 9. So Folded starts at 6 and ends at 7, and the receiver is at 8.
TEST_F(ParamsSetup, TopicDeclaresStartChildrenAndAnUnnamedEnd)
{
    declare([](EcwContainer& root) {
        topic(root, ParamId("Results"), [](EcwTopic& t) {
            t.setupProps.name = "Results";
            slider(t, ParamId("Results / X"));
            slider(t, ParamId("Results / Y"));
        });
        topic(root, ParamId("Folded"), [](EcwTopic& t) { t.setupProps.startCollapsed = true; });
    });
    ASSERT_EQ(declared(), 9u);
    EXPECT_EQ(def(2).param_type, PF_Param_GROUP_START);
    EXPECT_EQ(name(2), "Results");
    EXPECT_EQ(def(2).uu.id, ParamId("Results").hashCode());
    EXPECT_EQ(def(2).flags, 0);
    EXPECT_EQ(def(3).param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(def(4).uu.id, ParamId("Results / Y").hashCode());
    EXPECT_EQ(def(5).param_type, PF_Param_GROUP_END);
    EXPECT_EQ(name(5), "");
    EXPECT_EQ(def(5).uu.id, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(def(5).flags, 0);
    EXPECT_EQ(def(6).flags, PF_ParamFlag_START_COLLAPSED);
    EXPECT_EQ(def(6).ui_flags, 0);
    EXPECT_EQ(def(7).param_type, PF_Param_GROUP_END);
    EXPECT_EQ(def(8).param_type, PF_Param_NO_DATA);
}

// Each element's setup properties decide its flags and ui_flags. The colour picker and the layer
// stay at 0 even with disabled or invisible set, and the angle gets 0x20 with no properties set.
TEST_F(ParamsSetup, FlagsFollowTheSetupProperties)
{
    const OnChange handler = [](effect::PFEffect&) {};
    declare([&](EcwContainer& root) {
        slider(root, ParamId("s"), [&](EcwSlider& e) {
            e.setupProps.timeVarying = false;
            e.setupProps.onChange = handler;
            e.setupProps.disabled = true;
        });
        checkbox(root, ParamId("c"), [](EcwCheckbox& e) {
            e.setupProps.visibility = EcwVisibility::INVISIBLE;
            e.setupProps.valueUpdatable = true;
        });
        button(root, ParamId("b"), [](EcwButton& e) { e.setupProps.visibility = EcwVisibility::NO_ECW; });
        colorPicker(root, ParamId("col"), [&](EcwColorPicker& e) {
            e.setupProps.disabled = true;
            e.setupProps.visibility = EcwVisibility::INVISIBLE;
            e.setupProps.timeVarying = false;
            e.setupProps.onChange = handler;
        });
        angle(root, ParamId("a"));
        popup(root, ParamId("p"), [](EcwPopup& e) {
            e.setupProps.layout = layoutOf({{"A"}});
            e.setupProps.timeVarying = false;
        });
        layer(root, ParamId("l"), [](EcwLayer& e) { e.setupProps.disabled = true; });
        arbitrary(root, ParamId("arb"), std::make_shared<frameworktest::ThingHandler>(),
                  [](EcwArbitrary& e) { e.setupProps.visibility = EcwVisibility::INVISIBLE; });
    });
    struct Expected {
        const char* what;
        std::int32_t flags;
        std::int32_t uiFlags;
    };
    // Rows follow declaration order and are checked from index 2, after the layer and anchor
    // entries.
    const Expected expected[] = {
        {"slider: fixed, supervised, collapse-twirly; disabled", 0x62, 0x20},
        {"checkbox: supervised; invisible, no row, standard control", 0x40, 0x20C},
        {"button: no row", 0, 0x8},
        {"colour: always plain", 0, 0},
        {"angle: collapse-twirly", 0x20, 0},
        {"popup: fixed", 0x2, 0},
        {"layer: always plain", 0, 0},
        {"arbitrary: invisible, no row", 0, 0x208},
    };
    ASSERT_EQ(declared(), 3u + std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(def(2 + i).flags, expected[i].flags) << expected[i].what;
        EXPECT_EQ(def(2 + i).ui_flags, expected[i].uiFlags) << expected[i].what;
    }
}

// Checks how each kind of setup property is stored in the host's value fields.
TEST_F(ParamsSetup, ValuesAreDeclaredInTheHostsFormats)
{
    declare([](EcwContainer& root) {
        slider(root, ParamId("s"), [](EcwSlider& e) {
            e.setupProps.name = "Size";
            e.setupProps.sliderMin = 0.1;
            e.setupProps.sliderMax = DBL_MAX;
            e.setupProps.validMin = -1.0;
            e.setupProps.defaultValue = 0.3;
            e.setupProps.precision = Precision::THOUSANDTH;
            e.setupProps.percent = true;
            e.setupProps.wantPhase = true;
        });
        angle(root, ParamId("a"), [](EcwAngle& e) { e.setupProps.defaultValue = 45.0; });
        colorPicker(root, ParamId("c"), [](EcwColorPicker& e) {
            e.setupProps.red = 0.5;
            e.setupProps.green = 0.0;
            e.setupProps.blue = std::nan("");
            e.setupProps.alpha = 1.0;
        });
        checkbox(root, ParamId("k"), [](EcwCheckbox& e) {
            e.setupProps.label = "Show pins";
            e.setupProps.defaultValue = true;
        });
        button(root, ParamId("b"), [](EcwButton& e) { e.setupProps.label = "Track"; });
        layer(root, ParamId("self"), [](EcwLayer& e) { e.setupProps.layerDefault = LayerDefault::SELF; });
        layer(root, ParamId("none"));
    });
    const PF_FloatSliderDef& fs = def(2).u.fs_d;
    EXPECT_EQ(fs.value, 0.3);
    // Only value keeps the full double. dephault and slider_min pass through float, and the
    // DBL_MAX slider maximum overflows that float to infinity. The unset valid_max is also
    // infinity.
    EXPECT_EQ(fs.dephault, static_cast<double>(0.3f));
    EXPECT_EQ(fs.slider_min, static_cast<double>(0.1f));
    EXPECT_EQ(fs.slider_max, std::numeric_limits<double>::infinity());
    EXPECT_EQ(fs.valid_min, -1.0);
    EXPECT_EQ(fs.valid_max, std::numeric_limits<double>::infinity());
    // THOUSANDTH gives precision 3, percent gives display_flags 1 and wantPhase gives fs_flags 1.
    EXPECT_EQ(fs.precision, 3);
    EXPECT_EQ(fs.display_flags, 1);
    EXPECT_EQ(fs.fs_flags, 1);
    EXPECT_EQ(fs.curve_tolerance, 0.05f);

    // Angles are 16.16 fixed point: 45 x 65536 = 2949120.
    EXPECT_EQ(def(3).u.ad.value, 2949120);
    EXPECT_EQ(def(3).u.ad.dephault, 2949120);

    // Component x 255 truncated: 0.5 gives 127; NaN gives 0.
    const PF_Pixel8& colour = def(4).u.cd.value;
    EXPECT_EQ(colour.alpha, 255);
    EXPECT_EQ(colour.red, 127);
    EXPECT_EQ(colour.green, 0);
    EXPECT_EQ(colour.blue, 0);
    EXPECT_EQ(def(4).u.cd.dephault.red, 127);

    EXPECT_EQ(def(5).u.bd.value, 1);
    EXPECT_EQ(def(5).u.bd.dephault, 1);
    EXPECT_STREQ(def(5).u.bd.u.nameptr, "Show pins");

    // A button label is centred by prepareLiteral: "Track" gets 7 spaces before and 6 after.
    EXPECT_STREQ(def(6).u.button_d.u.namesptr, "       Track      ");

    // A layer defaulting to SELF is declared as -1; with no default it is 0.
    EXPECT_EQ(def(7).u.ld.dephault, -1);
    EXPECT_EQ(def(8).u.ld.dephault, 0);
}

TEST_F(ParamsSetup, ColourBytesAreTheLowBitsOfTheTruncatedProduct)
{
    struct Case {
        double component;
        A_u_char byte;
    };
    // Written from the rule: trunc(c x 255) as a signed 32-bit integer (saturating), its low 8 bits.
    const Case cases[] = {{1.0, 255}, {0.5, 127}, {0.0, 0}, {-0.5, 0x81}, {2.0, 254}, {1e12, 0xFF}, {-1e12, 0}};
    declare([&](EcwContainer& root) {
        for (const Case& c : cases) {
            // std::to_string gives each component its own text, so every case gets a separate
            // parameter id.
            colorPicker(root, ParamId("c" + std::to_string(c.component)),
                        [&](EcwColorPicker& e) { e.setupProps.red = c.component; });
        }
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(def(2 + i).u.cd.value.red, cases[i].byte) << cases[i].component;
    }
}

// Layout {A,B},{C} flattens to A, B, separator, C, so there are 4 choices and C is at raw index 4.
// With no defaultOption the first option, raw index 1, is both value and default.
TEST_F(ParamsSetup, PopupDeclaresItsItemsAndDefault)
{
    declare([](EcwContainer& root) {
        popup(root, ParamId("p"), [](EcwPopup& e) { e.setupProps.layout = layoutOf({{"A", "B"}, {"C"}}); });
        popup(root, ParamId("q"), [](EcwPopup& e) {
            e.setupProps.layout = layoutOf({{"A", "B"}, {"C"}});
            e.setupProps.defaultOption = PopupOption::fromObject(std::string("C"), "C").id;
        });
    });
    const PF_PopupDef& pd = def(2).u.pd;
    EXPECT_EQ(pd.num_choices, 4);
    EXPECT_EQ(pd.value, 1);
    EXPECT_EQ(pd.dephault, 1);
    const std::string items = pd.u.namesptr;
    // The item text is cut to 1023 bytes: 9 bytes of items and separator, then 1014 of the
    // trailing "|".
    EXPECT_EQ(items.size(), 1023u);
    EXPECT_EQ(items, "A|B|(-|C|" + std::string(1023 - 9, '|'));
    EXPECT_EQ(def(3).u.pd.value, 4);
    EXPECT_EQ(def(3).u.pd.dephault, 4);
}

// Names are limited to 30 bytes. When byte 30 falls inside a UTF-8 character, the whole character
// is dropped and the name stops at 29 bytes. The bytes after the name are zero.
TEST_F(ParamsSetup, NamesAreCutToThirtyBytesOfWholeCharacters)
{
    const std::string forty(40, 'n');
    // 29 ASCII bytes, then a two-byte character that byte 30 would split.
    const std::string split = std::string(29, 'x') + "\xC3\xBC";
    declare([&](EcwContainer& root) {
        slider(root, ParamId("a"), [&](EcwSlider& e) { e.setupProps.name = forty; });
        slider(root, ParamId("b"), [&](EcwSlider& e) { e.setupProps.name = split; });
    });
    EXPECT_EQ(name(2), std::string(30, 'n'));
    EXPECT_EQ(name(3), std::string(29, 'x'));
    EXPECT_EQ(def(2).name[30], 0);
    EXPECT_EQ(def(2).name[31], 0);
}

// prepareLiteral pads to 18 UTF-16 units, putting any odd space on the left. "Track" is 5 units,
// leaving 13 spaces: 7 before and 6 after. "Tra" leaves 15: 8 and 7. A longer label keeps only its
// first 18 units, so "twenty characters!!!" becomes "twenty characters!".
TEST(PrepareLiteral, CentresInEighteenUnits)
{
    struct Case {
        std::string label;
        std::string expected;
    };
    const Case cases[] = {
        {"Track", std::string(7, ' ') + "Track" + std::string(6, ' ')},
        {"", std::string(18, ' ')},
        {"Tra", std::string(8, ' ') + "Tra" + std::string(7, ' ')},
        {"Trac", std::string(7, ' ') + "Trac" + std::string(7, ' ')},
        {"exactly eighteen!!", "exactly eighteen!!"},
        {"twenty characters!!!",
         "twenty character"
         "s!"},
        // One UTF-16 unit, two UTF-8 bytes.
        {"\xC3\xBC", std::string(9, ' ') + "\xC3\xBC" + std::string(8, ' ')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prepareLiteral(c.label), c.expected) << '"' << c.label << '"';
    }
}

// Entries 0 and 1, then "first", are declared before the failure. The second and third sliders and
// the events receiver never reach the host, and the host's error code travels in the thrown
// exception.
TEST_F(ParamsSetup, AFailingAddParamEndsTheWalkAndKeepsEarlierDeclarations)
{
    host.log().failOn("add_param", PF_Err_OUT_OF_MEMORY, 3);
    declare([](EcwContainer& root) {
        slider(root, ParamId("first"));
        slider(root, ParamId("second"));
        slider(root, ParamId("third"));
    });
    // The anchor and the first slider went through; the second was refused.
    EXPECT_EQ(declared(), 3u);
    EXPECT_EQ(def(2).uu.id, ParamId("first").hashCode());
    try {
        std::rethrow_exception(TestEffect::lastFailure);
    } catch (const ae::AfterEffectsPFException& e) {
        EXPECT_EQ(e.code(), PF_Err_OUT_OF_MEMORY);
    }
}

// The add_param call for "arb" is refused. The element's default must then be disposed through the
// handler (disposed == 1), and the refcon's share of the handler must be released.
TEST_F(ParamsSetup, ARefusedArbitraryParameterGivesBackItsDefaultAndRefcon)
{
    auto handler = std::make_shared<frameworktest::ThingHandler>();
    host.log().failOn("add_param", PF_Err_OUT_OF_MEMORY, 2);
    declare([&](EcwContainer& root) { arbitrary(root, ParamId("arb"), handler); });
    EXPECT_EQ(declared(), 2u);
    EXPECT_NE(TestEffect::lastFailure, nullptr);
    EXPECT_EQ(handler->disposed, 1);
    // The test and the element hold the handler; no refcon does.
    EXPECT_EQ(handler.use_count(), 2);
    // Only the anchor's default is left, for the host to dispose.
    EXPECT_EQ(host.ledger().outstanding("pf handle"), 1u);
}

// Each case builds an EcwRoot directly, which adds no fixed entries, so "before" is at index 0. A
// bad popup throws IllegalStateException after "before" is declared and before the popup or
// "after" is.
TEST_F(ParamsSetup, PopupErrorsEndTheWalk)
{
    struct Case {
        const char* what;
        std::function<void(EcwPopup&)> configure;
        std::string message;
    };
    const Case cases[] = {
        {"no layout", [](EcwPopup&) {}, "Popup ParamId(id=p) has no layout."},
        {"empty first group",
         [](EcwPopup& e) {
             e.setupProps.layout = layoutOf({{}, {"A"}});
         },
         "Popup ParamId(id=p) has no default option: its first group is empty."},
        {"default not in the layout",
         [](EcwPopup& e) {
             e.setupProps.layout = layoutOf({{"A"}});
             e.setupProps.defaultOption = PopupOptionID{42};
         },
         "Popup ParamId(id=p) has no option PopupOptionID(id=42)."},
    };
    for (const Case& c : cases) {
        EcwRoot root;
        slider(root, ParamId("before"));
        popup(root, ParamId("p"), c.configure);
        slider(root, ParamId("after"));
        PF_InData in = host.makeInData(nullptr, type, std::nullopt);
        try {
            ecw::setupParameters(root, ae::InData(&in));
            ADD_FAILURE() << c.what << ": declared";
        } catch (const utils::IllegalStateException& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        ASSERT_EQ(declared(), 1u) << c.what;
        EXPECT_EQ(def(0).uu.id, ParamId("before").hashCode()) << c.what;
        // Clearing the declared parameters lets declared() count only the next case.
        type->params.clear();
    }
}

// With no add_param callback, addParam throws NullReferenceException instead of calling through
// it.
TEST_F(ParamsSetup, MissingAddParamCallbackIsANullReference)
{
    PF_InData in = host.makeInData(nullptr, type, std::nullopt);
    in.inter.add_param = nullptr;
    EXPECT_THROW(addParam(ae::InData(&in), "x", 0, 0, endTopic()), utils::NullReferenceException);
}

} // namespace
