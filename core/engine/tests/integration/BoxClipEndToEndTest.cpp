// Ground truth end to end: a textured box turning up to 1.5° a frame at 960 × 540, keyframes fixed
// by pins and solved from 5° off, tracked forward and backward through jobs, refined, tracked again
// from the clip's analysis file, interrupted, saved and restored. Every frame is compared with the
// true pose at the box's corners and by the rotation between the two poses.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>

#include "face_testing/TempFolder.h"
#include "wn/precalc/Calculation.h"

#include "../support/BoxClipTracker.h"

namespace {

using enginetest::BoxClipInputs;
using wn::ComputationState;

constexpr int WIDTH = 960;
constexpr int HEIGHT = 540;
constexpr int LAST = 39;

clip::Scene const& boxClip()
{
    static const clip::Scene scene = clip::turningBoxClip(WIDTH, HEIGHT, LAST + 1, 21u, 1.5f);
    return scene;
}

std::map<int, cv::Mat_<cv::Vec3f>> const& boxFrames()
{
    static const auto frames = enginetest::renderFrames(boxClip());
    return frames;
}

// Degrees between the rotations of two rigid model matrices.
float rotationDegrees(glm::mat4 const& a, glm::mat4 const& b)
{
    const glm::mat3 relative = glm::mat3(a) * glm::transpose(glm::mat3(b));
    const float cosine = std::clamp((relative[0][0] + relative[1][1] + relative[2][2] - 1.0f) / 2.0f, -1.0f, 1.0f);
    return glm::degrees(std::acos(cosine));
}

struct Bounds {
    float meanPixels;
    float maxPixels;
    float meanDegrees;
    float maxDegrees;
};

constexpr Bounds TRACKED{1.0f, 3.0f, 0.3f, 1.0f};
constexpr Bounds REFINED{0.5f, 2.0f, 0.3f, 1.0f};

void expectOnTruth(std::string const& what, wn::detail::SolidWatchImpl const& tracker, int first, int last,
                   Bounds const& bounds)
{
    float meanPixels = 0.0f, maxPixels = 0.0f, meanDegrees = 0.0f, maxDegrees = 0.0f;
    for (int frame = first; frame <= last; ++frame) {
        const glm::mat4 model = tracker.modelMat(frame);
        const clip::PointsError error = clip::boxCornerError(boxClip(), frame, model);
        const float degrees = rotationDegrees(model, boxClip().model(frame));
        meanPixels += error.mean;
        maxPixels = std::max(maxPixels, error.largest);
        meanDegrees += degrees;
        maxDegrees = std::max(maxDegrees, degrees);
    }
    meanPixels /= float(last - first + 1);
    meanDegrees /= float(last - first + 1);
    std::cout << what << ": corner error mean " << meanPixels << " px, largest " << maxPixels << " px; rotation mean "
              << meanDegrees << "°, largest " << maxDegrees << "°\n";
    EXPECT_LE(meanPixels, bounds.meanPixels) << what;
    EXPECT_LE(maxPixels, bounds.maxPixels) << what;
    EXPECT_LE(meanDegrees, bounds.meanDegrees) << what;
    EXPECT_LE(maxDegrees, bounds.maxDegrees) << what;
}

// Points on the box's faces near their corners, seen at the frame.
std::vector<glm::vec3> visibleNearCorners(int frame)
{
    std::vector<glm::vec3> points;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-0.5f, 0.5f}) {
            for (int k = 0; k < 4; ++k) {
                glm::vec3 p(0.0f);
                p[axis] = side;
                p[(axis + 1) % 3] = (k & 1) ? 0.4f : -0.4f;
                p[(axis + 2) % 3] = (k & 2) ? 0.4f : -0.4f;
                if (boxClip().isVisible(p, frame)) {
                    points.push_back(p);
                }
            }
        }
    }
    return points;
}

// Makes the frame a keyframe 5° off its true pose, then pins six points at their true positions
// and solves the pose from them.
void pinKeyframe(wn::detail::SolidWatchImpl& tracker, int frame)
{
    const glm::mat4 truth = boxClip().model(frame);
    const glm::mat4 off = truth * glm::rotate(glm::mat4(1.0f), glm::radians(5.0f), glm::vec3(0.6f, 0.8f, 0.0f));
    tracker.setKeyframe(frame, off);
    // Pins belong to every frame: those placed for another keyframe take no part here.
    for (std::size_t i = 0; i < tracker.pinsCount(); ++i) {
        tracker.pinEnable(frame, i, false);
    }
    const clip::Camera& camera = boxClip().camera();
    std::size_t pinned = 0;
    for (glm::vec3 const& point : visibleNearCorners(frame)) {
        const glm::vec4 p = camera.projection * camera.view * off * glm::vec4(point, 1.0f);
        const glm::vec2 position = glm::vec2(p) / p.w;
        // Only a point the ray reaches under the keyframe's pose; at 5° off another face may hide it.
        const auto surfacePoint = tracker.getSurfacePoint(frame, position);
        const auto hit = surfacePoint ? tracker.getPointFromSurface(frame, *surfacePoint) : std::nullopt;
        if (!hit || glm::length(*hit - glm::vec3(off * glm::vec4(point, 1.0f))) > 1e-3f) {
            continue;
        }
        ASSERT_TRUE(tracker.addPin(frame, position));
        tracker.movePin(frame, tracker.pinsCount() - 1, boxClip().project(point, frame));
        if (++pinned == 6) {
            break;
        }
    }
    ASSERT_EQ(pinned, 6u);
    tracker.solveForCurrentPins(frame, false);
    ASSERT_LE(clip::boxCornerError(boxClip(), frame, tracker.modelMat(frame)).largest, 0.5f);
}

