// The panel's element tree: defaults, the JSON form of every kind, the builders and the search.
#include "framework/cep/PanelJson.h"

#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using framework::CepElement;
using params::ParamId;

std::string written(const CepElement& element)
{
    // Text of an element written as a child, so it carries its type tag.
    return utils::toJsonText(framework::writeCepElement(element));
}

std::unique_ptr<CepElement> read(const std::string& text)
{
    // Parses the text and reads it as whichever element kind its tag names.
    return framework::readCepElement(utils::parseJsonText(text));
}

TEST(PanelElements, NewElementsStartFromTheDefaultsSingletons)
{
    // instance() hands back the same object on every call.
    EXPECT_EQ(&framework::CepElementDefault::instance(), &framework::CepElementDefault::instance());
    EXPECT_EQ(framework::CepElementDefault::instance().id, ParamId::Companion::empty());

    const framework::CepButton button;
    EXPECT_EQ(button.id, ParamId::Companion::empty());
    EXPECT_TRUE(button.enabled);
    EXPECT_TRUE(button.children.empty());
    EXPECT_TRUE(button.classes.empty());
    EXPECT_EQ(button.tooltip, "");
    // The click callback is empty by default.
    EXPECT_FALSE(button.onClick);

    const framework::CepCheckbox checkbox;
    EXPECT_EQ(checkbox.label, "");
    EXPECT_FALSE(checkbox.checked);
    EXPECT_FALSE(checkbox.onChange);

    // A root differs from the other kinds: its id starts as cepRoot, not empty.
    EXPECT_EQ(framework::CepRoot().id, ParamId::Companion::cepRoot());
    EXPECT_EQ(framework::CepSvg().icon, framework::Icon::None);
    EXPECT_EQ(framework::CepDiv().classes, "");
    EXPECT_EQ(framework::CepPlainText().text, "");
}

// Keys in the order tag, "id", "enabled", "children", the kind's own; defaults left out.
TEST(PanelElements, KeysAreWrittenInOrderAndDefaultsAreLeftOut)
{
    framework::CepRoot root;
    // writeCepRoot writes no type tag, and an enabled root with no children writes only its id.
    EXPECT_EQ(utils::toJsonText(framework::writeCepRoot(root)), R"({"id":{"id":"cep-root"}})");

    framework::CepButton button;
    button.id = ParamId("Track Stop");
    EXPECT_EQ(written(button), R"({"type":"io.corvane.framework.CepButton","id":{"id":"Track Stop"}})");
    button.enabled = false;
    EXPECT_EQ(written(button), R"({"type":"io.corvane.framework.CepButton","id":{"id":"Track Stop"},"enabled":false})");
    button.tooltip = "Stop";
    // Classes keep first-insertion order and drop repeats: b, a, b is written as ["b","a"].
    button.classes.add("b");
    button.classes.add("a");
    button.classes.add("b");
    button.children.push_back(std::make_unique<framework::CepLabel>());
    // children come before the kind's own keys, classes then tooltip.
    EXPECT_EQ(written(button),
              R"({"type":"io.corvane.framework.CepButton","id":{"id":"Track Stop"},"enabled":false,)"
              R"("children":[{"type":"io.corvane.framework.CepLabel"}],"classes":["b","a"],)"
              R"("tooltip":"Stop"})");

    framework::CepCheckbox checkbox;
    // An unchecked checkbox with no label writes only its tag.
    EXPECT_EQ(written(checkbox), R"({"type":"io.corvane.framework.CepCheckbox"})");
    checkbox.label = "Link";
    checkbox.checked = true;
    EXPECT_EQ(written(checkbox), R"({"type":"io.corvane.framework.CepCheckbox","label":"Link","checked":true})");

    // A root written as a child carries its tag; the state's layout does not.
    root.enabled = false;
    EXPECT_EQ(written(root), R"({"type":"io.corvane.framework.CepRoot","id":{"id":"cep-root"},"enabled":false})");
    EXPECT_EQ(utils::toJsonText(framework::writeCepRoot(root)), R"({"id":{"id":"cep-root"},"enabled":false})");
}

