// The tracked-face clip: poses, expressions and the true vertices of every frame.
#include "face_testing/FaceClip.h"

#include "mw/FaceModelVersion.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace face_testing {

namespace {

// The face fills about this much of the frame's height.
constexpr float FACE_SHARE_OF_HEIGHT = 0.65f;
// Texture blobs in model units (cm): about 8 pixels at 960 wide.
constexpr float BLOB_SIZE = 0.45f;

// The first weight is 1 and all three ids are the vertex, so any barycentric blend returns exactly
// that vertex.
wn::geo::SurfacePoint vertexPoint(std::uint32_t vertex)
{
    return {glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(vertex)};
}

// Turning about three axes and drifting across the image, each a slow sine of its own.
glm::mat4 poseAt(int frame, float distance, glm::vec3 const& centre)
{
    // The sines have amplitudes of 10°, 6° and 4° and different frequencies, so the three angles
    // do not repeat together.
    const float t = float(frame);
    const float yaw = glm::radians(10.0f) * std::sin(0.1f * t);
    const float pitch = glm::radians(6.0f) * std::sin(0.12f * t + 0.5f);
    const float roll = glm::radians(4.0f) * std::sin(0.15f * t + 1.0f);
    const glm::vec3 shift(2.0f * std::sin(0.08f * t), 1.2f * std::sin(0.11f * t + 0.3f), -distance);
    glm::mat4 pose = glm::translate(glm::mat4(1.0f), shift);
    pose = glm::rotate(pose, roll, glm::vec3(0.0f, 0.0f, 1.0f));
    pose = glm::rotate(pose, yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    pose = glm::rotate(pose, pitch, glm::vec3(1.0f, 0.0f, 0.0f));
    // Applied to a point, the steps run in reverse: move the box centre to the origin, pitch about
    // x, yaw about y, roll about z, then shift across the image and to -distance along z.
    return glm::translate(pose, -centre);
}

} // namespace

// host starts as a copy of the face's geometry. Its points are replaced below by the neutral face:
// the base grid plus the identity displacement at the known identity arguments.
FaceClip::FaceClip(SyntheticFaceData const& data, FaceClipOptions const& options)
    : face(data.face(mw::DEFAULT_FACE_VERSION.meshNumber)), host(face.geo())
{
    const mw::model::GlobalArgs identity = face.knownIdentityArgs();
    const mw::model::GlobalArgs none(face.expressionModel().argsCount(), 0.0);
    std::vector<glm::vec3> neutral(host.pointsCount());
    for (std::uint32_t v = 0; v < host.pointsCount(); ++v) {
        neutral[v] = glm::vec3(face.geo().point(v)) + glm::vec3(face.identityDisplacement(v, identity));
    }
    std::copy(neutral.begin(), neutral.end(), host.pBegin());

    // The bounding box of the neutral face gives its height for framing and its centre for the
    // pose.
    glm::vec3 low = neutral.front();
    glm::vec3 high = neutral.front();
    for (glm::vec3 const& p : neutral) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    const float focal = 1.2f * float(options.width);
    // A pinhole camera shows a height h at distance d as focal·h/d pixels. Solving for 65% of the
    // frame height: at 960 × 540, focal = 1152, and a face 20 cm tall sits 1152·20/351 ≈ 65.6 cm
    // away.
    const float distance = focal * (high.y - low.y) / (FACE_SHARE_OF_HEIGHT * float(options.height));
    const glm::vec3 centre = (low + high) * 0.5f;

    const mw::model::GlobalArgs from = face.knownExpressionArgs(1);
    const mw::model::GlobalArgs to = face.knownExpressionArgs(2);
    std::vector<std::vector<glm::vec3>> vertices;
    std::vector<glm::mat4> poses;
    for (int frame = 0; frame < options.frames; ++frame) {
        // s eases from 0 at the first frame to 1 at the last. With a single frame, max(1, …)
        // avoids dividing by zero and s stays 0.
        const double s = 0.5 - 0.5 * std::cos(std::numbers::pi * frame / std::max(1, options.frames - 1));
        mw::model::GlobalArgs args(from.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            args[i] = from[i] + (to[i] - from[i]) * s;
        }
        std::vector<glm::vec3> points(host.pointsCount());
        for (std::uint32_t v = 0; v < host.pointsCount(); ++v) {
            // The true vertices come from the bumps at the eased expression, not through the
            // models.
            points[v] = glm::vec3(face.deformedPoint(vertexPoint(v), identity, args));
        }
        expressions.push_back(std::move(args));
        vertices.push_back(std::move(points));
        poses.push_back(poseAt(frame, distance, centre));
    }
    // The scene takes ownership of the frames' vertices and poses. Its texture is seeded, so
    // renders repeat for the same seed.
    meshScene = std::make_unique<clip::MeshScene>(clip::Camera::withFocalLength(options.width, options.height, focal),
                                                  host, std::move(vertices), std::move(poses),
                                                  clip::SolidTexture(BLOB_SIZE, options.seed));
}

// A barycentric blend of the frame's true vertices. at() throws for an id outside the mesh.
glm::vec3 FaceClip::truePoint(wn::geo::SurfacePoint const& point, int frame) const
{
    std::vector<glm::vec3> const& vertices = trueVertices(frame);
    glm::vec3 p(0.0f);
    for (int j = 0; j < 3; ++j) {
        p += point.bar[j] * vertices.at(point.pointIds[j]);
    }
    return p;
}

// host holds the neutral face, so this is its height before any expression or pose.
float FaceClip::faceHeight() const
{
    float low = host.point(0).y;
    float high = low;
    for (std::uint32_t v = 0; v < host.pointsCount(); ++v) {
        low = std::min(low, host.point(v).y);
        high = std::max(high, host.point(v).y);
    }
    return high - low;
}

// Frames rendered by the given number of workers, keyed by frame index from 0.
std::map<int, cv::Mat_<cv::Vec3f>> FaceClip::render(unsigned workers) const
{
    std::map<int, cv::Mat_<cv::Vec3f>> byFrame;
    const std::vector<cv::Mat_<cv::Vec3f>> frames = clip::renderAll(scene(), workers);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        byFrame[int(f)] = frames[f];
    }
    return byFrame;
}

} // namespace face_testing