int runToEnd(wn::Computation& job)
{
    int resumes = 0;
    while (job.state() == ComputationState::RUNNING) {
        job.resume();
        ++resumes;
    }
    return resumes;
}

class BoxClipEndToEnd : public ::testing::Test {
protected:
    std::unique_ptr<wn::detail::SolidWatchImpl> pinnedTracker()
    {
        auto tracker = inputs.tracker();
        pinKeyframe(*tracker, 0);
        pinKeyframe(*tracker, LAST);
        return tracker;
    }

    // Forward and backward jobs, then a refinement of the whole clip.
    void trackAndRefine(wn::detail::SolidWatchImpl& tracker, std::optional<boost::filesystem::path> const& analysis,
                        std::string const& what)
    {
        const auto forward = tracker.trackAsync(0, true, analysis);
        EXPECT_EQ(runToEnd(*forward), LAST + 1); // a report per frame, the last once more
        EXPECT_EQ(forward->state(), ComputationState::SUCCESS);
        expectOnTruth(what + ", forward", tracker, 1, LAST - 1, TRACKED);

        const auto backward = tracker.trackAsync(LAST, false, analysis);
        EXPECT_EQ(runToEnd(*backward), LAST + 1);
        EXPECT_EQ(backward->state(), ComputationState::SUCCESS);
        expectOnTruth(what + ", backward", tracker, 1, LAST - 1, TRACKED);

        const auto refinement = tracker.refineAllAsync(analysis);
        EXPECT_EQ(runToEnd(*refinement), 2 * (LAST - 1) + 1);
        EXPECT_EQ(refinement->state(), ComputationState::SUCCESS);
        expectOnTruth(what + ", refined", tracker, 0, LAST, REFINED);
    }

    BoxClipInputs inputs{boxClip(), boxFrames()};
};

TEST_F(BoxClipEndToEnd, JobsTrackAndRefineOnTheTruthFromTheFramesAndFromTheAnalysisFile)
{
    const auto tracker = pinnedTracker();
    trackAndRefine(*tracker, std::nullopt, "frames");

    struct Frames : wn::precalc::RgbCalculationClient {
        bool onProgress(double, std::string const&) override { return true; }
        std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int frame) override { return boxFrames().at(frame); }
    } frames;
    face_testing::TempFolder folder;
    const boost::filesystem::path analysis = (folder.path() / "box.analysis").string();
    wn::precalc::calculateRgbInput(analysis, WIDTH, HEIGHT, 0, LAST, frames, false);
    const auto fromFile = pinnedTracker();
    trackAndRefine(*fromFile, analysis, "analysis file");
}

TEST_F(BoxClipEndToEnd, AnInterruptedTrackGoesOnFromItsLastFrameAfterTheStateIsRestored)
{
    auto tracker = pinnedTracker();
    const auto job = tracker->trackAsync(0, true, std::nullopt);
    for (int i = 0; i < 15; ++i) {
        job->resume();
    }
    job->cancel();
    inputs.store->clearCalls();
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    EXPECT_TRUE(inputs.writtenFrames().empty());
    EXPECT_EQ(tracker->trackframes().back(), LAST);
    expectOnTruth("before the interruption", *tracker, 1, 14, TRACKED);

    const std::string state = tracker->serialize();
    tracker.reset();
    auto restored = inputs.tracker();
    ASSERT_TRUE(restored->deserialize(state));
    EXPECT_EQ(restored->keyframes(), (std::vector<int>{0, LAST}));
    const auto onward = restored->trackAsync(14, true, std::nullopt);
    EXPECT_EQ(runToEnd(*onward), LAST - 14 + 1);
    EXPECT_EQ(onward->state(), ComputationState::SUCCESS);
    expectOnTruth("after the restore", *restored, 1, LAST - 1, TRACKED);

    // A refinement cancelled in its second interval keeps the first.
    restored->setKeyframe(20, restored->modelMat(20));
    inputs.store->clearCalls();
    const auto refinement = restored->refineAllAsync(std::nullopt);
    while (!(refinement->currentStage() == 1u && refinement->finishedStageFrames() == 5u)) {
        refinement->resume();
    }
    refinement->cancel();
    refinement->resume();
    EXPECT_EQ(refinement->state(), ComputationState::FAILED);
    std::vector<int> expected;
    for (int frame = 0; frame < 20; ++frame) {
        expected.push_back(frame);
    }
    EXPECT_EQ(inputs.writtenFrames(), expected);
    expectOnTruth("refined first interval", *restored, 0, 20, REFINED);
}

} // namespace
