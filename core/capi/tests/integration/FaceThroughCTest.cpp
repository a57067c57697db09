// The face products driven through the C interface as through their classes: the fitter's solve of
// known keyframes with the same answers as the class, and a face clip tracked into a host's store,
// both within the ground truth's bounds; state texts pass between C and the classes.
#include "corvane/wn.h"

#include "support/Answers.h"
#include "support/FaceData.h"
#include "support/Host.h"
#include "support/LastError.h"

#include "face_testing/FaceClip.h"
#include "frame/Handles.h"
#include "geo/GeoHandles.h"

#include "inputs/InputAdapters.h"
#include "inputs/ResultsStorage.h"
#include "wn/MienForge.h"
#include "wn/MienWatch.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using capi_test::faceData;
using capi_test::facePose;
using capi_test::fromC;
using capi_test::NO_ERROR;
using capi_test::syntheticFace;
using capi_test::takeLastError;
using capi_test::toC;

// Radians per degree.
constexpr double DEG = glm::pi<double>() / 180.0;
constexpr float FOCAL_LENGTH = 2000.0f;
const std::vector<int> FRAMES{0, 1, 2};
// Three keyframes at frames 0, 1 and 2: one facing straight, one turned 25° one way and one turned
// 25° the other way.
const std::vector<double> YAWS{0.0, 25.0 * DEG, -25.0 * DEG};

glm::mat4 truePose(std::size_t k)
{
    return facePose(YAWS[k]);
}

// 5° off in two angles and 5 % off in distance.
glm::mat4 startPose(std::size_t k)
{
    return face_testing::poseMatrix({5.0 * DEG, YAWS[k] + 5.0 * DEG, 0.0}, {0.0, 0.0, -63.0});
}

// The class's camera, written apart from the C adapter.
class ClassCamera : public wn::MienForgeCameraInputI {
public:
    glm::mat4 projection(int) const override
    {
        // The same projection for every frame, built from the shared face camera, with an identity
        // view and a 1920 x 1080 image.
        return face_testing::faceCamera(glm::mat4(1.0f), FOCAL_LENGTH, 1920.0f, 1080.0f).projection;
    }
    glm::mat4 view(int) const override { return glm::mat4(1.0f); }
    std::pair<std::size_t, std::size_t> imageSize(int) const override { return {1920, 1080}; }
};

// The identity's true position of a surface point, from the bumps of the synthetic face.
glm::dvec3 truePosition(wn::geo::SurfacePoint const& point)
{
    // The known identity's arguments, used to displace each neutral point.
    const std::vector<double> identity = syntheticFace().knownIdentityArgs();
    glm::dvec3 p(0.0);
    // A barycentric blend of the three corners, each taken as the neutral point plus its identity
    // displacement, giving where the identity's surface puts the point.
    for (int j = 0; j < 3; ++j) {
        const std::uint32_t v = point.pointIds[j];
        p += double(point.bar[j]) *
            (glm::dvec3(syntheticFace().geo().point(v)) + syntheticFace().identityDisplacement(v, identity));
    }
    return p;
}

glm::vec2 pixel(glm::mat4 const& model, glm::dvec3 const& point)
{
    // The camera is built around the given model matrix, so the same point lands on different
    // pixels under the start pose and the true pose.
    const cn::scene::Mvp mvp = face_testing::faceCamera(model, FOCAL_LENGTH, 1920.0f, 1080.0f);
    return glm::vec2(face_testing::projectToPixels(mvp, point));
}

