// Popup layouts in the host's terms: tokens, item count, raw indices and the items text.
#include "framework/Popup.h"

#include "ae/NativeParam.h"

#include "utils/Exceptions.h"

namespace framework {
namespace {

// The host popup's items text is cut to this many bytes, leaving room for its NUL.
constexpr std::size_t hostItemsBytes = 1023;

} // namespace

// A separator token goes between consecutive groups only; groups [a, b] and [c] give a, b,
// separator, c.
std::vector<PopupToken> toTokens(const PopupLayout& layout)
{
    std::vector<PopupToken> tokens;
    for (std::size_t g = 0; g < layout.groups.size(); ++g) {
        if (g > 0) {
            tokens.emplace_back(PopupToken::GroupSep{});
        }
        for (const PopupOption& option : layout.groups[g].options) {
            tokens.emplace_back(PopupToken::Option{option});
        }
    }
    return tokens;
}

// Group count plus option count minus one equals options plus separators: 2 groups of 2 and 1
// options give 2 + 3 - 1 = 4. An empty layout gives -1.
std::int32_t optionsWithSeparatorsCount(const PopupLayout& layout)
{
    std::size_t count = layout.groups.size();
    for (const PopupGroup& group : layout.groups) {
        count += group.options.size();
    }
    return static_cast<std::int32_t>(count) - 1;
}

// The raw index is the one-based token position, separators included: in a, b, separator, c, the
// option c is at 4.
std::optional<std::int32_t> rawIndexOf(const PopupLayout& layout, PopupOptionID id)
{
    const std::vector<PopupToken> tokens = toTokens(layout);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (const PopupOption* option = tokens[i].option(); option && option->id == id) {
            return static_cast<std::int32_t>(i + 1);
        }
    }
    return std::nullopt;
}

std::optional<PopupOption> getByRawIndex(const PopupLayout& layout, std::int32_t rawIndex)
{
    const std::vector<PopupToken> tokens = toTokens(layout);
    const std::int64_t position = std::int64_t{rawIndex} - 1;
    // Out-of-range indices throw, and the message shows the zero-based position; a separator
    // position gives no option instead.
    if (position < 0 || position >= static_cast<std::int64_t>(tokens.size())) {
        throw utils::IndexOutOfBoundsException("Index " + std::to_string(position) + " out of bounds for length " +
                                               std::to_string(tokens.size()));
    }
    const PopupOption* option = tokens[static_cast<std::size_t>(position)].option();
    return option ? std::optional<PopupOption>(*option) : std::nullopt;
}

std::string toOptionsString(const PopupLayout& layout)
{
    std::string text;
    for (const PopupToken& token : toTokens(layout)) {
        // Each option is its repr followed by a pipe; a separator is written as "(-|".
        text += token.option() ? token.option()->repr + "|" : std::string("(-|");
    }
    // Adds 1024 pipes after the items, whatever their number.
    text.append(1024, '|');
    return text;
}

std::string hostOptionsString(const PopupLayout& layout)
{
    // The host's copy is cut by ae::utf8Prefix to hostItemsBytes, leaving the last byte for the
    // terminator.
    return std::string(ae::utf8Prefix(toOptionsString(layout), hostItemsBytes));
}

std::int32_t requireRawIndexOf(const PopupLayout& layout, PopupOptionID id)
{
    const std::optional<std::int32_t> index = rawIndexOf(layout, id);
    if (!index) {
        // Unlike rawIndexOf, a missing option throws instead of giving none.
        throw utils::NullReferenceException("The popup has no option " + id.toString() + ".");
    }
    return *index;
}

PopupOption requireOptionAt(const PopupLayout& layout, std::int32_t rawIndex)
{
    std::optional<PopupOption> option = getByRawIndex(layout, rawIndex);
    if (!option) {
        // An out-of-range index already threw in getByRawIndex; here the remaining case, a
        // separator, throws too.
        throw utils::NullReferenceException("Popup item " + std::to_string(rawIndex) + " is a separator.");
    }
    return std::move(*option);
}

} // namespace framework
