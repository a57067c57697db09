// Rendering of deforming meshes: face ids per sample, the rest point under each sample by
// perspective-correct barycentric weights, its solid-texture colour, and 2 x 2 samples averaged.
#include "clip/MeshScene.h"
#include "ParallelFrames.h"

#include "cn/render/IdsRenderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace clip {

namespace {

// Face ids are drawn at SAMPLES times the output resolution on each axis, and each output pixel
// averages SAMPLES × SAMPLES samples, so each sample weighs 1/4.
constexpr int SAMPLES = 2; // per pixel and axis

// Mixes three lattice coordinates and a seed into 32 bits, one coordinate at a time, so the
// texture is a pure function of position and seed and comes out the same on every thread and every
// frame.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x9E3779B9u;
    for (std::uint32_t v : {std::uint32_t(x), std::uint32_t(y), std::uint32_t(z)}) {
        h ^= v + 0x7F4A7C15u + (h << 6) + (h >> 2);
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
    }
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

// Cubic 3t² − 2t³ maps [0, 1] onto itself with zero slope at both ends, so the blended noise has
// no creases at cell borders; for example, t = 0.25 gives 0.15625.
float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// The pixel-sample projection: sample (X, Y) is centred on the image point ((X + 0.5) / 2 - 0.5, ...).
glm::mat4 sampleProjection(glm::mat4 const& projection)
{
    // Scales x and y by SAMPLES and adds 0.5 (SAMPLES − 1) times w, so after the division a pixel
    // coordinate p becomes the sample coordinate 2p + 0.5; pixel 0 covers samples 0 and 1, at
    // image points −0.25 and 0.25.
    glm::mat4 scale(1.0f);
    scale[0][0] = float(SAMPLES);
    scale[1][1] = float(SAMPLES);
    scale[3][0] = 0.5f * float(SAMPLES - 1);
    scale[3][1] = 0.5f * float(SAMPLES - 1);
    return scale * projection;
}

} // namespace

// Value noise: each integer lattice corner gets a hashed value, and these are blended trilinearly
// by the smoothed fractions, so the result stays in [0, 1].
float SolidTexture::layer(glm::vec3 const& p, std::uint32_t channelSeed) const
{
    const glm::vec3 cell = glm::floor(p);
    const glm::vec3 t = p - cell;
    const glm::vec3 s(smooth(t.x), smooth(t.y), smooth(t.z));
    const auto corner = [&](int dx, int dy, int dz) {
        // Only the low 24 bits are kept and divided by their maximum, which gives a corner value
        // in [0, 1].
        return float(
                   hash(std::int32_t(cell.x) + dx, std::int32_t(cell.y) + dy, std::int32_t(cell.z) + dz, channelSeed) &
                   0xFFFFFFu) /
            float(0xFFFFFF);
    };
    // Blends along x on the four edges of the cell, then along y, then along z.
    const float x00 = corner(0, 0, 0) + (corner(1, 0, 0) - corner(0, 0, 0)) * s.x;
    const float x10 = corner(0, 1, 0) + (corner(1, 1, 0) - corner(0, 1, 0)) * s.x;
    const float x01 = corner(0, 0, 1) + (corner(1, 0, 1) - corner(0, 0, 1)) * s.x;
    const float x11 = corner(0, 1, 1) + (corner(1, 1, 1) - corner(0, 1, 1)) * s.x;
    const float y0 = x00 + (x10 - x00) * s.y;
    const float y1 = x01 + (x11 - x01) * s.y;
    return y0 + (y1 - y0) * s.z;
}

// Each channel has its own seed (seed × 3 + c). A coarse layer at blobSize scale is mixed 0.65 to
// 0.35 with a layer at twice the frequency, shifted by 0.37 and reseeded so its lattice does not
// line up with the coarse one. The mix lies in [0, 1], so 0.05 + 0.9 × mix already lies in [0.05,
// 0.95], and the clamp holds it there.
cv::Vec3f SolidTexture::at(glm::vec3 const& p) const
{
    cv::Vec3f colour;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t channelSeed = seed * 3u + std::uint32_t(c);
        const float coarse = layer(p / blobSize, channelSeed);
        const float fine = layer(p * (2.0f / blobSize) + glm::vec3(0.37f), channelSeed + 7919u);
        colour[c] = std::clamp(0.05f + 0.9f * (0.65f * coarse + 0.35f * fine), 0.05f, 0.95f);
    }
    return colour;
}

MeshScene::MeshScene(Camera camera, wn::geo::Geo rest, std::vector<std::vector<glm::vec3>> vertices,
                     std::vector<glm::mat4> models, SolidTexture texture)
    : cam(camera), restGeo(std::move(rest)), frameVertices(std::move(vertices)), models(std::move(models)),
      texture(texture)
{
    // Needs exactly one mesh, one vertex list per model matrix, and each list as long as the rest
    // mesh's points, because render copies a list over the rest points position by position.
    if (restGeo.meshesCount() != 1 || frameVertices.size() != this->models.size())
        throw std::invalid_argument("MeshScene: one mesh and one vertex list per frame are needed");
    for (std::vector<glm::vec3> const& points : frameVertices) {
        if (points.size() != restGeo.pointsCount())
            throw std::invalid_argument("MeshScene: a frame's vertices do not fit the mesh");
    }
}

