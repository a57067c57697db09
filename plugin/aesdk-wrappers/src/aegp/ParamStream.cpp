// Streams: keyframes, flags, expressions, values at a time, batches and static values.
#include "ae/aegp/ParamStream.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Lock.h"
#include "ae/arbitrary/Arbitrary.h"

#include <algorithm>
#include <cstring>

namespace ae::aegp {

// Ties a host stream to lifetime. create fills the handle, which nonNull checks, and
// AEGP_DisposeStream runs when the lifetime releases it. The suite pointer is captured by value,
// so disposal does not depend on the streams reference.
utils::Allocated<AEGP_StreamRefH> newStream(const AEGP_StreamSuite5& streams, const utils::Lifetime& lifetime,
                                            const std::function<A_Err(AEGP_StreamRefH*)>& create)
{
    const AEGP_StreamSuite5* suite = &streams;
    return lifetime.allocate(
        [&create] {
            AEGP_StreamRefH stream = nullptr;
            checkAErr(create(&stream));
            return nonNull(stream);
        },
        [suite](AEGP_StreamRefH stream) { checkAErr(AE_SUITE_CALL(*suite, AEGP_DisposeStream)(stream)); });
}

// Suites are looked up once here and shared by every method; stream_ holds the handle that every
// call passes to the host.
ParamStream::ParamStream(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer,
                         std::int32_t index, utils::Allocated<AEGP_StreamRefH> stream)
    : pluginId_(pluginId), suites_(&suites), layer_(std::move(layer)), index_(index), stream_(std::move(stream)),
      streamSuite_(&suites.aegpStreamSuite5()), dynamicStreamSuite_(&suites.aegpDynamicStreamSuite4()),
      keyframeSuite_(&suites.aegpKeyframeSuite4()), handleSuite_(&suites.pfHandleSuite1()), view_(*this)
{}

// Zeroes the whole record and sets only streamH, so each setter fills just the val member it needs
// and everything else stays zero.
AEGP_StreamValue2 ParamStream::emptyValue() const
{
    AEGP_StreamValue2 value;
    std::memset(&value, 0, sizeof value);
    value.streamH = toHandle();
    return value;
}

std::int32_t ParamStream::keyframesCount() const
{
    A_long count = 0;
    checkAErr(AE_SUITE_CALL(*keyframeSuite_, AEGP_GetStreamNumKFs)(toHandle(), &count));
    return count;
}

// scratch is the buffer the host writes the time into, and the LayerTime is built from it. Loops
// pass one scratch to every call.
LayerTime ParamStream::getKeyframeTime(std::int32_t index, A_Time& scratch) const
{
    checkAErr(
        AE_SUITE_CALL(*keyframeSuite_, AEGP_GetKeyframeTime)(toHandle(), index, AEGP_LTimeMode_LayerTime, &scratch));
    return LayerTime(layer_, scratch);
}

// Makes one host call per keyframe, in index order.
std::vector<LayerTime> ParamStream::keyframeTimepoints() const
{
    const std::int32_t count = keyframesCount();
    std::vector<LayerTime> times;
    A_Time scratch{0, 0};
    for (std::int32_t i = 0; i < count; ++i) {
        times.push_back(getKeyframeTime(i, scratch));
    }
    return times;
}

LayerTime ParamStream::leftmostKeyframe() const
{
    A_Time scratch{0, 0};
    return getKeyframeTime(0, scratch);
}

// Index count - 1 is the last keyframe.
LayerTime ParamStream::rightmostKeyframe() const
{
    const std::int32_t count = keyframesCount();
    A_Time scratch{0, 0};
    return getKeyframeTime(count - 1, scratch);
}

LayerFrame ParamStream::getLayerFrame(std::int32_t index, A_Time& scratch) const
{
    return getKeyframeTime(index, scratch).toLayerFrame();
}

// Binary search over keyframe indices in [from, to) for the first whose frame is at least target,
// assuming frames ascend with index. Index to is never read, and to is returned when no keyframe
// qualifies. Example with frames 0, 10, 20, target 15, from 0 and to 3: mid 1 gives 10 < 15, so
// from becomes 2. Then mid 2 gives 20 >= 15, so to becomes 2, and the result is 2.
std::int32_t ParamStream::findFromIndex(LayerFrame target, std::int32_t from, std::int32_t to) const
{
    A_Time scratch{0, 0};
    while (from != to) {
        // Halves without overflow; rounds toward zero like (from + to) / 2.
        const std::int32_t mid = static_cast<std::int32_t>((std::int64_t{from} + to) / 2);
        if (getLayerFrame(mid, scratch) >= target) {
            to = mid;
        } else {
            from = mid + 1;
        }
    }
    return from;
}

// The mirror search, for the last index in (from, to] whose frame is at most target. Rounding mid
// up makes from = mid always move from forward, so the loop ends; from is returned when none
// qualifies. Example with frames 0, 10, 20, target 15, from 0 and to 2: mid 1 gives 10 <= 15, so
// from becomes 1. Then mid 2 gives 20 > 15, so to becomes 1, and the result is 1.
std::int32_t ParamStream::findToIndex(LayerFrame target, std::int32_t from, std::int32_t to) const
{
    A_Time scratch{0, 0};
    while (from != to) {
        const std::int32_t mid = static_cast<std::int32_t>((std::int64_t{from} + to + 1) / 2);
        if (getLayerFrame(mid, scratch) <= target) {
            from = mid;
        } else {
            to = mid - 1;
        }
    }
    return from;
}

void ParamStream::deleteKeyframe(std::int32_t index)
{
    checkAErr(AE_SUITE_CALL(*keyframeSuite_, AEGP_DeleteKeyframe)(toHandle(), index));
}

// Deletes only the first keyframe that falls on the same frame as time, comparing frames rather
// than raw times. Nothing happens when no keyframe matches.
void ParamStream::deleteKeyframe(const LayerTime& time)
{
    const LayerFrame target = time.toLayerFrame();
    const std::vector<LayerTime> times = keyframeTimepoints();
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i].toLayerFrame() == target) {
            deleteKeyframe(static_cast<std::int32_t>(i));
            return;
        }
    }
}

