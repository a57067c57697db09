// The face products driven through the C interface as through their classes: the fitter's solve of
// known keyframes, with the same answers as the class and within the ground truth's bounds.
#include "corvane/wn.h"

#include "support/FaceData.h"
#include "support/Host.h"
#include "support/LastError.h"

#include "clip/Scene.h"

#include "inputs/InputAdapters.h"
#include "inputs/ResultsStorage.h"
#include "wn/MienForge.h"
#include "wn/MienWatch.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

namespace {

using capi_test::faceData;
using capi_test::facePose;
using capi_test::fromC;
using capi_test::NO_ERROR;
using capi_test::syntheticFace;
using capi_test::takeLastError;
using capi_test::toC;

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
        const glm::mat4 solved = fromC(wn_MienForge_modelMat(c.h, FRAMES[k]));
        EXPECT_EQ(solved, reference.modelMat(FRAMES[k]));
        EXPECT_EQ(fromC(wn_MienForge_projectionMat(c.h, FRAMES[k])), reference.projectionMat(FRAMES[k]));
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
    EXPECT_EQ(fromC(wn_MienForge_modelMat(c.h, FRAMES[2])), reference.modelMat(FRAMES[2]));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_MienForge_delete(c.h);
}

// A face clip: the synthetic face (neutral) turning by 1° and moving 0.15 cm a frame before a black
// background, 640 × 480 pixels with 800 px focal length, its surface textured with smooth random colours
// fixed to the face's (x, y).
class FaceClip {
public:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    static constexpr int FRAMES = 12;

    FaceClip()
        : camera(clip::Camera::withFocalLength(WIDTH, HEIGHT, 800.0f)), texture(clip::randomTexture(320, 400, 24.0f, 5))
    {}

    glm::mat4 model(int frame) const
    {
        return face_testing::poseMatrix({0.02 * frame, 0.15 + frame * DEG, 0.0},
                                        {0.15 * frame, -0.1 * frame, -60.0 + 0.2 * frame});
    }

    glm::dvec2 project(glm::mat4 const& model, glm::vec3 const& p) const
    {
        return face_testing::projectToPixels(cn::scene::Mvp{model, camera.view, camera.view, camera.projection},
                                             glm::dvec3(p));
    }

    // Rasterised with a depth buffer; each pixel takes the texture at the face point it shows.
    cv::Mat_<cv::Vec3f> render(int frame) const
    {
        cv::Mat_<cv::Vec3f> image(HEIGHT, WIDTH, cv::Vec3f(0, 0, 0));
        cv::Mat_<float> depth(HEIGHT, WIDTH, std::numeric_limits<float>::max());
        const wn::geo::Mesh& mesh = syntheticFace().geo().mesh(0);
        const glm::mat4 m = model(frame);
        for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
            for (std::size_t c = 1; c + 1 < mesh.faceSize(f); ++c)
                drawTriangle(m,
                             {mesh.point(mesh.facePoint(f, 0)), mesh.point(mesh.facePoint(f, c)),
                              mesh.point(mesh.facePoint(f, c + 1))},
                             image, depth);
        }
        return image;
    }

    clip::Camera camera;

private:
    void drawTriangle(glm::mat4 const& m, std::array<glm::vec3, 3> const& corners, cv::Mat_<cv::Vec3f>& image,
                      cv::Mat_<float>& depth) const
    {
        std::array<glm::dvec2, 3> px;
        std::array<double, 3> z;
        for (int i = 0; i < 3; ++i) {
            px[i] = project(m, corners[i]);
            z[i] = -(m * glm::vec4(corners[i], 1.0f)).z;
        }
        const double area = (px[1].x - px[0].x) * (px[2].y - px[0].y) - (px[2].x - px[0].x) * (px[1].y - px[0].y);
        if (std::abs(area) < 1e-12)
            return;
        const int c0 = std::max(0, int(std::floor(std::min({px[0].x, px[1].x, px[2].x}))));
        const int c1 = std::min(WIDTH - 1, int(std::ceil(std::max({px[0].x, px[1].x, px[2].x}))));
        const int r0 = std::max(0, int(std::floor(std::min({px[0].y, px[1].y, px[2].y}))));
        const int r1 = std::min(HEIGHT - 1, int(std::ceil(std::max({px[0].y, px[1].y, px[2].y}))));
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                const glm::dvec2 p(c, r);
                const double w1 =
                    ((p.x - px[0].x) * (px[2].y - px[0].y) - (px[2].x - px[0].x) * (p.y - px[0].y)) / area;
                const double w2 =
                    ((px[1].x - px[0].x) * (p.y - px[0].y) - (p.x - px[0].x) * (px[1].y - px[0].y)) / area;
                const double w0 = 1.0 - w1 - w2;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                const float d = float(w0 * z[0] + w1 * z[1] + w2 * z[2]);
                if (d >= depth(r, c))
                    continue;
                depth(r, c) = d;
                const glm::vec3 q = float(w0) * corners[0] + float(w1) * corners[1] + float(w2) * corners[2];
                image(r, c) = textureAt(q);
            }
        }
    }

    cv::Vec3f textureAt(glm::vec3 const& q) const
    {
        const float u = std::clamp((q.x + 8.0f) / 16.0f, 0.0f, 1.0f) * float(texture.cols - 1);
        const float v = std::clamp((10.0f - q.y) / 20.0f, 0.0f, 1.0f) * float(texture.rows - 1);
        const int u0 = std::min(int(u), texture.cols - 2);
        const int v0 = std::min(int(v), texture.rows - 2);
        const float a = u - float(u0);
        const float b = v - float(v0);
        return (1 - a) * (1 - b) * texture(v0, u0) + a * (1 - b) * texture(v0, u0 + 1) +
            (1 - a) * b * texture(v0 + 1, u0) + a * b * texture(v0 + 1, u0 + 1);
    }

    cv::Mat_<cv::Vec3f> texture;
};

