/*
 * Checks how the element tree is built and queried. Builder functions append elements to a
 * container, and pre-order traversal shows the order that results. buildRoot wraps the caller's
 * content in fixed framing elements. Sliders fill unset range and default values from their slider
 * range. The tests also cover findElement, describe and popup value updates.
 */
#include "framework/EcwElements.h"
#include "framework/ecw/ParamInfoStorage.h"
#include "framework/ecw/Tree.h"

#include "ae/arbitrary/Handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace framework;
using params::ParamId;

// Maps each element to its id string in pre-order; every tree test below compares against this
// list.
std::vector<std::string> preOrder(const EcwElement& root)
{
    return ecw::traverse(root, [](const EcwElement& e) { return e.paramId.id(); });
}

TEST(EcwTree, BuildersAppendAfterTheirBlockInPreOrder)
{
    EcwRoot root;
    // topic runs its block before appending T, so anything added straight to root inside the block
    // ends up ahead of T, while what is added to t nests under T.
    topic(root, ParamId("T"), [&root](EcwTopic& t) {
        slider(t, ParamId("T / a"));
        // Appended to the enclosing container while T's block runs: it lands before T.
        button(root, ParamId("early"));
        topic(t, ParamId("T / N"), [](EcwTopic& n) { checkbox(n, ParamId("T / N / c")); });
        angle(t, ParamId("T / b"));
    });
    colorPicker(root, ParamId("after"));
    EXPECT_EQ(preOrder(root),
              (std::vector<std::string>{"ecw-root", "early", "T", "T / a", "T / N", "T / N / c", "T / b", "after"}));
}

TEST(EcwTree, BuildRootFramesTheLayoutWithTheFixedElements)
{
    // The caller's block fills the space between the anchor and the events receiver: root, layer,
    // anchor, the caller's content, then the receiver.
    const auto root = ecw::buildRoot([](EcwContainer& c) { slider(c, ParamId("s")); });
    EXPECT_EQ(preOrder(*root),
              (std::vector<std::string>{"ecw-root", "ecw-ae-layer", "ecw-ae-anchor", "s", "ecw-ae-events-receiver"}));
    // Index 1 is the second child of the root, after the layer element.
    EXPECT_NE(dynamic_cast<const EcwAEAnchorParam*>(root->children[1].get()), nullptr);
}

TEST(EcwTree, SliderDefaultsComeFromTheSliderRange)
{
    EcwRoot root;
    // With no block, the slider range 0..100 is copied into the valid range, and the default is
    // its midpoint: (0 + 100) / 2 = 50.
    const auto& none = slider(root, ParamId("none")).setupProps;
    EXPECT_EQ(none.sliderMin, 0.0);
    EXPECT_EQ(none.sliderMax, 100.0);
    EXPECT_EQ(none.validMin, 0.0);
    EXPECT_EQ(none.validMax, 100.0);
    EXPECT_EQ(none.defaultValue, 50.0);

    // Only the slider range is set, so the valid range copies it and the default is (1 + 10000) /
    // 2 = 5000.5.
    const auto& range = slider(root, ParamId("range"), [](EcwSlider& e) {
                            e.setupProps.sliderMin = 1.0;
                            e.setupProps.sliderMax = 10000.0;
                        }).setupProps;
    EXPECT_EQ(range.validMin, 1.0);
    EXPECT_EQ(range.validMax, 10000.0);
    EXPECT_EQ(range.defaultValue, 5000.5);

    // Each unset field on its own; the valid range never feeds the default.
    const auto& valid = slider(root, ParamId("valid"), [](EcwSlider& e) {
                            e.setupProps.validMin = -5.0;
                            e.setupProps.validMax = 5.0;
                        }).setupProps;
    EXPECT_EQ(valid.validMin, -5.0);
    EXPECT_EQ(valid.validMax, 5.0);
    EXPECT_EQ(valid.defaultValue, 50.0);
}

