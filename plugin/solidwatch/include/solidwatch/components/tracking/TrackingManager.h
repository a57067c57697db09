// Tracking of a rigid tracker instance: one frame at a time inside a command, the per-instance record
// of a running track, the interaction context a running track puts the instance into, stopping it,
// and showing the failure of a track that ran in idle time. Main thread only.
#pragma once

#include "components/EventContext.h"
#include "corvane/wn/SolidWatch.h"
#include "framework/IdleManager.h"
#include "framework/cep/Toolbar.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"
#include "utils/Dynamic.h"
#include "utils/Exceptions.h"
#include "utils/Frame.h"
#include "utils/ObjectHandles.h"

#include <exception>
#include <memory>
#include <string>

namespace solidwatch::components::tracking {

// "RUNNING_TRACKING": the instance's composition-window events belong to its running track.
const ::components::EventContext& RUNNING_TRACKING_CONTEXT();

// The record of one running track of an instance.
struct ProgressData {
    // The job's core tracker, owned by the job; valid while the record is stored.
    corvane::wn::SolidWatchImpl* tracker = nullptr;
    // The frame the track started from, then the last frame it reported.
    utils::Frame currentFrame;
};

// The instance's tracking record: the map under "TrackingManager" in its resettable data. The live
// ProgressData is reached through a handle of the process-wide handle table; only its id is stored,
// so a copy of the instance's data never reaches an object whose handle was released. The handle is
// the instance's own (framework/InstanceObjects.h): a duplicate that came back with its source's
// record neither reaches nor releases the source's running track.
class Properties {
public:
    // `record` is the map inside `resetableExtra`.
    Properties(utils::Dynamic::Map record, utils::Dynamic::Map resetableExtra)
        : record_(std::move(record)), resetableExtra_(std::move(resetableExtra))
    {}

    // The running track's record; none when absent, null, released or not made by this instance.
    std::shared_ptr<ProgressData> progressData() const;
    // Stores a new handle of `data` (null stores null) and answers it (0 for null). A record stored
    // before is left to the job that made it, which releases it.
    utils::ObjectHandle setProgressData(std::shared_ptr<ProgressData> data) const;
    // The end of the record `handle` names: null is stored in its place when it is the one stored, and
    // the handle is released when this instance made it.
    void endProgressData(utils::ObjectHandle handle) const;

private:
    utils::Dynamic::Map record_;
    utils::Dynamic::Map resetableExtra_;
};

// The record of the command's instance (made and stored when absent).
Properties properties(framework::effect::PFEffect& effect);

// Carries the failure of a track that ran in idle time into a host command, which shows its message.
class ReportedAsyncException : public utils::Exception {
public:
    ReportedAsyncException(const std::string& message, std::exception_ptr cause)
        : utils::Exception(message), cause_(std::move(cause))
    {}
    const std::exception_ptr& cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

class TrackingManager {
public:
    static TrackingManager& get();

    // Tracks the frame next to the command's current frame in `direction` and moves the host time
    // there. A failure to load the clip's analysis file clears the stored analysis before it is
    // passed on; so does a file that can't be opened or lacks data, which would otherwise keep every
    // later track failing.
    void trackFrame(framework::effect::PFEffect& effect, corvane::wn::Direction direction) const;
    // The same, never touching the stored analysis.
    void trackFrameUnchecked(framework::effect::PFEffect& effect, corvane::wn::Direction direction) const;

    // Idle time, on an instance kept for later work (framework::effect::keptIdentity), found wherever it
    // has moved on its layer: each fails with framework::effect::InstanceGoneException when it is gone.
    // The running track reported `frame`; fails when the instance has no running track.
    void setCurrentFrame(const framework::effect::AEGPEffectConstructorArgs& instance, utils::Frame frame) const;
    // Enters RUNNING_TRACKING_CONTEXT and installs the stop hook.
    void setContext(const framework::effect::AEGPEffectConstructorArgs& instance) const;
    // Back to DEFAULT; removes the stop hook.
    void resetContext(const framework::effect::AEGPEffectConstructorArgs& instance) const;
    // Removes the stop hook, then shows the failure's message through a command of the instance.
    void reportError(const framework::effect::AEGPEffectConstructorArgs& instance,
                     const std::exception_ptr& failure) const;
    void resetAnalysis(const framework::effect::AEGPEffectConstructorArgs& instance) const;

    // Tracks from the command's current frame to the next keyframe (or the clip's end) in `direction`
    // on a job of the instance, one frame per idle tick over a core-side copy of the results, and
    // writes everything back in one undo group "Track" at its end. A busy instance is refused before
    // anything is built; a start that fails while building leaves nothing behind. The job follows the
    // instance wherever it moves on its layer; once the instance is gone, the job ends at its next
    // step, writing nowhere and releasing all it holds. A step that meets flat data where it looks for
    // the instance (the host flattened it and has not set it up again yet) is left to a later tick. A
    // step that fails otherwise (the core, or the host while the instance is looked for) shows its
    // failure and writes back what was tracked, unless an analysis file failed.
    void trackInDirection(framework::effect::PFEffect& effect, corvane::wn::Direction direction) const;
    // The job's write-back: state, every result of the copy, continuous rotations, zoom focal lengths
    // and exports. A failure inside the group is logged, the group closed and the failure shown.
    void syncTrackResults(framework::IdleRequired, corvane::wn::SolidWatchImpl& tracker,
                          const framework::effect::AEGPEffectConstructorArgs& instance) const;

    // Refines the track between the keyframes around the command's current frame, or between every
    // pair of neighbouring keyframes, modally inside the command behind the host's progress dialog.
    // An unusable analysis file clears the stored analysis before the failure is passed on.
    void refine(framework::effect::PFEffect& effect, bool all) const;
    // The same, never touching the stored analysis. Refused while the instance runs a track. The state
    // is written back after a Cancel too; rotations and exports follow only a refinement that succeeded.
    void refineUnchecked(framework::effect::PFEffect& effect, bool all) const;

    // Declares the tracking group (five icon buttons) and the refinement group (two text buttons)
    // with their enabled states as they are now. The refinement buttons get their clicks with the
    // refinement.
    void layout(framework::StyledCepContainer& toolbar, framework::effect::PFEffect& effect,
                corvane::wn::SolidWatch& tracker) const;

    // Whether the instance has a running track.
    bool canStop(framework::effect::PFEffect& effect) const;
    // Cancels the instance's scheduled job when it has a running track; nothing otherwise.
    void stopTracking(framework::effect::PFEffect& effect) const;

private:
    TrackingManager() = default;
};

} // namespace solidwatch::components::tracking
