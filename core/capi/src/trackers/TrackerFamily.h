// The exports that the rigid and the face tracker share, written once over the handle type H: each
// checks the handle, converts the arguments, calls the tracker operation of the same name and converts
// the answer. H holds its tracker as `tracker` and the jobs it made as `jobs`.
#pragma once

#include "corvane/wn.h"
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "frame/Handles.h"
#include "frame/Paths.h"
#include "frame/StateText.h"
#include "geo/GeoHandles.h"
#include "trackers/JobHandles.h"
#include "values/ValueHandles.h"

#include <optional>

namespace wn::c::detail {

// CAMERA is the neutral focal length mode, the same mode the results store reports for any host
// answer other than 1 or 2.
template <>
struct Neutral<wn_SolidWatchFocalLengthMode> {
    static wn_SolidWatchFocalLengthMode value() noexcept { return wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH; }
};

// An analysis path argument: null for none.
inline std::optional<boost::filesystem::path> analysisPathArgument(char const* path)
{
    // Null gives no path; any other text goes through pathArgument with the argument name
    // analysisPath.
    if (path == nullptr)
        return std::nullopt;
    return pathArgument(path, "analysisPath");
}

// Every member is static and the struct holds no data, so an instantiation is only a set of
// functions over H.
template <class H>
struct TrackerFamily {
    // Goes through handle, so the handle check happens each time the tracker is reached.
    static auto& tracker(H* h) { return handle(h).tracker; }

    // Runs `body` over the handle's tracker inside the export frame.
    template <class R, class Body>
    static R run(H* h, Body&& body) noexcept
    {
        // tracker(h) is evaluated inside the lambda, so a bad handle fails inside guarded like any
        // failure of body, and the export returns through guarded either way.
        return guarded<R>([&]() -> R { return body(tracker(h)); });
    }

    // Refused while one of the tracker's jobs runs.
    static void destroy(H* h) noexcept
    {
        // A null h skips the job check and reaches deleteHandle as it is; for any other h the
        // running check comes first, so a refusal leaves the handle, its tracker and its jobs
        // untouched.
        guarded<void>([&] {
            if (h != nullptr)
                handle(h).jobs.requireNoneRunning();
            deleteHandle(h);
        });
    }

    static wn_string* serialize(H* h) noexcept
    {
        // The tracker's state text is handed to newString, which builds the returned wn_string.
        return run<wn_string*>(h, [](auto& t) { return newString(t.serialize()); });
    }
    static wn_bool deserialize(H* h, char const* state) noexcept
    {
        // state goes unchecked to answerStateRead together with the tracker, which turns the read
        // into the export's wn_bool.
        return run<wn_bool>(h, [&](auto& t) { return answerStateRead(t, state); });
    }

