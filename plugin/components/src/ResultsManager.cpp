/*
 * Mirrors tracker poses into six animatable effect parameters: three rotations and three
 * positions. Each has a hidden, non-animated twin whose value stands in when the stream has no
 * keyframes. Writes go through per-stream keyframer batches opened on a temporary lifetime, and
 * values move between world space and host space through toHostValues, fromHostValues and the
 * rotation helpers. trackframes merges the keyframe times of all six streams, and unbreakRotations
 * rewrites the rotation keys so consecutive angles stay continuous. Edits of the visible
 * parameters come back through onChange, which releases pins on a keyframe and resyncs the
 * exports.
 */
#include "components/ResultsManager.h"

#include "StreamKeys.h"
#include "components/PositionSlider.h"
#include "components/exports/Exports.h"

#include "corvane/wn/PoseMath.h"
#include "framework/effect/PFEffect.h"
#include "math/Axes.h"
#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"

#include <array>
#include <unordered_set>

namespace components {

namespace {

const params::ResultsParameters& ids()
{
    return params::ResultsParameters::get();
}

// The rotation streams, then the position streams: the order every batch and list follows.
std::array<params::ParamId, 6> resultStreams()
{
    return {ids().rotationX, ids().rotationY, ids().rotationZ, ids().positionX, ids().positionY, ids().positionZ};
}

std::shared_ptr<ae::aegp::ParamStream> streamOf(framework::effect::Effect& effect, const params::ParamId& id)
{
    return effect.paramArray().get(id).toStream();
}

ae::LayerTime timeOf(framework::effect::Effect& effect, utils::Frame frame)
{
    return ae::LayerTime::fromFrame(effect.layer(), ae::LayerFrame{frame});
}

// Opens one batch per stream on `lifetime`, in the order of `streams`.
std::vector<ae::aegp::ParamStream::KeyframerContext> openBatches(framework::effect::Effect& effect,
                                                                 const std::vector<params::ParamId>& streams,
                                                                 const utils::Lifetime& lifetime)
{
    std::vector<ae::aegp::ParamStream::KeyframerContext> batches;
    batches.reserve(streams.size());
    for (const params::ParamId& id : streams) {
        batches.push_back(streamOf(effect, id)->getKeyframer(lifetime));
    }
    return batches;
}

} // namespace

ResultsManager& ResultsManager::get()
{
    // Heap-allocated once and never deleted, so the instance is never destroyed at program exit.
    static ResultsManager* manager = new ResultsManager();
    return *manager;
}

std::function<void(framework::EcwTopic&)> ResultsManager::layout(std::shared_ptr<TrackerProvider> provider) const
{
    // The returned layout owns the provider. Each onChange handler built inside captures its own
    // copy, so parameter changes can reach the tracker whenever they fire.
    return [provider = std::move(provider)](framework::EcwTopic& topic) {
        namespace texts = uiStrings::UIStrings::SolidWatch::Results;
        topic.setup([](framework::EcwTopicSetupProps& props) {
            props.name = std::string(texts::results);
            props.startCollapsed = true;
        });
        const framework::OnChange onChange = [provider](framework::effect::PFEffect& effect) {
            ResultsManager::get().onChange(effect, *provider);
        };
        // visible turns a label into a setup block that names the element and attaches the shared
        // onChange handler. The same handler therefore serves all six visible parameters.
        const auto visible = [&onChange](std::string_view name) {
            return [&onChange, name](auto& element) {
                element.setup([&](auto& props) {
                    props.name = std::string(name);
                    props.onChange = onChange;
                });
            };
        };
        positionSlider(topic, ids().positionX, visible(texts::positionX));
        positionSlider(topic, ids().positionY, visible(texts::positionY));
        positionSlider(topic, ids().positionZ, visible(texts::positionZ));
        framework::angle(topic, ids().rotationX, visible(texts::rotationX));
        framework::angle(topic, ids().rotationY, visible(texts::rotationY));
        framework::angle(topic, ids().rotationZ, visible(texts::rotationZ));

        // The twins hold the per-stream defaults: hidden and not time-varying, read and written
        // only through nonTimeVariableView by getDefault and setDefault.
        const auto twin = [](auto& element) {
            element.setup([](auto& props) {
                props.visibility = framework::EcwVisibility::INVISIBLE;
                props.timeVarying = false;
            });
        };
        positionSlider(topic, ids().positionXDefault, twin);
        positionSlider(topic, ids().positionYDefault, twin);
        positionSlider(topic, ids().positionZDefault, twin);
        framework::angle(topic, ids().rotationXDefault, twin);
        framework::angle(topic, ids().rotationYDefault, twin);
        framework::angle(topic, ids().rotationZDefault, twin);
    };
}

void ResultsManager::setModelMats(framework::effect::Effect& effect, const ModelMats& modelMats) const
{
    // Each matrix becomes six host values written to the six batches by index. toHostValues must
    // therefore emit rotations x, y, z and then positions x, y, z, the order of resultStreams.
    const auto streams = resultStreams();
    // A host failure ends the batches opened so far, committing what they hold, before it is raised.
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        auto batches = openBatches(effect, {streams.begin(), streams.end()}, lifetime);
        for (const auto& [frame, modelMat] : modelMats) {
            const ae::LayerTime time = timeOf(effect, frame);
            const std::array<float, 6> values = toHostValues(modelMat);
            for (std::size_t i = 0; i < batches.size(); ++i) {
                batches[i].setFloat(time, values[i]);
            }
        }
    });
}

