// Frame numbers and inclusive frame ranges.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

namespace utils {

// A frame number in the time base of a layer or composition.
struct Frame {
    std::int32_t frame = 0;

    static const Frame MIN;
    static const Frame MAX;

    // -1, 0 or 1.
    constexpr int compareTo(Frame other) const { return frame < other.frame ? -1 : (frame > other.frame ? 1 : 0); }
    friend constexpr auto operator<=>(Frame, Frame) = default;
    friend constexpr bool operator==(Frame, Frame) = default;
    constexpr std::int32_t hashCode() const { return frame; }
    std::string toString() const { return RecordText("Frame").field("frame", frame).str(); }
};

inline constexpr Frame Frame::MIN{std::numeric_limits<std::int32_t>::min()};
inline constexpr Frame Frame::MAX{std::numeric_limits<std::int32_t>::max()};

// The frames from `start` to `endInclusive`, both included. Iteration stops at the end frame
// without stepping past it, so a range that ends at Frame::MAX never wraps around.
class FrameRange {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Frame;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Frame operator*() const { return Frame{static_cast<std::int32_t>(cursor_)}; }
        Iterator& operator++()
        {
            ++cursor_;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++cursor_;
            return old;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        friend class FrameRange;
        explicit Iterator(std::int64_t cursor) : cursor_(cursor) {}
        std::int64_t cursor_ = 0; // wide, so the step after the largest frame cannot overflow
    };

    constexpr FrameRange(Frame start, Frame endInclusive) : start_(start), endInclusive_(endInclusive) {}

    constexpr Frame start() const { return start_; }
    constexpr Frame endInclusive() const { return endInclusive_; }

    constexpr bool contains(Frame frame) const { return start_ <= frame && frame <= endInclusive_; }
    constexpr bool isEmpty() const { return start_ > endInclusive_; }

    Iterator begin() const { return Iterator(start_.frame); }
    Iterator end() const { return Iterator(isEmpty() ? start_.frame : std::int64_t{endInclusive_.frame} + 1); }

private:
    Frame start_;
    Frame endInclusive_;
};

} // namespace utils

template <>
struct std::hash<utils::Frame> : utils::HashCodeHasher {};
