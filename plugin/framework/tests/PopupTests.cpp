/*
 * Tests the popup model. A layout of option groups is flattened into a token list with one
 * separator between neighbouring groups. Raw indices are 1-based positions in that list,
 * separators included. The host item string joins tokens with "|", writes a separator as "(-" and
 * adds trailing "|" characters. hostOptionsString cuts that text to 1023 bytes at a whole UTF-8
 * character. Option ids come from the hash code of the option's value, and the layout, group and
 * option records compare by value and have text forms.
 */
#include "framework/Popup.h"

#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace framework;

// Uses the name as both value and text, so the id is the string's hash.
PopupOption option(const std::string& name)
{
    return PopupOption::fromObject(name, name);
}

PopupLayout layoutOf(std::initializer_list<std::initializer_list<const char*>> groups)
{
    PopupLayout layout;
    for (const auto& names : groups) {
        PopupGroup group;
        for (const char* name : names) {
            group.options.push_back(option(name));
        }
        layout.groups.push_back(group);
    }
    return layout;
}

// The tokens as text: option texts, "-" for a separator.
std::string tokenText(const PopupLayout& layout)
{
    std::string text;
    for (const PopupToken& token : toTokens(layout)) {
        text += token.isGroupSep() ? std::string("-") : token.option()->repr;
    }
    return text;
}

// A, B, separator and C take raw indices 1 to 4. toOptionsString appends 1024 "|" characters;
// hostOptionsString then cuts the whole text to 1023 bytes, leaving 1014 of them after the 9 bytes
// of items.
TEST(Popup, TokensCountAndItemsOfTwoGroups)
{
    const PopupLayout layout = layoutOf({{"A", "B"}, {"C"}});
    EXPECT_EQ(tokenText(layout), "AB-C");
    EXPECT_EQ(optionsWithSeparatorsCount(layout), 4);
    EXPECT_EQ(rawIndexOf(layout, option("C").id), 4);
    EXPECT_EQ(rawIndexOf(layout, option("A").id), 1);
    EXPECT_EQ(toOptionsString(layout), "A|B|(-|C|" + std::string(1024, '|'));
    EXPECT_EQ(hostOptionsString(layout), "A|B|(-|C|" + std::string(1023 - 9, '|'));
}

// A layout with no groups counts -1, but one empty group counts 0. An empty group still gets a
// separator on each side, so {A},{},{C} gives two in a row, and a trailing empty group leaves a
// trailing separator.
TEST(Popup, EmptyLayoutsAndEmptyGroups)
{
    struct Case {
        PopupLayout layout;
        std::string tokens;
        std::int32_t count;
        std::string items; // before the 1024 trailing "|"
    };
    const Case cases[] = {
        {PopupLayout{}, "", -1, ""},
        {layoutOf({{}}), "", 0, ""},
        {layoutOf({{"A"}, {}, {"C"}}), "A--C", 4, "A|(-|(-|C|"},
        {layoutOf({{"A"}, {}}), "A-", 2, "A|(-|"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokenText(c.layout), c.tokens) << c.layout.toString();
        EXPECT_EQ(optionsWithSeparatorsCount(c.layout), c.count) << c.layout.toString();
        EXPECT_EQ(toOptionsString(c.layout), c.items + std::string(1024, '|')) << c.layout.toString();
    }
}

// A separator's raw index gives nullopt. Anything outside 1 to 4 throws, including 0 and the
// lowest int32, and an unknown id gives nullopt.
TEST(Popup, RawIndexLookups)
{
    const PopupLayout layout = layoutOf({{"A", "B"}, {"C"}});
    EXPECT_EQ(getByRawIndex(layout, 4)->repr, "C");
    EXPECT_EQ(getByRawIndex(layout, 2)->repr, "B");
    EXPECT_EQ(getByRawIndex(layout, 3), std::nullopt);
    EXPECT_THROW(getByRawIndex(layout, 0), utils::IndexOutOfBoundsException);
    EXPECT_THROW(getByRawIndex(layout, 5), utils::IndexOutOfBoundsException);
    EXPECT_THROW(getByRawIndex(layout, std::numeric_limits<std::int32_t>::min()), utils::IndexOutOfBoundsException);
    EXPECT_EQ(rawIndexOf(layout, PopupOptionID{12345}), std::nullopt);

    // Two options with one id: the first one answers.
    PopupLayout twice{{PopupGroup{{PopupOption{PopupOptionID{7}, PopupObject("x"), "first"}}},
                       PopupGroup{{PopupOption{PopupOptionID{7}, PopupObject("y"), "second"}}}}};
    EXPECT_EQ(rawIndexOf(twice, PopupOptionID{7}), 1);
}

