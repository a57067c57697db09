// Canonical path texts, their parents, extensions and joins, and the existence query.
#include "path/Path.h"

#include "corvane/wn.h"

#include <vector>

namespace path {
namespace {

constexpr char defaultSeparator = '/';
constexpr std::string_view parentSegment = "..";

bool isSeparator(char c)
{
    // Both kinds count everywhere, so a mixed text such as "a/b\\c" splits into three segments.
    return c == '/' || c == '\\';
}

// The first separator of the text, or '/' when it has none.
char separatorOf(std::string_view text)
{
    // Only the first separator decides the output separator. For example, "a\\b/c" is written with
    // '\\' throughout.
    for (const char c : text) {
        if (isSeparator(c)) {
            return c;
        }
    }
    return defaultSeparator;
}

std::string canonicalText(std::string_view text)
{
    // Both values come from the raw text before any segment is dropped.
    const char separator = separatorOf(text);
    const bool rooted = !text.empty() && isSeparator(text.front());

    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // The loop runs while `start <= size`, so the text after the last separator is still read. An
    // empty text takes one pass with an empty segment. The loop stops once `start` reaches size +
    // 1.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        const std::string_view segment = text.substr(start, end - start);
        // A ".." directly after the root is dropped, so "/../a" becomes "/a". An unrooted "../a"
        // keeps it, and a ".." later in a rooted path is kept too.
        const bool droppedParent = segment == parentSegment && rooted && segments.empty();
        if (!segment.empty() && segment != "." && !droppedParent) {
            segments.push_back(segment);
        }
        start = end + 1;
    }

    // A rooted text keeps exactly one leading separator, so "//a" becomes "/a".
    std::string result = rooted ? std::string(1, separator) : std::string();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += segments[i];
    }
    // Everything dropped, as with "", "./." or "/" … wait, a rooted text keeps its separator, so
    // only unrooted texts such as "" or "./." end here; their empty result becomes ".".
    return result.empty() ? std::string(".") : result;
}

} // namespace

Path toPath(std::string_view text)
{
    return Path(canonicalText(text));
}

std::optional<Path> Path::parent() const
{
    // Canonical form reduces any rooted text with no segments to one character, so a size of 1
    // identifies the lone root.
    const bool loneRoot = text_.size() == 1 && isSeparator(text_.front());
    if (text_ == "." || loneRoot) {
        return std::nullopt;
    }
    const std::size_t lastSeparator = text_.find_last_of("/\\");
    const std::string_view lastSegment = lastSeparator == std::string::npos
        ? std::string_view(text_)
        : std::string_view(text_).substr(lastSeparator + 1);
    // The parent of a trailing ".." is not computed, since segments are never resolved.
    if (lastSegment == parentSegment) {
        return std::nullopt;
    }
    // A single unrooted segment such as "a" has "." as its parent.
    if (lastSeparator == std::string::npos) {
        return Path(".");
    }
    // For a separator at index 0, as in "/a", the parent is the root itself, kept with its own
    // separator.
    if (lastSeparator == 0) {
        return Path(text_.substr(0, 1));
    }
    return Path(text_.substr(0, lastSeparator));
}

std::int32_t Path::hashCode() const
{
    std::int32_t h = 1;
    for (const char c : text_) {
        // Bytes are taken as signed, so bytes of 0x80 and above in UTF-8 text add negative values.
        h = utils::hashStep(h, static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

Path operator/(const Path& parent, std::string_view child)
{
    const Path canonicalChild = toPath(child);
    // `front()` is valid because `toPath` never returns an empty text.
    if (isSeparator(canonicalChild.text().front())) {
        return canonicalChild;
    }
    // A canonical text is never empty, so a separator always goes between the two.
    return toPath(parent.text() + separatorOf(parent.text()) + canonicalChild.text());
}

std::optional<std::string> getExtension(const Path& path)
{
    const std::string& text = path.text();
    // The search runs over the whole text, so "a.b/c" yields "b/c". A path ending in a dot, such
    // as ".", yields none.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot + 1 == text.size()) {
        return std::nullopt;
    }
    return text.substr(dot + 1);
}

bool FileSystem::exists(const Path& path)
{
    // Any nonzero result from the core counts as existing.
    return wn_utils_fileExists(path.text().c_str()) != 0;
}

} // namespace path
