// Layout of the viewport warning. Float arithmetic is single precision unless noted; the results are
// compared bit for bit, so the order of operations is part of the layout.
#include "WarningRecipe.h"

#include "Split.h"

#include "utils/RecordText.h"
#include "utils/Saturating.h"
#include "utils/TextHash.h"
#include "utils/Whitespace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace utils {
namespace {

std::int64_t unitLength(std::string_view text)
{
    // Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as two.
    // Every width in the layout is measured in these units.
    return static_cast<std::int64_t>(toUtf16(text).size());
}

// Greedy breaking: a word joins the current line while words + their lengths + its length stay within
// maxChars; a word longer than that stands alone and is never split.
std::vector<std::string> breakLines(std::string_view text, std::int32_t maxChars)
{
    std::vector<std::string> lines;
    for (std::string_view paragraph : split(text, '\n')) {
        std::vector<std::string_view> line;
        std::int64_t sum = 0;
        // Joins the words collected so far with single spaces and trims whitespace at the ends of
        // the result. It then clears the line and its sum so the next word starts a fresh line.
        const auto emit = [&] {
            std::string joined;
            for (std::size_t i = 0; i < line.size(); ++i) {
                joined += (i == 0 ? "" : " ");
                joined += line[i];
            }
            lines.push_back(trimWhitespace(joined));
            line.clear();
            sum = 0;
        };
        for (std::string_view word : split(paragraph, ' ')) {
            const std::int64_t length = unitLength(word);
            // line.size() adds one separator per word already on the line, which also stands for
            // the space before the new word. With maxChars 10: "abc" then "def" gives 1+3+3 = 7;
            // "gh" gives 2+6+2 = 10 and still fits ("abc def gh" is 10 units); "x" gives 3+8+1 =
            // 12 and starts a new line. The empty check lets an over-long word sit alone on its
            // line.
            if (!line.empty() && static_cast<std::int64_t>(line.size()) + sum + length > maxChars) {
                emit();
            }
            line.push_back(word);
            sum += length;
        }
        // Called once per paragraph whatever it holds, so each paragraph yields at least one line,
        // even an empty one.
        emit();
    }
    return lines;
}

} // namespace

std::string Background::toString() const
{
    return RecordText("Background").field("leftTop", leftTop).field("width", width).field("height", height).str();
}

std::string Line::toString() const
{
    return RecordText("Line").field("text", text).field("pos", pos).str();
}

std::string Text::toString() const
{
    return RecordText("Text")
        .field("lines", lines)
        .field("fontSize", fontSize)
        .field("truncationWidth", truncationWidth)
        .str();
}

std::string Recipe::toString() const
{
    return RecordText("Recipe").field("text", text).field("background", background).str();
}

std::string GlyphSize::toString() const
{
    return RecordText("GlyphSize").field("width", width).field("height", height).str();
}

Recipe getWarningRecipe(std::string_view text, const Dimensions& size, const CompCoords& leftTop)
{
    const std::int32_t w = size.width;
    const std::int32_t h = size.height;
    // The font size is 3% of the height, so 360 gives 10.8. A glyph is taken as half as wide as it
    // is high, here 5.4.
    const float fontSize = static_cast<float>(h) * 0.03f;
    const GlyphSize glyph{0.5f * fontSize, fontSize};
    // Worked in double precision: width 640 and glyph width 5.4 give 608 / 5.4, about 112.6,
    // before toInt32Saturating turns it into the line limit.
    const std::int32_t maxChars = toInt32Saturating(static_cast<double>(w) * 0.95 / static_cast<double>(glyph.width));
    const float lineSpacing = fontSize * 0.3f;

    const std::vector<std::string> lines = breakLines(text, maxChars);
    std::int64_t maxLen = 0;
    for (const std::string& line : lines) {
        maxLen = std::max(maxLen, unitLength(line));
    }
    // Each line advances by one glyph height plus 30% spacing, 1.3 font sizes in all. The block
    // height is that step times the line count.
    const float step = glyph.height + lineSpacing;
    const float blockHeight = static_cast<float>(lines.size()) * step;

    // The truncation width is wide enough for the longest line in UTF-16 units. The default
    // background is replaced below.
    Recipe recipe{Text{{}, fontSize, glyph.width * static_cast<float>(maxLen)}, Background{}};
    // The text is centred horizontally. Vertically the block is centred on h/2, and the first
    // baseline sits one glyph height below the block's top, since line positions are baselines.
    // One line at h = 360 gives 180 - 7.02 + 10.8, about 183.78.
    const math::Vec2F origin = leftTop.coords.plus(
        math::Vec2F(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f - blockHeight * 0.5f + glyph.height));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        recipe.text.lines.push_back(
            Line{lines[i], CompCoords{origin.plus(math::Vec2F(0.0f, static_cast<float>(i) * step))}});
    }
    // The band is 20% taller than the text block and spans the full width starting at the left
    // edge.
    const float bandHeight = blockHeight * 1.2f;
    recipe.background =
        Background{CompCoords{leftTop.coords.plus(math::Vec2F(0.0f, static_cast<float>(h / 2) - 0.5f * bandHeight))},
                   static_cast<float>(w), bandHeight};
    return recipe;
}

} // namespace utils
