// Keyframe order, insertion and interpolation of simulated streams.
#include "hostsim/Stream.h"

#include <algorithm>

namespace hostsim {
namespace {

// Kinds with numeric components are mixed linearly per component: t = 0.25 from 10 to 30 gives 15.
// Every other kind returns a unchanged.
AEGP_StreamVal2 lerp(Stream::Kind kind, const AEGP_StreamVal2& a, const AEGP_StreamVal2& b, double t)
{
    AEGP_StreamVal2 out = a;
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    switch (kind) {
    case Stream::Kind::OneD:
        out.one_d = mix(a.one_d, b.one_d);
        break;
    case Stream::Kind::TwoD:
        out.two_d = {mix(a.two_d.x, b.two_d.x), mix(a.two_d.y, b.two_d.y)};
        break;
    case Stream::Kind::ThreeD:
        out.three_d = {mix(a.three_d.x, b.three_d.x), mix(a.three_d.y, b.three_d.y), mix(a.three_d.z, b.three_d.z)};
        break;
    case Stream::Kind::Color:
        out.color = {mix(a.color.alphaF, b.color.alphaF), mix(a.color.redF, b.color.redF),
                     mix(a.color.greenF, b.color.greenF), mix(a.color.blueF, b.color.blueF)};
        break;
    default:
        break; // discrete kinds hold the left value (arbitrary values are the host's business)
    }
    return out;
}

} // namespace

int compareTimes(const A_Time& a, const A_Time& b)
{
    // Compares by cross-multiplying in 128 bits so large values and scales cannot overflow: {1, 2}
    // against {2, 4} gives 4 and 4, so equal.
    const __int128 left = static_cast<__int128>(a.value) * b.scale;
    const __int128 right = static_cast<__int128>(b.value) * a.scale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

double seconds(const A_Time& t)
{
    // A zero scale reads as 0 seconds.
    return t.scale == 0 ? 0.0 : static_cast<double>(t.value) / t.scale;
}

AEGP_StreamVal2 Stream::valueAt(const A_Time& time) const
{
    // Times at or before the first key, or at or after the last, hold that key's value.
    if (keys.empty())
        return value;
    if (compareTimes(time, keys.front().time) <= 0)
        return keys.front().value;
    if (compareTimes(time, keys.back().time) >= 0)
        return keys.back().value;
    // The first key later than time; the clamps above ensure it exists and is not the first key.
    // With keys 0 at 0 s and 10 at 2 s, time 0.5 s gives t = 0.25 and 2.5.
    auto next =
        std::find_if(keys.begin(), keys.end(), [&](const Keyframe& k) { return compareTimes(k.time, time) > 0; });
    const Keyframe& left = *(next - 1);
    const double span = seconds(next->time) - seconds(left.time);
    const double t = span > 0 ? (seconds(time) - seconds(left.time)) / span : 0.0;
    return lerp(kind, left.value, next->value, t);
}

int Stream::insertKey(const A_Time& time)
{
    // The key takes the value the stream already has at that time.
    return insertKey(time, valueAt(time));
}

// Keys stay sorted by time; a key at an equal time, however scaled, is overwritten, and the key's
// index is returned either way.
int Stream::insertKey(const A_Time& time, const AEGP_StreamVal2& keyValue)
{
    auto at =
        std::find_if(keys.begin(), keys.end(), [&](const Keyframe& k) { return compareTimes(k.time, time) >= 0; });
    if (at != keys.end() && compareTimes(at->time, time) == 0) {
        at->value = keyValue;
        return static_cast<int>(at - keys.begin());
    }
    at = keys.insert(at, Keyframe{time, keyValue});
    return static_cast<int>(at - keys.begin());
}

} // namespace hostsim