    static std::size_t pinsCount(H* h) noexcept
    {
        return run<std::size_t>(h, [](auto& t) { return t.pinsCount(); });
    }
    static wn_bool pin(H* h, wn_frame_t frame, std::size_t index, wn_Pin* out) noexcept
    {
        // answerOptional gets both the tracker's optional answer and out, and gives the wn_bool
        // this export returns.
        return run<wn_bool>(h, [&](auto& t) { return answerOptional(t.pin(frame, index), out); });
    }
    static wn_bool addPin(H* h, wn_frame_t frame, wn_vec2 imagePoint, wn_Pin* out) noexcept
    {
        // The point is converted from wn_vec2 before the tracker sees it; the new pin, if any,
        // goes through answerOptional as in pin.
        return run<wn_bool>(h, [&](auto& t) { return answerOptional(t.addPin(frame, convert(imagePoint)), out); });
    }
    static void movePin(H* h, wn_frame_t keyframe, std::size_t index, wn_vec2 imagePoint) noexcept
    {
        run<void>(h, [&](auto& t) { t.movePin(keyframe, index, convert(imagePoint)); });
    }
    static void pinEnable(H* h, wn_frame_t keyframe, std::size_t index, wn_bool enabled) noexcept
    {
        // enabled != 0 makes every non-zero wn_bool true, so 2 enables the pin just as 1 does.
        run<void>(h, [&](auto& t) { t.pinEnable(keyframe, index, enabled != 0); });
    }
    static void togglePinsAll(H* h, wn_frame_t keyframe) noexcept
    {
        // The keyframe-only overload of togglePins; togglePinsSelected below uses the one that
        // takes indices.
        run<void>(h, [&](auto& t) { t.togglePins(keyframe); });
    }
    static void togglePinsSelected(H* h, wn_frame_t keyframe, wn_vector_size_t const* indices) noexcept
    {
        run<void>(h, [&](auto& t) {
            // handle(indices) checks the vector handle inside the frame, before the tracker's
            // togglePins runs.
            auto const& items = handle(indices).items;
            // The size_t items are copied one by one into a std::uint64_t vector, the type this
            // overload takes; an empty vector is passed on as empty.
            t.togglePins(keyframe, std::vector<std::uint64_t>(items.begin(), items.end()));
        });
    }
    static void removePin(H* h, std::size_t index) noexcept
    {
        // Only the index is passed; no frame selects the pin here, unlike movePin and pinEnable.
        run<void>(h, [&](auto& t) { t.removePin(index); });
    }
    static void removePins(H* h) noexcept
    {
        run<void>(h, [](auto& t) { t.removePins(); });
    }
    static void fixatePins(H* h, wn_frame_t keyframe) noexcept
    {
        run<void>(h, [&](auto& t) { t.fixatePins(keyframe); });
    }
    static void springPinsBack(H* h, wn_frame_t keyframe) noexcept
    {
        run<void>(h, [&](auto& t) { t.springPinsBack(keyframe); });
    }
    static wn_vector_wn_ProjectedPin* projectedPins(H* h, wn_frame_t frame) noexcept
    {
        // newProjectedPinVector builds the returned vector handle from the tracker's answer.
        return run<wn_vector_wn_ProjectedPin*>(h,
                                               [&](auto& t) { return newProjectedPinVector(t.projectedPins(frame)); });
    }

    static wn_bool getSurfacePoint(H* h, wn_frame_t frame, wn_vec2 imagePoint, wn_SurfacePoint* out) noexcept
    {
        // The tracker's optional surface point and out go to answerOptional, as in pin.
        return run<wn_bool>(
            h, [&](auto& t) { return answerOptional(t.getSurfacePoint(frame, convert(imagePoint)), out); });
    }
    static wn_bool getPointFromSurface(H* h, wn_frame_t frame, wn_SurfacePoint const* point, wn_vec3* out) noexcept
    {
        return run<wn_bool>(h, [&](auto& t) {
            // The point is dereferenced only after nonNull, given the argument name point, has
            // seen it, and the copy made by convert is what the tracker gets.
            return answerOptional(t.getPointFromSurface(frame, convert(*nonNull(point, "point"))), out);
        });
    }
    static wn_bool getModelOrientedPointFromSurface(H* h, wn_frame_t frame, wn_SurfacePoint const* point,
                                                    wn_mat4x4* out) noexcept
    {
        return run<wn_bool>(h, [&](auto& t) {
            // Same pointer rule as getPointFromSurface; the answer is an optional matrix, given to
            // answerOptional with out.
            return answerOptional(t.getModelOrientedPointFromSurface(frame, convert(*nonNull(point, "point"))), out);
        });
    }
    static wn_bool getNormalBaseOrientedPointFromSurface(H* h, wn_frame_t frame, wn_SurfacePoint const* point,
                                                         wn_mat4x4* out) noexcept
    {
        return run<wn_bool>(h, [&](auto& t) {
            return answerOptional(t.getNormalBaseOrientedPointFromSurface(frame, convert(*nonNull(point, "point"))),
                                  out);
        });
    }