float ResultsManager::getAtOrDefault(framework::effect::Effect& effect, const params::ParamId& stream,
                                     const ae::Time& time, const params::ParamId& twin) const
{
    const auto keyed = streamOf(effect, stream);
    // A stream with no keyframes is not read at all: the twin's stored default is returned for
    // every time, whatever time is asked for.
    if (keyed->keyframesCount() > 0) {
        return keyed->getFloat(time);
    }
    return getDefault(effect, twin);
}

float ResultsManager::getDefault(framework::effect::Effect& effect, const params::ParamId& twin) const
{
    // The twin is read as a double and narrowed to float to match the keyed streams.
    return static_cast<float>(streamOf(effect, twin)->nonTimeVariableView().getDouble());
}

void ResultsManager::setDefault(framework::effect::Effect& effect, const params::ParamId& twin, float value) const
{
    streamOf(effect, twin)->nonTimeVariableView().setFloat(value);
}

std::vector<utils::Frame> ResultsManager::trackframes(framework::effect::Effect& effect) const
{
    std::vector<utils::Frame> frames;
    // Streams may be keyed at different frames, so the set keeps each frame only once, in
    // first-seen order. rotationX's times come first, then any new frames from later streams. The
    // result is not sorted.
    std::unordered_set<std::int32_t> seen;
    for (const params::ParamId& id : resultStreams()) {
        for (const ae::LayerTime& time : streamOf(effect, id)->keyframeTimepoints()) {
            const utils::Frame frame = time.toLayerFrame().value;
            if (seen.insert(frame.frame).second) {
                frames.push_back(frame);
            }
        }
    }
    return frames;
}

void ResultsManager::remove(framework::effect::Effect& effect, ae::LayerFrame from, ae::LayerFrame to) const
{
    deleteKeyframes(effect, streamsToRemove(), from, to);
}

void ResultsManager::unbreakRotations(framework::effect::Effect& effect) const
{
    // No keyed frames means nothing to rewrite and no batches opened. Otherwise the frame order
    // matters, because each angle is adjusted relative to the one before it in this list.
    const std::vector<utils::Frame> frames = trackframes(effect);
    if (frames.empty()) {
        return;
    }
    const std::vector<params::ParamId> rotations{ids().rotationX, ids().rotationY, ids().rotationZ};
    std::vector<std::shared_ptr<ae::aegp::ParamStream>> streams;
    for (const params::ParamId& id : rotations) {
        streams.push_back(streamOf(effect, id));
    }

    std::vector<ae::LayerTime> times;
    std::vector<math::Vec3F> angles; // world radians
    for (const utils::Frame frame : frames) {
        const ae::LayerTime time = timeOf(effect, frame);
        const math::Vec3F read{streams[0]->getFloat(time), streams[1]->getFloat(time), streams[2]->getFloat(time)};
        const math::Vec3F world = utils::toWorldRotations(read);
        // The first angle is kept as read. Each later one goes through math::unbreakRotations with
        // the previous result, so the correction carries along the whole chain.
        angles.push_back(angles.empty() ? world : math::unbreakRotations(angles.back(), world));
        times.push_back(time);
    }

    // Every read finishes before any batch opens, so the rewritten keys never feed back into the
    // angles still being computed.
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        auto batches = openBatches(effect, rotations, lifetime);
        for (std::size_t i = 0; i < times.size(); ++i) {
            const math::Vec3F host = utils::toAERotations(angles[i]);
            batches[0].setFloat(times[i], host.x());
            batches[1].setFloat(times[i], host.y());
            batches[2].setFloat(times[i], host.z());
        }
    });
}

// All six result streams, in resultStreams order; remove deletes their keyframes between from and
// to.
std::vector<params::ParamId> ResultsManager::streamsToRemove()
{
    const auto streams = resultStreams();
    return {streams.begin(), streams.end()};
}

// The Euler angles and translation are converted to host space before being split into the six
// floats, in resultStreams order.
std::array<float, 6> ResultsManager::toHostValues(const math::Mat4F& model)
{
    const math::RotationAndTranslation pose = math::toAESpace(math::toEulerAndTranslation(model));
    return {pose.rot.x(), pose.rot.y(), pose.rot.z(), pose.tr.x(), pose.tr.y(), pose.tr.z()};
}

// Inverse of toHostValues: values 0 to 2 are host rotations and 3 to 5 host positions. Both are
// converted to world space before the matrix is built.
math::Mat4F ResultsManager::fromHostValues(const std::array<float, 6>& values)
{
    return math::fromRotationAndTranslation(utils::toWorldRotations({values[0], values[1], values[2]}),
                                            utils::toWorldPosition({values[3], values[4], values[5]}));
}

void ResultsManager::onChange(framework::effect::PFEffect& effect, TrackerProvider& provider) const
{
    provider.mutateTrackerNoBacksync(effect, [&](corvane::wn::MutableTracker& tracker) {
        const utils::Frame frame = effect.currentLayerFrame().value;
        const std::vector<utils::Frame> keyframes = tracker.keyframes();
        // The core accepts the release only on a keyframe.
        if (std::find(keyframes.begin(), keyframes.end(), frame) != keyframes.end()) {
            tracker.springPinsBack(frame);
        }
        // The warning and the export sync run on every change, whether or not the current frame is
        // a keyframe.
        logger_.warn("Results were changed. Syncing with exported results.");
        exports::ExportResults::synchronizeExportsInCurrentFrame(::utils::attention, effect, tracker);
    });
}

} // namespace components