// The steps of a host placing keyframes at their start poses, adding 20 pins each where the neutral face
// shows a surface point, and dragging them to where the true face shows it; then two solves.
template <class Builder>
void placeAndSolve(Builder& builder)
{
    for (std::size_t k = 0; k < FRAMES.size(); ++k) {
        builder.setKeyframe(FRAMES[k], startPose(k));
        // Twenty surface points per keyframe, with a different second argument for each keyframe.
        for (wn::geo::SurfacePoint const& point : syntheticFace().surfacePoints(20, 10 + unsigned(k))) {
            const glm::dvec3 neutral(*wn::geo::getSurfacePoint(syntheticFace().geo(), point));
            // The pin goes where the neutral face shows the point under the start pose; the
            // surface point the fitter actually hit is the one used for the target.
            const auto pin = builder.addPin(FRAMES[k], pixel(startPose(k), neutral));
            // An ASSERT in a void helper returns from this helper only, so the test's later checks
            // still run.
            ASSERT_TRUE(pin);
            // The pin just added is the last one, hence the index count - 1; its target is the
            // true face's point seen under the true pose.
            builder.movePin(FRAMES[k], builder.pinsCount(FRAMES[k]) - 1,
                            pixel(truePose(k), truePosition(pin->surfacePoint())));
        }
    }
    builder.solveForCurrentPinsThrow(FRAMES[0]);
    builder.solveForCurrentPinsThrow(FRAMES[0]);
}

// The fitter's operations the steps use, through the C family.
struct CBuilder {
    // The fitter handle, created and deleted by the test.
    wn_MienForge* h;

    void setKeyframe(int frame, glm::mat4 const& model) { wn_MienForge_setKeyframe(h, frame, toC(model)); }
    std::optional<wn::Pin> addPin(int frame, glm::vec2 p)
    {
        wn_Pin out;
        // Any result other than 1 means no pin was placed, which the steps treat as a failed
        // assertion.
        if (wn_MienForge_addPin(h, frame, {p.x, p.y}, &out) != 1)
            return std::nullopt;
        const wn::geo::SurfacePoint sp{
            {out.surfacePoint.barycentric.x, out.surfacePoint.barycentric.y, out.surfacePoint.barycentric.z},
            {out.surfacePoint.pointIds[0], out.surfacePoint.pointIds[1], out.surfacePoint.pointIds[2]}};
        // The C pin is converted field by field into the class's pin, with a non-zero flag meaning
        // enabled.
        return wn::Pin({out.imgPos.x, out.imgPos.y}, sp, out.enabled != 0);
    }
    std::size_t pinsCount(int frame) { return wn_MienForge_pinsCount(h, frame); }
    void movePin(int frame, std::size_t index, glm::vec2 p) { wn_MienForge_movePin(h, frame, index, {p.x, p.y}); }
    // The C call's result is not checked here; failures show in the last error, which is tested
    // after the steps.
    void solveForCurrentPinsThrow(int frame) { wn_MienForge_solveForCurrentPins(h, frame); }
};

