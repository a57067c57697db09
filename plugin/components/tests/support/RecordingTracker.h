// A tracker that records every call as "name(arguments)" (focal lengths in their shortest digits) and
// answers neutral values; its keyframes and pose are set by the test.
#pragma once

#include "corvane/wn/SolidWatch.h"
#include "utils/FloatText.h"

#include <functional>
#include <string>
#include <vector>

namespace components_test {

// Every override appends its entry to `calls` before it answers or returns, so the list gives the
// order in which the code under test used the tracker; answers come from the public fields, and
// the setters only record, except that setKeyframe and setZoomFocalLength also store their
// argument.
class RecordingTracker final : public corvane::wn::MutableTracker {
public:
    // Entries look like "focalLength(3)": the method name, then its arguments as text.
    std::vector<std::string> calls;
    std::vector<utils::Frame> keyframeList;
    math::Mat4F pose = math::Mat4F::IDENTITY;
    // Returned by focaLengthEstimationMode; setFocaLengthEstimationMode records the call but
    // leaves this unchanged.
    corvane::wn::FocalLengthEstimationMode mode = corvane::wn::FocalLengthEstimationMode::CAMERA;
    // Returned by hasGeo.
    bool geoPresent = true;
    // Run when `modelMat` is asked, before it answers; may throw as the core would.
    std::function<void()> modelMatFailure;
    // The arguments of the last `setKeyframe` and `setZoomFocalLength`.
    math::Mat4F keyedPose = math::Mat4F::IDENTITY;
    float keyedFocalLength = 0.0f;
    // The geometry `geo` answers, given the caller's lifetime; none when empty.
    std::function<std::optional<corvane::wn::Geo>(const utils::Lifetime&)> geoAnswer;
    // What `pins` answers, and whether each `addPin` in turn hits the geometry (a miss once used up).
    std::vector<corvane::wn::ProjectedPin> pinList;
    std::vector<bool> addPinHits;

