// The tracker's camera inputs on the simulated host, against cameras built again here in double
// precision from the host values: the default camera, camera layers with every transform part, the
// search for the active camera, the custom camera, frame times, and the failures the core sees.
#include "CameraHost.h"
#include "HostFixture.h"

#include "components/camera/TrackerCameraInputs.h"

#include "corvane/wn/TrackerInputs.h"
#include "corvane/wn/Values.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace {

using camera_test::CameraHost;
using camera_test::cameraIds;
using camera_test::CameraManager;
using camera_test::CameraSource;
using corvane::wn::TrackerCameraInput;
using EstimationMode = CameraManager::EstimationMode;
using Eigen::Matrix4d;
using Eigen::Vector3d;

// Clip planes of the reference projection; the tests assume the tracker uses the same pair. With
// 0.1 and 10000 the depth row holds about -1.00002 and -0.2, so the depth elements of the
// projection are compared too.
constexpr double nearPlane = 0.1;
constexpr double farPlane = 10000.0;

// --- the reference camera, from the axes and formulas of the host and the tracker ---

Matrix4d rotation(const Vector3d& hostDegrees)
{
    // Host degrees become radians about world axes whose Y and Z are the host's negated. The
    // product X·Y·Z means a vector is turned about Z first, then Y, then X. For example, host (0,
    // 90, 0) turns by -π/2 about world Y.
    const Vector3d world = Vector3d(hostDegrees.x(), -hostDegrees.y(), -hostDegrees.z()) * M_PI / 180.0;
    Matrix4d m = Matrix4d::Identity();
    m.topLeftCorner<3, 3>() =
        (Eigen::AngleAxisd(world.x(), Vector3d::UnitX()) * Eigen::AngleAxisd(world.y(), Vector3d::UnitY()) *
         Eigen::AngleAxisd(world.z(), Vector3d::UnitZ()))
            .toRotationMatrix();
    return m;
}

// Flips Y and Z from host to world axes, so the host composition centre (960, 540, 0) becomes
// (960, -540, 0).
Vector3d worldPosition(const Vector3d& host)
{
    return {host.x(), -host.y(), -host.z()};
}

// A homogeneous matrix that moves points by `world`; the rotation part stays identity.
Matrix4d translation(const Vector3d& world)
{
    Matrix4d m = Matrix4d::Identity();
    m.topRightCorner<3, 1>() = world;
    return m;
}

// The columns s, u, -dir of a camera looking along dir with +Y up.
Matrix4d lookAlong(const Vector3d& dir)
{
    // The cross product with +Y is zero when dir is vertical, and normalising it then gives NaNs.
    // This is why referenceView checks the horizontal part first. As an example, dir (0, 0, -1)
    // gives s (1, 0, 0) and u (0, 1, 0), so the result is the identity.
    const Vector3d s = dir.cross(Vector3d::UnitY()).normalized();
    // s is perpendicular to dir and both have unit length, so u needs no normalising.
    const Vector3d u = s.cross(dir);
    Matrix4d m = Matrix4d::Identity();
    m.block<3, 1>(0, 0) = s;
    m.block<3, 1>(0, 1) = u;
    m.block<3, 1>(0, 2) = -dir;
    return m;
}

// Maps straight to pixels, not to normalised device coordinates. After the divide by w = -z, a
// camera-space point gives x = -f·x/z + W/2. A point on the -Z axis therefore lands on (W/2, H/2),
// which is (960, 540) for 1920×1080. Only the vertical focal length is scaled by the pixel aspect.
Matrix4d projectionMatrix(double focalPixels, double width, double height, double aspect)
{
    Matrix4d p = Matrix4d::Zero();
    p(0, 0) = focalPixels;
    p(0, 2) = -width / 2;
    p(1, 1) = focalPixels * aspect;
    p(1, 2) = -height / 2;
    p(2, 2) = -(nearPlane + farPlane) / (farPlane - nearPlane);
    p(2, 3) = -2 * nearPlane * farPlane / (farPlane - nearPlane);
    p(3, 2) = -1;
    return p;
}

// A host triple that is zero when given as `{}` (an Eigen vector's default constructor leaves it
// undefined, and a camera built from stack leftovers fails or passes by chance).
struct HostVector : Vector3d {
    // An explicit zero, so `{}` in the HostCamera members and in the test tables means the origin
    // or no rotation.
    HostVector() : Vector3d(Vector3d::Zero()) {}
    HostVector(double x, double y, double z) : Vector3d(x, y, z) {}
    HostVector(const Vector3d& v) : Vector3d(v) {}
};

