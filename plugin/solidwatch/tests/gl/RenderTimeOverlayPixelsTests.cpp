// The effect's render-time overlay on real GL through the simulated host's Smart Render: the tracked
// cube's outline, predicted from the tracker's own matrices, lands on the layer pixels it projects to
// over the input, which shows everywhere else.
#include "StateFixture.h"

#include "RenderTest.h"

#include "components/utils/GeoRenderConfig.h"
#include "corvane/wn/PoseMath.h"
#include "math/Vec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace solidwatchtest;

// Layer size in pixels, 320 by 240; the fixture is built with it, and every corner and pixel loop
// below is bounded by it.
constexpr A_long W = 320;
constexpr A_long H = 240;
// PF_Pixel8 is ordered alpha, red, green, blue, so this is an opaque grey. It fills every input
// frame, and an output pixel equal to it byte for byte counts as untouched input.
const PF_Pixel8 grey{255, 90, 100, 110};

struct Point {
    double x, y;
};

// Andrew's monotone chain; the outline of the projected corners.
std::vector<Point> convexHull(std::vector<Point> points)
{
    // Monotone chain needs the points in lexicographic order, x first and then y for ties.
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto cross = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    // The lower and upper chains together hold at most 2n points, so the hull can be written in
    // place without growing.
    std::vector<Point> hull(2 * points.size());
    std::size_t k = 0;
    for (const Point p : points) {
        // Pops while the last turn is not counter-clockwise; because the test is <= 0, collinear
        // points drop out and the hull stays strictly convex.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // Walks back from the second-to-last point to the first to build the upper chain. Popping
    // stops at t, so the finished lower chain is never undone.
    for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    // The upper chain ends on the first point again, so that duplicate is cut. For example, the
    // four corners of a square give a hull of 4.
    hull.resize(k - 1);
    return hull;
}

double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    // t is where p projects onto the line through a and b, clamped so that it falls on the
    // segment. For example, p=(2,1), a=(0,0), b=(4,0) gives t=0.5 and a distance of 1.
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Whether `p` lies inside the counter-clockwise convex polygon, or nearer than `margin` to its outline.
bool insideOrNear(const std::vector<Point>& hull, Point p, double margin)
{
    // The sign test below uses the same orientation as the cross product in convexHull, so a point
    // inside the hull is on the non-negative side of every edge.
    bool inside = true;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Point a = hull[i], b = hull[(i + 1) % hull.size()];
        // Nearness wins: a point just outside the outline but within margin still counts, which
        // keeps line width and anti-aliasing out of the untouched-input check.
        if (distanceToSegment(p, a, b) < margin) {
            return true;
        }
        inside = inside && (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0;
    }
    return inside;
}

class RenderTimeOverlayPixels : public StateFixture {
protected:
    // The fixture's layer is W by H, the same size the projected corners are checked against.
    RenderTimeOverlayPixels() : StateFixture({W, H}) {}

    void SetUp() override
    {
        // Shared GL resources are set up before the fixture and released after it, in TearDown's
        // reverse order.
        rendertest::setUpSharedResources();
        StateFixture::SetUp();
        // The primitive popup value is one higher than the option's enum value.
        stream(*fx, params::SolidWatchParams::GeoManager::Primitive::get().root).value.one_d =
            static_cast<int>(GeoManager::PrimitiveOption::CUBE) + 1;
        const params::AppearanceParameters& ids = params::AppearanceParameters::get();
        // Draws the wireframe as the effect at full opacity, with no adaptive opacity or lighting
        // and a 2-pixel line, so drawn pixels come near the configured wireframe colour.
        stream(*fx, ids.renderWireframeAsEffect).value = value(1);
        stream(*fx, ids.wireframeOpacity).value = value(1);
        stream(*fx, ids.adaptiveOpacity).value = value(0);
        stream(*fx, ids.litWireframe).value = value(0);
        stream(*fx, ids.lineWidth).value = value(2);
        // The overlay hook forwards to the plug-in's real drawing, so the render goes through the
        // code under test.
        plugin->overlay = [this](const utils::Lifetime& scratch, framework::effect::PFEffect& effect) {
            return plugin->real.drawOverlay(scratch, effect);
        };
        // Every input frame is filled entirely with grey; any other output colour must come from
        // the overlay.
        layer->frames = [](A_long, hostsim::World& world) {
            for (A_long y = 0; y < world.height(); ++y) {
                for (A_long x = 0; x < world.width(); ++x) {
                    world.pixel8(x, y) = grey;
                }
            }
        };
    }
    void TearDown() override
    {
        StateFixture::TearDown();
        rendertest::tearDownSharedResources();
    }

    // Keys the cube at frame 0, `distance` in front of the camera and `up` above its axis (camera units),
    // turned a little so that three faces show; answers its 8 corners in layer pixels (y down).
    std::vector<Point> placeCube(float distance, float up)
    {
        std::vector<Point> corners;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider().mutateTracker(effect, [&](corvane::wn::MutableTracker& tracker) {
                const utils::Frame frame{0};
                // Places the cube in camera coordinates, turned by (0.35, 0.5, 0) and moved to (0,
                // up, -distance), then takes it back to world space with the inverse view matrix.
                const math::Mat4F pose = math::times(
                    math::inverse(tracker.viewMat(frame)),
                    math::fromRotationAndTranslation(math::Vec3F(0.35f, 0.5f, 0.0f), math::Vec3F(0, up, -distance)));
                tracker.setKeyframe(frame, pose);
            });
            provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                const utils::Frame frame{0};
                // Projection times view times model, taken from the tracker itself, so the
                // expected corners follow whatever matrices it uses.
                const math::Mat4F mvp =
                    math::times(tracker.projectionMat(frame), math::times(tracker.viewMat(frame), tracker.modelMat(frame)));
                const corvane::wn::Vec3List points = *tracker.geoVertices(effect.lifetime());
                // Each geometry vertex goes through mvp in homogeneous form. Dividing by w gives
                // image coordinates, which are used directly as layer pixels.
                for (std::int32_t i = 0; i < points.size(); ++i) {
                    const wn_vec3& p = points.data()[i];
                    const math::Vec4F q = mvp.times(math::Vec4F(p.x, p.y, p.z, 1));
                    // Image coordinates have y up; layer rows count down from the top.
                    corners.push_back({q.x() / q.w(), H - q.y() / q.w()});
                }
                return 0;
            });
            // The wireframe colour is read from the same render config the effect uses, turned
            // into an opaque 8-bit pixel.
            const components::draw::GeoRenderConfig config = components::utils::getGeoRenderConfig(effect);
            wire = PF_Pixel8{255, static_cast<A_u_char>(std::lround(config.wireframeColor.r * 255)),
                             static_cast<A_u_char>(std::lround(config.wireframeColor.g * 255)),
                             static_cast<A_u_char>(std::lround(config.wireframeColor.b * 255))};
        });
        return corners;
    }

    // Compares all four bytes, alpha included, so only exactly untouched pixels pass.
    static bool same(const PF_Pixel8& a, const PF_Pixel8& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    // Ignores alpha and allows a per-channel difference, for anti-aliased line pixels.
    static bool near(const PF_Pixel8& a, const PF_Pixel8& b, int tolerance)
    {
        return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
            std::abs(a.blue - b.blue) <= tolerance;
    }

    PF_Pixel8 wire{};
};

