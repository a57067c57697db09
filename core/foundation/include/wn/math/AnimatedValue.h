// Values keyed on frames and read on any frame: a key's own value on its frame, an interpolation
// between the neighbouring keys elsewhere, held constant outside the keyed range.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace wn::math {

// Linear blend of two values: t·b + (1 - t)·a.
template <class T>
struct DefaultInterpolator {
    T operator()(T const& a, T const& b, float t) const { return t * b + (1.0f - t) * a; }
};

// Blend of two rigid transforms: the rotations are slerped along the shorter arc, the translations
// blended linearly. A scale in either matrix is dropped.
struct TransformInterpolator {
    glm::mat4 operator()(glm::mat4 const& a, glm::mat4 const& b, float t) const;
};

template <class T, class Interp = DefaultInterpolator<T>>
class AnimatedValue {
public:
    AnimatedValue() = default;
    explicit AnimatedValue(T defaultValue) : defaultValue(std::move(defaultValue)) {}

    T value(int frame) const
    {
        if (keys.empty()) {
            return defaultValue;
        }
        const auto after = keys.lower_bound(frame);
        if (after != keys.end() && after->first == frame) {
            return after->second;
        }
        if (after == keys.begin()) {
            return after->second;
        }
        const auto before = std::prev(after);
        if (after == keys.end()) {
            return before->second;
        }
        const float t = float(frameDistance(before->first, frame)) / float(frameDistance(before->first, after->first));
        return interp(before->second, after->second, t);
    }

    // Every key frame in ascending order.
    std::vector<int> frames() const
    {
        std::vector<int> result;
        result.reserve(keys.size());
        for (auto const& key : keys) {
            result.push_back(key.first);
        }
        return result;
    }

    // Removes the keys on frames from..to, both included; nothing when to < from.
    void removeFrames(int from, int to)
    {
        if (to < from) {
            return;
        }
        keys.erase(keys.lower_bound(from), keys.upper_bound(to));
    }

    std::map<int, T> keys;
    T defaultValue{};
    Interp interp{};

private:
    // to - from as a 32-bit difference (wrapping, as the stored frame numbers are 32-bit).
    static std::int32_t frameDistance(int from, int to)
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
    }
};

} // namespace wn::math