// Host values of a camera layer.
struct HostCamera {
    HostVector position{};
    HostVector orientation{};
    HostVector rotation{}; // X, Y, Z rotation
    // When set, place() raises the look-at flag on the layer and referenceView inserts the look
    // matrix L.
    bool towardsPointOfInterest = false;
    // place() writes this into the layer's anchor point stream, which the look-at turns towards.
    HostVector pointOfInterest{};
};

// C = T · L · O · R inverted; L turns the camera towards its point of interest unless it has no
// horizontal direction to it.
Matrix4d referenceView(const HostCamera& camera)
{
    // The point of interest and the position are both taken in world axes, so `towards` is a
    // world-space direction.
    const Vector3d position = worldPosition(camera.position);
    Matrix4d look = Matrix4d::Identity();
    const Vector3d towards = worldPosition(camera.pointOfInterest) - position;
    // A point of interest at the camera, or straight above or below it, has no x or z component. L
    // then stays the identity, which the "at the camera" and "straight above" cases rely on.
    if (camera.towardsPointOfInterest && (towards.x() != 0 || towards.z() != 0)) {
        look = lookAlong(towards.normalized());
    }
    // T·L·O·R places the camera in the world: rotation first, then orientation, then the look,
    // then the position. The view is its inverse.
    return (translation(position) * look * rotation(camera.orientation) * rotation(camera.rotation)).inverse();
}

// Each element within 1e-5 of the largest magnitude in its column (at least 1).
void expectClose(const math::Mat4F& actual, const Matrix4d& expected, const std::string& what)
{
    for (int column = 0; column < 4; ++column) {
        // A per-column tolerance lets the translation column, with entries near 2666, differ by
        // about 0.027. This covers float rounding, while rotation columns of at most 1 must agree
        // within 1e-5.
        const double scale = std::max(1.0, expected.col(column).cwiseAbs().maxCoeff());
        for (int row = 0; row < 4; ++row) {
            // Mat4F is read column by column, so row 1 of column 3 is a[13], a translation
            // element.
            EXPECT_NEAR(actual.a[static_cast<std::size_t>(4 * column + row)], expected(row, column), 1e-5 * scale)
                << what << ", row " << row << ", column " << column;
        }
    }
}

// The pixel at which the camera-space point lands.
Eigen::Vector2d project(const math::Mat4F& projection, const math::Mat4F& view, const Vector3d& world)
{
    // Eigen maps are column-major by default, which matches the layout expectClose assumes. Both
    // matrices are widened to double before multiplying.
    const Eigen::Matrix4f p = Eigen::Map<const Eigen::Matrix4f>(projection.a.data());
    const Eigen::Matrix4f v = Eigen::Map<const Eigen::Matrix4f>(view.a.data());
    const Eigen::Vector4d clip = p.cast<double>() * v.cast<double>() * world.homogeneous();
    return clip.head<2>() / clip.w();
}

// The horizontal focal length the projection holds for a host camera's zoom: W · (zoom ÷ W).
float focalPixels(double zoom)
{
    // Repeats the float division and multiplication, so EXPECT_EQ can compare exactly even for
    // zooms that don't survive the round trip unchanged. 1500 does survive it: 1500/1920 is
    // exactly 0.78125.
    return 1920.0f * (static_cast<float>(zoom) / 1920.0f);
}

// Equal numbers element for element (a zero may differ in sign).
void expectSameNumbers(const math::Mat4F& actual, const math::Mat4F& expected, const std::string& what)
{
    // Float == treats -0.0 and 0.0 as equal, so zeros differing only in sign pass.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(actual.a[i], expected.a[i]) << what << ", element " << i;
    }
}

// --- the host ---

class CameraInputs : public CameraHost {
protected:
    // A camera layer added on top, or below every other layer.
    hostsim::Layer& addCamera(double zoom, const HostCamera& pose = {}, bool atBottom = false)
    {
        // The zoom stream is replaced with a fresh one-dimensional stream before its value is set.
        // place() then fills in every pose stream.
        hostsim::Layer& camera = host.project().addLayer(*comp, "Camera", AEGP_ObjectType_CAMERA, atBottom);
        camera.streams[AEGP_LayerStream_ZOOM] = hostsim::Stream("Zoom", hostsim::Stream::Kind::OneD);
        camera.streams[AEGP_LayerStream_ZOOM].value.one_d = zoom;
        place(camera, pose);
        return camera;
    }

