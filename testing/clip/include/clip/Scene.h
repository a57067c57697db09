// Synthetic clips with ground truth: a textured object made of planar quads (a plane, a box) seen by
// a fixed pinhole camera, posed by a model matrix per frame, optionally before a textured background
// that stands still or moves on a path of its own, rendered with OpenCV warps into linear float RGB
// frames (CV_32FC3, values in [0, 1]).
// Image points are (column, row) pixels exactly as the projection gives them: the centre of pixel
// (c, r) is at (c, r).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core/mat.hpp>

namespace clip {

// A pinhole camera: the frame size, a projection from camera space to pixels after the division by w
// (as wn::math::projMat builds it) and a view matrix from world to camera space (the camera looks
// along its -z axis).
struct Camera {
    int width = 0;
    int height = 0;
    glm::mat4 projection{1.0f};
    glm::mat4 view{1.0f};

    // A camera at the origin looking along -z with square pixels and the principal point at the
    // frame's centre.
    static Camera withFocalLength(int width, int height, float focalPixels);
};

// A planar quad with a texture: origin + s·u + t·v for s, t in [0, 1] in object space. Texture
// columns run along u and rows along v, so u × v is the side the texture is seen from right way up;
// for a closed object it points outwards.
struct TexturedQuad {
    glm::vec3 origin{0.0f};
    glm::vec3 u{1.0f, 0.0f, 0.0f};
    glm::vec3 v{0.0f, 1.0f, 0.0f};
    cv::Mat_<cv::Vec3f> texture;
};

struct TexturedObject {
    std::vector<TexturedQuad> quads;
    // A closed convex solid: quads turned away from the camera are hidden.
    bool closed = false;

    // A plane in the object's xy plane, centred at the origin, seen from +z; `texels` texture pixels
    // along its width, with random blobs of about `blobSize` texture pixels.
    static TexturedObject plane(glm::vec2 size, int texels, std::uint32_t seed, float blobSize = 10.0f);
    // A box centred at the origin, each face with its own texture of `texelsPerUnit` pixels per unit.
    static TexturedObject box(glm::vec3 size, float texelsPerUnit, std::uint32_t seed, float blobSize = 10.0f);
};

// Smooth random colours in [0.05, 0.95] with blobs of about `blobSize` pixels: corners everywhere,
// no aliasing when drawn at about one texture pixel per image pixel or larger.
cv::Mat_<cv::Vec3f> randomTexture(int width, int height, float blobSize, std::uint32_t seed);

// How a moving background moves, independently of the object: its image is shifted along a smooth
// path at about `pixelsPerFrame` at 1280 wide (proportionally less on narrower frames; the speed and
// heading wander) and turned about the frame's centre by up to `degreesPerFrame` a frame, to and fro.
// The path and the image are drawn from `seed`.
struct BackgroundMotion {
    float pixelsPerFrame = 2.5f;
    float degreesPerFrame = 0.1f;
    std::uint32_t seed = 1u;
};

// The size of the image a moving background slides over through `frames` frames of width x height: it
// holds every frame's view of the image. Only the path is followed; no image is made.
cv::Size2d movingBackgroundSize(int width, int height, int frames, BackgroundMotion const& motion);

class Scene {
public:
    // One model matrix (object to world) per frame.
    Scene(Camera camera, TexturedObject object, std::vector<glm::mat4> models);

    // A static image of the frame's size behind the object (black without one; an empty image
    // removes it).
    void setBackground(cv::Mat_<cv::Vec3f> background);
    // A textured image behind the object that moves with `motion` over the scene's frames.
    void setMovingBackground(BackgroundMotion const& motion);
    // Gaussian noise of that standard deviation added to every channel, the same for a frame and seed
    // on every render; values are clamped to [0, 1] afterwards.
    void setNoise(float sigma, std::uint32_t seed);

    int frameCount() const { return static_cast<int>(models.size()); }
    Camera const& camera() const { return cam; }
    TexturedObject const& object() const { return obj; }
    glm::mat4 const& model(int frame) const { return models.at(static_cast<std::size_t>(frame)); }

    cv::Mat_<cv::Vec3f> render(int frame) const;
    // How much of each pixel the object covers at the frame, in [0, 1], without noise.
    cv::Mat_<float> coverage(int frame) const;
    // Pixels from each pixel to the object's outline at the frame (where coverage crosses one half):
    // an image window reaching that far sees both the object's motion and the background's.
    cv::Mat_<float> outlineDistance(int frame) const;

