// The panel toolbar: descriptions rendered into panel elements, and their click handlers.
#include "framework/cep/PanelJson.h"
#include "framework/cep/Toolbar.h"

#include "FrameworkFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using framework::CepElement;
using params::ParamId;

// Renders the toolbar into a fresh root and writes that root as JSON text, so each test compares a
// whole layout as one string.
std::string rendered(const framework::Toolbar& toolbar)
{
    framework::CepRoot root;
    framework::render(root, toolbar);
    return utils::toJsonText(framework::writeCepRoot(root));
}

std::string layout(const std::string& children)
{
    // The root object has the id cep-root, with the toolbar's rendering as its children.
    return R"({"id":{"id":"cep-root"},"children":[)" + children + "]}";
}

const framework::CepButton& onlyButton(const CepElement& root)
{
    // Goes from the root to the toolbar's division and then to that division's first child. The
    // static_cast assumes that child is a button, so use this only when the toolbar's first entry
    // is one.
    return static_cast<const framework::CepButton&>(*root.children.at(0)->children.at(0));
}

// Each level becomes a division: the toolbar with class wn-toolbar holds the group with class
// wn-toolbar-group, which holds the button. Buttons carry classes as an array, divisions as a
// single string.
TEST(PanelToolbar, AGroupWithAnIconButtonRendersAsInTheExample)
{
    framework::Toolbar toolbar;
    framework::group(toolbar, [](framework::Group& group) {
        framework::iconButton(group, ParamId("Track Stop"), [](framework::IconButton& button) {
            button.icon = framework::Icon::Stop;
            button.tooltip = "Stop";
        });
    });
    EXPECT_EQ(rendered(toolbar),
              layout(R"({"type":"io.corvane.framework.CepDiv","children":[{"type":"io.corvane.framework.CepDiv",)"
                     R"("children":[{"type":"io.corvane.framework.CepButton","id":{"id":"Track Stop"},)"
                     R"("children":[{"type":"io.corvane.framework.CepSvg","icon":"Stop"}],)"
                     R"("classes":["wn-toolbar-button-icon"],"tooltip":"Stop"}],"classes":"wn-toolbar-group"}],)"
                     R"("classes":"wn-toolbar"})"));
}

TEST(PanelToolbar, ToolbarsAndGroupsBecomeNestedDivisions)
{
    const std::string toolbarDiv = R"({"type":"io.corvane.framework.CepDiv","classes":"wn-toolbar"})";
    // An empty toolbar is written with no children member at all.
    EXPECT_EQ(rendered(framework::Toolbar()), layout(toolbarDiv));

    framework::Toolbar outer;
    outer.children.push_back(std::make_unique<framework::Toolbar>());
    // A group configured with an empty function still renders as its own wn-toolbar-group division
    // inside the outer group.
    framework::group(outer, [](framework::Group& group) { framework::group(group, {}); });
    EXPECT_EQ(rendered(outer),
              layout(R"({"type":"io.corvane.framework.CepDiv","children":[)" + toolbarDiv +
                     R"(,{"type":"io.corvane.framework.CepDiv","children":[)"
                     R"({"type":"io.corvane.framework.CepDiv","classes":"wn-toolbar-group"}],)"
                     R"("classes":"wn-toolbar-group"}],"classes":"wn-toolbar"})"));
}