TEST(EcwTree, ElementsStartWithDefaultSetupProperties)
{
    EcwRoot root;
    const EcwSetupProps& props = checkbox(root, ParamId("c")).setupProps;
    EXPECT_EQ(props.visibility, EcwVisibility::VISIBLE);
    EXPECT_EQ(props.name, "");
    EXPECT_FALSE(props.onChange);
    EXPECT_TRUE(props.timeVarying);
    EXPECT_FALSE(props.disabled || props.valueUpdatable || props.noUIUpdate || props.startCollapsed);
    const auto& colour = colorPicker(root, ParamId("col")).setupProps;
    EXPECT_EQ((std::vector<double>{colour.red, colour.green, colour.blue, colour.alpha}),
              (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(popup(root, ParamId("p")).setupProps.layout, std::nullopt);
    EXPECT_EQ(layer(root, ParamId("l")).setupProps.layerDefault, LayerDefault::NONE);
    EXPECT_EQ(slider(root, ParamId("s")).setupProps.precision, Precision::HUNDREDTHS);

    auto& angleElement = angle(root, ParamId("a"));
    // setup edits the properties at once, while ui only stores the callback as uiUpdater for later
    // passes.
    angleElement.setup([](EcwAngleSetupProps& p) { p.defaultValue = 30.0; });
    angleElement.ui([](EcwAngleUIProps& ui, effect::PFEffect&) { ui.value = 1.0; });
    EXPECT_EQ(angleElement.setupProps.defaultValue, 30.0);
    EXPECT_TRUE(angleElement.uiUpdater);
    EXPECT_EQ(setupPropsOf(angleElement), &angleElement.setupProps);
    // The root carries no setup properties, so setupPropsOf answers null for it.
    EXPECT_EQ(setupPropsOf(root), nullptr);
}

TEST(EcwTree, FindElementReturnsTheFirstInPreOrder)
{
    EcwRoot root;
    topic(root, ParamId("T"), [](EcwTopic& t) { button(t, ParamId("dup")); });
    auto& second = slider(root, ParamId("dup"));
    // The button inside T comes before the later slider in pre-order, so the first "dup" found is
    // the button.
    EXPECT_NE(dynamic_cast<const EcwButton*>(ecw::findElement(ParamId("dup"), root)), nullptr);
    // A search started at an element includes that element itself.
    EXPECT_EQ(ecw::findElement(ParamId("dup"), second), &second);
    EXPECT_EQ(ecw::findElement(ParamId("T"), root)->paramId, ParamId("T"));
    // Group ends exist only in the index storage.
    EXPECT_EQ(ecw::findElement(ecw::topicEndId(ParamId("T")), root), nullptr);
    EXPECT_EQ(ecw::findElement(ParamId("missing"), root), nullptr);
}

TEST(EcwTree, ElementsDescribeTheirKind)
{
    EcwRoot root;
    EXPECT_EQ(describe(slider(root, ParamId("s"))), "framework::EcwSlider");
    EXPECT_EQ(describe(arbitrary(root, ParamId("a"), std::make_shared<ae::arbitrary::StringArbitraryParamHandler>())),
              "framework::EcwArbitrary");
}

TEST(EcwTree, PopupValueUpdateHasEqualityAndText)
{
    // One group with one option built from object 3 and text "Three".
    const PopupLayout layout{{PopupGroup{{PopupOption::fromObject(3, "Three")}}}};
    const EcwPopupUIProps::ValueUpdate update{layout, PopupOptionID{3}};
    EXPECT_EQ(update, (EcwPopupUIProps::ValueUpdate{layout, PopupOptionID{3}}));
    // Same layout, different option id, so the updates differ.
    EXPECT_NE(update, (EcwPopupUIProps::ValueUpdate{layout, PopupOptionID{4}}));
    EXPECT_EQ(update.toString(),
              "ValueUpdate(layout=PopupLayout(groups=[PopupGroup(options=[PopupOption(id="
              "PopupOptionID(id=3), obj=3, repr=Three)])]), optionID=PopupOptionID(id=3))");
}

} // namespace
