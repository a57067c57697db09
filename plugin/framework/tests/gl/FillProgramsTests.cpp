// The fill programs judged by their pixels: triangles drawn into the shared framebuffer without
// blending, so the bytes read back are the fragment colours themselves.
#include "Drawing.h"
#include "RenderTest.h"

#include "gl_testing/PixelComparison.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace rendertest;
using namespace opengl;
using framework::OverlayProgram;
using gltest::BGRA;
using math::Vec4F;

constexpr int width = 48;
constexpr int height = 40;
const Vec4F color{0.2f, 0.4f, 0.6f, 0.8f};
constexpr BGRA colorBytes = {153, 102, 51, 204};
constexpr BGRA transparentColorBytes = {153, 102, 51, 0};

// Counter-clockwise corners in clip coordinates, at one depth.
std::vector<float> triangleAt(float z)
{
    return {-0.6f, -0.5f, z, 0.7f, -0.3f, z, -0.2f, 0.8f, z};
}

const std::array<Vec4F, 3> clipCorners = {Vec4F{-0.6f, -0.5f, 0, 1}, Vec4F{0.7f, -0.3f, 0, 1},
                                          Vec4F{-0.2f, 0.8f, 0, 1}};

enum class Fill { Triangles, IgnoredFaces };

// Draws the corners with identity matrices and `color`; the ignored-faces program gets one flag a corner.
std::vector<std::uint8_t> drawTriangle(Fill fill, const std::vector<float>& positions,
                                       const std::vector<float>& flags = {})
{
    return inSharedContext([=] {
        const OverlayProgram& program = fill == Fill::Triangles
            ? static_cast<const OverlayProgram&>(**framework::trianglesProgram().resource())
            : **framework::ignoredFacesProgram().resource();
        std::vector<Attribute> attributes = {{"vPos", 3, false, positions}};
        if (fill == Fill::IgnoredFaces) {
            attributes.push_back({"vHighlightingEnabled", 1, false, flags});
        }
        return drawAndRead(program, Primitive::Triangles, attributes, width, height, false, [&] {
            for (const auto* matrix :
                 {&program.viewport, &program.ae, &program.projection, &program.view, &program.model}) {
                *matrix = GLMat4{math::Mat4F::IDENTITY};
            }
            program.color = GLVec4{color};
        });
    });
}

class FillProgramPixels : public SharedResourcesTest {};

// With every matrix the identity a position is its own clip position (x, y, z, 1): the triangle lands
// where its corners say, and one beyond the far plane is clipped away.
TEST_F(FillProgramPixels, WithIdentityMatricesPositionsAreClipPositions)
{
    for (const Fill fill : {Fill::Triangles, Fill::IgnoredFaces}) {
        const std::string name = fill == Fill::Triangles ? "triangles" : "ignored faces";
        const std::vector<float> flags(3, 1.0f);
        const gltest::TriangleComparison drawn = gltest::compareWithTriangle(
            drawTriangle(fill, triangleAt(0.5f), flags), width, height, clipCorners, colorBytes, {0, 0, 0, 0});
        EXPECT_EQ(drawn.mismatches, 0) << name << ": " << drawn.firstMismatch;
        EXPECT_GT(drawn.inside, 250) << name;
        EXPECT_GT(drawn.outside, 600) << name;

        const std::vector<std::uint8_t> beyond = drawTriangle(fill, triangleAt(1.5f), flags);
        EXPECT_EQ(std::count(beyond.begin(), beyond.end(), 0), static_cast<long>(beyond.size())) << name;
    }
}

// A corner is highlighted only when its flag exceeds 0.1; otherwise it keeps the colour's red, green
// and blue with alpha 0.
TEST_F(FillProgramPixels, IgnoredFacesShowTheColourOnlyWhereTheFlagExceedsATenth)
{
    struct Row {
        float flag;
        BGRA bytes;
    };
    for (const Row row : {Row{0.1f, transparentColorBytes}, Row{std::nextafter(0.1f, 1.0f), colorBytes},
                          Row{1, colorBytes}, Row{0, transparentColorBytes}}) {
        const gltest::TriangleComparison drawn = gltest::compareWithTriangle(
            drawTriangle(Fill::IgnoredFaces, triangleAt(0), std::vector<float>(3, row.flag)), width, height,
            clipCorners, row.bytes, {0, 0, 0, 0});
        EXPECT_EQ(drawn.mismatches, 0) << "flag " << row.flag << ": " << drawn.firstMismatch;
    }
}

// Corners with different flags blend across the triangle: alpha follows the first corner's weight.
TEST_F(FillProgramPixels, CornersWithDifferentFlagsBlendAcrossTheTriangle)
{
    const std::vector<std::uint8_t> pixels = drawTriangle(Fill::IgnoredFaces, triangleAt(0), {1, 0, 0});
    std::array<std::array<double, 2>, 3> window{};
    for (std::size_t i = 0; i < 3; ++i) {
        window[i] = {(clipCorners[i].x() + 1.0) * width / 2, (clipCorners[i].y() + 1.0) * height / 2};
    }
    // Twice the signed area of (a, b, p).
    const auto area = [](const std::array<double, 2>& a, const std::array<double, 2>& b, double px, double py) {
        return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
    };
    const double whole = area(window[0], window[1], window[2][0], window[2][1]);
    int compared = 0;
    int mismatches = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const double x = column + 0.5;
            const double y = row + 0.5;
            const double w0 = area(window[1], window[2], x, y) / whole;
            const double w1 = area(window[2], window[0], x, y) / whole;
            const double w2 = area(window[0], window[1], x, y) / whole;
            if (std::min({w0, w1, w2}) < 0.05) {
                continue;
            }
            ++compared;
            const BGRA bytes = gltest::pixelAt(pixels, width, column, row);
            const int alpha = static_cast<int>(std::lround(255 * color.w() * w0));
            if (std::abs(int(bytes[3]) - alpha) > 1 || BGRA{bytes[0], bytes[1], bytes[2], 0} != transparentColorBytes) {
                ++mismatches;
            }
        }
    }
    EXPECT_GT(compared, 200);
    EXPECT_EQ(mismatches, 0);
}

} // namespace