glm::vec2 MeshScene::project(glm::vec3 const& modelPoint, int frame) const
{
    // Uses the plain camera projection with no sample scaling, so the result is in output-image
    // pixels.
    const glm::vec4 p = cam.projection * cam.view * model(frame) * glm::vec4(modelPoint, 1.0f);
    return glm::vec2(p) / p.w;
}

cv::Mat_<cv::Vec3f> MeshScene::render(int frame) const
{
    // The posed copy keeps the rest topology, and the frame's vertices replace its points in
    // order.
    wn::geo::Geo posed = restGeo;
    std::copy(vertices(frame).begin(), vertices(frame).end(), posed.pBegin());
    const glm::mat4 modelView = cam.view * model(frame);
    const glm::mat4 projection = sampleProjection(cam.projection);
    // The ids are rendered with the sample projection, and toClip below uses the same one, so the
    // projected corners are in the same sample units as (x, y).
    cn::render::IdsRenderer ids(cam.width * SAMPLES, cam.height * SAMPLES);
    ids.render(posed, modelView, projection, false);

    const glm::mat4 toClip = projection * modelView;
    wn::geo::Mesh const& mesh = posed.mesh(0);
    cv::Mat_<cv::Vec3f> image(cam.height, cam.width, cv::Vec3f(0.0f, 0.0f, 0.0f));
    const float weight = 1.0f / float(SAMPLES * SAMPLES);
    for (int y = 0; y < cam.height * SAMPLES; ++y) {
        for (int x = 0; x < cam.width * SAMPLES; ++x) {
            const std::uint32_t face = cn::render::IdsRendererMat::cellId(ids.cell(std::size_t(x), std::size_t(y)));
            // Uncovered samples add nothing, so pixels the mesh misses stay black and edge pixels
            // get a partial colour over black.
            if (face == cn::render::IdsRendererMat::NO_ID) {
                continue;
            }
            const auto corners = mesh.face(face);
            // The fan triangle under the sample, by barycentric weights in the image, corrected by 1 / w.
            const glm::vec2 sample{float(x), float(y)};
            // The face is split into a fan (0, k, k + 1); a quad gives the triangles (0, 1, 2) and
            // (0, 2, 3).
            for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
                const std::uint32_t ids3[3] = {corners[0], corners[k], corners[k + 1]};
                glm::vec2 screen[3];
                float inverseW[3];
                for (int i = 0; i < 3; ++i) {
                    const glm::vec4 p = toClip * glm::vec4(posed.point(ids3[i]), 1.0f);
                    screen[i] = glm::vec2(p) / p.w;
                    inverseW[i] = 1.0f / p.w;
                }
                const glm::vec2 e1 = screen[1] - screen[0];
                const glm::vec2 e2 = screen[2] - screen[0];
                const glm::vec2 d = sample - screen[0];
                // A triangle seen edge-on has zero area in the image and no barycentric solution,
                // so it is skipped.
                const float det = e1.x * e2.y - e1.y * e2.x;
                if (det == 0.0f) {
                    continue;
                }
                // Cramer's rule for d = b1 e1 + b2 e2.
                const float b1 = (d.x * e2.y - d.y * e2.x) / det;
                const float b2 = (e1.x * d.y - e1.y * d.x) / det;
                const float b0 = 1.0f - b1 - b2;
                const float slack = -0.02f;
                // A weight down to −0.02 still counts as inside, so samples on shared edges find a
                // triangle despite rounding. The last fan triangle is always accepted, so every
                // covered sample gets a colour, if need be by extrapolated weights.
                if ((b0 < slack || b1 < slack || b2 < slack) && k + 2 < corners.size()) {
                    continue;
                }
                // Screen-space weights divided by each corner's w and renormalised: b = (0.5, 0.5,
                // 0) with w = 1 and 3 gives (0.5, 0.167, 0) / 0.667 = (0.75, 0.25, 0), favouring
                // the nearer corner.
                glm::vec3 w(b0 * inverseW[0], b1 * inverseW[1], b2 * inverseW[2]);
                w /= (w.x + w.y + w.z);
                // Blending rest positions rather than posed ones keeps the texture fixed to the
                // surface while the mesh deforms.
                const glm::vec3 restPoint =
                    w.x * restGeo.point(ids3[0]) + w.y * restGeo.point(ids3[1]) + w.z * restGeo.point(ids3[2]);
                // Integer division sends samples 2p and 2p + 1 on each axis to pixel p.
                image(y / SAMPLES, x / SAMPLES) += texture.at(restPoint) * weight;
                break;
            }
        }
    }
    return image;
}

// Each frame is rendered on its own, with its own posed copy and id renderer, so frames can go to
// separate workers.
std::vector<cv::Mat_<cv::Vec3f>> renderAll(MeshScene const& scene, unsigned workers)
{
    return detail::renderFramesInParallel(
        scene.frameCount(), [&scene](int frame) { return scene.render(frame); }, workers);
}

} // namespace clip