TEST_F(RenderTimeOverlayPixels, TheOutlineOfTheCubeLandsOnItsProjectedEdgesAndTheInputShowsElsewhere)
{
    const std::vector<Point> hull = convexHull(placeCube(600, 0));
    // A cube showing three faces projects to a hexagon; at least 4 hull points rules out a
    // degenerate projection.
    ASSERT_GE(hull.size(), 4u);
    for (const Point p : hull) {
        // The 5-pixel margin keeps the 3x3 neighbourhood checks and the 3-pixel margin checks
        // inside the layer.
        ASSERT_TRUE(p.x > 5 && p.x < W - 5 && p.y > 5 && p.y < H - 5) << "the cube fits the layer";
    }
    // The tolerance of 60 is wider than the 40 used for edges, so a grey pixel can never pass as a
    // wireframe pixel.
    ASSERT_FALSE(near(wire, grey, 60)) << "the wireframe colour must stand out from the input";

    hostsim::Host::RenderResult rendered = host.smartRender(*fx);
    ASSERT_EQ(rendered.renderErr, PF_Err_NONE) << host.lastReturnMessage();
    hostsim::World& out = *rendered.output;

    // The outline's edges are edges of faces that nothing hides: the middle of each is drawn.
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Point a = hull[i], b = hull[(i + 1) % hull.size()];
        // The midpoint is floored to a pixel. Searching its 3x3 neighbourhood covers rounding and
        // the 2-pixel line width.
        const auto x = static_cast<A_long>(std::floor((a.x + b.x) / 2));
        const auto y = static_cast<A_long>(std::floor((a.y + b.y) / 2));
        bool drawn = false;
        for (A_long dy = -1; dy <= 1; ++dy) {
            for (A_long dx = -1; dx <= 1; ++dx) {
                drawn = drawn || near(out.pixel8(x + dx, y + dy), wire, 40);
            }
        }
        EXPECT_TRUE(drawn) << "edge " << i << " at " << x << ", " << y << ": " << int(out.pixel8(x, y).red) << " "
                           << int(out.pixel8(x, y).green) << " " << int(out.pixel8(x, y).blue);
    }
    // Three pixels or more outside the outline, the input is untouched.
    int checked = 0;
    for (A_long y = 0; y < H; ++y) {
        for (A_long x = 0; x < W; ++x) {
            // Tests the pixel's centre, at x+0.5 and y+0.5, against the outline with a 3-pixel
            // margin.
            if (!insideOrNear(hull, {x + 0.5, y + 0.5}, 3)) {
                ++checked;
                EXPECT_TRUE(same(out.pixel8(x, y), grey)) << x << ", " << y;
            }
        }
    }
    // More than half of the 76800 pixels must have been checked, so an oversized hull cannot make
    // the test pass with few checks.
    EXPECT_GT(checked, W * H / 2);
}

