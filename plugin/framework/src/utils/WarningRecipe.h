// The layout of the viewport warning as plain values: what to draw, where, and how large.
#pragma once

#include "framework/utils/EventCoords.h"
#include "utils/Dimensions.h"

#include <string>
#include <string_view>
#include <vector>

namespace utils {

struct Background {
    CompCoords leftTop;
    float width;
    float height;
    std::string toString() const;
};

struct Line {
    std::string text;
    CompCoords pos; // horizontal centre and baseline
    std::string toString() const;
};

struct Text {
    std::vector<Line> lines;
    float fontSize;
    float truncationWidth;
    std::string toString() const;
};

struct Recipe {
    Text text;
    Background background;
    std::string toString() const;
};

struct GlyphSize {
    float width;
    float height;
    std::string toString() const;
};

// Pure; always at least one line. Text lengths count UTF-16 units.
Recipe getWarningRecipe(std::string_view text, const Dimensions& size, const CompCoords& leftTop);

} // namespace utils
