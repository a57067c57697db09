/*
 * Checks the viewport warning's layout and its drawing. getWarningRecipe sizes everything from the
 * window height: the font is 3% of it, the line step is 1.3 fonts and the band is 1.2 steps per
 * line, with lines broken between words. The drawing tests read the simulated host's call log.
 * They expect the band painted, each line drawn, the brush and font released in reverse order and
 * a flush, also when a host call fails.
 */
#include "framework/utils/ViewportWarning.h"

#include "../src/utils/WarningRecipe.h"
#include "FrameworkFixture.h"
#include "ae/HostErrors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using testing::ElementsAre;

// Recipe of `text` in a w×h window whose top-left corner sits at (left, top) in composition
// coordinates.
utils::Recipe layout(std::string_view text, std::int32_t w, std::int32_t h, float left = 0, float top = 0)
{
    return utils::getWarningRecipe(text, utils::Dimensions{w, h}, utils::CompCoords{{left, top}});
}

// Only the texts of the recipe's lines, in order, so line breaks can be compared as plain strings.
std::vector<std::string> lineTexts(const utils::Recipe& recipe)
{
    std::vector<std::string> texts;
    for (const auto& line : recipe.text.lines) {
        texts.push_back(line.text);
    }
    return texts;
}

TEST(WarningRecipeTest, OneLineInAWideWindow)
{
    // Height 500 gives font 15 and step 19.5. One line centred on 250 puts the baseline at 250 −
    // 9.75 + 15 = 255.25 with x at half of 1000, and the band top at 250 − 23.4 / 2 = 238.3.
    const utils::Recipe r = layout("Hello world", 1000, 500);
    EXPECT_EQ(r.text.fontSize, 15.0f);
    ASSERT_EQ(r.text.lines.size(), 1u);
    EXPECT_EQ(r.text.lines[0].pos.coords, math::Vec2F(500, 255.25f));
    EXPECT_EQ(r.background.leftTop.coords, math::Vec2F(0, 238.3f));
    EXPECT_EQ(r.background.width, 1000.0f);
    // 19.5 × 1.2 in single precision: 23.400002, which the band's text rounds to 23.4.
    EXPECT_EQ(r.background.height, 19.5f * 1.2f);
    // 82.5 matches 11 characters at 7.5 each, half the font size, as the 17-character word below
    // gives 127.5.
    EXPECT_EQ(r.text.truncationWidth, 82.5f);
    EXPECT_EQ(r.toString(),
              "Recipe(text=Text(lines=[Line(text=Hello world, pos=CompCoords(coords=Vec2F(a=[500.0, 255.25])))], "
              "fontSize=15.0, truncationWidth=82.5), background=Background(leftTop=CompCoords(coords=Vec2F(a=[0.0, "
              "238.3])), width=1000.0, height=23.400002))");
}

TEST(WarningRecipeTest, NarrowWindowBreaksBetweenWords)
{
    const utils::Recipe r = layout("aaa bbb ccc ddd", 100, 500);
    EXPECT_THAT(lineTexts(r), ElementsAre("aaa bbb ccc", "ddd"));
    // Two lines take 39. The first baseline is at 250 − 19.5 + 15 = 245.5 and the next one step
    // lower at 265. The band top is at 250 − 46.8 / 2 = 226.6.
    EXPECT_EQ(r.text.lines[0].pos.coords, math::Vec2F(50, 245.5f));
    EXPECT_EQ(r.text.lines[1].pos.coords, math::Vec2F(50, 265));
    EXPECT_EQ(r.background.leftTop.coords, math::Vec2F(0, 226.6f));
    EXPECT_EQ(r.background.height, 39.0f * 1.2f); // 46.800003

    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Width 100 allows 12 characters a line: a longer run of words wraps, and a single longer word
    // stays whole. Each newline, CR LF included, ends a line, so a trailing one leaves an empty
    // last line.
    const Case cases[] = {
        {"aaaa bbbb cc", {"aaaa bbbb cc"}}, // exactly maxChars (12)
        {"aaaa bbbb ccc", {"aaaa bbbb", "ccc"}},
        {"abcdefghijklmnopq", {"abcdefghijklmnopq"}}, // never split
        {"", {""}},
        {"one\n\ntwo  three", {"one", "", "two  three"}},
        {"first\r\nsecond\r\n", {"first", "second", ""}},
        {"üüüü üüüü üü", {"üüüü üüüü üü"}}, // lengths count UTF-16 units
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineTexts(layout(c.text, 100, 500)), c.lines) << c.text;
    }
    // The unsplit 17-character word sets the truncation width, 17 × 7.5, wider than the window
    // itself.
    EXPECT_EQ(layout("abcdefghijklmnopq", 100, 500).text.truncationWidth, 127.5f);
}

