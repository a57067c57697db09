// Rendering synthetic clips by warping each quad's texture with the exact homography of its plane,
// and answering where surface points appear.
#include "clip/Scene.h"
#include "ParallelFrames.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <opencv2/imgproc.hpp>

#include "wn/math/Projection.h"

namespace clip {
namespace {

// Clip planes for the projection built by Camera::withFocalLength.
constexpr float NEAR_PLANE = 0.1f;
constexpr float FAR_PLANE = 1000.0f;

// The homography from (s, t, 1) on the quad to homogeneous pixels, for the full object-to-pixel
// matrix: columns are the images of u, v (directions) and of the origin (a point).
cv::Matx33d quadToImage(TexturedQuad const& quad, glm::mat4 const& toPixels)
{
    // u and v are directions and get w = 0, so the translation skips them; the origin gets w = 1.
    // The z row is dropped because only x, y and w are needed for pixels.
    const glm::vec4 cu = toPixels * glm::vec4(quad.u, 0.0f);
    const glm::vec4 cv = toPixels * glm::vec4(quad.v, 0.0f);
    const glm::vec4 co = toPixels * glm::vec4(quad.origin, 1.0f);
    return {cu.x, cv.x, co.x, cu.y, cv.y, co.y, cu.w, cv.w, co.w};
}

// Texture pixel (column, row), centres at integers, to (s, t) on the quad.
cv::Matx33d textureToQuad(cv::Size textureSize)
{
    // Texel centres sit at (col + 0.5) / w: for a width of 4, column 0 maps to s = 0.125 and
    // column 3 to 0.875, so texel edges land on 0 and 1.
    const double w = textureSize.width;
    const double h = textureSize.height;
    return {1.0 / w, 0.0, 0.5 / w, 0.0, 1.0 / h, 0.5 / h, 0.0, 0.0, 1.0};
}

bool facesCamera(TexturedQuad const& quad, glm::mat4 const& modelView)
{
    // Normals go through the inverse transpose so they stay perpendicular to the surface under
    // non-uniform scale. The eye-space origin is the view ray to the quad, so a negative dot means
    // the normal points back at the camera. This relies on u × v pointing outwards.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(modelView)));
    const glm::vec3 normal = normalMatrix * glm::cross(quad.u, quad.v);
    const glm::vec3 origin = glm::vec3(modelView * glm::vec4(quad.origin, 1.0f));
    return glm::dot(normal, origin) < 0.0f;
}

float objectSize(TexturedObject const& object)
{
    // The longest quad edge, used as the length scale for the visibility tolerance; an object with
    // no quads gives 0.
    float size = 0.0f;
    for (TexturedQuad const& quad : object.quads)
        size = std::max({size, glm::length(quad.u), glm::length(quad.v)});
    return size;
}

// Draws one quad over the frame: the texture and a coverage mask warped into the quad's bounding
// rectangle, blended by coverage; the coverage itself is blended over `covered`.
void drawQuad(cv::Mat_<cv::Vec3f>& frame, cv::Mat_<float>& covered, TexturedQuad const& quad, glm::mat4 const& toPixels)
{
    const cv::Matx33d quadH = quadToImage(quad, toPixels);
    float x0 = std::numeric_limits<float>::max();
    float y0 = x0;
    float x1 = std::numeric_limits<float>::lowest();
    float y1 = x1;
    // If any corner has w ≤ 0, the whole quad is skipped, even one that is only partly behind the
    // camera.
    for (const glm::vec2 corner : {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)}) {
        const cv::Vec3d p = quadH * cv::Vec3d(corner.x, corner.y, 1.0);
        if (p[2] <= 0.0)
            return; // reaches behind the camera: not drawn
        x0 = std::min(x0, float(p[0] / p[2]));
        x1 = std::max(x1, float(p[0] / p[2]));
        y0 = std::min(y0, float(p[1] / p[2]));
        y1 = std::max(y1, float(p[1] / p[2]));
    }
    // Pads the projected box by 1 pixel before it and 2 after (the second corner is exclusive) to
    // take in bilinear spill, then clips it to the frame; corners spanning x 10.3 to 20.7 give
    // columns 9 through 22.
    const cv::Rect bounds = cv::Rect(cv::Point(int(std::floor(x0)) - 1, int(std::floor(y0)) - 1),
                                     cv::Point(int(std::ceil(x1)) + 2, int(std::ceil(y1)) + 2)) &
        cv::Rect(0, 0, frame.cols, frame.rows);
    if (bounds.empty())
        return;

