// Face trackers over a rendered clip of a face with known poses and expressions: the clip's camera,
// frames and host geometry, a recording store, keyframes set at the truth or solved from pins, and
// the errors of tracked frames against the truth.
#pragma once

#include "FakeInputs.h"
#include "MienWatchFixture.h"
#include "RecordingResultsStorage.h"
#include "face_testing/FaceClip.h"
#include "wn/MienWatch.h"
#include "wn/detail/MienWatchImpl.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mienwatchtest {

// Degrees between the rotations of two rigid model matrices.
inline float rotationDegrees(glm::mat4 const& a, glm::mat4 const& b)
{
    const glm::mat3 relative = glm::mat3(a) * glm::transpose(glm::mat3(b));
    const float cosine = std::clamp((relative[0][0] + relative[1][1] + relative[2][2] - 1.0f) / 2.0f, -1.0f, 1.0f);
    return glm::degrees(std::acos(cosine));
}

// Resumes the job to its end; the number of resumes.
inline int runToEnd(wn::Computation& job)
{
    int resumes = 0;
    while (job.state() == wn::ComputationState::RUNNING) {
        job.resume();
        ++resumes;
    }
    return resumes;
}

// The clip of the unit tests: 480 x 270, 12 frames, rendered once.
inline face_testing::FaceClip const& smallFaceClip()
{
    static const face_testing::FaceClip clip(faceData().data, {480, 270, 12, 3});
    return clip;
}

inline std::map<int, cv::Mat_<cv::Vec3f>> const& smallFaceFrames()
{
    static const auto frames = smallFaceClip().render(4);
    return frames;
}

// How far tracked frames are from the truth: vertex reprojection in pixels, rotation in degrees, and
// the deformed face in camera space as a share of the face's height.
struct TruthErrors {
    float meanPixels = 0.0f;
    float maxPixels = 0.0f;
    float meanDegrees = 0.0f;
    float maxDegrees = 0.0f;
    float meanFaceShare = 0.0f;
};

struct FaceClipInputs {
    FaceClipInputs(face_testing::FaceClip const& clip, std::map<int, cv::Mat_<cv::Vec3f>> const& frames) : clip(clip)
    {
        clip::Camera const& c = clip.scene().camera();
        camera.defaultProjection = c.projection;
        camera.defaultView = c.view;
        camera.size = {std::uint64_t(c.width), std::uint64_t(c.height)};
        images.first = 0;
        images.last = clip.frameCount() - 1;
        images.images = frames;
    }

    std::unique_ptr<wn::detail::MienWatchImpl> tracker()
    {
        return std::make_unique<wn::detail::MienWatchImpl>(geo, camera, images, masks, faceData().folder, store);
    }

    std::unique_ptr<wn::MienWatch> publicTracker()
    {
        return std::make_unique<wn::MienWatch>(geo, camera, images, masks, faceData().folder, store);
    }

    // A tracker with keyframes at the true poses and expressions of `keyframes`.
    std::unique_ptr<wn::detail::MienWatchImpl> trackerWithTrueKeys(std::vector<int> const& keyframes)
    {
        auto result = tracker();
        for (int keyframe : keyframes) {
            result->setExpression(keyframe, trueArgs(*result, keyframe));
            result->setKeyframe(keyframe, clip.truePose(keyframe));
        }
        store->clearCalls();
        return result;
    }

    mw::model::FaceModelArgs trueArgs(wn::detail::MienWatchImpl const& tracker, int frame) const
    {
        return mw::model::FaceModelArgs(clip.trueExpression(frame),
                                        tracker.faceModel().expressionPatchModel().argsCount());
    }