    corvane::wn::FocalLengthEstimationMode focaLengthEstimationMode() override
    {
        return note("focaLengthEstimationMode()", mode);
    }
    bool hasGeo() override { return note("hasGeo()", geoPresent); }
    bool ignoreSurfaceMask() override { return note("ignoreSurfaceMask()", false); }
    std::unordered_set<std::int32_t> ignoredFaces() override
    {
        return note("ignoredFaces()", std::unordered_set<std::int32_t>{});
    }
    // Always answers the list the test set; setKeyframe and removeKeyframe are only recorded and
    // never change it.
    std::vector<utils::Frame> keyframes() override { return note("keyframes()", keyframeList); }
    utils::Scale scale() override { return note("scale()", utils::Scale{}); }
    bool trackWithFocalLength() override { return note("trackWithFocalLength()", false); }
    std::vector<utils::Frame> trackframes() override { return note("trackframes()", std::vector<utils::Frame>{}); }
    corvane::wn::PixelFocalLength focalLength(utils::Frame frame) override
    {
        // The same 1000 at every frame.
        return note("focalLength(" + at(frame) + ")", corvane::wn::PixelFocalLength{1000.0f});
    }
    std::optional<corvane::wn::Geo> geo(const utils::Lifetime& lifetime, utils::Frame frame) override
    {
        // An unset geoAnswer gives no geometry; a set one is called with the caller's lifetime, so
        // the geometry it builds can end with that lifetime.
        return note("geo(" + at(frame) + ")", geoAnswer ? geoAnswer(lifetime) : std::optional<corvane::wn::Geo>{});
    }
    std::optional<corvane::wn::Vec3List> geoNormals(const utils::Lifetime&) override
    {
        return note("geoNormals()", std::optional<corvane::wn::Vec3List>{});
    }
    std::optional<corvane::wn::Vec3List> geoVertices(const utils::Lifetime&) override
    {
        return note("geoVertices()", std::optional<corvane::wn::Vec3List>{});
    }
    std::optional<math::Mat4F> getModelBasePointFromSurface(utils::Frame frame,
                                                            const corvane::wn::SurfacePoint&) override
    {
        return note("getModelBasePointFromSurface(" + at(frame) + ")", std::optional<math::Mat4F>{});
    }
    std::optional<math::Mat4F> getNormalBasePointFromSurface(utils::Frame frame,
                                                             const corvane::wn::SurfacePoint&) override
    {
        return note("getNormalBasePointFromSurface(" + at(frame) + ")", std::optional<math::Mat4F>{});
    }
    std::optional<math::Vec3F> getPointFromSurface(utils::Frame frame, const corvane::wn::SurfacePoint&) override
    {
        return note("getPointFromSurface(" + at(frame) + ")", std::optional<math::Vec3F>{});
    }
    std::optional<corvane::wn::SurfacePoint> getSurfacePoint(utils::Frame frame, const math::Vec2F&) override
    {
        return note("getSurfacePoint(" + at(frame) + ")", std::optional<corvane::wn::SurfacePoint>{});
    }
    bool hasTrackframes() override { return note("hasTrackframes()", false); }
    std::uint64_t ignoredFacesCount() override { return note("ignoredFacesCount()", std::uint64_t{0}); }
    math::Mat4F modelMat(utils::Frame frame) override
    {
        // Recorded before the failure hook runs, so a hook that throws still leaves
        // "modelMat(frame)" in the list.
        calls.push_back("modelMat(" + at(frame) + ")");
        if (modelMatFailure) {
            modelMatFailure();
        }
        // The same `pose` at every frame; setKeyframe writes keyedPose, not this.
        return pose;
    }
    std::vector<corvane::wn::ProjectedPin> pins(utils::Frame frame) override
    {
        return note("pins(" + at(frame) + ")", pinList);
    }
    std::uint64_t pinsCount() override { return note("pinsCount()", std::uint64_t{0}); }
    math::Mat4F projectionMat(utils::Frame frame) override
    {
        return note("projectionMat(" + at(frame) + ")", math::Mat4F::IDENTITY);
    }
    corvane::wn::SolidWatchState serialize() override { return note("serialize()", corvane::wn::SolidWatchState{}); }
    corvane::wn::TrackframesRange trackframesRange() override
    {
        return note("trackframesRange()", corvane::wn::TrackframesRange{});
    }
    math::Mat4F viewMat(utils::Frame frame) override
    {
        return note("viewMat(" + at(frame) + ")", math::Mat4F::IDENTITY);
    }