    // Where an object-space point appears at the frame, (column, row).
    glm::vec2 project(glm::vec3 const& objectPoint, int frame) const;
    // The object-space point of the object's visible surface at an image point; none over the
    // background.
    std::optional<glm::vec3> surfacePointAt(glm::vec2 const& imagePoint, int frame) const;
    // Whether an object-space point of the surface is seen at the frame: inside the image and not
    // hidden by another quad or by facing away.
    bool isVisible(glm::vec3 const& objectPoint, int frame) const;
    // Where what is seen at `imagePoint` in frame `from` appears in frame `to`: a surface point of
    // the object where it is projected then, a point of the background where the background has
    // taken it. None when that point is hidden or outside the image in `to`, and over an empty
    // background.
    std::optional<glm::vec2> follow(glm::vec2 const& imagePoint, int from, int to) const;

private:
    // The background behind the frame: a copy of the static image, or the moving one placed.
    cv::Mat_<cv::Vec3f> backgroundAt(int frame) const;
    // The frame's colours over `image` and the object's coverage over `covered`.
    void drawObject(int frame, cv::Mat_<cv::Vec3f>& image, cv::Mat_<float>& covered) const;

    Camera cam;
    TexturedObject obj;
    std::vector<glm::mat4> models;
    cv::Mat_<cv::Vec3f> background;
    // A moving background's map from frame pixels to pixels of `background`, per frame; empty for a
    // static background of the frame's size.
    std::vector<cv::Matx23d> backgroundPlacements;
    float noiseSigma = 0.0f;
    std::uint32_t noiseSeed = 0;
};

// How the standard moving clip moves: image motion of the object's centre in pixels per frame (its
// speed sweeps between the two values), rotation in degrees per frame and growth per frame.
struct Motion {
    float minPixelsPerFrame = 2.0f;
    float maxPixelsPerFrame = 6.0f;
    float rollDegreesPerFrame = 0.3f; // about the viewing axis
    float tiltDegreesPerFrame = 0.2f; // about axes in the image plane
    float growthPerFrame = 0.003f; // relative change of the apparent size
};

// A textured plane facing the camera, covering about 60 % of a width x height frame, moving with
// `motion` over `frames` frames before a textured background. Focal length 1.2 · width.
Scene movingPlaneClip(int width, int height, int frames, std::uint32_t seed, Motion const& motion = {});

// How the box of turningBoxClip moves: its turn about a slanted axis, and the image drift of its
// centre in pixels per frame at 1280 wide (proportionally less on narrower frames), whose speed
// swings by `pixelsPerFrameSwing` either way as sin(0.4 · frame). The clip's middle frame shows the
// box where a drift at the steady speed would put it, near the frame's centre.
struct BoxMotion {
    float degreesPerFrame = 1.2f;
    float pixelsPerFrame = 3.0f;
    float pixelsPerFrameSwing = 0.0f;
    glm::vec2 heading{1.0f, 0.4f}; // the drift's direction in the image, (column, row)
};

// A unit box centred at its origin, textured at about one texture pixel per image pixel, 5 units
// before a camera of focal length 1.2 · width, turning and drifting with `motion` across a textured
// background, with light noise.
Scene turningBoxClip(int width, int height, int frames, std::uint32_t seed, BoxMotion const& motion);
// The box turning `degreesPerFrame` and drifting a steady 3 pixels a frame (at 1280 wide).
Scene turningBoxClip(int width, int height, int frames, std::uint32_t seed, float degreesPerFrame = 1.2f);

// Every frame of the clip, rendered on up to `workers` threads (0: one per processor).
std::vector<cv::Mat_<cv::Vec3f>> renderAll(Scene const& scene, unsigned workers = 0);

// How far object-space points land from where the clip shows them when posed by `model` at the
// frame, in pixels.
struct PointsError {
    float largest = 0.0f;
    float mean = 0.0f;
};
PointsError pointsError(Scene const& scene, int frame, glm::mat4 const& model, std::vector<glm::vec3> const& points);

// The eight corners of the box of turningBoxClip.
std::vector<glm::vec3> unitBoxCorners();

// How far the box's corners land from where the clip shows them when posed by `model` at the frame.
PointsError boxCornerError(Scene const& scene, int frame, glm::mat4 const& model);

// The angle in degrees of the rotation between two poses' rotations, R_estimate · R_truthᵀ.
double rotationErrorDegrees(glm::mat4 const& estimate, glm::mat4 const& truth);

} // namespace clip
