// The plug-in's file-system path: an immutable value over one path text (UTF-8).
#pragma once

#include "utils/HashCode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace path {

class Path {
public:
    const std::string& text() const { return text_; }
    std::string toString() const { return text_; }

    friend bool operator==(const Path&, const Path&) = default;
    // 1, then 31 * h + each byte of the text taken as signed, with 32-bit wrap-around.
    std::int32_t hashCode() const;

private:
    friend Path toPath(std::string text);
    explicit Path(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

// The path of a text, unchanged: no existence test, no normalisation.
Path toPath(std::string text);

} // namespace path

template <>
struct std::hash<path::Path> : utils::HashCodeHasher {};
