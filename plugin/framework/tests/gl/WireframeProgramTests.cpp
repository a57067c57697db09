// The wireframe program judged by its pixels: edges drawn into the shared framebuffer with the
// overlay's blending and compared with the line's coverage, colour and lighting computed here from
// the line's geometry.
#include "Drawing.h"
#include "RenderTest.h"

#include "gl_testing/PixelComparison.h"
#include "opengl/GL.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace rendertest;
using namespace opengl;
using framework::WireframeProgram;
using gltest::BGRA;
using math::Mat4F;
using math::Vec3F;
using math::Vec4F;

constexpr int width = 64;
constexpr int height = 40;

PointLight lightAt(Vec3F position)
{
    return PointLight{GLVec3{position},  GLFloat{1},        GLFloat{0},       GLFloat{0},
                      GLVec3{{0, 0, 0}}, GLVec3{{1, 1, 1}}, GLVec3{{1, 1, 1}}};
}

// Far along +z or -z of the edges below: straight along a normal (0, 0, 1), or straight behind it.
const PointLight inFront = lightAt({25, 20.5f, 1e4f});
const PointLight behind = lightAt({25, 20.5f, -1e4f});

struct EdgeScene {
    // Two points an edge, and a normal for each point.
    std::vector<float> positions;
    std::vector<float> normals;
    Mat4F viewport = pixelsToClip(width, height);
    Mat4F ae = Mat4F::IDENTITY;
    Mat4F projection = Mat4F::IDENTITY;
    Mat4F view = Mat4F::IDENTITY;
    Mat4F model = Mat4F::IDENTITY;
    Vec4F color{1, 1, 1, 1};
    bool lit = false;
    bool backfaceCulling = false;
    std::array<PointLight, 3> lights{behind, behind, behind};
    float lineWidth = 3;
};

// A horizontal edge through the centres of row 20, from x 10.3 to 40.3, facing +z.
EdgeScene horizontalEdge()
{
    EdgeScene scene;
    scene.positions = {10.3f, 20.5f, 0, 40.3f, 20.5f, 0};
    scene.normals = {0, 0, 1, 0, 0, 1};
    return scene;
}

std::vector<std::uint8_t> draw(const EdgeScene& scene)
{
    return inSharedContext([scene] {
        const WireframeProgram& program = **framework::wireframeProgram().resource();
        return drawAndRead(program, Primitive::Lines,
                           {{"vPos", 3, false, scene.positions}, {"vNorm", 3, true, scene.normals}}, width, height,
                           true, [&] {
                               program.viewport = GLMat4{scene.viewport};
                               program.ae = GLMat4{scene.ae};
                               program.projection = GLMat4{scene.projection};
                               program.view = GLMat4{scene.view};
                               program.model = GLMat4{scene.model};
                               program.color = GLVec4{scene.color};
                               program.lit = GLBool{scene.lit};
                               program.backfaceCulling = GLBool{scene.backfaceCulling};
                               program.pointLights = GLArray3<PointLight>{scene.lights};
                               program.uViewPort = GLVec2{{float(width), float(height)}};
                               program.uLineWidth = GLFloat{scene.lineWidth};
                           });
    });
}

// What the overlay's blending leaves over transparent black: the colour times alpha times coverage,
// and alpha times coverage, as bytes.
BGRA blended(Vec4F color, double coverage)
{
    const auto byte = [](double value) { return static_cast<std::uint8_t>(std::lround(255 * value)); };
    const double alpha = color.w() * coverage;
    return {byte(color.z() * alpha), byte(color.y() * alpha), byte(color.x() * alpha), byte(alpha)};
}

// Bytes that may differ by GL's rounding of a value halfway between two bytes.
bool withinOne(const BGRA& actual, const BGRA& expected)
{
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::abs(int(actual[i]) - int(expected[i])) > 1) {
            return false;
        }
    }
    return true;
}

// The coverage of a pixel centre at `distance` from the centre line of a line of half-width w.
double coverage(double distance, double w)
{
    const double feather = std::min(w * 0.8, 2.0);
    if (distance > w) {
        return 0;
    }
    return distance > w - feather ? (w - distance) / feather : 1;
}

struct ImageComparison {
    int mismatches = 0;
    std::string first;
};

// Every pixel against `expected` (column, row), each byte within one.
ImageComparison compare(const std::vector<std::uint8_t>& pixels, const std::function<BGRA(int, int)>& expected)
{
    ImageComparison result;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const BGRA actual = gltest::pixelAt(pixels, width, column, row);
            const BGRA wanted = expected(column, row);
            if (!withinOne(actual, wanted) && result.mismatches++ == 0) {
                result.first = "pixel " + std::to_string(column) + ", " + std::to_string(row) + ": got alpha " +
                    std::to_string(actual[3]) + ", want " + std::to_string(wanted[3]);
            }
        }
    }
    return result;
}