// Both bounds are inclusive.
void ParamStream::deleteKeyframes(LayerFrame from, LayerFrame to)
{
    const std::vector<LayerTime> times = keyframeTimepoints();
    std::vector<std::int32_t> indices;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const LayerFrame frame = times[i].toLayerFrame();
        if (from <= frame && frame <= to) {
            indices.push_back(static_cast<std::int32_t>(i));
        }
    }
    deleteKeyframesByAscendingIndices(std::move(indices));
}

void ParamStream::deleteKeyframesByAscendingIndices(std::vector<std::int32_t> indices)
{
    // Deleting one index twice, or a lower one before a higher one, would remove the wrong keyframes.
    std::sort(indices.begin(), indices.end());
    // For example, {3, 1, 3} becomes {1, 3} and is deleted as 3 then 1, so deleting index 1 cannot
    // shift the keyframe at 3.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (auto index = indices.rbegin(); index != indices.rend(); ++index) {
        deleteKeyframe(*index);
    }
}

void ParamStream::clear()
{
    // The bounds span the whole frame range, so every keyframe is removed.
    deleteKeyframes(LayerFrame{utils::Frame::MIN}, LayerFrame{utils::Frame::MAX});
}

void ParamStream::setHidden(bool hidden)
{
    checkAErr(AE_SUITE_CALL(*dynamicStreamSuite_, AEGP_SetDynamicStreamFlag)(toHandle(), AEGP_DynStreamFlag_HIDDEN, 0,
                                                                             hidden ? 1 : 0));
}

void ParamStream::setExpression(std::string_view text)
{
    // units must stay alive through the call; c_str gives the host a zero-terminated UTF-16
    // buffer.
    const std::u16string units = utf8ToUtf16z(text);
    checkAErr(AE_SUITE_CALL(*streamSuite_, AEGP_SetExpression)(pluginId_, toHandle(),
                                                               reinterpret_cast<const A_UTF16Char*>(units.c_str())));
}