TEST(PanelElements, ReadingTakesKeysInAnyOrderWithDefaultsForAbsentOnes)
{
    const auto button = read(R"({"tooltip":"T","classes":["x","y","x"],"enabled":false,)"
                             R"("type":"io.corvane.framework.CepButton","id":{"id":"B"}})");
    ASSERT_EQ(button->kind, framework::CepKind::Button);
    const auto& b = static_cast<const framework::CepButton&>(*button);
    EXPECT_EQ(b.id, ParamId("B"));
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.tooltip, "T");
    // Repeated classes collapse on reading too, keeping x before y.
    EXPECT_EQ(std::vector<std::string>(b.classes.begin(), b.classes.end()), (std::vector<std::string>{"x", "y"}));
    // Nothing in the text sets onClick, so a read button has no handler.
    EXPECT_FALSE(b.onClick);

    const auto checkbox = read(R"({"type":"io.corvane.framework.CepCheckbox"})");
    const auto& c = static_cast<const framework::CepCheckbox&>(*checkbox);
    // Absent keys take the values a new element starts with.
    EXPECT_EQ(c.id, ParamId::Companion::empty());
    EXPECT_TRUE(c.enabled);
    EXPECT_TRUE(c.children.empty());
    EXPECT_FALSE(c.checked);
    EXPECT_FALSE(c.onChange);

    // A root keeps "cep-root" whatever the text held, as a layout and as a child.
    EXPECT_EQ(framework::readCepRoot(utils::parseJsonText(R"({"id":{"id":"elsewhere"}})"))->id,
              ParamId::Companion::cepRoot());
    EXPECT_EQ(read(R"({"type":"io.corvane.framework.CepRoot","id":{"id":"elsewhere"}})")->id,
              ParamId::Companion::cepRoot());

    // A picture without "icon" shows None.
    EXPECT_EQ(static_cast<const framework::CepSvg&>(*read(R"({"type":"io.corvane.framework.CepSvg"})")).icon,
              framework::Icon::None);
}

TEST(PanelElements, WhatIsWrittenReadsBackToTheSameText)
{
    framework::CepRoot root;
    framework::button(root, ParamId("B"), [](framework::CepButton& b) {
        b.classes = {"wn-toolbar-button-icon", "on"};
        // Quote, backslash and newline exercise escaping in both directions.
        b.tooltip = "Quote \" and \\ and\nline";
        b.enabled = false;
        framework::svg(b, framework::Icon::RefineAll);
    });
    auto checkbox = std::make_unique<framework::CepCheckbox>();
    checkbox->id = ParamId("C");
    // A label of bytes above 0x7F checks that multi-byte text survives the round trip.
    checkbox->label = "\xC3\xBC";
    checkbox->checked = true;
    root.children.push_back(std::move(checkbox));
    framework::div(root, "wn-toolbar", [](CepElement& d) {
        auto text = std::make_unique<framework::CepPlainText>();
        // A single space is not a default, so it must be written and read back.
        text->text = " ";
        d.children.push_back(std::move(text));
        d.children.push_back(std::make_unique<framework::CepLabel>());
    });

    const std::string text = utils::toJsonText(framework::writeCepRoot(root));
    // Compares text with text, so key order, escaping and every omitted default must come out the
    // same after a read.
    EXPECT_EQ(utils::toJsonText(framework::writeCepRoot(*framework::readCepRoot(utils::parseJsonText(text)))), text);
}

TEST(PanelElements, ReadingFailsOnUnknownKeysTagsIconNamesAndWrongKinds)
{
    struct Case {
        const char* what;
        const char* text;
        // True where the key is not declared for the tag's kind; the other cases are malformed
        // values, tags or shapes.
        bool unknownKey;
    };
    // A division's classes is one string and a button's a list, so each refuses the other's shape.
    const std::vector<Case> cases = {
        {"a key of another kind", R"({"type":"io.corvane.framework.CepDiv","tooltip":"x"})", true},
        {"an undeclared key", R"({"type":"io.corvane.framework.CepLabel","label":"x"})", true},
        {"the icon in lower case", R"({"type":"io.corvane.framework.CepSvg","icon":"stop"})", false},
        {"an icon that does not exist", R"({"type":"io.corvane.framework.CepSvg","icon":"Play"})", false},
        {"an icon by ordinal", R"({"type":"io.corvane.framework.CepSvg","icon":11})", false},
        {"an unknown tag", R"({"type":"io.corvane.framework.CepSlider"})", false},
        {"no tag", R"({"id":{"id":"x"}})", false},
        {"a string enabled", R"({"type":"io.corvane.framework.CepLabel","enabled":"false"})", false},
        {"a bare-string id", R"({"type":"io.corvane.framework.CepLabel","id":"x"})", false},
        {"a set of classes on a division", R"({"type":"io.corvane.framework.CepDiv","classes":["a"]})", false},
        {"one text of classes on a button", R"({"type":"io.corvane.framework.CepButton","classes":"a"})", false},
        {"a number among the classes", R"({"type":"io.corvane.framework.CepButton","classes":["a",1]})", false},
        {"children that are not a list", R"({"type":"io.corvane.framework.CepDiv","children":{}})", false},
        {"a null text", R"({"type":"io.corvane.framework.CepPlainText","text":null})", false},
        {"a bad element deep inside",
         R"({"type":"io.corvane.framework.CepDiv","children":[{"type":"io.corvane.framework.CepDiv",)"
         R"("children":[{"type":"io.corvane.framework.CepSvg","icon":"STOP"}]}]})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unknownKey) {
            EXPECT_THROW((void)read(c.text), utils::UnknownFieldException);
        } else {
            // Every other problem is expected as a JsonException.
            EXPECT_THROW((void)read(c.text), utils::JsonException);
        }
    }
    // The root of a layout is a plain record: a tag is an unknown key there.
    EXPECT_THROW((void)framework::readCepRoot(utils::parseJsonText(R"({"type":"io.corvane.framework.CepRoot"})")),
                 utils::UnknownFieldException);
}

