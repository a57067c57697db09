// Holds on arbitrary-data values and the stream operations that keep them.
#include "ArbitraryValues.h"

#include "HostInternals.h"

#include <algorithm>

namespace hostsim {
namespace {

// An effect type declared without an entry point has no callbacks: its values are shared instead
// of copied, held at the left keyframe between keyframes and freed by the host itself.
bool answersCallbacks(const EffectInstance& fx)
{
    // An instance without a type counts as one without callbacks.
    return fx.type && fx.type->entry;
}

// at() throws std::out_of_range for a bad index rather than reading past the streams.
Stream& streamOf(EffectInstance& fx, int param)
{
    return fx.params.at(static_cast<std::size_t>(param));
}

} // namespace

// Null is ignored. The first hold records the owning instance and parameter with a count of 0,
// which is then raised to 1. Later holds of the same handle only raise the count: try_emplace
// keeps the first owner.
void ArbitraryValues::hold(EffectInstance& fx, int param, PF_Handle value)
{
    if (!value)
        return;
    std::lock_guard lock(mutex_);
    auto [it, added] = entries_.try_emplace(value, Entry{&fx, param, 0});
    ++it->second.holds;
}

// Null and unknown handles are ignored. The entry is copied and erased under the lock when its
// count reaches zero. Disposal then goes through the recorded owner: its Dispose when its type
// answers callbacks, else disposeBlock.
void ArbitraryValues::release(PF_Handle value)
{
    if (!value)
        return;
    Entry gone{};
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(value);
        if (it == entries_.end() || --it->second.holds > 0)
            return;
        gone = it->second;
        entries_.erase(it);
    }
    // The effect runs without the lock held: its Dispose may call back into the host.
    if (answersCallbacks(*gone.fx))
        host_.arbDispose(*gone.fx, gone.param, value);
    else
        disposeBlock(value, "pf handle");
}

// Adds one hold to the static value and one to each keyframe's value; null values are skipped by
// hold().
void ArbitraryValues::holdStream(EffectInstance& fx, int param, const Stream& stream)
{
    hold(fx, param, stream.value.arbH);
    for (const Keyframe& key : stream.keys)
        hold(fx, param, key.value.arbH);
}

void ArbitraryValues::releaseStream(const Stream& stream)
{
    release(stream.value.arbH);
    for (const Keyframe& key : stream.keys)
        release(key.value.arbH);
}

// Same as the four-argument form; the flag is dropped, and the caller still gets one hold to
// release.
PF_Handle ArbitraryValues::valueAt(EffectInstance& fx, int param, const A_Time& layerTime)
{
    bool fresh = false;
    return valueAt(fx, param, layerTime, fresh);
}

// `next` is the first keyframe strictly later than layerTime. With keys at 1s and 3s: at 0.5s,
// next is the first key, so that key's value is held. At 3s or later, next is end, so the last
// value is held. At exactly 1s, the left key's value is held. At 2s, t = (2 − 1) / 2 = 0.5 and
// Interpolate makes a new value. Types without callbacks keep the left value between keyframes.
PF_Handle ArbitraryValues::valueAt(EffectInstance& fx, int param, const A_Time& layerTime, bool& fresh)
{
    fresh = false;
    const Stream& stream = streamOf(fx, param);
    PF_Handle held = stream.value.arbH;
    const auto& keys = stream.keys;
    if (!keys.empty()) {
        auto next = std::find_if(keys.begin(), keys.end(),
                                 [&](const Keyframe& k) { return compareTimes(k.time, layerTime) > 0; });
        if (next == keys.begin())
            held = keys.front().value.arbH;
        else if (next == keys.end() || compareTimes((next - 1)->time, layerTime) == 0 || !answersCallbacks(fx))
            held = (next - 1)->value.arbH;
        else {
            const Keyframe& left = *(next - 1);
            const double span = seconds(next->time) - seconds(left.time);
            // A zero span from rounding the two times to seconds gives t = 0 instead of a division
            // by zero.
            const double t = span > 0 ? (seconds(layerTime) - seconds(left.time)) / span : 0.0;
            PF_Handle between = host_.arbInterpolate(fx, param, left.value.arbH, next->value.arbH, t);
            hold(fx, param, between);
            fresh = true;
            // The interpolated value's only hold is the one just taken, which belongs to the
            // caller; `fresh` says so.
            return between;
        }
    }
    hold(fx, param, held);
    return held;
}