class WireframeProgramPixels : public SharedResourcesTest {};

// The quad reaches w pixels to each side and w / 2 past each end; coverage falls to 0 over the outer
// min(0.8 w, 2) pixels of each side.
TEST_F(WireframeProgramPixels, EdgesAreWideQuadsWithCapsAndFeatheredSides)
{
    struct Row {
        float lineWidth;
        double feather;
    };
    for (const Row row : {Row{1, 0.8}, Row{2, 1.6}, Row{2.5f, 2.0}, Row{3, 2.0}, Row{4, 2.0}}) {
        EdgeScene scene = horizontalEdge();
        scene.lineWidth = row.lineWidth;
        const double w = row.lineWidth;
        const double caps = w * 0.5;
        ASSERT_EQ(std::min(w * 0.8, 2.0), row.feather);
        const ImageComparison drawn = compare(draw(scene), [&](int column, int r) {
            const double x = column + 0.5;
            const bool alongTheEdge = x >= 10.3 - caps && x <= 40.3 + caps;
            return blended(scene.color, alongTheEdge ? coverage(std::abs(r + 0.5 - 20.5), w) : 0);
        });
        EXPECT_EQ(drawn.mismatches, 0) << "line width " << w << ", " << drawn.first;
    }

    // Exactly as stated for width 3: rows at distance 0 and 1 full, 2 half, 3 nothing; caps 1.5 px.
    const std::vector<std::uint8_t> pixels = draw(horizontalEdge());
    std::vector<int> column25;
    for (int row = 16; row <= 25; ++row) {
        column25.push_back(gltest::pixelAt(pixels, width, 25, row)[3]);
    }
    EXPECT_EQ(column25, (std::vector<int>{0, 0, 128, 255, 255, 255, 128, 0, 0, 0}));
    EXPECT_EQ(gltest::pixelAt(pixels, width, 8, 20)[3], 0);
    EXPECT_EQ(gltest::pixelAt(pixels, width, 9, 20)[3], 255);
    EXPECT_EQ(gltest::pixelAt(pixels, width, 41, 20)[3], 255);
    EXPECT_EQ(gltest::pixelAt(pixels, width, 42, 20)[3], 0);
}

// Without lighting the line shows `color` whatever the lights and normals; with it, the sum over the
// three lights of diffuse x max(N.L, 0) x color, not clamped. Checked at the centre row and at the
// row of coverage 0.5.
TEST_F(WireframeProgramPixels, LightingSumsTheThreePointLightsWithoutClamping)
{
    const Vec4F someColor{0.2f, 0.4f, 0.6f, 1};
    struct Row {
        std::string name;
        bool lit;
        std::array<PointLight, 3> lights;
        Vec4F color;
        // The red, green and blue the lights give before blending, as a factor of the colour's.
        double lightFactor;
    };
    const Row rows[] = {
        {"unlit, lights in front", false, {inFront, inFront, inFront}, someColor, 1},
        {"unlit, lights behind", false, {behind, behind, behind}, someColor, 1},
        {"lit by the last light only", true, {behind, behind, inFront}, someColor, 1},
        {"lit by none", true, {behind, behind, behind}, someColor, 0},
        {"lit by none, half opaque", true, {behind, behind, behind}, {1, 1, 1, 0.5f}, 0},
        // 2 x 0.5 reaches 1 after blending; a clamp to 1 in the shader would give 0.5.
        {"two lights, half opaque", true, {inFront, behind, inFront}, {1, 1, 1, 0.5f}, 2},
    };
    for (const Row& row : rows) {
        EdgeScene scene = horizontalEdge();
        scene.lit = row.lit;
        scene.lights = row.lights;
        scene.color = row.color;
        // Unlit, the normals play no part: point them away from every light.
        if (!row.lit) {
            scene.normals = {0.6f, 0, -0.8f, -0.6f, 0, -0.8f};
        }
        const std::vector<std::uint8_t> pixels = draw(scene);
        const Vec4F shown{row.color.x() * float(row.lightFactor), row.color.y() * float(row.lightFactor),
                          row.color.z() * float(row.lightFactor), row.color.w()};
        const auto clampedBlend = [&](double coverage) {
            BGRA bytes = blended(shown, coverage);
            for (std::size_t i = 0; i < 3; ++i) {
                const double value = std::min(1.0, double(shown.a[2 - i]) * shown.w() * coverage);
                bytes[i] = static_cast<std::uint8_t>(std::lround(255 * value));
            }
            return bytes;
        };
        EXPECT_PRED2(withinOne, gltest::pixelAt(pixels, width, 25, 20), clampedBlend(1)) << row.name;
        EXPECT_PRED2(withinOne, gltest::pixelAt(pixels, width, 25, 22), clampedBlend(0.5)) << row.name;
    }
}

