// The host's side of arbitrary-data values. Their handles are the effect's to make and the host's to
// keep: each place that keeps one (a stream's static value, a keyframe, an undo snapshot, a read record,
// a parameter array or checkout, a keyframe batch) holds it, and the last hold given back disposes it
// through the effect's Dispose, exactly once. New values are made only by the effect's callbacks.
#pragma once

#include "hostsim/Project.h"

#include <cstddef>
#include <map>
#include <mutex>

namespace hostsim {

class Host;

class ArbitraryValues {
public:
    explicit ArbitraryValues(Host& host) : host_(host) {}

    // One more hold on `value`, a value of `fx`'s parameter (null: nothing).
    void hold(EffectInstance& fx, int param, PF_Handle value);
    // Gives one hold back; the last one disposes the value.
    void release(PF_Handle value);
    // Holds or releases every value of an arbitrary stream (its static value and its keyframes).
    void holdStream(EffectInstance& fx, int param, const Stream& stream);
    void releaseStream(const Stream& stream);

    // The value of `fx`'s parameter at a layer time, held once for the caller: the static value or a
    // keyframe's value (held ends), or between two keyframes a new value from the effect's Interpolate.
    PF_Handle valueAt(EffectInstance& fx, int param, const A_Time& layerTime);
    // Replaces the static value by a value the effect handed over (the host keeps it).
    void setStatic(EffectInstance& fx, int param, PF_Handle adopted);
    // Sets the keyframe at a layer time (made when there is none) to a value the effect handed over.
    int setKey(EffectInstance& fx, int param, const A_Time& layerTime, PF_Handle adopted);
    // Inserts a keyframe without a value: it gets a copy of the value there. An existing keyframe at
    // that time stays as it is.
    int insertKey(EffectInstance& fx, int param, const A_Time& layerTime);
    // A value of its own for a keyframe without one: a copy of the value there.
    PF_Handle copyAt(EffectInstance& fx, int param, const A_Time& layerTime);
    void deleteKey(EffectInstance& fx, int param, int index);
    // Gives `to` (a duplicate of `from`) copies of its own of every value of the parameter.
    void copyStream(EffectInstance& from, EffectInstance& to, int param);

    // Values the host keeps; zero once every effect is gone.
    std::size_t kept() const;

private:
    struct Entry {
        EffectInstance* fx;
        int param;
        int holds;
    };
    // A value of its own: a copy through the effect's Copy (shared when the effect has no callbacks).
    PF_Handle ownCopy(EffectInstance& fx, int param, PF_Handle value);
    // valueAt, telling whether the value is a new one nobody else keeps.
    PF_Handle valueAt(EffectInstance& fx, int param, const A_Time& layerTime, bool& fresh);

    Host& host_;
    mutable std::mutex mutex_;
    std::map<PF_Handle, Entry> entries_;
};

} // namespace hostsim