// Null, or an effect without callbacks, shares the same handle with one more hold. Otherwise the
// effect's Copy makes a new handle, held once for the caller.
PF_Handle ArbitraryValues::ownCopy(EffectInstance& fx, int param, PF_Handle value)
{
    if (!value || !answersCallbacks(fx)) {
        hold(fx, param, value);
        return value;
    }
    PF_Handle copy = host_.arbCopy(fx, param, value);
    hold(fx, param, copy);
    return copy;
}

// A fresh interpolated value already belongs to the caller alone and is returned as it is.
// Otherwise valueAt's temporary hold is released after copying, and also when Copy throws, before
// the exception is rethrown.
PF_Handle ArbitraryValues::copyAt(EffectInstance& fx, int param, const A_Time& layerTime)
{
    bool fresh = false;
    PF_Handle value = valueAt(fx, param, layerTime, fresh);
    if (fresh || !value)
        return value;
    PF_Handle copy = nullptr;
    try {
        copy = ownCopy(fx, param, value);
    } catch (...) {
        release(value);
        throw;
    }
    release(value);
    return copy;
}

// The new value is held before the old one is released. Setting the same handle again therefore
// raises its count and lowers it, rather than reaching zero and disposing it.
void ArbitraryValues::setStatic(EffectInstance& fx, int param, PF_Handle adopted)
{
    hold(fx, param, adopted);
    Stream& stream = streamOf(fx, param);
    PF_Handle old = stream.value.arbH;
    stream.value.arbH = adopted;
    release(old);
}

// The hold taken first becomes the keyframe's. The search stops at the first key at or after
// layerTime. An equal time swaps the value, holding before releasing as in setStatic. Otherwise
// the new key is inserted before that key, which keeps the keys sorted.
int ArbitraryValues::setKey(EffectInstance& fx, int param, const A_Time& layerTime, PF_Handle adopted)
{
    hold(fx, param, adopted);
    auto& keys = streamOf(fx, param).keys;
    auto at =
        std::find_if(keys.begin(), keys.end(), [&](const Keyframe& k) { return compareTimes(k.time, layerTime) >= 0; });
    if (at != keys.end() && compareTimes(at->time, layerTime) == 0) {
        PF_Handle old = at->value.arbH;
        at->value.arbH = adopted;
        const int index = static_cast<int>(at - keys.begin());
        release(old);
        return index;
    }
    AEGP_StreamVal2 value{};
    value.arbH = adopted;
    at = keys.insert(at, Keyframe{layerTime, value});
    return static_cast<int>(at - keys.begin());
}

// An existing keyframe at that time returns its index untouched. Otherwise copyAt gives one hold,
// setKey adds a second, and the release below leaves the single hold owned by the keyframe.
int ArbitraryValues::insertKey(EffectInstance& fx, int param, const A_Time& layerTime)
{
    auto& keys = streamOf(fx, param).keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (compareTimes(keys[i].time, layerTime) == 0)
            return static_cast<int>(i);
    PF_Handle copy = copyAt(fx, param, layerTime);
    const int index = setKey(fx, param, layerTime, copy);
    release(copy); // the keyframe holds it now
    return index;
}

// at() throws for a bad index before anything changes. The value is released after the erase, so
// its Dispose runs with the keyframe already gone.
void ArbitraryValues::deleteKey(EffectInstance& fx, int param, int index)
{
    auto& keys = streamOf(fx, param).keys;
    PF_Handle value = keys.at(static_cast<std::size_t>(index)).value.arbH;
    keys.erase(keys.begin() + index);
    release(value);
}

// Each handle in `to`'s stream is replaced by ownCopy made through `from`'s effect; each copy
// carries one hold. Then each copy's entry is re-owned by `to`, so a later disposal goes through
// the duplicate. Shared handles of types without callbacks keep their first owner.
void ArbitraryValues::copyStream(EffectInstance& from, EffectInstance& to, int param)
{
    Stream& stream = streamOf(to, param);
    stream.value.arbH = ownCopy(from, param, stream.value.arbH);
    for (Keyframe& key : stream.keys)
        key.value.arbH = ownCopy(from, param, key.value.arbH);
    // The copies belong to the duplicate.
    std::lock_guard lock(mutex_);
    auto adopt = [&](PF_Handle value) {
        if (auto it = entries_.find(value); it != entries_.end() && answersCallbacks(to))
            it->second.fx = &to;
    };
    adopt(stream.value.arbH);
    for (const Keyframe& key : stream.keys)
        adopt(key.value.arbH);
}

// Counts distinct handles, not holds.
std::size_t ArbitraryValues::kept() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace hostsim