    // The chain is texture pixel to (s, t), then to frame pixel, then into the bounds' local
    // coordinates.
    const cv::Matx33d shift(1.0, 0.0, -bounds.x, 0.0, 1.0, -bounds.y, 0.0, 0.0, 1.0);
    const cv::Matx33d textureH = shift * quadH * textureToQuad(quad.texture.size());
    cv::Mat_<cv::Vec3f> colour;
    // Outside the texture the constant border is zero, so the colour fades to 0 exactly where
    // coverage fades. The warped colour is therefore already premultiplied by coverage.
    cv::warpPerspective(quad.texture, colour, textureH, bounds.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::Mat_<float> coverage;
    // Warping an all-ones image of the texture's size gives each pixel's covered fraction, and
    // edges come out fractional through the bilinear blend with the zero border.
    cv::warpPerspective(cv::Mat_<float>(quad.texture.size(), 1.0f), coverage, textureH, bounds.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT);
    // These are views into frame and covered, so the writes below land in the caller's images.
    cv::Mat_<cv::Vec3f> target = frame(bounds);
    cv::Mat_<float> targetCoverage = covered(bounds);
    for (int r = 0; r < target.rows; ++r)
        for (int c = 0; c < target.cols; ++c) {
            const float alpha = coverage(r, c);
            // Premultiplied "over": the quad's colour plus whatever shows through its uncovered
            // fraction.
            target(r, c) = colour(r, c) + target(r, c) * (1.0f - alpha);
            // Coverage is composed by the same rule: two overlapping layers of 0.5 give 0.75.
            targetCoverage(r, c) = alpha + targetCoverage(r, c) * (1.0f - alpha);
        }
}

// The path of a moving background over `frames` frames of width x height: the image's offset and angle
// at each frame, a path that wanders and a turn that swings. Frame pixel p shows image pixel
// centre' + R(-angle) (p - centre) - offset; each frame's placement without the centres goes to
// `placements` when given. The answer is the image's size, large enough to hold every frame's view with
// room for the interpolation.
cv::Size2d backgroundPath(int width, int height, int frames, BackgroundMotion const& motion,
                          std::vector<cv::Matx23d>* placements)
{
    // Seeded by motion.seed, so movingBackgroundSize and setMovingBackground get the same path for
    // the same arguments. The three draws must stay in this order.
    cv::RNG rng(motion.seed);
    const double heading = rng.uniform(0.0, 2.0 * CV_PI);
    const double speedPhase = rng.uniform(0.0, 2.0 * CV_PI);
    const double turnPhase = rng.uniform(0.0, 2.0 * CV_PI);
    const cv::Point2d centre(0.5 * (width - 1), 0.5 * (height - 1));

    cv::Point2d offset(0.0, 0.0);
    double angle = 0.0;
    double reachX = 0.0;
    double reachY = 0.0;
    // Frame 0 keeps offset 0 and angle 0; later frames add to both.
    for (int f = 0; f < frames; ++f) {
        if (f > 0) {
            // Speed is scaled by width / 1280 and swings by ±30 %: 4 pixels per frame at width 640
            // gives a base of 2, ranging from 1.4 to 2.6.
            const double speed = motion.pixelsPerFrame * width / 1280.0 * (1.0 + 0.3 * std::sin(0.21 * f + speedPhase));
            // The direction wanders up to 0.6 rad on either side of the heading.
            const double direction = heading + 0.6 * std::sin(0.05 * f);
            offset += speed * cv::Point2d(std::cos(direction), std::sin(direction));
            angle += motion.degreesPerFrame * CV_PI / 180.0 * std::sin(0.13 * f + turnPhase);
        }
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        if (placements != nullptr)
            placements->emplace_back(c, s, -offset.x, -s, c, -offset.y);
        // The other two frame corners are negatives of these, so after rotation they give the same
        // absolute extents.
        for (const cv::Point2d corner : {cv::Point2d(-centre.x, -centre.y), cv::Point2d(centre.x, -centre.y)}) {
            // The half-extent the image needs: the rotated corner plus the offset drifted so far.
            reachX = std::max(reachX, std::abs(c * corner.x + s * corner.y) + std::abs(offset.x));
            reachY = std::max(reachY, std::abs(-s * corner.x + c * corner.y) + std::abs(offset.y));
        }
    }
    // Twice the rounded-up reach plus 5 leaves at least 2 pixels of margin on each side; a reachX
    // of 700.2 gives a width of 1407.
    return {2.0 * std::ceil(reachX) + 5.0, 2.0 * std::ceil(reachY) + 5.0};
}

} // namespace

Camera Camera::withFocalLength(int width, int height, float focalPixels)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The view is the identity, so the camera sits at the world origin and the models alone place
    // the object.
    return {width, height, wn::math::projMat(focalPixels / w, w, h, 1.0f, NEAR_PLANE, FAR_PLANE), glm::mat4(1.0f)};
}