// Reads the value at time under lifetime, which later frees it with AEGP_DisposeStreamValue. The 0
// is the host's pre-expression flag, so the value has expressions applied.
utils::Allocated<AEGP_StreamValue2> ParamStream::getRawValue(const Time& time, const utils::Lifetime& lifetime)
{
    const AEGP_StreamSuite5* streams = streamSuite_;
    return lifetime.allocate(
        [this, streams, &time] {
            AEGP_StreamValue2 value;
            std::memset(&value, 0, sizeof value);
            const A_Time timestamp = time.timestamp();
            checkAErr(AE_SUITE_CALL(*streams, AEGP_GetNewStreamValue)(pluginId_, toHandle(), time.mode(), &timestamp, 0,
                                                                      &value));
            return value;
        },
        [streams](AEGP_StreamValue2 value) { checkAErr(AE_SUITE_CALL(*streams, AEGP_DisposeStreamValue)(&value)); });
}

float ParamStream::getFloat(const Time& time)
{
    return withTemporaryLifetime(
        [&](const utils::Lifetime& l) { return static_cast<float>(getRawValue(time, l).resource().val.one_d); });
}

// The keyframe has to be inserted first, because AEGP_InsertKeyframe returns the index the value
// is then written at.
void ParamStream::setRawValue(const Time& time, const AEGP_StreamValue2& value)
{
    const A_Time timestamp = time.timestamp();
    AEGP_KeyframeIndex index = 0;
    checkAErr(AE_SUITE_CALL(*keyframeSuite_, AEGP_InsertKeyframe)(toHandle(), time.mode(), &timestamp, &index));
    checkAErr(AE_SUITE_CALL(*keyframeSuite_, AEGP_SetKeyframeValue)(toHandle(), index, &value));
}

void ParamStream::setFloat(const Time& time, float value)
{
    AEGP_StreamValue2 record = emptyValue();
    record.val.one_d = static_cast<double>(value);
    setRawValue(time, record);
}

// Starts a host keyframe batch for stream under lifetime. When the lifetime releases the batch,
// AEGP_EndAddKeyframes is called with 1 as its first argument. Every add and setValue goes into
// this batch.
ParamStream::KeyframerContext::KeyframerContext(ParamStream& stream, const utils::Lifetime& lifetime)
    : stream_(&stream), lifetime_(lifetime), keyframeSuite_(&stream.suites().aegpKeyframeSuite4()),
      batch_(lifetime.allocate(
          [&stream, keyframes = keyframeSuite_] {
              AEGP_AddKeyframesInfoH batch = nullptr;
              checkAErr(AE_SUITE_CALL(*keyframes, AEGP_StartAddKeyframes)(stream.toHandle(), &batch));
              return nonNull(batch);
          },
          [keyframes = keyframeSuite_](AEGP_AddKeyframesInfoH batch) {
              checkAErr(AE_SUITE_CALL(*keyframes, AEGP_EndAddKeyframes)(1, batch));
          }))
{}

A_long ParamStream::KeyframerContext::add(const Time& time)
{
    const A_Time timestamp = time.timestamp();
    A_long index = 0;
    checkAErr(AE_SUITE_CALL(*keyframeSuite_, AEGP_AddKeyframes)(batch_.resource(), time.mode(), &timestamp, &index));
    return index;
}

// The value is set at the index that add returns, which is an index within the batch.
void ParamStream::KeyframerContext::setValue(const Time& time, const AEGP_StreamValue2& value)
{
    const A_long index = add(time);
    checkAErr(AE_SUITE_CALL(*keyframeSuite_, AEGP_SetAddKeyframe)(batch_.resource(), index, &value));
}

void ParamStream::KeyframerContext::setFloat(const Time& time, float value)
{
    AEGP_StreamValue2 record = stream_->emptyValue();
    record.val.one_d = static_cast<double>(value);
    setValue(time, record);
}

