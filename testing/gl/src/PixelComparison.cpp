// Pixel comparisons.
#include "gl_testing/PixelComparison.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gltest {
namespace {

// A position in window coordinates, in pixels, with y growing upwards from the bottom row.
struct Point {
    double x;
    double y;
};

// Signed distance of p from the line a->b, positive on its left.
double leftDistance(Point a, Point b, Point p)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // Dividing the cross product by the edge's length turns it into a distance in pixels, so the
    // one-pixel margin below can be measured against it.
    return (dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
}

} // namespace

BGRA pixelAt(const std::vector<std::uint8_t>& pixels, int width, int column, int row)
{
    // Rows are width*4 bytes long. For width 4, column 1 and row 2 the index is (2*4+1)*4 = 36.
    // at() throws std::out_of_range when the index lies past the read-back.
    const std::uint8_t* bgra = &pixels.at((static_cast<std::size_t>(row) * width + column) * 4);
    return {bgra[0], bgra[1], bgra[2], bgra[3]};
}

TriangleComparison compareWithTriangle(const std::vector<std::uint8_t>& pixels, int width, int height,
                                       const std::array<math::Vec4F, 3>& clipCorners, BGRA inside, BGRA outside)
{
    std::array<Point, 3> window{};
    for (std::size_t i = 0; i < 3; ++i) {
        const math::Vec4F& c = clipCorners[i];
        // The perspective divide gives coordinates from -1 to 1, which are then stretched to
        // 0..width and 0..height. For width 100, x/w = 0 lands at 50 and x/w = -1 lands at 0.
        window[i] = {(c.x() / c.w() + 1.0) * width / 2, (c.y() / c.w() + 1.0) * height / 2};
    }
    // Either winding: inside is on the same side of all three edges.
    const double orientation = leftDistance(window[0], window[1], window[2]) > 0 ? 1.0 : -1.0;
    TriangleComparison result;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const Point centre{column + 0.5, row + 0.5};
            // After the loop this holds the smallest signed distance of the pixel centre to any
            // edge. It is positive only when the centre lies on the inner side of all three edges.
            double nearest = 1e9;
            for (std::size_t i = 0; i < 3; ++i) {
                nearest = std::min(nearest, orientation * leftDistance(window[i], window[(i + 1) % 3], centre));
            }
            // Such a pixel is counted neither as inside nor as outside, nor checked.
            if (std::abs(nearest) < 1.0) {
                continue;
            }
            const bool isInside = nearest > 0;
            ++(isInside ? result.inside : result.outside);
            if (pixelAt(pixels, width, column, row) != (isInside ? inside : outside)) {
                // The post-increment compares the count from before this mismatch, so only the
                // first mismatch records its position.
                if (result.mismatches++ == 0) {
                    result.firstMismatch = "pixel " + std::to_string(column) + ", " + std::to_string(row);
                }
            }
        }
    }
    return result;
}

} // namespace gltest