cv::Mat_<cv::Vec3f> randomTexture(int width, int height, float blobSize, std::uint32_t seed)
{
    // The negated comparison also rejects a NaN blob size.
    if (width < 1 || height < 1 || !(blobSize > 0.0f))
        throw std::invalid_argument("randomTexture: bad size");
    cv::RNG rng(seed);
    // One random colour per blobSize pixels, plus one: a width of 100 with blob 10 gives 11
    // columns, which cubic resizing then smooths into blobs.
    const int coarseCols = static_cast<int>(std::ceil(float(width) / blobSize)) + 1;
    const int coarseRows = static_cast<int>(std::ceil(float(height) / blobSize)) + 1;
    cv::Mat_<cv::Vec3f> coarse(coarseRows, coarseCols);
    rng.fill(coarse, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::Mat_<cv::Vec3f> fine;
    cv::resize(coarse, fine, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    std::vector<cv::Mat> channels;
    cv::split(fine, channels);
    for (cv::Mat& channel : channels) {
        double lo = 0.0;
        double hi = 1.0;
        cv::minMaxLoc(channel, &lo, &hi);
        // Stretches each channel to [0.05, 0.95]; the 1e-6 floor keeps a flat channel from
        // dividing by zero, and it maps to 0.05.
        channel = (channel - lo) * (0.9 / std::max(hi - lo, 1e-6)) + 0.05;
    }
    cv::merge(channels, fine);
    return fine;
}

TexturedObject TexturedObject::plane(glm::vec2 size, int texels, std::uint32_t seed, float blobSize)
{
    // Rows follow the aspect ratio, so texels stay square, with at least one row.
    const int rows = std::max(1, static_cast<int>(std::lround(float(texels) * size.y / size.x)));
    TexturedQuad quad{glm::vec3(-size.x / 2.0f, -size.y / 2.0f, 0.0f), glm::vec3(size.x, 0.0f, 0.0f),
                      glm::vec3(0.0f, size.y, 0.0f), randomTexture(texels, rows, blobSize, seed)};
    // Not closed, so both sides of the plane are drawn.
    return {{std::move(quad)}, false};
}

TexturedObject TexturedObject::box(glm::vec3 size, float texelsPerUnit, std::uint32_t seed, float blobSize)
{
    const glm::vec3 h = size / 2.0f;
    // u × v points outwards on every face.
    const std::vector<std::pair<glm::vec3, std::pair<glm::vec3, glm::vec3>>> faces = {
        {{-h.x, -h.y, h.z}, {{size.x, 0, 0}, {0, size.y, 0}}}, {{h.x, -h.y, -h.z}, {{-size.x, 0, 0}, {0, size.y, 0}}},
        {{h.x, -h.y, h.z}, {{0, 0, -size.z}, {0, size.y, 0}}}, {{-h.x, -h.y, -h.z}, {{0, 0, size.z}, {0, size.y, 0}}},
        {{-h.x, h.y, h.z}, {{size.x, 0, 0}, {0, 0, -size.z}}}, {{-h.x, -h.y, -h.z}, {{size.x, 0, 0}, {0, 0, size.z}}},
    };
    TexturedObject object;
    // Closed objects get back-face culling in drawObject and surfacePointAt.
    object.closed = true;
    // Each face takes the next seed, so the six faces have different textures.
    std::uint32_t faceSeed = seed;
    for (auto const& [origin, edges] : faces) {
        // Texture size is the edge length times texelsPerUnit, at least 1 texel.
        const int cols = std::max(1, static_cast<int>(std::lround(glm::length(edges.first) * texelsPerUnit)));
        const int rows = std::max(1, static_cast<int>(std::lround(glm::length(edges.second) * texelsPerUnit)));
        object.quads.push_back({origin, edges.first, edges.second, randomTexture(cols, rows, blobSize, faceSeed++)});
    }
    return object;
}

Scene::Scene(Camera camera, TexturedObject object, std::vector<glm::mat4> models)
    : cam(std::move(camera)), obj(std::move(object)), models(std::move(models))
{
    // Only the frame size is checked; models may be empty, and then frameCount presumably gives no
    // frames.
    if (cam.width < 1 || cam.height < 1)
        throw std::invalid_argument("Scene: empty frame");
}

void Scene::setBackground(cv::Mat_<cv::Vec3f> image)
{
    // An empty image is allowed and renders as black.
    if (!image.empty() && (image.cols != cam.width || image.rows != cam.height))
        throw std::invalid_argument("Scene: the background must have the frame's size");
    background = std::move(image);
    // Clearing the placements makes any earlier moving background static again.
    backgroundPlacements.clear();
}

void Scene::setMovingBackground(BackgroundMotion const& motion)
{
    std::vector<cv::Matx23d> placements;
    // The path length comes from frameCount at the time of this call.
    const cv::Size2d size = backgroundPath(cam.width, cam.height, frameCount(), motion, &placements);
    if (size.width > INT_MAX || size.height > INT_MAX)
        throw std::length_error("setMovingBackground: the background's path is too long for an image");
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    const cv::Point2d centre(0.5 * (cam.width - 1), 0.5 * (cam.height - 1));
    const cv::Point2d imageCentre(0.5 * (width - 1), 0.5 * (height - 1));
    // Folds the centres in, so each placement maps an absolute frame pixel p to imageCentre + R(p
    // − centre) − offset in the background image.
    for (cv::Matx23d& placement : placements) {
        placement(0, 2) += imageCentre.x - placement(0, 0) * centre.x - placement(0, 1) * centre.y;
        placement(1, 2) += imageCentre.y - placement(1, 0) * centre.x - placement(1, 1) * centre.y;
    }
    // The image is only as large as backgroundPath found needed, with its own texture seed.
    background = randomTexture(width, height, 10.0f, motion.seed + 1u);
    backgroundPlacements = std::move(placements);
}

cv::Size2d movingBackgroundSize(int width, int height, int frames, BackgroundMotion const& motion)
{
    return backgroundPath(width, height, frames, motion, nullptr);
}

// With no background the frame is black. A static background is copied so drawing cannot change
// the stored one. A moving one is warped with WARP_INVERSE_MAP, because each placement maps frame
// pixels into the image.
cv::Mat_<cv::Vec3f> Scene::backgroundAt(int frame) const
{
    if (background.empty())
        return cv::Mat_<cv::Vec3f>(cam.height, cam.width, cv::Vec3f(0, 0, 0));
    if (backgroundPlacements.empty())
        return background.clone();
    cv::Mat_<cv::Vec3f> placed;
    // at() throws for a frame outside the placements.
    cv::warpAffine(background, placed, cv::Mat(backgroundPlacements.at(static_cast<std::size_t>(frame))),
                   cv::Size(cam.width, cam.height), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
    return placed;
}

void Scene::setNoise(float sigma, std::uint32_t seed)
{
    // A sigma of 0 or less turns noise off in render.
    noiseSigma = sigma;
    noiseSeed = seed;
}

void Scene::drawObject(int frame, cv::Mat_<cv::Vec3f>& image, cv::Mat_<float>& covered) const
{
    const glm::mat4 modelView = cam.view * model(frame);
    const glm::mat4 toPixels = cam.projection * modelView;

    // Far quads first, so that nearer ones cover them.
    std::vector<std::pair<float, TexturedQuad const*>> drawn;
    for (TexturedQuad const& quad : obj.quads) {
        // Back faces are dropped only for closed objects; an open plane shows both sides.
        if (obj.closed && !facesCamera(quad, modelView))
            continue;
        const glm::vec3 centre = quad.origin + 0.5f * (quad.u + quad.v);
        drawn.emplace_back((modelView * glm::vec4(centre, 1.0f)).z, &quad);
    }
    std::sort(drawn.begin(), drawn.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    for (auto const& [depth, quad] : drawn)
        drawQuad(image, covered, *quad, toPixels);
}

cv::Mat_<cv::Vec3f> Scene::render(int frame) const
{
    cv::Mat_<cv::Vec3f> image = backgroundAt(frame);
    cv::Mat_<float> covered(cam.height, cam.width, 0.0f);
    drawObject(frame, image, covered);

    if (noiseSigma > 0.0f) {
        cv::Mat_<cv::Vec3f> noise(image.size());
        // The seed depends only on noiseSeed and the frame, so each frame's noise is the same
        // whichever worker or order renders it, and differs from frame to frame.
        cv::RNG rng(std::uint64_t(noiseSeed) * 0x9E3779B97F4A7C15ull + std::uint64_t(frame) + 1);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
        image += noise;
        // Clamps to [0, 1] after the noise is added.
        cv::min(image, 1.0, image);
        cv::max(image, 0.0, image);
    }
    return image;
}

cv::Mat_<float> Scene::coverage(int frame) const
{
    // The colour goes to a scratch image; only the composed coverage is kept.
    cv::Mat_<cv::Vec3f> image(cam.height, cam.width, cv::Vec3f(0, 0, 0));
    cv::Mat_<float> covered(cam.height, cam.width, 0.0f);
    drawObject(frame, image, covered);
    return covered;
}

cv::Mat_<float> Scene::outlineDistance(int frame) const
{
    // Pixels at least half covered count as inside.
    const cv::Mat inside = coverage(frame) >= 0.5f;
    cv::Mat_<float> toOutside;
    cv::Mat_<float> toInside;
    // distanceTransform gives each nonzero pixel its distance to the nearest zero pixel. Inside
    // pixels thus get their distance to the outside, outside pixels their distance to the inside,
    // and the sum is the distance to the outline.
    cv::distanceTransform(inside, toOutside, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    cv::distanceTransform(~inside, toInside, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    return toOutside + toInside; // one of the two is 0 at every pixel
}

glm::vec2 Scene::project(glm::vec3 const& objectPoint, int frame) const
{
    const glm::vec4 p = cam.projection * cam.view * model(frame) * glm::vec4(objectPoint, 1.0f);
    // The same pixel projection as the one drawQuad's homographies are built from.
    return glm::vec2(p.x / p.w, p.y / p.w);
}

// Inverts each visible quad's homography to find (s, t) under the pixel and keeps hits inside the
// unit square. Of those in front of the camera (z < 0), the largest z wins: a hit at −5 beats one
// at −6. Returns nothing when no quad is hit.
std::optional<glm::vec3> Scene::surfacePointAt(glm::vec2 const& imagePoint, int frame) const
{
    const glm::mat4 modelView = cam.view * model(frame);
    const glm::mat4 toPixels = cam.projection * modelView;
    std::optional<glm::vec3> nearest;
    float nearestDepth = std::numeric_limits<float>::lowest();
    for (TexturedQuad const& quad : obj.quads) {
        if (obj.closed && !facesCamera(quad, modelView))
            continue;
        const cv::Vec3d st = quadToImage(quad, toPixels).inv() * cv::Vec3d(imagePoint.x, imagePoint.y, 1.0);
        // A zero third coordinate puts the pixel on the plane's horizon, with no finite point
        // under it.
        if (st[2] == 0.0)
            continue;
        const double s = st[0] / st[2];
        const double t = st[1] / st[2];
        if (s < 0.0 || s > 1.0 || t < 0.0 || t > 1.0)
            continue;
        const glm::vec3 point = quad.origin + float(s) * quad.u + float(t) * quad.v;
        const float depth = (modelView * glm::vec4(point, 1.0f)).z; // larger is nearer
        if (depth < 0.0f && depth > nearestDepth) {
            nearestDepth = depth;
            nearest = point;
        }
    }
    return nearest;
}

bool Scene::isVisible(glm::vec3 const& objectPoint, int frame) const
{
    const glm::vec2 p = project(objectPoint, frame);
    // Points outside the pixel range are not visible.
    if (!(p.x >= 0.0f && p.y >= 0.0f && p.x <= float(cam.width - 1) && p.y <= float(cam.height - 1)))
        return false;
    const std::optional<glm::vec3> seen = surfacePointAt(p, frame);
    // Visible only if the nearest surface under its projection is the point itself, within 0.001
    // of the object's longest edge; a farther point is hidden behind a nearer quad.
    return seen && glm::length(*seen - objectPoint) <= 1e-3f * objectSize(obj);
}

std::optional<glm::vec2> Scene::follow(glm::vec2 const& imagePoint, int from, int to) const
{
    // An object point follows the object: its surface point is projected into frame `to` when it
    // is visible there.
    if (const std::optional<glm::vec3> surface = surfacePointAt(imagePoint, from)) {
        if (!isVisible(*surface, to))
            return std::nullopt;
        return project(*surface, to);
    }
    // A point off the object with no background has nothing to follow.
    if (background.empty())
        return std::nullopt;
    glm::vec2 moved = imagePoint;
    // A static background keeps the same pixel.
    if (!backgroundPlacements.empty()) {
        // Into the background image at `from`, and back out of it at `to`.
        cv::Matx23d const& there = backgroundPlacements.at(static_cast<std::size_t>(from));
        const cv::Vec3d inImage(there(0, 0) * imagePoint.x + there(0, 1) * imagePoint.y + there(0, 2),
                                there(1, 0) * imagePoint.x + there(1, 1) * imagePoint.y + there(1, 2), 1.0);
        cv::Matx23d back;
        cv::invertAffineTransform(backgroundPlacements.at(static_cast<std::size_t>(to)), back);
        moved = glm::vec2(float(back.row(0).dot(inImage.t())), float(back.row(1).dot(inImage.t())));
    }
    // Fails if the object covers the moved point at `to` or if the point leaves the frame.
    if (surfacePointAt(moved, to) ||
        !(moved.x >= 0.0f && moved.y >= 0.0f && moved.x <= float(cam.width - 1) && moved.y <= float(cam.height - 1)))
        return std::nullopt;
    return moved;
}

Scene movingPlaneClip(int width, int height, int frames, std::uint32_t seed, Motion const& motion)
{
    const float focal = 1.2f * float(width);
    constexpr float distance = 10.0f;
    constexpr float cover = 0.6f;
    // Sized to cover 60 % of the frame at distance 10: width 1280 gives focal 1536 and a plane 0.6
    // × 1280 × 10 / 1536 = 5 units wide.
    const glm::vec2 size(cover * float(width) * distance / focal, cover * float(height) * distance / focal);
    // 0.6 × width texels, so the texture starts at about one texel per pixel.
    TexturedObject plane = TexturedObject::plane(size, static_cast<int>(std::lround(cover * float(width))), seed);

    // A different seed from the texture's, so the motion does not share its random stream.
    cv::RNG rng(seed + 1000u);
    const float phase = float(rng.uniform(0.0, 2.0 * CV_PI));
    const float heading = float(rng.uniform(0.0, 2.0 * CV_PI));
    const float middle = 0.5f * (motion.minPixelsPerFrame + motion.maxPixelsPerFrame);
    const float swing = 0.5f * (motion.maxPixelsPerFrame - motion.minPixelsPerFrame);

    std::vector<glm::mat4> models;
    glm::vec2 offset(0.0f); // world units at the current distance
    for (int f = 0; f < frames; ++f) {
        // The depth shrinks by a factor of 1 + growthPerFrame each frame; a growth of 0.01 gives
        // 10 / 1.01 ≈ 9.90 at frame 1.
        const float depth = distance / std::pow(1.0f + motion.growthPerFrame, float(f));
        if (f > 0) {
            const float speed = middle + swing * std::sin(0.9f * float(f) + phase);
            const float direction = heading + 0.25f * float(f);
            // depth / focal turns the pixel speed into world units at the current depth, so the
            // plane's centre moves about `speed` pixels per frame in the image.
            offset += speed * depth / focal * glm::vec2(std::cos(direction), std::sin(direction));
        }
        const float roll = glm::radians(motion.rollDegreesPerFrame * float(f));
        const float tilt = glm::radians(motion.tiltDegreesPerFrame * float(f));
        // Rotations apply in object space before the translation: roll about z, tilt about x, then
        // minus half the tilt about y.
        glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(offset, -depth));
        model = glm::rotate(model, roll, glm::vec3(0.0f, 0.0f, 1.0f));
        model = glm::rotate(model, tilt, glm::vec3(1.0f, 0.0f, 0.0f));
        model = glm::rotate(model, -0.5f * tilt, glm::vec3(0.0f, 1.0f, 0.0f));
        models.push_back(model);
    }
    Scene scene(Camera::withFocalLength(width, height, focal), std::move(plane), std::move(models));
    scene.setBackground(randomTexture(width, height, 10.0f, seed + 1u));
    return scene;
}

Scene turningBoxClip(int width, int height, int frames, std::uint32_t seed, BoxMotion const& motion)
{
    constexpr float distance = 5.0f;
    const float focal = 1.2f * float(width);
    // World units per pixel at the box's distance; a unit box with focal / distance texels per
    // unit gets about one texel per pixel.
    const float pixelsToWorld = distance / focal;
    const float pixelsPerFrame = motion.pixelsPerFrame * float(width) / 1280.0f;
    const float swingPixels = motion.pixelsPerFrameSwing * float(width) / 1280.0f;
    const glm::vec2 heading = glm::normalize(motion.heading);
    const glm::mat4 start = glm::rotate(glm::mat4(1.0f), glm::radians(35.0f), glm::normalize(glm::vec3(1, -1, 0.2f)));
    const glm::vec3 axis = glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f));

    std::vector<glm::mat4> models;
    float swung = 0.0f; // the sum of the speed's swings over the frames before
    for (int f = 0; f < frames; ++f) {
        // Linear in f and centred on the middle frame: 5 frames place frame 0 at −2 and frame 4 at
        // +2 times pixelsPerFrame, plus the swing.
        const float pixels = (float(f) - 0.5f * float(frames - 1)) * pixelsPerFrame + swingPixels * swung;
        const glm::vec2 offset = pixels * pixelsToWorld * heading;
        models.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(offset.x, -offset.y, -distance)) *
                         glm::rotate(glm::mat4(1.0f), glm::radians(motion.degreesPerFrame * float(f)), axis) * start);
        // Updated after use, so frame f sees only the swings of earlier frames.
        swung += std::sin(0.4f * float(f));
    }
    Scene scene(Camera::withFocalLength(width, height, focal),
                TexturedObject::box(glm::vec3(1.0f), focal / distance, seed), std::move(models));
    scene.setBackground(randomTexture(width, height, 10.0f, seed + 1u));
    scene.setNoise(0.01f, seed + 2u);
    return scene;
}

Scene turningBoxClip(int width, int height, int frames, std::uint32_t seed, float degreesPerFrame)
{
    // The other BoxMotion fields keep their defaults.
    BoxMotion motion;
    motion.degreesPerFrame = degreesPerFrame;
    return turningBoxClip(width, height, frames, seed, motion);
}

std::vector<cv::Mat_<cv::Vec3f>> renderAll(Scene const& scene, unsigned workers)
{
    return detail::renderFramesInParallel(
        scene.frameCount(), [&scene](int frame) { return scene.render(frame); }, workers);
}

// Projects the points with the given model and with the scene's own model for the frame, and
// measures their pixel distance. `largest` is the maximum and `mean` accumulates distance / count.
// Empty points leave the error as constructed.
PointsError pointsError(Scene const& scene, int frame, glm::mat4 const& model, std::vector<glm::vec3> const& points)
{
    const glm::mat4 camera = scene.camera().projection * scene.camera().view;
    PointsError error;
    for (glm::vec3 const& point : points) {
        const glm::vec4 p = camera * model * glm::vec4(point, 1.0f);
        const float distance = glm::length(glm::vec2(p) / p.w - scene.project(point, frame));
        error.largest = std::max(error.largest, distance);
        error.mean += distance / static_cast<float>(points.size());
    }
    return error;
}

std::vector<glm::vec3> unitBoxCorners()
{
    std::vector<glm::vec3> corners;
    // Bits 0, 1 and 2 of i choose −0.5 or +0.5 on x, y and z, matching TexturedObject::box of size
    // 1.
    for (int i = 0; i < 8; ++i)
        corners.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
    return corners;
}

PointsError boxCornerError(Scene const& scene, int frame, glm::mat4 const& model)
{
    return pointsError(scene, frame, model, unitBoxCorners());
}

double rotationErrorDegrees(glm::mat4 const& estimate, glm::mat4 const& truth)
{
    // The upper 3 × 3 parts are read as rotations. The angle of their relative rotation follows
    // from its trace, cos θ = (trace − 1) / 2, clamped so rounding cannot leave acos's domain;
    // equal rotations give a trace of 3 and 0°.
    const glm::mat3 r = glm::mat3(estimate) * glm::transpose(glm::mat3(truth));
    const double cosine = std::clamp((double(r[0][0]) + r[1][1] + r[2][2] - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(cosine) * 180.0 / std::numbers::pi;
}

} // namespace clip
