// A stream of the simulated project: a static value, keyframes sorted by time (in layer time), an
// expression text and a hidden flag. Values between keyframes are linear; before the first and after
// the last keyframe they are held.
#pragma once

#include "hostsdk/General.h"

#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// Exact comparison of two host times (value / scale), without rounding.
int compareTimes(const A_Time& a, const A_Time& b);
double seconds(const A_Time& t);

struct Keyframe {
    A_Time time;
    AEGP_StreamVal2 value;
};

class Stream {
public:
    enum class Kind { NoData, OneD, TwoD, ThreeD, Color, Arbitrary, MaskId, Group };

    Stream() = default;
    Stream(std::string name, Kind kind) : name(std::move(name)), kind(kind) {}

    std::string name;
    Kind kind = Kind::OneD;
    AEGP_StreamVal2 value{}; // the static value, used while there are no keyframes
    std::vector<Keyframe> keys; // sorted by time
    std::u16string expression;
    bool hidden = false;
    bool hasData = true; // a stream without data reports a negative keyframe count

    // The value at a layer time: static without keyframes, else interpolated with held ends.
    AEGP_StreamVal2 valueAt(const A_Time& layerTime) const;
    // Inserts a keyframe (or reuses the one at exactly that time) holding the stream's value there.
    int insertKey(const A_Time& layerTime);
    int insertKey(const A_Time& layerTime, const AEGP_StreamVal2& keyValue);
    // The number of keyframes, or -1 for a stream without data.
    A_long keyCount() const { return hasData ? static_cast<A_long>(keys.size()) : -1; }
};

} // namespace hostsim