    static void solveForCurrentPins(H* h, wn_frame_t keyframe, wn_bool estimateFocalLength) noexcept
    {
        // estimateFocalLength is read as != 0, so any non-zero value passes true.
        run<void>(h, [&](auto& t) { t.solveForCurrentPins(keyframe, estimateFocalLength != 0); });
    }
    static wn_bool trackFrame(H* h, wn_frame_t frame, wn_bool forward, char const* analysisPath) noexcept
    {
        return run<wn_bool>(h, [&](auto& t) {
            // A null analysisPath tracks without one; a non-null one is checked by pathArgument
            // before trackFrame runs, since arguments are evaluated before the call.
            return answerFlag(t.trackFrame(frame, forward != 0, analysisPathArgument(analysisPath)));
        });
    }
    // The jobs run nothing yet; the handle links them to the tracker handle.
    static wn_TrackerComputation* trackAsync(H* h, wn_frame_t frame, wn_bool forward, char const* analysisPath) noexcept
    {
        // The new handle is built from the tracker's job and handle(h).jobs; the JobLink
        // constructor then inserts it into those links under the process-wide lock, so deleting
        // this tracker handle later ends the job.
        return run<wn_TrackerComputation*>(h, [&](auto& t) {
            return newHandle<wn_TrackerComputation>(
                t.trackAsync(frame, forward != 0, analysisPathArgument(analysisPath)), handle(h).jobs);
        });
    }
    static wn_RefineComputation* refineAsync(H* h, wn_frame_t frame, char const* analysisPath) noexcept
    {
        return run<wn_RefineComputation*>(h, [&](auto& t) {
            // Same linking as trackAsync, for a refinement of one frame.
            return newHandle<wn_RefineComputation>(t.refineAsync(frame, analysisPathArgument(analysisPath)),
                                                   handle(h).jobs);
        });
    }
    static wn_RefineComputation* refineAllAsync(H* h, char const* analysisPath) noexcept
    {
        return run<wn_RefineComputation*>(h, [&](auto& t) {
            // No frame is given: the whole refinement job is linked to this tracker handle like
            // the others.
            return newHandle<wn_RefineComputation>(t.refineAllAsync(analysisPathArgument(analysisPath)),
                                                   handle(h).jobs);
        });
    }

    static wn_vector_wn_frame_t* keyframes(H* h) noexcept
    {
        // The frame list is returned as a new vector handle built by newFrameVector.
        return run<wn_vector_wn_frame_t*>(h, [](auto& t) { return newFrameVector(t.keyframes()); });
    }
    static std::size_t keyframesCount(H* h) noexcept
    {
        return run<std::size_t>(h, [](auto& t) { return t.keyframesCount(); });
    }
    static wn_bool isKeyAt(H* h, wn_frame_t frame) noexcept
    {
        return run<wn_bool>(h, [&](auto& t) { return answerFlag(t.isKeyAt(frame)); });
    }
    static void setKeyframe(H* h, wn_frame_t frame, wn_mat4x4 model) noexcept
    {
        // Uses the setKeyframe overload without a focal length; setKeyframeWithFocalLength below
        // passes one as a third argument.
        run<void>(h, [&](auto& t) { t.setKeyframe(frame, convert(model)); });
    }
    static void setKeyframeWithFocalLength(H* h, wn_frame_t frame, wn_mat4x4 model, float focalLength) noexcept
    {
        run<void>(h, [&](auto& t) { t.setKeyframe(frame, convert(model), focalLength); });
    }
    static void removeKeyframe(H* h, wn_frame_t keyframe) noexcept
    {
        run<void>(h, [&](auto& t) { t.removeKeyframe(keyframe); });
    }
    static void removeTrackBetweenKeyframes(H* h, wn_frame_t frame) noexcept
    {
        run<void>(h, [&](auto& t) { t.removeTrackBetweenKeyframes(frame); });
    }
    static void removeTrackInDirection(H* h, wn_frame_t frame, wn_bool forward) noexcept
    {
        // forward != 0 picks the direction from the given frame; any non-zero value means forward.
        run<void>(h, [&](auto& t) { t.removeTrackInDirection(frame, forward != 0); });
    }
    static void removeAllTrackDataAndKeyframes(H* h) noexcept
    {
        run<void>(h, [](auto& t) { t.removeAllTrackDataAndKeyframes(); });
    }
    static wn_vector_wn_frame_t* trackframes(H* h) noexcept
    {
        return run<wn_vector_wn_frame_t*>(h, [](auto& t) { return newFrameVector(t.trackframes()); });
    }

