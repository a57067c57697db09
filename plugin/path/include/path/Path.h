// The plug-in's file-system path: an immutable value over one path text (UTF-8) in canonical form.
// Both '/' and '\' separate segments; the first separator of a text decides which one the path
// writes. Parent segments ("..") are kept, not resolved against the file system.
#pragma once

#include "utils/HashCode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace path {

class Path {
public:
    const std::string& text() const { return text_; }
    std::string toString() const { return text_; }

    // The path without its last segment; none for ".", a lone root, and a path ending in "..".
    std::optional<Path> parent() const;

    // Equal when the canonical texts are equal byte for byte.
    friend bool operator==(const Path&, const Path&) = default;
    // 1, then 31 * h + each byte of the text taken as signed, with 32-bit wrap-around.
    std::int32_t hashCode() const;

private:
    friend Path toPath(std::string_view text);
    explicit Path(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

// The path of a text in canonical form: one root separator when the text starts with one, empty and
// "." segments dropped, ".." kept except right after the root, everything joined with the kind of
// the text's first separator ('/' when it has none); an empty result is ".".
Path toPath(std::string_view text);

// `child` appended to `parent`: a rooted child replaces the parent, any other is joined to it with
// the parent's separator and the result made canonical again.
Path operator/(const Path& parent, std::string_view child);

// What follows the last '.' of the whole text (a dot in a folder name counts when the file name has
// none); none when there is no dot or nothing follows it.
std::optional<std::string> getExtension(const Path& path);

// Questions about the file system, answered by the core library.
class FileSystem {
public:
    // Whether a file or folder exists there. The core's answer is not checked for a failure: a failed
    // query counts as existing and its error stays with the core until the next check.
    static bool exists(const Path& path);
};

} // namespace path

template <>
struct std::hash<path::Path> : utils::HashCodeHasher {};