TEST(PanelElements, ATreeNestedPastTheCodecsBoundIsRefusedBeforeItIsRead)
{
    // Every element level is an object inside a children array: two levels of JSON.
    const auto chain = [](int elements) {
        std::string text;
        for (int i = 0; i < elements; ++i) {
            text += R"({"type":"io.corvane.framework.CepDiv","children":[)";
        }
        // chain(n) nests 2n + 1 levels: n objects, n arrays and the label.
        text += R"({"type":"io.corvane.framework.CepLabel"})";
        for (int i = 0; i < elements; ++i) {
            text += "]}";
        }
        return text;
    };
    // Half the bound less one element is still read; one element more is refused with a message
    // about nesting.
    EXPECT_NO_THROW((void)read(chain(utils::maxDynamicJsonDepth / 2 - 1)));
    try {
        (void)read(chain(utils::maxDynamicJsonDepth / 2));
        FAIL();
    } catch (const utils::JsonException& e) {
        EXPECT_NE(std::string(e.what()).find("nested deeper"), std::string::npos) << e.what();
    }
}

TEST(PanelElements, FindElementSearchesInPreOrder)
{
    // root
    // ├── A "dup"            (first match for "dup": a parent before its child)
    // │   └── B "dup"
    // │       └── C "deep"   (an earlier sibling's whole subtree before a later sibling)
    // ├── division (no id)
    // └── D "deep"
    framework::CepRoot root;
    framework::button(root, ParamId("dup"), [](framework::CepButton& a) {
        framework::button(a, ParamId("dup"), [](framework::CepButton& b) { framework::button(b, ParamId("deep")); });
    });
    framework::div(root, "wn-toolbar");
    framework::button(root, ParamId("deep"));
    CepElement& a = *root.children[0];
    CepElement& c = *a.children[0]->children[0];

    // A parent is found before its child with the same id.
    EXPECT_EQ(framework::findElement(ParamId("dup"), root), &a);
    // C, inside the first subtree, wins over D, a later sibling of A.
    EXPECT_EQ(framework::findElement(ParamId("deep"), root), &c);
    // A search started at an element matches that element itself.
    EXPECT_EQ(framework::findElement(ParamId("deep"), *root.children[2]), root.children[2].get());
    EXPECT_EQ(framework::findElement(ParamId::Companion::cepRoot(), root), &root);
    // The root's id is cepRoot, so the first element with the empty id is the division.
    EXPECT_EQ(framework::findElement(ParamId::Companion::empty(), root), root.children[1].get());
    // Ids match case-sensitively.
    EXPECT_EQ(framework::findElement(ParamId("Dup"), root), nullptr);
    const CepElement& constRoot = root;
    EXPECT_EQ(framework::findElement(ParamId("dup"), constRoot), &a);
}

TEST(PanelElements, ButtonJoinsItsParentLastAndOnlyAfterConfigure)
{
    framework::CepRoot root;
    root.children.push_back(std::make_unique<framework::CepLabel>());
    framework::button(root, ParamId("first"), [&](framework::CepButton& b) {
        // While configure runs, the new button is not yet among root's children.
        EXPECT_EQ(root.children.size(), 1u) << "appended before configure returned";
        EXPECT_EQ(b.id, ParamId("first"));
        framework::button(b, ParamId("inner 1"));
        framework::svg(b, framework::Icon::Stop);
        framework::button(b, ParamId("inner 2"));
    });
    framework::button(root, ParamId("second"));

    // The label pushed first stays first, and the inner children keep the order they were added
    // in.
    EXPECT_EQ(utils::toJsonText(framework::writeCepRoot(root)),
              R"({"id":{"id":"cep-root"},"children":[{"type":"io.corvane.framework.CepLabel"},)"
              R"({"type":"io.corvane.framework.CepButton","id":{"id":"first"},"children":[)"
              R"({"type":"io.corvane.framework.CepButton","id":{"id":"inner 1"}},)"
              R"({"type":"io.corvane.framework.CepSvg","icon":"Stop"},)"
              R"({"type":"io.corvane.framework.CepButton","id":{"id":"inner 2"}}]},)"
              R"({"type":"io.corvane.framework.CepButton","id":{"id":"second"}}]})");
}