    static wn_mat4x4 modelMat(H* h, wn_frame_t frame) noexcept
    {
        // The tracker's glm matrix is converted to wn_mat4x4 and returned by value.
        return run<wn_mat4x4>(h, [&](auto& t) { return convert(t.modelMat(frame)); });
    }
    static void setDefaultModelMat(H* h, wn_mat4x4 model) noexcept
    {
        run<void>(h, [&](auto& t) { t.setDefaultModelMat(convert(model)); });
    }
    static void updateModelMat(H* h, wn_frame_t keyframe, wn_mat4x4 model) noexcept
    {
        run<void>(h, [&](auto& t) { t.updateModelMat(keyframe, convert(model)); });
    }
    static wn_mat4x4 projectionMat(H* h, wn_frame_t frame) noexcept
    {
        return run<wn_mat4x4>(h, [&](auto& t) { return convert(t.projectionMat(frame)); });
    }
    static void centerGeo(H* h, wn_frame_t keyframe) noexcept
    {
        run<void>(h, [&](auto& t) { t.centerGeo(keyframe); });
    }
    static void setAutoNearAndFar(H* h, wn_bool on) noexcept
    {
        // The export's near-and-far name maps onto the tracker's setAutomaticFarAndNear; on != 0
        // gives true.
        run<void>(h, [&](auto& t) { t.setAutomaticFarAndNear(on != 0); });
    }
    static wn_bool getAutoNearAndFar(H* h) noexcept
    {
        return run<wn_bool>(h, [](auto& t) { return answerFlag(t.getAutomaticFarAndNear()); });
    }

    static void setFocalLengthMode(H* h, wn_SolidWatchFocalLengthMode mode) noexcept
    {
        // toFocalLengthMode converts the C enum to the tracker's mode before the call; convert
        // goes back the other way in getFocalLengthMode.
        run<void>(h, [&](auto& t) { t.setFocalLengthMode(toFocalLengthMode(mode)); });
    }
    static wn_SolidWatchFocalLengthMode getFocalLengthMode(H* h) noexcept
    {
        return run<wn_SolidWatchFocalLengthMode>(h, [](auto& t) { return convert(t.focalLengthMode()); });
    }
    static void setStaticFocalLength(H* h, float focalLength) noexcept
    {
        run<void>(h, [&](auto& t) { t.setStaticFocalLength(focalLength); });
    }
    static void setDefaultZoomFocalLength(H* h, float focalLength) noexcept
    {
        run<void>(h, [&](auto& t) { t.setDefaultZoomFocalLength(focalLength); });
    }
    static void setZoomFocalLength(H* h, wn_frame_t keyframe, float focalLength) noexcept
    {
        run<void>(h, [&](auto& t) { t.setZoomFocalLength(keyframe, focalLength); });
    }
    static float getFocalLength(H* h, wn_frame_t frame) noexcept
    {
        // The focal length is asked for a given frame, unlike the static and default zoom setters,
        // which take none.
        return run<float>(h, [&](auto& t) { return t.getFocalLength(frame); });
    }
    static wn_bool getTrackWithFocalLengthEstimation(H* h) noexcept
    {
        // The export name maps onto the tracker's trackFocalLength and setTrackFocalLength pair.
        return run<wn_bool>(h, [](auto& t) { return answerFlag(t.trackFocalLength()); });
    }
    static void setTrackWithFocalLengthEstimation(H* h, wn_bool on) noexcept
    {
        run<void>(h, [&](auto& t) { t.setTrackFocalLength(on != 0); });
    }
    static void recalculateModelForNewFocalLength(H* h, float oldFocalLength, float newFocalLength,
                                                  wn_bool includeFrame, wn_frame_t frame) noexcept
    {
        run<void>(h, [&](auto& t) {
            // frame is passed on whether or not includeFrame is set; includeFrame != 0 gives true.
            t.recalculateModelForNewFocalLength(oldFocalLength, newFocalLength, includeFrame != 0, frame);
        });
    }