struct VertexErrors {
    double mean = 0.0;
    double largest = 0.0;
};

VertexErrors vertexErrors(FaceClip const& clip, int frame, glm::mat4 const& model)
{
    const wn::geo::Geo& face = syntheticFace().geo();
    VertexErrors e;
    for (std::uint32_t v = 0; v < face.pointsCount(); ++v) {
        const double d =
            glm::distance(clip.project(model, face.point(v)), clip.project(clip.model(frame), face.point(v)));
        e.mean += d;
        e.largest = std::max(e.largest, d);
    }
    e.mean /= double(face.pointsCount());
    return e;
}

TEST(MienWatchThroughC, TracksAFaceClipIntoTheHostsStore)
{
    const FaceClip clip;
    capi_test::HostGeo geo{wn_Geo_new()};
    {
        // The host's face: the synthetic face's points and faces, built through C.
        const wn::geo::Mesh& mesh = syntheticFace().geo().mesh(0);
        wn_MeshBuilder* builder = wn_MeshBuilder_new();
        for (std::size_t v = 0; v < mesh.pointsCount(); ++v)
            wn_MeshBuilder_addPoint(builder, {mesh.point(v).x, mesh.point(v).y, mesh.point(v).z});
        for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
            std::vector<int> corners;
            for (std::size_t c = 0; c < mesh.faceSize(f); ++c)
                corners.push_back(int(mesh.facePoint(f, c)));
            wn_MeshBuilder_addFace(builder, corners.data(), corners.size());
        }
        wn_Mesh* built = wn_MeshBuilder_mesh(builder);
        wn_Geo_addMesh(geo.geometry, built);
        wn_Mesh_delete(built);
        wn_MeshBuilder_delete(builder);
    }
    capi_test::HostCamera camera;
    camera.projection = capi_test::toC(clip.camera.projection);
    camera.size = {FaceClip::WIDTH, FaceClip::HEIGHT};
    capi_test::HostImages images;
    images.last = FaceClip::FRAMES - 1;
    images.render = [&](wn_frame_t frame) {
        const cv::Mat_<cv::Vec3f> image = clip.render(frame);
        return wn_img3f_from_data(FaceClip::WIDTH, FaceClip::HEIGHT,
                                  reinterpret_cast<const wn_vec3*>(image.ptr<float>()));
    };
    capi_test::HostMasks masks;
    const wn_Mask2DInput maskInput = masks.input();
    capi_test::HostStorage store;

    const wn_GeoInput g = geo.input();
    const wn_TrackerCameraInput c = camera.input();
    const wn_ImageInput i = images.input();
    wn_MienWatch* h = wn_MienWatch_new(&g, &c, &i, &maskInput, faceData().folder.c_str(), &store.callbacks);
    ASSERT_NE(h, nullptr) << takeLastError().second;
    wn_MienWatch_setKeyframe(h, 0, toC(clip.model(0)));

    wn_TrackerComputation* job = wn_MienWatch_trackAsync(h, 0, 1, nullptr);
    ASSERT_NE(job, nullptr) << takeLastError().second;
    int resumes = 0;
    while (wn_TrackerComputation_state(job) == wn_ComputationState_RUNNING && resumes++ < 100)
        wn_TrackerComputation_resume(job);
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_SUCCESS) << takeLastError().second;
    wn_TrackerComputation_delete(job);

    double meanOfMeans = 0.0;
    double rotationSum = 0.0;
    for (int frame = 1; frame < FaceClip::FRAMES; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(store.models.count(frame), 1u) << "the frame reached the host's store";
        const glm::mat4 tracked = fromC(store.models.at(frame));
        const VertexErrors e = vertexErrors(clip, frame, tracked);
        EXPECT_LT(e.largest, 3.0);
        meanOfMeans += e.mean;
        rotationSum += rotationErrorDeg(tracked, clip.model(frame));
    }
    meanOfMeans /= FaceClip::FRAMES - 1;
    std::cout << "face clip: mean vertex error " << meanOfMeans << " px, mean rotation error "
              << rotationSum / (FaceClip::FRAMES - 1) << " deg\n";
    EXPECT_LT(meanOfMeans, 1.0);
    EXPECT_LT(rotationSum / (FaceClip::FRAMES - 1), 0.5);

    // The state written through C restores through the class over the same inputs and store, and back.
    wn_string* state = wn_MienWatch_serialize(h);
    const wn::c::detail::TrackerInputs inputs({&g, &c, &i, &maskInput});
    wn::MienWatch reference(inputs.geo, inputs.camera, inputs.image, inputs.mask, faceData().folder,
                            wn::c::detail::wrapOrNull(&store.callbacks, "store"));
    ASSERT_TRUE(reference.deserialize(wn_string_c_str(state)));
    wn_string_delete(state);
    EXPECT_EQ(reference.keyframes(), std::vector<int>{0});
    EXPECT_EQ(reference.modelMat(5), fromC(store.models.at(5)));
    reference.setRigidity(7.0f);
    EXPECT_EQ(wn_MienWatch_deserialize(h, reference.serialize().c_str()), 1);
    EXPECT_EQ(wn_MienWatch_rigidity(h), 7.0f);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_MienWatch_delete(h);
}

} // namespace
