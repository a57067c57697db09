// The test program, compiled and linked through the checked calls.
#include "GLTest.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace gltest {
namespace {

const char* const vertexSource = R"(#version 410 core
in vec2 position;
uniform mat4 transforms[2];
void main() { gl_Position = transforms[1] * transforms[0] * vec4(position, 0.0, 1.0); }
)";

const char* const fragmentSource = R"(#version 410 core
uniform vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";

opengl::ShaderID compiled(opengl::ShaderType type, const std::string& source)
{
    using opengl::gl;
    const opengl::ShaderID shader = gl.CreateShader(type);
    gl.ShaderSource(shader, {source});
    gl.CompileShader(shader);
    std::int32_t status = 0;
    gl.GetShaderiv(shader, opengl::ShaderParam::CompileStatus, &status);
    EXPECT_EQ(status, 1) << gl.GetShaderInfoLog(shader, 512);
    return shader;
}

struct Point {
    double x;
    double y;
};

// Signed distance of p from the line a->b, positive on its left.
double leftDistance(Point a, Point b, Point p)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return (dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
}

} // namespace

opengl::ProgramID colourProgram()
{
    using opengl::gl;
    const opengl::ShaderID vertex = compiled(opengl::ShaderType::Vertex, vertexSource);
    const opengl::ShaderID fragment = compiled(opengl::ShaderType::Fragment, fragmentSource);
    const opengl::ProgramID program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    std::int32_t status = 0;
    gl.GetProgramiv(program, opengl::ProgramParam::LinkStatus, &status);
    EXPECT_EQ(status, 1) << gl.GetProgramInfoLog(program, 512);
    for (const opengl::ShaderID shader : {vertex, fragment}) {
        gl.DetachShader(program, shader);
        gl.DeleteShader(shader);
    }
    return program;
}

std::string hexAddress(const void* pointer)
{
    std::ostringstream text;
    text << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(pointer);
    return text.str();
}

void attachToBothTargets(const opengl::Framebuffer& framebuffer)
{
    using namespace opengl;
    gl.BindFramebuffer(FramebufferTarget::GL_READ_FRAMEBUFFER, framebuffer.framebuffer());
    gl.FramebufferRenderbuffer(FramebufferTarget::GL_READ_FRAMEBUFFER, Attachment::GL_COLOR_ATTACHMENT0,
                               framebuffer.colorRenderbuffer());
    gl.BindFramebuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, framebuffer.framebuffer());
    gl.FramebufferRenderbuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, Attachment::GL_COLOR_ATTACHMENT0,
                               framebuffer.colorRenderbuffer());
    gl.FramebufferRenderbuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, Attachment::GL_DEPTH_ATTACHMENT,
                               framebuffer.depthRenderbuffer());
    gl.ReadBuffer(ColorbufferMode::GL_COLOR_ATTACHMENT0);
    gl.DrawBuffer(ColorbufferMode::GL_COLOR_ATTACHMENT0);
    Framebuffer::checkFramebufferStatus(FramebufferTarget::GL_READ_FRAMEBUFFER);
    Framebuffer::checkFramebufferStatus(FramebufferTarget::GL_DRAW_FRAMEBUFFER);
}

void releaseFramebuffer(const opengl::Framebuffer& framebuffer)
{
    using namespace opengl;
    gl.BindFramebuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, std::nullopt);
    gl.BindFramebuffer(FramebufferTarget::GL_READ_FRAMEBUFFER, std::nullopt);
    gl.DeleteRenderbuffers({framebuffer.colorRenderbuffer(), framebuffer.depthRenderbuffer()});
    gl.DeleteFramebuffers({framebuffer.framebuffer()});
}

TriangleComparison compareWithTriangle(const std::vector<std::uint8_t>& pixels, int width, int height,
                                       const std::array<math::Vec4F, 3>& clipCorners, BGRA inside, BGRA outside)
{
    std::array<Point, 3> window{};
    for (std::size_t i = 0; i < 3; ++i) {
        const math::Vec4F& c = clipCorners[i];
        window[i] = {(c.x() / c.w() + 1.0) * width / 2, (c.y() / c.w() + 1.0) * height / 2};
    }
    // Either winding: inside is on the same side of all three edges.
    const double orientation = leftDistance(window[0], window[1], window[2]) > 0 ? 1.0 : -1.0;
    TriangleComparison result;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const Point centre{column + 0.5, row + 0.5};
            double nearest = 1e9;
            for (std::size_t i = 0; i < 3; ++i) {
                nearest = std::min(nearest, orientation * leftDistance(window[i], window[(i + 1) % 3], centre));
            }
            if (std::abs(nearest) < 1.0) {
                continue;
            }
            const bool isInside = nearest > 0;
            ++(isInside ? result.inside : result.outside);
            const std::uint8_t* bgra = &pixels[static_cast<std::size_t>(row * width + column) * 4];
            if (BGRA{bgra[0], bgra[1], bgra[2], bgra[3]} != (isInside ? inside : outside)) {
                if (result.mismatches++ == 0) {
                    result.firstMismatch = "pixel " + std::to_string(column) + ", " + std::to_string(row);
                }
            }
        }
    }
    return result;
}

} // namespace gltest