TEST_F(RenderTimeOverlayPixels, ACubeInTheUpperHalfOfTheFrameShowsInTheUpperHalfOfTheOutput)
{
    // 110 camera units above the axis.
    const std::vector<Point> corners = placeCube(600, 110);
    for (const Point p : corners) {
        // Every corner must be above row 116, which is 4 pixels clear of the middle row.
        ASSERT_LT(p.y, H / 2.0 - 4) << "the cube lies in the upper half";
    }
    hostsim::Host::RenderResult rendered = host.smartRender(*fx);
    ASSERT_EQ(rendered.renderErr, PF_Err_NONE) << host.lastReturnMessage();
    int upper = 0, lower = 0;
    for (A_long y = 0; y < H; ++y) {
        for (A_long x = 0; x < W; ++x) {
            // Counts any non-grey pixel by half; rows 0 to 119 are the upper half.
            if (!same(rendered.output->pixel8(x, y), grey)) {
                (y < H / 2 ? upper : lower) += 1;
            }
        }
    }
    EXPECT_GT(upper, 0);
    EXPECT_EQ(lower, 0) << "rows flipped";
}

TEST_F(RenderTimeOverlayPixels, RendersOnTwoThreadsWhileTheMainThreadEditsGiveTheSamePixels)
{
    // The single render of the placed cube is the reference for the concurrent renders.
    placeCube(600, 0);
    hostsim::Host::RenderResult alone = host.smartRender(*fx);
    ASSERT_EQ(alone.renderErr, PF_Err_NONE) << host.lastReturnMessage();

    // Both jobs start before the edit, so they run while the main thread changes the tracker.
    hostsim::Host::RenderJob first = host.startSmartRender(*fx);
    hostsim::Host::RenderJob second = host.startSmartRender(*fx);
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider().mutateTracker(effect, [](corvane::wn::MutableTracker& tracker) {
            // Keys frame 9 with frame 0's model matrix, which leaves frame 0's pose unchanged. Any
            // pixel difference therefore comes from rendering during the edit, not from the edit
            // itself.
            tracker.setKeyframe(utils::Frame{9}, tracker.modelMat(utils::Frame{0}));
        });
    });
    for (hostsim::Host::RenderJob* job : {&first, &second}) {
        hostsim::Host::RenderResult together = job->wait();
        ASSERT_EQ(together.renderErr, PF_Err_NONE);
        for (A_long y = 0; y < H; ++y) {
            for (A_long x = 0; x < W; ++x) {
                ASSERT_TRUE(same(together.output->pixel8(x, y), alone.output->pixel8(x, y))) << x << ", " << y;
            }
        }
    }
}

} // namespace
