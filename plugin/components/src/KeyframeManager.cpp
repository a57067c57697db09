// The "Keyframe" parameter and the mirroring of the tracker's keyframes into its keyframe times.
#include "components/KeyframeManager.h"

#include "ae/arbitrary/Handlers.h"
#include "params/EffectParameters.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace components {

namespace {

using FrameSet = std::unordered_set<utils::Frame>;

std::shared_ptr<ae::aegp::ParamStream> keyframeStream(framework::effect::Effect& effect)
{
    return effect.paramArray().get(params::KeyframeParameters::get().keyframe).toStream();
}

// The frame of every keyframe in index order, its time rounded down.
std::vector<utils::Frame> keyedFrames(const ae::aegp::ParamStream& stream)
{
    std::vector<utils::Frame> frames;
    for (const ae::LayerTime& time : stream.keyframeTimepoints()) {
        frames.push_back(time.toLayerFrame().value);
    }
    return frames;
}

// Deletes one keyframe per frame, the one of the highest index where several share a frame; the
// times are read again, so the indices are those of the stream as it stands now.
void deleteFrames(framework::effect::Effect& effect, std::vector<utils::Frame> frames)
{
    const auto stream = keyframeStream(effect);
    const std::vector<utils::Frame> keyed = keyedFrames(*stream);
    std::unordered_map<utils::Frame, std::int32_t> highestIndex;
    for (std::size_t index = 0; index < keyed.size(); ++index) {
        highestIndex[keyed[index]] = static_cast<std::int32_t>(index);
    }
    std::sort(frames.begin(), frames.end());
    std::vector<std::int32_t> indices;
    for (const utils::Frame frame : frames) {
        if (const auto found = highestIndex.find(frame); found != highestIndex.end()) {
            indices.push_back(found->second);
        }
    }
    stream->deleteKeyframesByAscendingIndices(std::move(indices));
}

} // namespace

const KeyframeManager& KeyframeManager::get()
{
    static const KeyframeManager instance;
    return instance;
}

void KeyframeManager::setKeyframes(framework::effect::Effect& effect, const std::vector<utils::Frame>& frames) const
{
    const std::vector<utils::Frame> existing = keyedFrames(*keyframeStream(effect));
    const FrameSet present(existing.begin(), existing.end());
    const FrameSet wanted(frames.begin(), frames.end());

    std::vector<utils::Frame> toDelete;
    for (const utils::Frame frame : present) {
        if (!wanted.contains(frame)) {
            toDelete.push_back(frame);
        }
    }
    std::vector<utils::Frame> toAdd;
    FrameSet queued;
    for (const utils::Frame frame : frames) {
        if (!present.contains(frame) && queued.insert(frame).second) {
            toAdd.push_back(frame);
        }
    }

    if (!toDelete.empty()) {
        deleteFrames(effect, std::move(toDelete));
    }
    effect.select();
    if (toAdd.empty()) {
        return;
    }
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    // The host gives each new key a value of its own; only its time means something.
    keyframeStream(effect)->withKeyframer([&](ae::aegp::ParamStream::KeyframerContext& batch) {
        for (const utils::Frame frame : toAdd) {
            batch.addKeyframe(ae::LayerTime::fromFrame(layer, ae::LayerFrame{frame}));
        }
    });
}

void KeyframeManager::layout(framework::EcwContainer& container) const
{
    framework::arbitrary(container, params::KeyframeParameters::get().keyframe,
                         std::make_shared<ae::arbitrary::BooleanArbitraryParamHandler>(),
                         [](framework::EcwArbitrary& element) {
                             element.setup([](framework::EcwSetupProps& props) {
                                 props.name = "Keyframe";
                                 props.visibility = framework::EcwVisibility::NO_ECW;
                                 props.disabled = true;
                             });
                         });
}

} // namespace components