double rotationErrorDeg(glm::mat4 const& solved, glm::mat4 const& truth)
{
    // The relative rotation R_solved^T R_truth, taken from the upper 3 x 3 parts, so translation
    // plays no part.
    const glm::dmat3 delta = glm::transpose(glm::dmat3(glm::mat3(solved))) * glm::dmat3(glm::mat3(truth));
    // The trace of a rotation by angle t is 1 + 2 cos t; clamping keeps rounding from pushing the
    // cosine outside [-1, 1] before acos. Equal rotations give trace 3, cosine 1 and 0°.
    const double cosine = std::clamp((delta[0][0] + delta[1][1] + delta[2][2] - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(cosine) / DEG;
}

TEST(MienForgeThroughC, SolvesKnownKeyframesAsTheClassDoes)
{
    capi_test::FaceCamera camera(FOCAL_LENGTH);
    const wn_TrackerCameraInput input = camera.input();
    // A C camera input drives the C fitter and ClassCamera drives the class, both over the same
    // face data folder.
    CBuilder c{wn_MienForge_new_latest_version(&input, faceData().folder.c_str())};
    ASSERT_NE(c.h, nullptr);
    placeAndSolve(c);
    ASSERT_EQ(takeLastError(), NO_ERROR);

    const ClassCamera classCamera;
    wn::MienForge reference(classCamera, faceData().folder);
    placeAndSolve(reference);

    for (std::size_t k = 0; k < FRAMES.size(); ++k) {
        SCOPED_TRACE(FRAMES[k]);
        const glm::mat4 solved = fromC(wn_MienForge_modelMat(c.h, FRAMES[k]));
        // Equality is exact: the C path must give the class's result bit for bit, not merely a
        // close one.
        EXPECT_EQ(solved, reference.modelMat(FRAMES[k]));
        EXPECT_EQ(fromC(wn_MienForge_projectionMat(c.h, FRAMES[k])), reference.projectionMat(FRAMES[k]));
        // The check against the truth is looser: under half a degree of rotation error.
        EXPECT_LT(rotationErrorDeg(solved, truePose(k)), 0.5);

        wn_vector_wn_ProjectedPin* pins = wn_MienForge_projectedPins(c.h, FRAMES[k]);
        double sum = 0.0;
        for (std::size_t i = 0; i < wn_vector_wn_ProjectedPin_size(pins); ++i) {
            const wn_ProjectedPin& pin = wn_vector_wn_ProjectedPin_dataArray(pins)[i];
            // The pixel distance between where each pin was dragged and where the solved model
            // projects its surface point.
            sum += std::hypot(pin.imgPos.x - pin.projectedPos.x, pin.imgPos.y - pin.projectedPos.y);
        }
        EXPECT_LT(sum / double(wn_vector_wn_ProjectedPin_size(pins)), 0.5) << "mean pin distance in pixels";
        wn_vector_wn_ProjectedPin_delete(pins);
    }

    wn_vector_wn_vec3* vertices = wn_MienForge_appliedArgsModelVertices(c.h);
    const std::vector<glm::vec3> expected = reference.appliedArgsModelVertices();
    ASSERT_EQ(wn_vector_wn_vec3_size(vertices), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const wn_vec3 v = wn_vector_wn_vec3_dataArray(vertices)[i];
        // The solved shape, not only the poses, must match the class exactly.
        ASSERT_EQ(glm::vec3(v.x, v.y, v.z), expected[i]) << i;
    }
    wn_vector_wn_vec3_delete(vertices);

    // The state written through C restores through the class, and the other way round.
    wn_string* state = wn_MienForge_serialize(c.h);
    const ClassCamera restoringCamera;
    wn::MienForge restored(restoringCamera, faceData().folder);
    // A state written through C must load into a fresh class instance and give the same pose and
    // shape.
    ASSERT_TRUE(restored.deserialize(wn_string_c_str(state)));
    EXPECT_EQ(restored.modelMat(FRAMES[1]), reference.modelMat(FRAMES[1]));
    EXPECT_EQ(restored.appliedArgsModelVertices(), expected);
    wn_string_delete(state);
    // A keyframe is removed first, so loading the class's state must bring it back and leave all
    // three again.
    wn_MienForge_removeKeyframe(c.h, FRAMES[2]);
    EXPECT_EQ(wn_MienForge_deserialize(c.h, reference.serialize().c_str()), 1);
    EXPECT_EQ(wn_MienForge_keyframesCount(c.h), FRAMES.size());
    EXPECT_EQ(fromC(wn_MienForge_modelMat(c.h, FRAMES[2])), reference.modelMat(FRAMES[2]));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_MienForge_delete(c.h);
}

// The shared face clip: the face with a known identity turning, drifting and changing its expression.
face_testing::FaceClip const& faceClip()
{
    // Built once on first use and shared by every test that needs the clip.
    static const face_testing::FaceClip clip(faceData().data, {480, 270, 12, 3});
    return clip;
}

// A keyframe solved through C: 5° off its true pose, ten pins dragged to where the clip shows their
// surface points, then solved. The pins of other keyframes are disabled on it, since they hold the
// pose it was set at.
void pinKeyframe(wn_MienWatch* h, face_testing::FaceClip const& clip, int frame)
{
    const glm::mat4 truth = clip.truePose(frame);
    // The start pose is the truth turned 5° about the unit axis (0.6, 0.8, 0).
    const glm::mat4 off = truth * glm::rotate(glm::mat4(1.0f), glm::radians(5.0f), glm::vec3(0.6f, 0.8f, 0.0f));
    wn_MienWatch_setKeyframe(h, frame, toC(off));
    // Every existing pin is disabled on this frame before new ones are added.
    for (std::size_t i = 0; i < wn_MienWatch_pinsCount(h); ++i)
        wn_MienWatch_pinEnable(h, frame, i, 0);
    const glm::mat4 camera = clip.scene().camera().projection * clip.scene().camera().view;
    const wn::geo::Geo& host = clip.hostGeo();
    // Axis-aligned bounds of the host geometry, seeded with its first point; middle is their
    // centre and size their diagonal.
    glm::vec3 low = host.point(0), high = host.point(0);
    for (std::uint32_t v = 0; v < host.pointsCount(); ++v) {
        low = glm::min(low, host.point(v));
        high = glm::max(high, host.point(v));
    }
    const glm::vec3 middle = 0.5f * (low + high);
    const float size = glm::length(high - low);
    std::size_t pinned = 0;
    // A spiral around the middle in the model's xy plane, turning 2.4 radians and widening by 0.02
    // of the diagonal per step from 0.06. Steps where no pin lands are skipped, with up to 40
    // tries to get 10 pins.
    for (std::size_t i = 0; pinned < 10 && i < 40; ++i) {
        const float angle = 2.4f * float(i);
        const float radius = 0.06f + 0.02f * float(i);
        const glm::vec4 p =
            camera * off * glm::vec4(middle + size * radius * glm::vec3(std::cos(angle), std::sin(angle), 0.0f), 1.0f);
        wn_Pin pin;
        // Dividing clip coordinates by w gives normalized device coordinates for the pin.
        if (wn_MienWatch_addPin(h, frame, {p.x / p.w, p.y / p.w}, &pin) != 1)
            continue;
        const wn::geo::SurfacePoint held{
            {pin.surfacePoint.barycentric.x, pin.surfacePoint.barycentric.y, pin.surfacePoint.barycentric.z},
            {pin.surfacePoint.pointIds[0], pin.surfacePoint.pointIds[1], pin.surfacePoint.pointIds[2]}};
        // The pin's target is where the clip shows its own surface point at this frame.
        const glm::vec2 seen = clip.scene().project(clip.truePoint(held, frame), frame);
        // The pin just added is the last one.
        wn_MienWatch_movePin(h, frame, wn_MienWatch_pinsCount(h) - 1, {seen.x, seen.y});
        ++pinned;
    }
    ASSERT_EQ(pinned, 10u);
    // Solve once all ten pins are in place.
    wn_MienWatch_solveForCurrentPins(h, frame, 0);
}

// Sums built frame by frame and then turned into means; maxPixels instead keeps the largest single
// value.
struct TruthErrors {
    double meanPixels = 0.0;
    double maxPixels = 0.0;
    double meanDegrees = 0.0;
    double meanFaceShare = 0.0;
};

// The bounds of the face tracker's own clip tests: one-way tracks keep a steady offset that refinement
// removes.
constexpr TruthErrors KEYFRAME{0.1, 0.3, 0.05, 0.001};
constexpr TruthErrors TRACKED{7.0, 20.0, 3.0, 0.08};
constexpr TruthErrors REFINED{1.0, 3.0, 0.5, 0.02};

// Vertex reprojection in pixels, rotation in degrees and the deformed face in camera space as a share of
// its height, of the frames' results in the host's store against the truth.
TruthErrors truthErrors(wn_MienWatch* h, capi_test::HostStorage const& store, std::vector<int> const& frames)
{
    face_testing::FaceClip const& clip = faceClip();
    const glm::mat4 view = clip.scene().camera().view;
    const glm::mat4 projection = clip.scene().camera().projection;
    TruthErrors result;
    for (const int frame : frames) {
        SCOPED_TRACE(frame);
        // Each checked frame must have sent exactly one model to the host's store, and the
        // handle's model must equal it.
        EXPECT_EQ(store.models.count(frame), 1u) << "the frame reached the host's store";
        const glm::mat4 model = fromC(store.modelAt(frame));
        EXPECT_EQ(fromC(wn_MienWatch_modelMat(h, frame)), model);
        wn_vector_wn_vec3* vertices = wn_MienWatch_appliedArgsModelVerticesAt(h, frame);
        std::vector<glm::vec3> const& truth = clip.trueVertices(frame);
        EXPECT_EQ(wn_vector_wn_vec3_size(vertices), truth.size());
        double pixels = 0.0;
        double distance = 0.0;
        // The shorter of the two lists bounds the loop, so a size mismatch is reported by the
        // check above rather than read past.
        for (std::size_t v = 0; v < std::min(truth.size(), wn_vector_wn_vec3_size(vertices)); ++v) {
            const wn_vec3 p = wn_vector_wn_vec3_dataArray(vertices)[v];
            // Tracked and true vertices are both put in camera space: first the model or the true
            // pose, then the view.
            const glm::vec3 tracked(view * model * glm::vec4(p.x, p.y, p.z, 1.0f));
            const glm::vec3 expected(view * clip.truePose(frame) * glm::vec4(truth[v], 1.0f));
            const glm::vec4 a = projection * glm::vec4(tracked, 1.0f);
            const glm::vec4 b = projection * glm::vec4(expected, 1.0f);
            // The distance between the two projected positions after division by w.
            const double reprojection = glm::length(glm::vec2(a) / a.w - glm::vec2(b) / b.w);
            pixels += reprojection;
            result.maxPixels = std::max(result.maxPixels, reprojection);
            distance += glm::length(tracked - expected);
        }
        wn_vector_wn_vec3_delete(vertices);
        // Per-frame means divide by the true vertex count and are then averaged over the frames.
        result.meanPixels += pixels / double(truth.size());
        // The mean camera-space distance as a share of the clip's face height, so 0.02 is 2 %.
        result.meanFaceShare += distance / double(truth.size()) / clip.faceHeight();
        result.meanDegrees += rotationErrorDeg(model, clip.truePose(frame));
    }
    result.meanPixels /= double(frames.size());
    result.meanDegrees /= double(frames.size());
    result.meanFaceShare /= double(frames.size());
    return result;
}

void expectOnTruth(std::string const& what, TruthErrors const& errors, TruthErrors const& bounds)
{
    // Printed on every run, so the margins stay visible even when all bounds hold.
    std::cout << what << ": vertex error mean " << errors.meanPixels << " px, max " << errors.maxPixels
              << " px; rotation mean " << errors.meanDegrees << " deg; face error mean " << 100.0 * errors.meanFaceShare
              << " % of its height\n";
    EXPECT_LE(errors.meanPixels, bounds.meanPixels) << what;
    EXPECT_LE(errors.maxPixels, bounds.maxPixels) << what;
    EXPECT_LE(errors.meanDegrees, bounds.meanDegrees) << what;
    EXPECT_LE(errors.meanFaceShare, bounds.meanFaceShare) << what;
}

TEST(MienWatchThroughC, TracksAFaceClipIntoTheHostsStore)
{
    face_testing::FaceClip const& clip = faceClip();
    // The frames are rendered once and captured by reference in the image callback, so this map
    // must outlive the tracker's use of it.
    const std::map<int, cv::Mat_<cv::Vec3f>> frames = clip.render(2);
    // The host geometry is a handle holding the clip's geometry.
    capi_test::HostGeo geo{wn::c::detail::newHandle<wn_Geo>(clip.hostGeo())};
    capi_test::HostCamera camera;
    camera.projection = toC(clip.scene().camera().projection);
    camera.view = toC(clip.scene().camera().view);
    // The camera size is given as width, then height.
    camera.size = {size_t(clip.scene().camera().width), size_t(clip.scene().camera().height)};
    capi_test::HostImages images;
    // The index of the last frame the host offers.
    images.last = clip.frameCount() - 1;
    images.render = [&](wn_frame_t frame) {
        const cv::Mat_<cv::Vec3f>& image = frames.at(frame);
        // The image width is the matrix's column count and its height the row count; the
        // three-float pixels are read as wn_vec3 values.
        return wn_img3f_from_data(size_t(image.cols), size_t(image.rows),
                                  reinterpret_cast<const wn_vec3*>(image.ptr<float>()));
    };
    capi_test::HostMasks masks;
    const wn_Mask2DInput maskInput = masks.input();
    capi_test::HostStorage store;

    const wn_GeoInput g = geo.input();
    const wn_TrackerCameraInput c = camera.input();
    const wn_ImageInput i = images.input();
    // The tracker is built from the four host inputs, the face data and the store's callbacks,
    // which receive its results.
    wn_MienWatch* h = wn_MienWatch_new(&g, &c, &i, &maskInput, faceData().folder.c_str(), &store.callbacks);
    ASSERT_NE(h, nullptr) << takeLastError().second;
    // The clip's expressions are strong: a low rigidity lets ten pins hold them.
    wn_MienWatch_setRigidity(h, 0.01f);
    const int last = clip.frameCount() - 1;
    // Keyframes at both ends of the clip, so the frames between them can be tracked and refined.
    pinKeyframe(h, clip, 0);
    pinKeyframe(h, clip, last);
    ASSERT_EQ(takeLastError(), NO_ERROR);
    expectOnTruth("keyframes", truthErrors(h, store, {0, last}), KEYFRAME);

    std::vector<int> inner;
    // Every frame strictly between the two keyframes.
    for (int frame = 1; frame < last; ++frame)
        inner.push_back(frame);
    wn_TrackerComputation* tracking = wn_MienWatch_trackAsync(h, 0, 1, nullptr);
    ASSERT_NE(tracking, nullptr) << takeLastError().second;
    // The test drives the computation on its own thread, calling resume until the state leaves
    // RUNNING; it must end in SUCCESS.
    while (wn_TrackerComputation_state(tracking) == wn_ComputationState_RUNNING)
        wn_TrackerComputation_resume(tracking);
    EXPECT_EQ(wn_TrackerComputation_state(tracking), wn_ComputationState_SUCCESS) << takeLastError().second;
    wn_TrackerComputation_delete(tracking);
    // One-way tracking is held to looser bounds than refinement.
    expectOnTruth("tracked forward", truthErrors(h, store, inner), TRACKED);

    // Refinement is driven the same way and then measured on the same inner frames.
    wn_RefineComputation* refining = wn_MienWatch_refineAllAsync(h, nullptr);
    ASSERT_NE(refining, nullptr) << takeLastError().second;
    while (wn_RefineComputation_state(refining) == wn_ComputationState_RUNNING)
        wn_RefineComputation_resume(refining);
    EXPECT_EQ(wn_RefineComputation_state(refining), wn_ComputationState_SUCCESS) << takeLastError().second;
    wn_RefineComputation_delete(refining);
    expectOnTruth("refined", truthErrors(h, store, inner), REFINED);

    // The state written through C restores through the class over the same inputs and store, and back.
    wn_string* state = wn_MienWatch_serialize(h);
    // The class is built over the very same C inputs and store, so both read and write the same
    // host data.
    const wn::c::detail::TrackerInputs inputs({&g, &c, &i, &maskInput});
    wn::MienWatch reference(inputs.geo, inputs.camera, inputs.image, inputs.mask, faceData().folder,
                            wn::c::detail::wrapOrNull(&store.callbacks, "store"));
    ASSERT_TRUE(reference.deserialize(wn_string_c_str(state)));
    wn_string_delete(state);
    // Loading must bring back both keyframes and every pin.
    EXPECT_EQ(reference.keyframes(), (std::vector<int>{0, last}));
    EXPECT_EQ(reference.pinsCount(), wn_MienWatch_pinsCount(h));
    // The restored class must give the model that the store already holds for frame 5.
    EXPECT_EQ(reference.modelMat(5), fromC(store.models.at(5)));
    // A rigidity different from the C side's 0.01 shows that the state carries it back through
    // deserialize.
    reference.setRigidity(7.0f);
    EXPECT_EQ(wn_MienWatch_deserialize(h, reference.serialize().c_str()), 1);
    EXPECT_EQ(wn_MienWatch_rigidity(h), 7.0f);
    EXPECT_EQ(wn_MienWatch_pinsCount(h), reference.pinsCount());
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_MienWatch_delete(h);
}

} // namespace