// The back-face test runs per fragment on the interpolated normal: with a normal turning from the
// camera to away from it along the edge, only the part that faces the camera is drawn.
TEST_F(WireframeProgramPixels, BackfaceCullingDiscardsFragmentsWhoseNormalFacesAway)
{
    struct Row {
        std::string name;
        bool backfaceCulling;
        float firstNormalZ;
        float secondNormalZ;
        bool leftDrawn;
        bool rightDrawn;
    };
    const Row rows[] = {
        {"culling, facing the camera", true, 1, 1, true, true},
        {"culling, facing away", true, -1, -1, false, false},
        {"no culling, facing away", false, -1, -1, true, true},
        {"culling, turning away", true, 1, -1, true, false},
    };
    for (const Row& row : rows) {
        EdgeScene scene = horizontalEdge();
        // The camera looks down -z at the edge 10 units away; projection undoes the view's shift.
        scene.view = Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -10, 0, 0, 0, 1);
        scene.projection = Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10, 0, 0, 0, 1);
        scene.backfaceCulling = row.backfaceCulling;
        scene.normals = {0, 0, row.firstNormalZ, 0, 0, row.secondNormalZ};
        const std::vector<std::uint8_t> pixels = draw(scene);
        EXPECT_EQ(gltest::pixelAt(pixels, width, 15, 20)[3], row.leftDrawn ? 255 : 0) << row.name;
        EXPECT_EQ(gltest::pixelAt(pixels, width, 35, 20)[3], row.rightDrawn ? 255 : 0) << row.name;
    }
}

// An edge from in front of the camera to behind it is drawn from its visible end out of the window
// on its own side; divided by the negative w of the end behind, it would point to the mirrored side.
TEST_F(WireframeProgramPixels, AnEdgeReachingBehindTheCameraIsDrawnOnlyOnItsVisibleSide)
{
    // The same scene in units of one and of a thousandth: the end cut off behind the camera must not
    // land so far out that its window position loses the pixel.
    for (const float scale : {1.0f, 1000.0f}) {
        constexpr float near = 0.1f;
        const float far = 1000 * scale;
        EdgeScene scene;
        scene.viewport = Mat4F::IDENTITY;
        // 90 degrees high: w = -z, and a camera-space point (x, y, z) lands at (x height / width, y) / -z.
        scene.projection =
            Mat4F::fromRowMajorArgs(float(height) / width, 0, 0, 0, 0, 1, 0, 0, 0, 0, (far + near) / (near - far),
                                    2 * far * near / (near - far), 0, 0, -1, 0);
        // The visible end lands on pixel centre (40.5, 20.5); along the edge y / -z stays fixed, so the
        // edge runs along row 20 towards the right border, which it leaves before the near plane.
        const float x0 = (40.5f / width * 2 - 1) * 2 * width / height * scale;
        const float y0 = (20.5f / height * 2 - 1) * 2 * scale;
        scene.positions = {x0, y0, -2 * scale, x0, -y0, 2 * scale};
        scene.normals = {0, 0, 1, 0, 0, 1};

        const ImageComparison drawn = compare(draw(scene), [&](int column, int row) {
            return blended(scene.color, column + 0.5 >= 40.5 - 1.5 ? coverage(std::abs(row + 0.5 - 20.5), 3) : 0);
        });
        EXPECT_EQ(drawn.mismatches, 0) << "scale " << scale << ", " << drawn.first;
    }
}

TEST_F(WireframeProgramPixels, AnEdgeWhoseEndsMeetOnScreenDrawsNothing)
{
    EdgeScene scene = horizontalEdge();
    // Both ends on one window point, at different depths.
    scene.positions = {25.5f, 20.5f, 0.5f, 25.5f, 20.5f, -0.5f};
    const std::vector<std::uint8_t> pixels = draw(scene);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size()));
}

TEST_F(WireframeProgramPixels, WritingThePointLightsUploadsTwentyOneLeaves)
{
    std::map<std::string, int> names;
    glCalls.take();
    inSharedContext([] {
        const WireframeProgram& program = **framework::wireframeProgram().resource();
        gl.UseProgram(*program.programId());
        program.pointLights = GLArray3<PointLight>{{inFront, behind, inFront}};
    });
    int uploads = 0;
    for (const std::string& line : glCalls.take()) {
        const std::string lookup = "D|glGetUniformLocation(";
        if (line.rfind(lookup, 0) == 0) {
            const std::size_t nameStart = line.find(", ") + 2;
            ++names[line.substr(nameStart, line.find(')', nameStart) - nameStart)];
        } else if (line.rfind("D|glUniform", 0) == 0) {
            ++uploads;
        }
    }
    std::map<std::string, int> expected;
    for (const std::string index : {"0", "1", "2"}) {
        for (const std::string field :
             {"position", "constant", "linear", "quadratic", "ambient", "diffuse", "specular"}) {
            expected["pointLights[" + index + "]." + field] = 1;
        }
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(uploads, 21);
}

} // namespace