    // Makes the frame a keyframe 5 degrees off its true pose with the expression it has, pins the true
    // positions of ten points spread over the face and solves the keyframe from them. Pins of other
    // keyframes are disabled here.
    template <class Tracker>
    void pinKeyframe(Tracker& tracker, int frame, std::size_t count = 10)
    {
        const glm::mat4 truth = clip.truePose(frame);
        const glm::mat4 off = truth * glm::rotate(glm::mat4(1.0f), glm::radians(5.0f), glm::vec3(0.6f, 0.8f, 0.0f));
        tracker.setKeyframe(frame, off);
        for (std::size_t i = 0; i < tracker.pinsCount(); ++i) {
            tracker.pinEnable(frame, i, false);
        }
        wn::geo::Geo const& face = tracker.appliedArgsModelGeoAt(frame);
        const GeoBox box = boxOf(face);
        const glm::mat4 camera = clip.scene().camera().projection * clip.scene().camera().view;
        std::size_t pinned = 0;
        for (std::size_t i = 0; pinned < count && i < 4 * count; ++i) {
            const float angle = 2.4f * float(i);
            const float radius = 0.06f + 0.02f * float(i);
            const glm::vec3 target = box.middle + box.size * radius * glm::vec3(std::cos(angle), std::sin(angle), 0.0f);
            const glm::vec4 p = camera * off * glm::vec4(target, 1.0f);
            const auto point = tracker.getSurfacePoint(frame, glm::vec2(p) / p.w);
            if (!point) {
                continue;
            }
            const glm::vec4 seen = camera * off * glm::vec4(*tracker.getPointFromSurface(frame, *point), 1.0f);
            if (!tracker.addPin(frame, glm::vec2(seen) / seen.w)) {
                continue;
            }
            const wn::geo::SurfacePoint held = tracker.pin(frame, tracker.pinsCount() - 1)->surfacePoint();
            tracker.movePin(frame, tracker.pinsCount() - 1, clip.scene().project(clip.truePoint(held, frame), frame));
            ++pinned;
        }
        ASSERT_EQ(pinned, count);
        tracker.solveForCurrentPins(frame, false);
    }

    template <class Tracker>
    TruthErrors errors(Tracker const& tracker, int first, int last) const
    {
        TruthErrors result;
        const float height = clip.faceHeight();
        for (int frame = first; frame <= last; ++frame) {
            const glm::mat4 model = tracker.modelMat(frame);
            wn::geo::Geo const& face = tracker.appliedArgsModelGeoAt(frame);
            std::vector<glm::vec3> const& truth = clip.trueVertices(frame);
            const glm::mat4 view = clip.scene().camera().view;
            float pixels = 0.0f;
            float distance = 0.0f;
            for (std::uint32_t v = 0; v < face.pointsCount(); ++v) {
                const glm::vec3 tracked(view * model * glm::vec4(face.point(v), 1.0f));
                const glm::vec3 expected(view * clip.truePose(frame) * glm::vec4(truth[v], 1.0f));
                const glm::vec4 a = clip.scene().camera().projection * glm::vec4(tracked, 1.0f);
                const glm::vec4 b = clip.scene().camera().projection * glm::vec4(expected, 1.0f);
                const float reprojection = glm::length(glm::vec2(a) / a.w - glm::vec2(b) / b.w);
                pixels += reprojection;
                result.maxPixels = std::max(result.maxPixels, reprojection);
                distance += glm::length(tracked - expected);
            }
            result.meanPixels += pixels / float(face.pointsCount());
            result.meanFaceShare += distance / float(face.pointsCount()) / height;
            const float degrees = rotationDegrees(model, clip.truePose(frame));
            result.meanDegrees += degrees;
            result.maxDegrees = std::max(result.maxDegrees, degrees);
        }
        const float frames = float(last - first + 1);
        result.meanPixels /= frames;
        result.meanDegrees /= frames;
        result.meanFaceShare /= frames;
        return result;
    }

    // The frames whose model matrix was written, in order.
    std::vector<int> writtenFrames() const { return store->modelMatFrames(); }

    face_testing::FaceClip const& clip;
    enginetest::FakeGeoInput geo{clip.hostGeo(), 1};
    enginetest::FakeCameraInput camera;
    enginetest::FakeImageInput images;
    enginetest::FakeMask2DInput masks;
    std::shared_ptr<enginetest::RecordingResultsStorage> store =
        std::make_shared<enginetest::RecordingResultsStorage>();
};

inline std::ostream& operator<<(std::ostream& out, TruthErrors const& e)
{
    return out << "vertex reprojection mean " << e.meanPixels << " px, largest " << e.maxPixels << " px; rotation mean "
               << e.meanDegrees << " deg, largest " << e.maxDegrees << " deg; deformed face mean "
               << 100.0f * e.meanFaceShare << " % of its height";
}

} // namespace mienwatchtest
