// A stream of the host project (an effect parameter or a layer's built-in stream): keyframes, hidden
// flag, expression, values at a time, batched keyframe insertion, and its static value.
#pragma once

#include "ae/Time.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Layer.h"

#include "math/Vec.h"
#include "utils/PathID.h"
#include "utils/RGBA.h"
#include "utils/StableReference.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace ae::aegp {

class ParamStream;

// A stream that `create` makes (it fills its out-value and answers the host's code), disposed when
// `lifetime` ends. A null stream is a null-reference error.
utils::Allocated<AEGP_StreamRefH> newStream(const AEGP_StreamSuite5& streams, const utils::Lifetime& lifetime,
                                            const std::function<A_Err(AEGP_StreamRefH*)>& create);

// The static value of a stream: read at composition time 0 after expressions, written without
// touching keyframes.
class NonTimeVariableView {
public:
    explicit NonTimeVariableView(ParamStream& stream);

    // The value record, disposed when `lifetime` ends.
    utils::Allocated<AEGP_StreamValue2> getRawValue(const utils::Lifetime& lifetime);
    double getDouble();
    math::Vec2D getVec2D();
    math::Vec3D getVec3D();
    utils::RGBA getColor();
    utils::PathID getMaskID();

    void setRawValue(AEGP_StreamValue2 value);
    void setFloat(float value);
    void setDouble(double value);

    // The object behind the opaque value, or null when it holds none. The handle stays locked and the
    // value record alive until `lifetime` ends. A value of another type is an illegal-state error.
    template <class T>
    std::shared_ptr<T> getArbValue(const utils::Lifetime& lifetime)
    {
        return utils::resolveStableReference<T>(getArbReference(lifetime));
    }

    // Sets the opaque value to a new 8-byte handle holding a stable reference to `value` (a null word
    // for null). The host takes both.
    template <class T>
    void setArbValue(std::shared_ptr<T> value)
    {
        setArbReference([&value] { return utils::newStableReference(std::move(value)); });
    }

private:
    template <class F>
    auto scoped(F&& read);
    void* getArbReference(const utils::Lifetime& lifetime);
    void setArbReference(const std::function<void*()>& makeReference);

    ParamStream* stream_;
    const AEGP_StreamSuite5* streamSuite_;
    const PF_HandleSuite1* handleSuite_;
};

class ParamStream {
public:
    // Adds keyframes to one host batch, committed when the lifetime it was opened in ends.
    class KeyframerContext {
    public:
        KeyframerContext(ParamStream& stream, const utils::Lifetime& lifetime);

        void setValue(const Time& time, const AEGP_StreamValue2& value);
        void setFloat(const Time& time, float value);
        void setVec3D(const Time& time, const math::Vec3D& value);
        // A keyframe without a value: the host gives it the stream's value at that time.
        void addKeyframe(const Time& time);

    private:
        A_long add(const Time& time);

        ParamStream* stream_;
        utils::Lifetime lifetime_;
        const AEGP_KeyframeSuite4* keyframeSuite_;
        utils::Allocated<AEGP_AddKeyframesInfoH> batch_;
    };

    // `stream` is owned by its creator's lifetime, which disposes it.
    ParamStream(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer, std::int32_t index,
                utils::Allocated<AEGP_StreamRefH> stream);
    ParamStream(const ParamStream&) = delete;
    ParamStream& operator=(const ParamStream&) = delete;

    std::int32_t keyframesCount() const;
    // The keyframe's time in layer time, read into `scratch`.
    LayerTime getKeyframeTime(std::int32_t index, A_Time& scratch) const;
    // In index order; empty when the host reports no keyframes (or a negative count).
    std::vector<LayerTime> keyframeTimepoints() const;
    LayerTime leftmostKeyframe() const;
    LayerTime rightmostKeyframe() const;
    LayerFrame getLayerFrame(std::int32_t index, A_Time& scratch) const;
    // The smallest index in from..to whose frame is at or after the target (to when none is).
    std::int32_t findFromIndex(LayerFrame target, std::int32_t from, std::int32_t to) const;
    // The largest index in from..to whose frame is at or before the target (from when none is).
    std::int32_t findToIndex(LayerFrame target, std::int32_t from, std::int32_t to) const;

    void deleteKeyframe(std::int32_t index);
    // The first keyframe whose layer frame is the time's frame; nothing when there is none.
    void deleteKeyframe(const LayerTime& time);
    // Every keyframe whose layer frame lies in from..to.
    void deleteKeyframes(LayerFrame from, LayerFrame to);
    // Deletes the keyframes at the indices, highest first; the list is sorted and de-duplicated first.
    void deleteKeyframesByAscendingIndices(std::vector<std::int32_t> indices);
    void clear();

    void setHidden(bool hidden);
    void setExpression(std::string_view text);

    // The value at the time after expressions, disposed when `lifetime` ends.
    utils::Allocated<AEGP_StreamValue2> getRawValue(const Time& time, const utils::Lifetime& lifetime);
    float getFloat(const Time& time);
    // Inserts a keyframe at the time and sets its value.
    void setRawValue(const Time& time, const AEGP_StreamValue2& value);
    void setFloat(const Time& time, float value);

    KeyframerContext getKeyframer(const utils::Lifetime& lifetime) { return KeyframerContext(*this, lifetime); }
    // Runs `block` with a batch that is committed when it returns, and also when it throws.
    template <class F>
    void withKeyframer(F&& block)
    {
        withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            KeyframerContext context = getKeyframer(lifetime);
            block(context);
        });
    }

    NonTimeVariableView& nonTimeVariableView() { return view_; }

    AEGP_PluginID pluginId() const { return pluginId_; }
    const SuitesProvider& suites() const { return *suites_; }
    const std::shared_ptr<Layer>& layer() const { return layer_; }
    std::int32_t index() const { return index_; }
    AEGP_StreamRefH toHandle() const { return stream_.resource(); }
    // A value record of this stream with nothing else set.
    AEGP_StreamValue2 emptyValue() const;

private:
    friend class NonTimeVariableView;

    AEGP_PluginID pluginId_;
    const SuitesProvider* suites_;
    std::shared_ptr<Layer> layer_;
    std::int32_t index_;
    utils::Allocated<AEGP_StreamRefH> stream_;
    const AEGP_StreamSuite5* streamSuite_;
    const AEGP_DynamicStreamSuite4* dynamicStreamSuite_;
    const AEGP_KeyframeSuite4* keyframeSuite_;
    const PF_HandleSuite1* handleSuite_;
    NonTimeVariableView view_;
};

} // namespace ae::aegp