    // Rewrites every pose stream, so a test can move an existing camera between calls. The
    // rotation's x and y go to ROTATE_X and ROTATE_Y, and its z goes to the ROTATION stream.
    static void place(hostsim::Layer& camera, const HostCamera& pose)
    {
        const auto set3 = [&](AEGP_LayerStream stream, const Vector3d& v) {
            camera.streams[stream].value.three_d = {v.x(), v.y(), v.z()};
        };
        set3(AEGP_LayerStream_POSITION, pose.position);
        set3(AEGP_LayerStream_ORIENTATION, pose.orientation);
        set3(AEGP_LayerStream_ANCHORPOINT, pose.pointOfInterest);
        camera.streams[AEGP_LayerStream_ROTATE_X].value.one_d = pose.rotation.x();
        camera.streams[AEGP_LayerStream_ROTATE_Y].value.one_d = pose.rotation.y();
        camera.streams[AEGP_LayerStream_ROTATION].value.one_d = pose.rotation.z();
        // The flag is cleared as well as set, so a pose without look-at undoes an earlier pose
        // that had it.
        if (pose.towardsPointOfInterest) {
            camera.flags |= AEGP_LayerFlag_LOOK_AT_POI;
        } else {
            camera.flags &= ~AEGP_LayerFlag_LOOK_AT_POI;
        }
    }

    // Every suite acquired since `clearEvents` was given back.
    void expectSuitesReleased()
    {
        std::map<std::string, int> held;
        for (const auto& event : host.broker().events()) {
            // Acquires count +1 and releases -1 per suite name. Any non-zero total after the loop,
            // positive or negative, means the two did not match.
            held[event.name] += event.acquire ? 1 : -1;
        }
        for (const auto& [name, count] : held) {
            EXPECT_EQ(count, 0) << name;
        }
    }
};

TEST_F(CameraInputs, WithoutAnActiveCameraTheDefaultCameraSpansTheCompositionAt50mmOn36mmFilm)
{
    applyEffect();
    const auto input = activeInput();
    EXPECT_EQ(input->imageSize(), (utils::Dimensions{1920, 1080}));
    // Frame 7 is arbitrary; the default camera is expected to be the same at every frame.
    const math::Mat4F projection = input->projection(utils::Frame{7});
    const math::Mat4F view = input->view(utils::Frame{7});
    // A 50 mm lens on 36 mm film across 1920 pixels; the next line pins the float result.
    EXPECT_EQ(projection.a[0], 1920.0f * (50.0f / 36.0f));
    EXPECT_EQ(projection.a[0], 2666.6665f);
    expectClose(projection, projectionMatrix(1920.0 * 50.0 / 36.0, 1920, 1080, 1), "projection");
    // The default camera sits at host (960, 540, -2666.67), in front of the composition centre.
    // Its view therefore moves world points by (-960, 540, -2666.67).
    expectClose(view, translation(Vector3d(-960, 540, -1920.0 * 50.0 / 36.0)), "view");
    EXPECT_EQ(view.a[12], -960.0f);
    EXPECT_EQ(view.a[13], 540.0f);
    // The view's z rounds to -2666.6667f, while the projection's focal length rounds to
    // 2666.6665f. The layer test further down uses each of these numbers.
    EXPECT_EQ(view.a[14], -2666.6667f);
    // The composition centre in world axes lands on the image centre.
    const Eigen::Vector2d centre = project(projection, view, {960, -540, 0});
    EXPECT_NEAR(centre.x(), 960, 1e-3);
    EXPECT_NEAR(centre.y(), 540, 1e-3);
}

TEST_F(CameraInputs, NonSquarePixelsScaleTheVerticalFocalLengthButNotTheImageSize)
{
    applyEffect();
    // Set after applyEffect but before the input is made, so the input reads the pixel aspect from
    // the host.
    comp->item->pixelAspect = {10, 11};
    const auto input = activeInput();
    EXPECT_EQ(input->imageSize(), (utils::Dimensions{1920, 1080}));
    const math::Mat4F projection = input->projection(utils::Frame{0});
    // a[0] is the horizontal focal length and a[5] the vertical one, so only the vertical one
    // carries the 10/11 aspect.
    EXPECT_FLOAT_EQ(projection.a[5], projection.a[0] * (10.0f / 11.0f));
}

