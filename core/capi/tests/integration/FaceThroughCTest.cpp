// The face products driven through the C interface as through their classes: the fitter's solve of
// known keyframes, with the same answers as the class and within the ground truth's bounds.
#include "corvane/wn.h"

#include "support/FaceData.h"
#include "support/LastError.h"

#include "wn/MienForge.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using capi_test::faceData;
using capi_test::facePose;
using capi_test::NO_ERROR;
using capi_test::syntheticFace;
using capi_test::takeLastError;
using capi_test::toC;
using capi_test::toGlm;

constexpr double DEG = glm::pi<double>() / 180.0;
constexpr float FOCAL_LENGTH = 2000.0f;
const std::vector<int> FRAMES{0, 1, 2};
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
        return face_testing::faceCamera(glm::mat4(1.0f), FOCAL_LENGTH, 1920.0f, 1080.0f).projection;
    }
    glm::mat4 view(int) const override { return glm::mat4(1.0f); }
    std::pair<std::size_t, std::size_t> imageSize(int) const override { return {1920, 1080}; }
};

// The identity's true position of a surface point, from the bumps of the synthetic face.
glm::dvec3 truePosition(wn::geo::SurfacePoint const& point)
{
    const std::vector<double> identity = syntheticFace().knownIdentityArgs();
    glm::dvec3 p(0.0);
    for (int j = 0; j < 3; ++j) {
        const std::uint32_t v = point.pointIds[j];
        p += double(point.bar[j]) *
            (glm::dvec3(syntheticFace().geo().point(v)) + syntheticFace().identityDisplacement(v, identity));
    }
    return p;
}

glm::vec2 pixel(glm::mat4 const& model, glm::dvec3 const& point)
{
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
        for (wn::geo::SurfacePoint const& point : syntheticFace().surfacePoints(20, 10 + unsigned(k))) {
            const glm::dvec3 neutral(*wn::geo::getSurfacePoint(syntheticFace().geo(), point));
            const auto pin = builder.addPin(FRAMES[k], pixel(startPose(k), neutral));
            ASSERT_TRUE(pin);
            builder.movePin(FRAMES[k], builder.pinsCount(FRAMES[k]) - 1,
                            pixel(truePose(k), truePosition(pin->surfacePoint())));
        }
    }
    builder.solveForCurrentPinsThrow(FRAMES[0]);
    builder.solveForCurrentPinsThrow(FRAMES[0]);
}

// The fitter's operations the steps use, through the C family.
struct CBuilder {
    wn_MienForge* h;

    void setKeyframe(int frame, glm::mat4 const& model) { wn_MienForge_setKeyframe(h, frame, toC(model)); }
    std::optional<wn::Pin> addPin(int frame, glm::vec2 p)
    {
        wn_Pin out;
        if (wn_MienForge_addPin(h, frame, {p.x, p.y}, &out) != 1)
            return std::nullopt;
        const wn::geo::SurfacePoint sp{
            {out.surfacePoint.barycentric.x, out.surfacePoint.barycentric.y, out.surfacePoint.barycentric.z},
            {out.surfacePoint.pointIds[0], out.surfacePoint.pointIds[1], out.surfacePoint.pointIds[2]}};
        return wn::Pin({out.imgPos.x, out.imgPos.y}, sp, out.enabled != 0);
    }
    std::size_t pinsCount(int frame) { return wn_MienForge_pinsCount(h, frame); }
    void movePin(int frame, std::size_t index, glm::vec2 p) { wn_MienForge_movePin(h, frame, index, {p.x, p.y}); }
    void solveForCurrentPinsThrow(int frame) { wn_MienForge_solveForCurrentPins(h, frame); }
};

double rotationErrorDeg(glm::mat4 const& solved, glm::mat4 const& truth)
{
    const glm::dmat3 delta = glm::transpose(glm::dmat3(glm::mat3(solved))) * glm::dmat3(glm::mat3(truth));
    const double cosine = std::clamp((delta[0][0] + delta[1][1] + delta[2][2] - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(cosine) / DEG;
}

TEST(MienForgeThroughC, SolvesKnownKeyframesAsTheClassDoes)
{
    capi_test::FaceCamera camera(FOCAL_LENGTH);
    const wn_TrackerCameraInput input = camera.input();
    CBuilder c{wn_MienForge_new_latest_version(&input, faceData().folder.c_str())};
    ASSERT_NE(c.h, nullptr);
    placeAndSolve(c);
    ASSERT_EQ(takeLastError(), NO_ERROR);

    const ClassCamera classCamera;
    wn::MienForge reference(classCamera, faceData().folder);
    placeAndSolve(reference);

    for (std::size_t k = 0; k < FRAMES.size(); ++k) {
        SCOPED_TRACE(FRAMES[k]);
        const glm::mat4 solved = toGlm(wn_MienForge_modelMat(c.h, FRAMES[k]));
        EXPECT_EQ(solved, reference.modelMat(FRAMES[k]));
        EXPECT_EQ(toGlm(wn_MienForge_projectionMat(c.h, FRAMES[k])), reference.projectionMat(FRAMES[k]));
        EXPECT_LT(rotationErrorDeg(solved, truePose(k)), 0.5);

        wn_vector_wn_ProjectedPin* pins = wn_MienForge_projectedPins(c.h, FRAMES[k]);
        double sum = 0.0;
        for (std::size_t i = 0; i < wn_vector_wn_ProjectedPin_size(pins); ++i) {
            const wn_ProjectedPin& pin = wn_vector_wn_ProjectedPin_dataArray(pins)[i];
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
        ASSERT_EQ(glm::vec3(v.x, v.y, v.z), expected[i]) << i;
    }
    wn_vector_wn_vec3_delete(vertices);

    // The state written through C restores through the class, and the other way round.
    wn_string* state = wn_MienForge_serialize(c.h);
    const ClassCamera restoringCamera;
    wn::MienForge restored(restoringCamera, faceData().folder);
    ASSERT_TRUE(restored.deserialize(wn_string_c_str(state)));
    EXPECT_EQ(restored.modelMat(FRAMES[1]), reference.modelMat(FRAMES[1]));
    EXPECT_EQ(restored.appliedArgsModelVertices(), expected);
    wn_string_delete(state);
    wn_MienForge_removeKeyframe(c.h, FRAMES[2]);
    EXPECT_EQ(wn_MienForge_deserialize(c.h, reference.serialize().c_str()), 1);
    EXPECT_EQ(wn_MienForge_keyframesCount(c.h), FRAMES.size());
    EXPECT_EQ(toGlm(wn_MienForge_modelMat(c.h, FRAMES[2])), reference.modelMat(FRAMES[2]));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_MienForge_delete(c.h);
}

} // namespace