TEST(PanelToolbar, EntriesRenderInTheOrderTheyWereAppended)
{
    framework::Toolbar toolbar;
    framework::group(toolbar, [](framework::Group& group) {
        framework::textButton(group, ParamId("1"), {});
        // The toggle is pushed directly between two helper calls and keeps its place, so rendering
        // follows the order of children regardless of kind.
        auto toggle = std::make_unique<framework::ToggleIconButton>(ParamId("2"));
        group.children.push_back(std::move(toggle));
        framework::iconButton(group, ParamId("3"), {});
    });
    framework::CepRoot root;
    framework::render(root, toolbar);
    const CepElement& group = *root.children.at(0)->children.at(0);
    std::vector<std::string> ids;
    for (const auto& button : group.children) {
        ids.push_back(button->id.id());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(PanelToolbar, ATextButtonCarriesItsLabelAsItsOnlyChild)
{
    framework::Toolbar toolbar;
    framework::textButton(toolbar, ParamId("Clear all"), [](framework::TextButton& button) {
        button.text = "Clear all";
        button.tooltip = "Remove all tracking data and keyframes";
    });
    // A text button with no configure function still gets a plain text child, written without a
    // text member, and no tooltip member.
    framework::textButton(toolbar, ParamId("Unlabelled"), {});
    EXPECT_EQ(rendered(toolbar),
              layout(R"({"type":"io.corvane.framework.CepDiv","children":[)"
                     R"({"type":"io.corvane.framework.CepButton","id":{"id":"Clear all"},)"
                     R"("children":[{"type":"io.corvane.framework.CepPlainText","text":"Clear all"}],)"
                     R"("classes":["wn-toolbar-button-text"],"tooltip":"Remove all tracking data and keyframes"},)"
                     R"({"type":"io.corvane.framework.CepButton","id":{"id":"Unlabelled"},)"
                     R"("children":[{"type":"io.corvane.framework.CepPlainText"}],)"
                     R"("classes":["wn-toolbar-button-text"]}],"classes":"wn-toolbar"})"));
}

TEST(PanelToolbar, AToggleCarriesBothPicturesAndSaysWhetherItIsOn)
{
    struct Case {
        bool on;
        std::vector<std::string> classes;
    };
    // The class "on" is added only while the toggle is on.
    for (const Case& c : {Case{true, {"wn-toolbar-button-icon", "wn-icon-toggle", "on"}},
                          Case{false, {"wn-toolbar-button-icon", "wn-icon-toggle"}}}) {
        framework::Toolbar toolbar;
        auto toggle = std::make_unique<framework::ToggleIconButton>(ParamId("Keyframe"));
        toggle->icon = framework::Icon::ToggleKeyframeCreate;
        toggle->onIcon = framework::Icon::ToggleKeyframeRemove;
        toggle->on = c.on;
        toolbar.children.push_back(std::move(toggle));

        framework::CepRoot root;
        framework::render(root, toolbar);
        const framework::CepButton& button = onlyButton(root);
        EXPECT_EQ(std::vector<std::string>(button.classes.begin(), button.classes.end()), c.classes) << c.on;
        // Both pictures are rendered whatever the state, with the off icon first and the on icon
        // second.
        ASSERT_EQ(button.children.size(), 2u);
        EXPECT_EQ(static_cast<const framework::CepSvg&>(*button.children[0]).icon,
                  framework::Icon::ToggleKeyframeCreate);
        EXPECT_EQ(static_cast<const framework::CepSvg&>(*button.children[1]).icon,
                  framework::Icon::ToggleKeyframeRemove);
    }
}

class PanelToolbarClicks : public frameworktest::FrameworkFixture {
protected:
    framework::effect::PFEffect makeEffect()
    {
        // The effect is built over the fixture's in and out records, with no params, an empty
        // parameter info storage and the fixture's lifetime.
        return framework::effect::PFEffect(ae::InData(&inRecord), ae::OutData(&outRecord), noParams,
                                           std::make_shared<const framework::ecw::EcwParamInfoStorage>(),
                                           lifetime.lifetime());
    }
};

TEST_F(PanelToolbarClicks, TheHandlerPassesTheEffectAloneToTheEntrysClickFunction)
{
    std::vector<std::string> clicked;
    std::vector<const framework::effect::PFEffect*> effects;
    // recordClick returns a click function that logs its name and the address of the effect it was
    // given, so the test can check which effect each handler passed on.
    const auto recordClick = [&](const std::string& name) {
        return [&, name](framework::effect::PFEffect& effect) {
            clicked.push_back(name);
            effects.push_back(&effect);
        };
    };
    framework::Toolbar toolbar;
    framework::textButton(toolbar, ParamId("text"), [&](framework::TextButton& b) { b.onClick = recordClick("text"); });
    framework::iconButton(toolbar, ParamId("icon"), [&](framework::IconButton& b) {
        b.onClick = recordClick("icon");
        b.enabled = false;
    });
    auto toggle = std::make_unique<framework::ToggleIconButton>(ParamId("toggle"));
    toggle->onClick = recordClick("toggle");
    toolbar.children.push_back(std::move(toggle));
    framework::iconButton(toolbar, ParamId("none"), {});

    framework::CepRoot root;
    framework::render(root, toolbar);
    // The handlers still work after the entries are gone, so each rendered button holds its own
    // copy of the click function.
    toolbar.children.clear(); // the handlers keep the click functions themselves

    framework::effect::PFEffect effect = makeEffect();
    for (const char* id : {"text", "icon", "toggle"}) {
        auto* button = static_cast<framework::CepButton*>(framework::findElement(ParamId(id), root));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->onClick) << id;
        // Each handler is called with a button event, and only the effect reaches the entry's
        // function.
        button->onClick(framework::CepButtonEvent{}, effect);
    }
    EXPECT_EQ(clicked, (std::vector<std::string>{"text", "icon", "toggle"}));
    // All three calls received the same effect object.
    EXPECT_EQ(effects, (std::vector<const framework::effect::PFEffect*>(3, &effect)));

    const auto* disabled = static_cast<const framework::CepButton*>(framework::findElement(ParamId("icon"), root));
    // The disabled entry still got a working handler above, and its rendered button carries
    // enabled as false.
    EXPECT_FALSE(disabled->enabled);
    const auto* withoutHandler =
        static_cast<const framework::CepButton*>(framework::findElement(ParamId("none"), root));
    // An entry without a click function renders with an empty handler.
    EXPECT_FALSE(withoutHandler->onClick);
}

} // namespace