TEST_F(CameraInputs, ACameraLayerGivesTheViewAndProjectionOfItsOwnTransform)
{
    const struct {
        const char* name;
        HostCamera pose;
    } cases[] = {
        {"at the default camera's place", {{960, 540, -2666.6667}, {0, 0, 0}, {0, 0, 0}}},
        {"oriented", {{100, -200, -1500}, {10, 20, 30}, {0, 0, 0}}},
        {"rotated", {{1200, 300, -900}, {0, 0, 0}, {-15, 40, 75}}},
        {"oriented and rotated", {{-50, 700, 1200}, {5, -10, 15}, {30, -20, 10}}},
        {"towards its point of interest", {{960, 540, -2000}, {0, 0, 0}, {0, 0, 0}, true, {1100, 400, 0}}},
        {"towards its point of interest, turned further",
         {{300, 200, -1000}, {10, 0, 0}, {0, 20, -5}, true, {960, 540, 0}}},
        {"point of interest ignored", {{300, 200, -1000}, {0, 30, 0}, {0, 0, 0}, false, {960, 540, 0}}},
        {"point of interest at the camera", {{300, 200, -1000}, {0, 30, 0}, {10, 0, 0}, true, {300, 200, -1000}}},
        {"point of interest straight above", {{300, 200, -1000}, {0, 30, 0}, {10, 0, 0}, true, {300, -800, -1000}}},
    };
    // One camera layer and one input serve all cases; each case only re-poses the layer.
    applyEffect();
    hostsim::Layer& camera = addCamera(1500);
    const auto input = layerInput(camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place(camera, c.pose);
        expectClose(input->view(utils::Frame{3}), referenceView(c.pose), "view");
        // The projection depends only on the zoom of 1500, so it stays the same for every pose.
        expectClose(input->projection(utils::Frame{3}), projectionMatrix(1500, 1920, 1080, 1), "projection");
    }
}

TEST_F(CameraInputs, ACameraTurnedTowardsItsPointOfInterestSeesItInTheImageCentre)
{
    applyEffect();
    const Vector3d pointOfInterest(1100, 400, 250);
    // The camera turns towards the point of interest through the look-at flag.
    hostsim::Layer& camera = addCamera(1800, {{700, 900, -1700}, {0, 0, 0}, {0, 0, 0}, true, pointOfInterest});
    const auto input = layerInput(camera);
    // Once turned, the point of interest lies on the camera's -Z axis. By the projection above it
    // lands on (960, 540); the 1e-2 tolerance absorbs float rounding.
    const Eigen::Vector2d pixel =
        project(input->projection(utils::Frame{0}), input->view(utils::Frame{0}), worldPosition(pointOfInterest));
    EXPECT_NEAR(pixel.x(), 960, 1e-2);
    EXPECT_NEAR(pixel.y(), 540, 1e-2);
}

TEST_F(CameraInputs, ACameraWhereTheDefaultCameraStandsMatchesItExactly)
{
    applyEffect();
    const auto defaultCamera = activeInput();
    const math::Mat4F defaultProjection = defaultCamera->projection(utils::Frame{0});
    const math::Mat4F defaultView = defaultCamera->view(utils::Frame{0});
    // The zoom and z are exactly the float values the default camera produced, so every element
    // can match bit for bit.
    const hostsim::Layer& camera = addCamera(2666.6665, {{960, 540, -2666.6667f}, {0, 0, 0}, {0, 0, 0}});
    expectSameNumbers(layerInput(camera)->projection(utils::Frame{0}), defaultProjection, "projection");
    expectSameNumbers(layerInput(camera)->view(utils::Frame{0}), defaultView, "view");
    // The new layer sits on top and spans the frame, so the active search now picks it. The view
    // must still be the same numbers.
    expectSameNumbers(activeInput()->view(utils::Frame{0}), defaultView, "through the active camera");
}

class ActiveCameraSearch : public CameraInputs {
protected:
    // A camera whose span runs from `in` for `duration`, both in 60ths of a second (frames of 1/30 s).
    void spanning(double zoom, A_long in, A_long duration)
    {
        hostsim::Layer& camera = addCamera(zoom);
        // With frames of 1/30 s, an in point of 20/60 s falls exactly on frame 10, and 21/60 s
        // falls halfway between frames 10 and 11.
        camera.inPoint = {in, 60};
        camera.duration = {duration, 60};
    }
};

