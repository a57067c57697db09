// Which way image and mask rows run through the C interface, on a rendered clip whose box stays in the
// upper half of the picture: above the camera's axis, whose Y points up. Frames handed over bottom row
// first, as the header says, track onto the truth and top row first they do not; a mask over the rows
// the header calls the picture's upper half drops the box's features, one over the lower half leaves
// them; pins and projected pins are points of the same grid, y counting rows from the bottom.
#include "support/ClipHost.h"
#include "support/LastError.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace capi_test;

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int FRAMES = 16;
constexpr float FOCAL_PIXELS = 768.0f;
constexpr float DISTANCE = 6.0f;
constexpr float HEIGHT_ABOVE_AXIS = 0.95f; // the box's centre about 120 px above the picture's middle

// The unit box turning as it drifts from left to right, its centre above the camera's axis all along.
clip::Scene const& boxAboveTheAxis()
{
    static const clip::Scene scene = [] {
        std::vector<glm::mat4> models;
        const glm::mat4 start =
            glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::normalize(glm::vec3(1.0f, -1.0f, 0.3f)));
        for (int f = 0; f < FRAMES; ++f)
            models.push_back(
                glm::translate(glm::mat4(1.0f), glm::vec3(-0.4f + 0.05f * float(f), HEIGHT_ABOVE_AXIS, -DISTANCE)) *
                glm::rotate(glm::mat4(1.0f), glm::radians(1.2f * float(f)), glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f))) *
                start);
        clip::Scene result(clip::Camera::withFocalLength(WIDTH, HEIGHT, FOCAL_PIXELS),
                           clip::TexturedObject::box(glm::vec3(1.0f), FOCAL_PIXELS / DISTANCE, 3u), std::move(models));
        result.setBackground(clip::randomTexture(WIDTH, HEIGHT, 10.0f, 4u));
        result.setNoise(0.01f, 5u);
        return result;
    }();
    return scene;
}

// The frame with its rows in the other order: top row first.
wn_img3f* topRowFirst(clip::Scene const& scene, wn_frame_t frame)
{
    cv::Mat_<cv::Vec3f> flipped;
    cv::flip(scene.render(frame), flipped, 0);
    return wn_img3f_from_data(WIDTH, HEIGHT, reinterpret_cast<const wn_vec3*>(flipped.ptr<float>()));
}

// A mask set on rows first..last (counted as the header counts them) of every frame.
void maskRows(HostMasks& masks, int first, int last)
{
    HostMasks::Mask mask{WIDTH, HEIGHT, {}, 0};
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < WIDTH; ++column)
            mask.set.emplace_back(row, column);
    for (wn_frame_t frame = 0; frame < FRAMES; ++frame)
        masks.masks[frame] = mask;
}

// Tracks forward from the true pose of frame 0; the largest corner error, in pixels, of any frame after
// it (infinite when the track ends early).
float largestTrackError(ClipHost& host)
{
    wn_SolidWatch* tracker = host.tracker({0});
    wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 0, 1, nullptr);
    for (int resumes = 0; wn_TrackerComputation_state(job) == wn_ComputationState_RUNNING && resumes < 1000; ++resumes)
        wn_TrackerComputation_resume(job);
    const bool tracked = wn_TrackerComputation_state(job) == wn_ComputationState_SUCCESS;
    float largest = 0.0f;
    for (wn_frame_t frame = 1; frame < FRAMES; ++frame)
        largest = std::max(largest, cornerError(host.scene, frame, wn_SolidWatch_modelMat(tracker, frame)));
    wn_TrackerComputation_delete(job);
    wn_SolidWatch_delete(tracker);
    return tracked ? largest : INFINITY;
}

} // namespace