    static void setScale(H* h, float scale) noexcept
    {
        run<void>(h, [&](auto& t) { t.setScale(scale); });
    }
    static void setScaleWithReposition(H* h, float scale) noexcept
    {
        // Takes the same scale as setScale but calls setScaleWithReposition, a distinct tracker
        // operation.
        run<void>(h, [&](auto& t) { t.setScaleWithReposition(scale); });
    }
    static float getScale(H* h) noexcept
    {
        return run<float>(h, [](auto& t) { return t.getScale(); });
    }
    static void setSmoothingDepthCoeff(H* h, float value) noexcept
    {
        run<void>(h, [&](auto& t) { t.setSmoothingDepthCoeff(value); });
    }
    static float getSmoothingDepthCoeff(H* h) noexcept
    {
        return run<float>(h, [](auto& t) { return t.getSmoothingDepthCoeff(); });
    }
    static void setSmoothingXYTranslationsCoeff(H* h, float value) noexcept
    {
        run<void>(h, [&](auto& t) { t.setSmoothingXYTranslationsCoeff(value); });
    }
    static float getSmoothingXYTranslationsCoeff(H* h) noexcept
    {
        return run<float>(h, [](auto& t) { return t.getSmoothingXYTranslationsCoeff(); });
    }
    static void setSmoothingRotationsCoeff(H* h, float value) noexcept
    {
        run<void>(h, [&](auto& t) { t.setSmoothingRotationsCoeff(value); });
    }
    static float getSmoothingRotationsCoeff(H* h) noexcept
    {
        return run<float>(h, [](auto& t) { return t.getSmoothingRotationsCoeff(); });
    }
    static void setSmoothingFocalLengthCoeff(H* h, float value) noexcept
    {
        run<void>(h, [&](auto& t) { t.setSmoothingFocalLengthCoeff(value); });
    }
    static float getSmoothingFocalLengthCoeff(H* h) noexcept
    {
        return run<float>(h, [](auto& t) { return t.getSmoothingFocalLengthCoeff(); });
    }

    static wn_hash_set_size_t* ignoredFaces(H* h) noexcept
    {
        // The tracker's set goes out as a new hash set handle built by newHashSet.
        return run<wn_hash_set_size_t*>(h, [](auto& t) { return newHashSet(t.ignoredFaces()); });
    }
    static std::size_t ignoredFacesCount(H* h) noexcept
    {
        return run<std::size_t>(h, [](auto& t) { return t.ignoredFacesCount(); });
    }
    static void setIgnoredFaces(H* h, wn_hash_set_size_t const* faces) noexcept
    {
        // handle(faces) checks the set handle, and toFaceIdSet converts its contents for the
        // tracker; the add and remove exports below do the same.
        run<void>(h, [&](auto& t) { t.setIgnoredFaces(toFaceIdSet(handle(faces))); });
    }
    static void addIgnoredFaces(H* h, wn_hash_set_size_t const* faces) noexcept
    {
        run<void>(h, [&](auto& t) { t.addIgnoredFaces(toFaceIdSet(handle(faces))); });
    }
    static void removeFacesFromIgnored(H* h, wn_hash_set_size_t const* faces) noexcept
    {
        run<void>(h, [&](auto& t) { t.removeFacesFromIgnored(toFaceIdSet(handle(faces))); });
    }
    static void clearSurfaceMask(H* h) noexcept
    {
        run<void>(h, [](auto& t) { t.clearSurfaceMask(); });
    }
    static wn_bool ignoreSurfaceMask(H* h) noexcept
    {
        return run<wn_bool>(h, [](auto& t) { return answerFlag(t.ignoreSurfaceMask()); });
    }
    static void setIgnoreSurfaceMask(H* h, wn_bool on) noexcept
    {
        // on != 0, as in every setter here, so any non-zero wn_bool passes true.
        run<void>(h, [&](auto& t) { t.setIgnoreSurfaceMask(on != 0); });
    }
};

} // namespace wn::c::detail