TEST(PanelContent, DivisionsPicturesAndTextsAreWrittenAsTheirKindsSay)
{
    framework::CepRoot root;
    framework::div(root, "wn-toolbar-group", [](CepElement& d) { framework::svg(d, framework::Icon::Stop); });
    // A division's classes are written as one string, unlike a button's list.
    EXPECT_EQ(written(*root.children[0]),
              R"({"type":"io.corvane.framework.CepDiv","children":[)"
              R"({"type":"io.corvane.framework.CepSvg","icon":"Stop"}],)"
              R"("classes":"wn-toolbar-group"})");

    framework::div(root, "", [](CepElement&) {});
    // Empty classes and no children leave only the tag.
    EXPECT_EQ(written(*root.children[1]), R"({"type":"io.corvane.framework.CepDiv"})");

    framework::svg(root, framework::Icon::None);
    // Icon None is a default and is left out.
    EXPECT_EQ(written(*root.children[2]), R"({"type":"io.corvane.framework.CepSvg"})");

    framework::CepPlainText blank;
    blank.text = " ";
    EXPECT_EQ(written(blank), R"({"type":"io.corvane.framework.CepPlainText","text":" "})");
    // An empty text is left out; a space is not.
    EXPECT_EQ(written(framework::CepPlainText()), R"({"type":"io.corvane.framework.CepPlainText"})");

    framework::CepDiv disabled;
    disabled.enabled = false;
    disabled.id = ParamId("D");
    disabled.classes = "c";
    framework::svg(disabled, framework::Icon::Refine);
    EXPECT_EQ(written(disabled),
              R"({"type":"io.corvane.framework.CepDiv","id":{"id":"D"},"enabled":false,)"
              R"("children":[{"type":"io.corvane.framework.CepSvg","icon":"Refine"}],"classes":"c"})");
}

TEST(PanelContent, ElementsADivisionsConfigureAddsToTheReceiverStandBeforeIt)
{
    framework::CepRoot root;
    framework::div(root, "outer", [&](CepElement& division) {
        // root receives these while the division's configure runs, before the division itself is
        // appended.
        framework::svg(root, framework::Icon::SetKey);
        framework::svg(division, framework::Icon::DeleteKey);
        framework::svg(root, framework::Icon::Stop);
    });
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(written(*root.children[0]), R"({"type":"io.corvane.framework.CepSvg","icon":"SetKey"})");
    EXPECT_EQ(written(*root.children[1]), R"({"type":"io.corvane.framework.CepSvg","icon":"Stop"})");
    // The division lands last, after both pictures added to root during its configure.
    EXPECT_EQ(written(*root.children[2]),
              R"({"type":"io.corvane.framework.CepDiv","children":[)"
              R"({"type":"io.corvane.framework.CepSvg","icon":"DeleteKey"}],)"
              R"("classes":"outer"})");
}

TEST(PanelContent, IconsListInOrdinalOrderAndReadBackByTheirExactNames)
{
    const std::vector<std::string> expected = {"None",
                                               "JumpToKeyframeLeft2",
                                               "JumpToKeyframeRight2",
                                               "ToggleKeyframeCreate",
                                               "ToggleKeyframeRemove",
                                               "JumpToKeyframeLeft",
                                               "JumpToKeyframeRight",
                                               "SetKey",
                                               "DeleteKey",
                                               "TrackLeftFrame",
                                               "TrackLeft",
                                               "Stop",
                                               "TrackRight",
                                               "TrackRightFrame",
                                               "Refine",
                                               "RefineAll"};
    const std::vector<framework::Icon> icons = framework::Icon::values();
    // Equal counts keep the index loop below within both lists.
    ASSERT_EQ(icons.size(), expected.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // values() lists icons by ordinal, starting at 0 with None.
        EXPECT_EQ(icons[i].ordinal(), static_cast<int>(i));
        EXPECT_EQ(icons[i].name(), expected[i]);
        framework::CepSvg picture;
        picture.icon = icons[i];
        // Each icon's name survives writing and reading.
        const auto back = read(written(picture));
        EXPECT_EQ(static_cast<const framework::CepSvg&>(*back).icon, icons[i]) << expected[i];
    }
    // fromName needs the exact case; an upper-cased name gives nullopt.
    EXPECT_EQ(framework::Icon::fromName("REFINEALL"), std::nullopt);
}

} // namespace