// What the test rests on: the camera's Y is the picture's up, and the box above the axis lies on rows
// from the middle up, as the clip renders it.
TEST(ImageRowOrder, TheClipsBoxLiesOnTheRowsAboveTheMiddle)
{
    clip::Scene const& scene = boxAboveTheAxis();
    for (wn_frame_t frame = 0; frame < FRAMES; ++frame) {
        const cv::Mat_<float> coverage = scene.coverage(frame);
        EXPECT_EQ(cv::countNonZero(coverage.rowRange(0, HEIGHT / 2 + 1)), 0) << "frame " << frame;
        EXPECT_GT(cv::countNonZero(coverage.rowRange(HEIGHT / 2, HEIGHT)), 100 * 100) << "frame " << frame;
        for (glm::vec3 const& corner : clip::unitBoxCorners()) {
            const wn_vec2 shown = wn_math_project(toC(scene.camera().projection * scene.camera().view * scene.model(frame)),
                                                  {corner.x, corner.y, corner.z});
            EXPECT_GT(shown.y, HEIGHT / 2.0f) << "frame " << frame;
        }
    }
}

TEST(ImageRowOrder, FramesHandedOverBottomRowFirstTrackOntoTheTruth)
{
    ClipHost asStated(boxAboveTheAxis());
    EXPECT_LE(largestTrackError(asStated), 2.0f);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    ClipHost upsideDown(boxAboveTheAxis());
    upsideDown.images.render = [&](wn_frame_t frame) { return topRowFirst(upsideDown.scene, frame); };
    EXPECT_GT(largestTrackError(upsideDown), 10.0f) << "top row first: the frames show no box where its pose puts it";
    takeLastError();
}

// Features on set mask pixels are dropped: set over the box's rows, the track has nothing to follow.
TEST(ImageRowOrder, MaskRowsRunAsTheFramesRows)
{
    ClipHost lowerHalfMasked(boxAboveTheAxis());
    maskRows(lowerHalfMasked.masks, 0, HEIGHT / 2 - 1);
    EXPECT_LE(largestTrackError(lowerHalfMasked), 2.0f);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    ClipHost upperHalfMasked(boxAboveTheAxis());
    maskRows(upperHalfMasked.masks, HEIGHT / 2, HEIGHT - 1);
    EXPECT_GT(largestTrackError(upperHalfMasked), 10.0f) << "the mask over the box's rows left its features";
    takeLastError();
}

// A pin placed where the clip shows a point of the box lands on that point; the same place counted from
// the top shows the background below the box, where no pin can go.
TEST(ImageRowOrder, PinsAndProjectedPinsCountRowsFromTheBottom)
{
    ClipHost host(boxAboveTheAxis());
    clip::Scene const& scene = host.scene;
    wn_SolidWatch* tracker = host.tracker({0});
    const glm::vec3 nearFaceCentre(0.0f, 0.0f, 0.5f);
    ASSERT_TRUE(scene.isVisible(nearFaceCentre, 0));
    const glm::vec2 shown = scene.project(nearFaceCentre, 0);

    wn_Pin pin;
    ASSERT_EQ(wn_SolidWatch_addPin(tracker, 0, {shown.x, shown.y}, &pin), 1);
    wn_vec3 placed;
    ASSERT_EQ(wn_SolidWatch_getPointFromSurface(tracker, 0, &pin.surfacePoint, &placed), 1);
    const glm::vec3 truth = glm::vec3(scene.model(0) * glm::vec4(nearFaceCentre, 1.0f));
    EXPECT_LT(glm::distance(glm::vec3(placed.x, placed.y, placed.z), truth), 0.01f);

    wn_vector_wn_ProjectedPin* pins = wn_SolidWatch_projectedPins(tracker, 0);
    ASSERT_EQ(wn_vector_wn_ProjectedPin_size(pins), 1u);
    const wn_ProjectedPin projected = *wn_vector_wn_ProjectedPin_at(pins, 0);
    EXPECT_NEAR(projected.projectedPos.x, shown.x, 0.05f);
    EXPECT_NEAR(projected.projectedPos.y, shown.y, 0.05f);
    wn_vector_wn_ProjectedPin_delete(pins);

    EXPECT_EQ(wn_SolidWatch_addPin(tracker, 0, {shown.x, float(HEIGHT - 1) - shown.y}, nullptr), 0);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(tracker);
}