TEST(WarningRecipeTest, EmptyTextAndOddOrZeroSizes)
{
    const utils::Recipe empty = layout("", 1000, 500);
    // No characters give no truncation width, yet the band sits where one line's band would.
    EXPECT_EQ(empty.text.truncationWidth, 0.0f);
    EXPECT_EQ(empty.background.leftTop.coords, layout("x", 1000, 500).background.leftTop.coords);

    // The text block is centred on the exact half, the band on the integer half.
    const utils::Recipe odd = layout("x", 1000, 501, 10, 20);
    const float font = 501.0f * 0.03f;
    const float step = font + font * 0.3f;
    EXPECT_EQ(odd.text.lines[0].pos.coords, math::Vec2F(10, 20).plus(math::Vec2F(500, 250.5f - step * 0.5f + font)));
    EXPECT_EQ(odd.background.leftTop.coords, math::Vec2F(10, 20).plus(math::Vec2F(0, 250.0f - 0.5f * (step * 1.2f))));

    // Height 0: no glyph width, so width 0 gives no characters (NaN) and any width the most there are.
    EXPECT_THAT(lineTexts(layout("a b", 0, 0)), ElementsAre("a", "b"));
    EXPECT_THAT(lineTexts(layout("a b", 10, 0)), ElementsAre("a b"));
    EXPECT_EQ(layout("a b", 10, 0).text.fontSize, 0.0f);
}

class ViewportWarningTest : public frameworktest::FrameworkFixture {
protected:
    // The host's calls as "name arg arg…", leaving out suite, reference, surface and supplier
    // lookups and the first argument of each, so only the drawing steps remain.
    std::vector<std::string> drawingCalls()
    {
        std::vector<std::string> calls;
        for (const auto& call : host.log().calls()) {
            if (call.name == "AcquireSuite" || call.name == "ReleaseSuite" || call.name == "PF_GetDrawingReference" ||
                call.name == "GetSurface" || call.name == "GetSupplier") {
                continue;
            }
            std::string text = call.name;
            for (std::size_t i = 1; i < call.args.size(); ++i) {
                text += " " + call.args[i];
            }
            calls.push_back(text);
        }
        return calls;
    }
};

TEST_F(ViewportWarningTest, DrawsTheBandThenEachLineAndReleasesEverything)
{
    hostsim::Host::EventSetup setup;
    // A 100×500 frame matches the narrow-window recipe, so the rectangle and text positions equal
    // those traced above.
    setup.currentFrame = PF_Rect{0, 0, 100, 500};
    const PF_EventExtra extra = host.makeEventExtra(setup);
    utils::drawViewportWaring(effect(), "aaa bbb ccc ddd", extra);
    const auto calls = drawingCalls();
    // Anti-aliasing, band, font, brush, two strings, two releases and the flush.
    ASSERT_EQ(calls.size(), 9u) << testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "SetAntiAliasPolicy 2");
    EXPECT_EQ(calls[1], "PaintRect rgba(1, 0, 0, 1) rect(0, 226.6, 100, 46.800003)");
    EXPECT_EQ(calls[2], "NewDefaultFont 15");
    EXPECT_EQ(calls[3], "NewBrush rgba(1, 1, 1, 1)");
    EXPECT_THAT(calls[4], testing::EndsWith("\"aaa bbb ccc\" (50, 245.5) 1 1 82.5"));
    EXPECT_THAT(calls[5], testing::EndsWith("\"ddd\" (50, 265) 1 1 82.5"));
    EXPECT_THAT(calls[4], testing::StartsWith("DrawString"));
    const auto released = host.log().calls("ReleaseObject");
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].args[0], host.log().calls("NewBrush")[0].result) << "the brush first";
    EXPECT_EQ(released[1].args[0], host.log().calls("NewDefaultFont")[0].result) << "then the font";
    EXPECT_EQ(calls[8], "Flush");
}

TEST_F(ViewportWarningTest, AFailingCallStopsTheDrawingAndReleasesWhatWasMade)
{
    const PF_EventExtra extra = host.makeEventExtra({});
    host.log().failOn("DrawString", kSPBadParameterError);
    // The first DrawString fails, so the second line is never drawn, but both objects made so far
    // are released and the flush still happens.
    EXPECT_THROW(utils::drawViewportWaring(effect(), "one\ntwo", extra), ae::AfterEffectsSPException);
    EXPECT_EQ(host.log().count("DrawString"), 1);
    EXPECT_EQ(host.log().count("ReleaseObject"), 2);
    EXPECT_EQ(host.log().count("Flush"), 1);
}

} // namespace