// Cutting at byte 1023 would split the two-byte character, so it is dropped along with every
// trailing "|".
TEST(Popup, ItemsTextIsCutAtAWholeCharacter)
{
    // 1022 one-byte characters, then a two-byte one that byte 1023 would split.
    const std::string text = std::string(1022, 'a') + "\xC3\xBC";
    const PopupLayout layout{{PopupGroup{{PopupOption::fromObject(text, text)}}}};
    EXPECT_EQ(hostOptionsString(layout), std::string(1022, 'a'));
}

// The enumerators' ordinals are 0, 1 and 2, and these become the option ids.
enum class Mode { FIXED, ZOOM, TRACK };

std::string toString(Mode mode)
{
    return mode == Mode::FIXED ? "FIXED" : mode == Mode::ZOOM ? "ZOOM" : "TRACK";
}

TEST(Popup, OptionIdsComeFromTheValuesHashCode)
{
    // Equal values, made apart, give equal ids and equal options.
    EXPECT_EQ(PopupOption::fromObject(Mode::TRACK, "Track"), PopupOption::fromObject(Mode::TRACK, "Track"));
    EXPECT_EQ(PopupOption::fromObject(std::string("abc"), "x").id, PopupOption::fromObject("abc", "y").id);
    // An enum value hashes to its ordinal, a text to its 31-based hash.
    EXPECT_EQ(PopupOption::fromObject(Mode::ZOOM, "Zoom").id, PopupOptionID{1});
    // A text hashes as h = 31 h + byte: 97 x 961 + 98 x 31 + 99 = 96354.
    EXPECT_EQ(PopupOption::fromObject(std::string("abc"), "abc").id, PopupOptionID{96354});
    EXPECT_EQ(PopupOption::fromObject(7, "7").id, PopupOptionID{7});

    const PopupOption zoom = PopupOption::fromObject(Mode::ZOOM, "Zoom");
    ASSERT_NE(zoom.obj.tryAs<Mode>(), nullptr);
    EXPECT_EQ(*zoom.obj.tryAs<Mode>(), Mode::ZOOM);
    EXPECT_EQ(zoom.obj.tryAs<std::string>(), nullptr);
    // Same hash, other type: not equal.
    EXPECT_NE(PopupObject(Mode::ZOOM), PopupObject(1));
}

TEST(Popup, RecordsHaveTheirTextForms)
{
    const PopupLayout layout{{PopupGroup{{PopupOption::fromObject(Mode::FIXED, "Fixed")}}, PopupGroup{}}};
    // The obj text shows FIXED, the form that toString gives for Mode.
    EXPECT_EQ(layout.toString(),
              "PopupLayout(groups=[PopupGroup(options=[PopupOption(id=PopupOptionID(id=0), obj=FIXED, "
              "repr=Fixed)]), PopupGroup(options=[])])");
    EXPECT_EQ(PopupOption::fromObject(std::string("a"), "A").toString(),
              "PopupOption(id=PopupOptionID(id=97), obj=a, repr=A)");
    EXPECT_EQ(layout, layout);
    EXPECT_NE(layout, layoutOf({{"Fixed"}, {}}));
    // List hash codes: 1, then 31 h + element.
    EXPECT_EQ(PopupGroup{}.hashCode(), 1);
    EXPECT_EQ((PopupLayout{{PopupGroup{}}}).hashCode(), 31 + 1);
}

} // namespace