TEST_F(ActiveCameraSearch, FindsTheTopmostCameraWhoseVideoIsOnAndWhoseSpanHoldsTheFrame)
{
    // Each camera is known by its zoom; 0 stands for the default camera.
    const struct {
        const char* name;
        std::function<void()> setUp;
        A_long frame;
        double zoom;
    } cases[] = {
        {"no camera", [] {}, 5, 0},
        {"two spanning cameras",
         [this] {
             addCamera(2000);
             addCamera(1000);
         },
         5, 1000},
        {"video off on top",
         [this] {
             addCamera(2000);
             addCamera(1000).flags &= ~AEGP_LayerFlag_VIDEO_ACTIVE;
         },
         5, 2000},
        {"a light and footage above",
         [this] {
             addCamera(2000);
             // A light layer carries a zoom of 1000 here. It must still be skipped because only
             // camera layers count, as must the footage.
             host.project().addLayer(*comp, "Light", hostsim::lightLayer).streams[AEGP_LayerStream_ZOOM].value.one_d =
                 1000;
             host.project().addLayer(*comp, "Footage");
         },
         5, 2000},
        {"in point at the frame", [this] { spanning(1000, 20, 600); }, 10, 1000},
        {"in point after the frame", [this] { spanning(1000, 20, 600); }, 9, 0},
        {"out point at the frame", [this] { spanning(1000, 0, 20); }, 10, 0},
        {"out point after the frame", [this] { spanning(1000, 0, 20); }, 9, 1000},
        {"in point between frames 10 and 11, at 10", [this] { spanning(1000, 21, 600); }, 10, 1000},
        {"in point between frames 10 and 11, at 9", [this] { spanning(1000, 21, 600); }, 9, 0},
        {"out point between frames 10 and 11, at 10", [this] { spanning(1000, 0, 21); }, 10, 1000},
        {"out point between frames 10 and 11, at 11", [this] { spanning(1000, 0, 21); }, 11, 0},
        {"an ended camera above a spanning one",
         [this] {
             spanning(2000, 0, 600);
             // This camera lasts 10/60 s, ending before frame 5, so at frame 8 the search passes
             // down to the camera with zoom 2000.
             spanning(1000, 0, 10);
         },
         8, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh composition and clip layer, so no camera from an earlier case is
        // found.
        comp = &host.project().addComp(c.name, 1920, 1080, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        c.setUp();
        // Zoom 0 expects the default camera's 50/36 focal length.
        const float expected = c.zoom == 0 ? 1920.0f * (50.0f / 36.0f) : focalPixels(c.zoom);
        EXPECT_EQ(activeInput()->projection(utils::Frame{c.frame}).a[0], expected);
    }
}

TEST_F(CameraInputs, TheActiveCameraIsChosenAgainForEveryFrame)
{
    applyEffect();
    hostsim::Layer& first = addCamera(1000, {{100, 100, -1000}, {}, {}});
    // A duration of 10/30 s covers frames 0 to 9 only.
    first.duration = {10, 30};
    hostsim::Layer& second = addCamera(2000, {{800, 300, -1200}, {}, {0, 15, 0}});
    // Starts at frame 10, so the top camera is absent at frame 5 and the first camera is found
    // there.
    second.inPoint = {10, 30};
    const auto input = activeInput();
    EXPECT_EQ(input->projection(utils::Frame{5}).a[0], focalPixels(1000));
    EXPECT_EQ(input->projection(utils::Frame{15}).a[0], focalPixels(2000));
    expectClose(input->view(utils::Frame{5}), referenceView({{100, 100, -1000}, {}, {}}), "first");
    expectClose(input->view(utils::Frame{15}), referenceView({{800, 300, -1200}, {}, {0, 15, 0}}), "second");
    EXPECT_EQ(input->imageSize(), (utils::Dimensions{1920, 1080}));
}

TEST_F(CameraInputs, TheImageSizeIsTheCompositionsWhateverCameraIsFound)
{
    applyEffect();
    // Resizing the effect layer must not change the reported size, which follows the composition.
    layer->width = 1280;
    layer->height = 720;
    // This camera only starts at frame 20. The size is frame-free and stays the composition's
    // whether the default camera or this one would be found.
    addCamera(1000).inPoint = {20, 30};
    EXPECT_EQ(activeInput()->imageSize(), (utils::Dimensions{1920, 1080}));
    EXPECT_EQ(layerInput(addCamera(1000))->imageSize(), (utils::Dimensions{1920, 1080}));
}

TEST_F(CameraInputs, NothingIsKeptBetweenCalls)
{
    applyEffect();
    hostsim::Layer& camera = addCamera(1000, {{100, 100, -1000}, {}, {}});
    const auto input = layerInput(camera);
    const math::Mat4F before = input->view(utils::Frame{0});
    // The camera is moved and zoomed after the input was made, so the input must read the host
    // again on each call.
    place(camera, {{300, 100, -1000}, {}, {}});
    camera.streams[AEGP_LayerStream_ZOOM].value.one_d = 1200;
    expectClose(input->view(utils::Frame{0}), referenceView({{300, 100, -1000}, {}, {}}), "moved");
    EXPECT_NE(input->view(utils::Frame{0}), before);
    EXPECT_EQ(input->projection(utils::Frame{0}).a[0], focalPixels(1200));
}

class CustomCamera : public CameraInputs {
protected:
    const params::SolidWatchParams::CameraManager::FocalLength& focal() const
    {
        return params::SolidWatchParams::CameraManager::FocalLength::get();
    }
    const params::SolidWatchParams::CameraManager::PositionGroup& pose() const
    {
        return params::SolidWatchParams::CameraManager::PositionGroup::get();
    }

    // Picks the custom source and the committed lens mode on the effect before a test builds its
    // custom input.
    hostsim::EffectInstance& customEffect(EstimationMode lens, A_Time frameDuration = {1, 30})
    {
        auto& fx = applyEffect(frameDuration);
        setSource(fx, CameraSource::custom());
        setCommittedLens(fx, lens);
        return fx;
    }
};

TEST_F(CustomCamera, WithTheFixedLensTheZoomKeysPlayNoPart)
{
    auto& fx = customEffect(EstimationMode::FIXED);
    stream(fx, focal().fixed).value.one_d = 50;
    // The zoom keys run from 35 to 70 over frames 0 to 10. With the fixed lens every frame must
    // still give the 50 mm focal length.
    key(fx, focal().zoom, 0, 35);
    key(fx, focal().zoom, 10, 70);
    const auto input = customInput(fx);
    const math::Mat4F atStart = input->projection(utils::Frame{0});
    EXPECT_EQ(atStart.a[0], 1920.0f * (50.0f / 36.0f));
    for (int frame : {5, 10, 40}) {
        EXPECT_EQ(input->projection(utils::Frame{frame}), atStart) << frame;
    }
}

TEST_F(CustomCamera, WithTheZoomLensTheFocalLengthFollowsItsKeysOverTheFilmSize)
{
    auto& fx = customEffect(EstimationMode::ZOOM);
    // Keys of 35 and 70 interpolate to 52.5 at frame 5: 52.5/36 · 1920 = 2800.
    key(fx, focal().zoom, 0, 35);
    key(fx, focal().zoom, 10, 70);
    const auto input = customInput(fx);
    const math::Mat4F middle = input->projection(utils::Frame{5});
    EXPECT_EQ(middle.a[0], 1920.0f * (52.5f / 36.0f));
    EXPECT_FLOAT_EQ(middle.a[0], 2800.0f);
    expectClose(middle, projectionMatrix(2800, 1920, 1080, 1), "projection");
    // The film size changes after the input was made. At frame 10 the zoom is 70, so the focal
    // length becomes 70/24 · 1920 = 5600.
    stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d = 24;
    EXPECT_EQ(input->projection(utils::Frame{10}).a[0], 1920.0f * (70.0f / 24.0f));
}

TEST_F(CustomCamera, KeyedPoseRowsMoveTheView)
{
    auto& fx = customEffect(EstimationMode::FIXED);
    // Only X position and Y rotation are keyed. The others are constant, so at frame 5 the halfway
    // values are 200 and 15.
    key(fx, pose().positionX.enabled, 0, 100);
    key(fx, pose().positionX.enabled, 10, 300);
    stream(fx, pose().positionY.enabled).value.one_d = 250;
    stream(fx, pose().positionZ.enabled).value.one_d = -1800;
    key(fx, pose().rotationY.enabled, 0, 0);
    key(fx, pose().rotationY.enabled, 10, 30);
    stream(fx, pose().rotationX.enabled).value.one_d = -10;
    stream(fx, pose().rotationZ.enabled).value.one_d = 5;
    const auto input = customInput(fx);
    const struct {
        int frame;
        double x, rotationY;
    } cases[] = {{0, 100, 0}, {5, 200, 15}, {10, 300, 30}};
    for (const auto& c : cases) {
        const Matrix4d expected =
            (translation(worldPosition({c.x, 250, -1800})) * rotation({-10, c.rotationY, 5})).inverse();
        expectClose(input->view(utils::Frame{c.frame}), expected, "frame " + std::to_string(c.frame));
    }
}

TEST_F(CustomCamera, FramesAreReadAtUnroundedLayerTimesOnEveryLayer)
{
    // Frame 5 is 5005/30000 s; a time rounded to any coarser grid would land between the keys.
    auto& fx = customEffect(EstimationMode::ZOOM, {1001, 30000});
    auto& zoom = stream(fx, focal().zoom);
    zoom.insertKey({0, 30000}, value(35));
    // The neighbouring keys at 5005 and 5006 make 70 appear only at that exact time. Any rounded
    // time would read an interpolated value instead.
    zoom.insertKey({5005, 30000}, value(70));
    zoom.insertKey({5006, 30000}, value(10));
    EXPECT_EQ(customInput(fx)->projection(utils::Frame{5}).a[0], 1920.0f * (70.0f / 36.0f));

    // A camera layer is read at the same moment of the composition, in its own time.
    hostsim::Layer& camera = addCamera(1000);
    // The camera layer starts 1 s into the composition. Composition time 5005/30000 is therefore
    // layer time (5005 - 30000)/30000, where the keys are placed.
    camera.offset = {1, 1};
    auto& cameraZoom = camera.streams[AEGP_LayerStream_ZOOM];
    cameraZoom.insertKey({-30000, 30000}, value(1000));
    cameraZoom.insertKey({5005 - 30000, 30000}, value(3000));
    cameraZoom.insertKey({5006 - 30000, 30000}, value(1000));
    EXPECT_EQ(layerInput(camera)->projection(utils::Frame{5}).a[0], focalPixels(3000));
}

// A footage layer slid one second into the composition shows its frame f at 1 s + f: the camera that
// the tracker reads for frame f is the camera at that moment of the composition, whenever the camera
// layer itself starts. The camera's zoom and position are keyed by composition frame.
TEST_F(CameraInputs, ACameraIsReadAtTheMomentTheCompositionShowsTheEffectLayersFrame)
{
    const struct {
        const char* name;
        A_Time effectLayerStart;
        A_Time cameraStart;
    } cases[] = {
        {"both layers at 0", {0, 1}, {0, 1}},
        {"the footage a second later", {1, 1}, {0, 1}},
        {"the footage a second later, the camera half a second", {1, 1}, {1, 2}},
        {"the camera a second earlier than the composition", {0, 1}, {-1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        applyEffect({1, 30}, c.effectLayerStart);
        hostsim::Layer& camera = addCamera(1000);
        camera.offset = c.cameraStart;
        // Zoom and position by composition frame n: 1000 + 10 n pixels, and x = n.
        const double cameraStartFrames = 30.0 * c.cameraStart.value / c.cameraStart.scale;
        for (const A_long compFrame : {0, 30, 60, 90}) {
            // Layer time of composition frame n. For example, a camera starting at frame 15 holds
            // its key for composition frame 30 at its own frame 15.
            const A_Time own{static_cast<A_long>(compFrame - cameraStartFrames), 30};
            camera.streams[AEGP_LayerStream_ZOOM].insertKey(own, value(1000.0 + 10.0 * compFrame));
            AEGP_StreamVal2 position{};
            position.three_d = {static_cast<double>(compFrame), 0.0, -1000.0};
            camera.streams[AEGP_LayerStream_POSITION].insertKey(own, position);
        }
        const double effectStartFrames = 30.0 * c.effectLayerStart.value / c.effectLayerStart.scale;
        // The active search finds the same camera, so both inputs must read it at the same
        // composition moment.
        for (const auto& input : {layerInput(camera), activeInput()}) {
            for (const A_long frame : {0, 12, 30}) {
                SCOPED_TRACE(frame);
                // With the footage 1 s in, effect frame 12 is composition frame 42. The keys at 30
                // and 60 interpolate linearly to a zoom of 1420 and x = 42.
                const double compFrame = effectStartFrames + frame;
                EXPECT_NEAR(input->projection(utils::Frame{frame}).a[0], 1000.0 + 10.0 * compFrame, 1e-3);
                HostCamera expected;
                expected.position = {compFrame, 0.0, -1000.0};
                expectClose(input->view(utils::Frame{frame}), referenceView(expected), "view");
            }
        }
    }
}

class MissingObjects : public CameraInputs {};

TEST_F(MissingObjects, ADeletedCameraLayerFailsItsInputNamingIt)
{
    applyEffect();
    hostsim::Layer& camera = addCamera(1000);
    // The id is taken before deletion, since the layer reference is not used after deleteLayer.
    const ae::aegp::Layer::ID cameraId = idOf(camera);
    const auto input = layerInput(camera);
    host.deleteLayer(camera);
    // Only suite traffic from the failing calls below is counted by expectSuitesReleased.
    host.broker().clearEvents();
    for (const auto& call : std::initializer_list<std::function<void()>>{[&] { input->projection(utils::Frame{0}); },
                                                                         [&] { input->view(utils::Frame{0}); }}) {
        try {
            call();
            // Reached only when the call returned instead of throwing.
            ADD_FAILURE() << "no failure";
        } catch (const utils::IllegalStateException& e) {
            // The message must name the deleted camera's id.
            EXPECT_NE(std::string(e.what()).find(cameraId.toString()), std::string::npos) << e.what();
        }
    }
    expectSuitesReleased();
    // The size comes from the composition, so it survives the camera's deletion.
    EXPECT_EQ(input->imageSize(), (utils::Dimensions{1920, 1080})) << "the composition is still there";
}

TEST_F(MissingObjects, ADeletedEffectLayerOrEffectFailsEveryCall)
{
    auto& fx = applyEffect();
    setSource(fx, CameraSource::custom());
    const hostsim::Layer& camera = addCamera(1000);
    // All three inputs are made while the effect and its layer still exist.
    const std::shared_ptr<TrackerCameraInput> inputs[] = {activeInput(), layerInput(camera), customInput(fx)};
    host.removeEffect(fx);
    // Removing the effect fails only the custom input, which reads the effect's parameters.
    EXPECT_THROW(inputs[2]->projection(utils::Frame{0}), framework::effect::InstanceGoneException);
    EXPECT_THROW(inputs[2]->view(utils::Frame{0}), framework::effect::InstanceGoneException);

    // Deleting the effect layer then makes every input throw IllegalStateException. This includes
    // the custom input, whose effect is already gone.
    host.deleteLayer(*layer);
    host.broker().clearEvents();
    for (const auto& input : inputs) {
        EXPECT_THROW(input->projection(utils::Frame{0}), utils::IllegalStateException);
        EXPECT_THROW(input->view(utils::Frame{0}), utils::IllegalStateException);
    }
    // Unlike the deleted camera case, the size now fails as well.
    EXPECT_THROW(inputs[0]->imageSize(), utils::IllegalStateException);
    expectSuitesReleased();
}

TEST_F(MissingObjects, TheCoreGetsAnEmptySizeAndIdentityMatricesAndOneErrorLinePerCall)
{
    componentstest::LogCapture log;
    applyEffect();
    const auto input = activeInput();
    host.deleteLayer(*layer);
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        // The wrapper exists only inside this lifetime, so every call through it happens within
        // the lambda.
        wn_TrackerCameraInput* core = corvane::wn::toWnTrackerCameraInput(input, lifetime);
        // No exception reaches the core: a failed call returns an empty size or an identity
        // matrix.
        const wn_ImageSize size = core->imageSize(core->data);
        EXPECT_EQ(size.width, 0u);
        EXPECT_EQ(size.height, 0u);
        EXPECT_EQ(corvane::wn::toMat4F(core->projection(core->data, 3)), math::Mat4F::IDENTITY);
        EXPECT_EQ(corvane::wn::toMat4F(core->view(core->data, 3)), math::Mat4F::IDENTITY);
    });
    const auto errors = log.linesAt("Error");
    // Three failed calls above, with one error line each; every line names the effect layer.
    ASSERT_EQ(errors.size(), 3u);
    for (const std::string& line : errors) {
        EXPECT_NE(line.find(effectLayerId().toString()), std::string::npos) << line;
    }
}

} // namespace