void ParamStream::KeyframerContext::setVec3D(const Time& time, const math::Vec3D& value)
{
    AEGP_StreamValue2 record = stream_->emptyValue();
    record.val.three_d.x = value.x();
    record.val.three_d.y = value.y();
    record.val.three_d.z = value.z();
    setValue(time, record);
}

// Adds a keyframe to the batch without setting its value.
void ParamStream::KeyframerContext::addKeyframe(const Time& time)
{
    add(time);
}

// Borrows stream's suite pointers, so the view uses the same suites as its stream.
NonTimeVariableView::NonTimeVariableView(ParamStream& stream)
    : stream_(&stream), streamSuite_(stream.streamSuite_), handleSuite_(stream.handleSuite_)
{}

// Reads the value at comp time 0, A_Time {0, 1}, in the comp of the stream's layer, whatever
// keyframes the stream has.
utils::Allocated<AEGP_StreamValue2> NonTimeVariableView::getRawValue(const utils::Lifetime& lifetime)
{
    return stream_->getRawValue(CompTime(stream_->layer()->comp(), A_Time{0, 1}), lifetime);
}

template <class F>
auto NonTimeVariableView::scoped(F&& read)
{
    // The value lives in a temporary lifetime, so read must copy out what it needs, as each getter
    // here does.
    return withTemporaryLifetime([&](const utils::Lifetime& l) { return read(getRawValue(l).resource().val); });
}

double NonTimeVariableView::getDouble()
{
    return scoped([](const AEGP_StreamVal2& v) { return v.one_d; });
}

math::Vec2D NonTimeVariableView::getVec2D()
{
    return scoped([](const AEGP_StreamVal2& v) { return math::Vec2D(v.two_d.x, v.two_d.y); });
}

math::Vec3D NonTimeVariableView::getVec3D()
{
    return scoped([](const AEGP_StreamVal2& v) { return math::Vec3D(v.three_d.x, v.three_d.y, v.three_d.z); });
}

utils::RGBA NonTimeVariableView::getColor()
{
    return scoped([](const AEGP_StreamVal2& v) {
        return utils::RGBA{static_cast<float>(v.color.redF), static_cast<float>(v.color.greenF),
                           static_cast<float>(v.color.blueF), static_cast<float>(v.color.alphaF)};
    });
}

utils::PathID NonTimeVariableView::getMaskID()
{
    return scoped([](const AEGP_StreamVal2& v) { return utils::PathID{v.mask_id}; });
}

void NonTimeVariableView::setRawValue(AEGP_StreamValue2 value)
{
    // Writes the value directly through AEGP_SetStreamValue, without adding a keyframe.
    checkAErr(AE_SUITE_CALL(*streamSuite_, AEGP_SetStreamValue)(stream_->pluginId(), stream_->toHandle(), &value));
}

void NonTimeVariableView::setFloat(float value)
{
    setDouble(static_cast<double>(value));
}

void NonTimeVariableView::setDouble(double value)
{
    AEGP_StreamValue2 record = stream_->emptyValue();
    record.val.one_d = value;
    setRawValue(record);
}

void* NonTimeVariableView::getArbReference(const utils::Lifetime& lifetime)
{
    // The arbitrary handle must be non-null. It is locked, and lockedValueHandleReference receives
    // lifetime along with it.
    const PF_Handle handle = nonNull(getRawValue(lifetime).resource().val.arbH);
    return arbitrary::lockedValueHandleReference(*handleSuite_, handle, lifetime);
}

void NonTimeVariableView::setArbReference(const std::function<void*()>& makeReference)
{
    AEGP_StreamValue2 record = stream_->emptyValue();
    // The lambda below assigns reference so that the catch can release it; reference stays nullptr
    // if makeReference never runs.
    void* reference = nullptr;
    record.val.arbH = arbitrary::newValueHandleFrom(*handleSuite_, [&] { return reference = makeReference(); });
    // Until the host holds the new handle, a failure gives back the handle and the reference.
    try {
        setRawValue(record);
    } catch (...) {
        utils::disposeStableReference(reference);
        AE_SUITE_CALL(*handleSuite_, host_dispose_handle)(record.val.arbH);
        throw;
    }
}

} // namespace ae::aegp