    void setFocaLengthEstimationMode(corvane::wn::FocalLengthEstimationMode) override
    {
        // The argument is dropped, so the entry shows only that a mode was set.
        calls.push_back("setFocaLengthEstimationMode()");
    }
    void setIgnoreSurfaceMask(bool ignore) override
    {
        // std::to_string of a bool gives a digit, so the entry reads "setIgnoreSurfaceMask(1)" or
        // "setIgnoreSurfaceMask(0)".
        calls.push_back("setIgnoreSurfaceMask(" + std::to_string(ignore) + ")");
    }
    void setScale(utils::Scale scale) override { calls.push_back("setScale(" + utils::floatToText(scale.value) + ")"); }
    void setTrackWithFocalLength(bool track) override
    {
        calls.push_back("setTrackWithFocalLength(" + std::to_string(track) + ")");
    }
    void addIgnoredFaces(const corvane::wn::FacesSet&) override { calls.push_back("addIgnoredFaces()"); }
    bool addPin(utils::Frame frame, const math::Vec2F& position) override
    {
        // The n-th call answers addPinHits[n]; past the end of the list it is a miss. With {true,
        // false}, the first call hits, the second and third miss.
        const bool hit = addPinCount_ < addPinHits.size() && addPinHits[addPinCount_];
        // The counter advances on hits and misses alike, so each call takes the next entry.
        ++addPinCount_;
        // The position is written x then y, separated by a space: a pin at (0.5, 1) on frame 3
        // records "addPin(3, 0.5 1)".
        return note("addPin(" + at(frame) + ", " + utils::floatToText(position.x()) + " " +
                        utils::floatToText(position.y()) + ")",
                    hit);
    }
    void clearSurfaceMask() override { calls.push_back("clearSurfaceMask()"); }
    void fixatePins(utils::Frame frame) override { calls.push_back("fixatePins(" + at(frame) + ")"); }
    void movePin(utils::Frame frame, std::uint64_t index, const math::Vec2F&) override
    {
        calls.push_back("movePin(" + at(frame) + ", " + std::to_string(index) + ")");
    }
    void pinEnable(utils::Frame frame, std::uint64_t index, bool enabled) override
    {
        // All three arguments are written as numbers: disabling pin 2 on frame 4 records
        // "pinEnable(4, 2, 0)".
        calls.push_back("pinEnable(" + at(frame) + ", " + std::to_string(index) + ", " + std::to_string(enabled) + ")");
    }
    void recalculateModelForNewFocalLength(corvane::wn::PixelFocalLength from, corvane::wn::PixelFocalLength to,
                                           bool includeFrame, utils::Frame frame) override
    {
        // Both focal lengths go through floatToText and includeFrame is written as 1 or 0, e.g.
        // "recalculateModelForNewFocalLength(1000, 1200, 1, 5)".
        calls.push_back("recalculateModelForNewFocalLength(" + utils::floatToText(from.value) + ", " +
                        utils::floatToText(to.value) + ", " + std::to_string(includeFrame) + ", " + at(frame) + ")");
    }
    void removeFacesFromIgnored(const corvane::wn::FacesSet&) override { calls.push_back("removeFacesFromIgnored()"); }
    void removeKeyframe(utils::Frame frame) override { calls.push_back("removeKeyframe(" + at(frame) + ")"); }
    void removePin(std::uint64_t index) override { calls.push_back("removePin(" + std::to_string(index) + ")"); }
    void removePins() override { calls.push_back("removePins()"); }
    void setDefaultModelMat(const math::Mat4F&) override { calls.push_back("setDefaultModelMat()"); }
    void setIgnoredFaces(const corvane::wn::FacesSet&) override { calls.push_back("setIgnoredFaces()"); }
    void setKeyframe(utils::Frame frame, const math::Mat4F& model) override
    {
        calls.push_back("setKeyframe(" + at(frame) + ")");
        // Each call overwrites keyedPose, so after several keys only the last one is left.
        keyedPose = model;
    }
    void setStaticFocalLength(corvane::wn::PixelFocalLength focalLength) override
    {
        calls.push_back("setStaticFocalLength(" + utils::floatToText(focalLength.value) + ")");
    }
    void setZoomFocalLength(utils::Frame frame, corvane::wn::PixelFocalLength focalLength) override
    {
        calls.push_back("setZoomFocalLength(" + at(frame) + ")");
        // Overwritten on each call, like keyedPose; the frame appears only in the recorded entry.
        keyedFocalLength = focalLength.value;
    }
    void solveForCurrentPins(utils::Frame keyframe, bool estimate) override
    {
        calls.push_back("solveForCurrentPins(" + at(keyframe) + ", " + std::to_string(estimate) + ")");
    }
    void springPinsBack(utils::Frame frame) override { calls.push_back("springPinsBack(" + at(frame) + ")"); }

private:
    // Counts addPin calls since construction and is never reset, so a test that wants fresh
    // answers needs a new tracker.
    std::size_t addPinCount_ = 0;

    // The frame number in decimal, used inside every entry that takes a frame.
    static std::string at(utils::Frame frame) { return std::to_string(frame.frame); }

    template <class T>
    T note(std::string call, T answer)
    {
        // The entry is taken by value and moved into the list; the answer is passed back
        // unchanged.
        calls.push_back(std::move(call));
        return answer;
    }
};

} // namespace components_test
