// The test program, compiled and linked through the checked calls.
#include "GLTest.h"

#include <sstream>

namespace gltest {
namespace {

// GLSL 4.10 core. The product transforms[1] * transforms[0] applies the first matrix to the vertex
// before the second.
const char* const vertexSource = R"(#version 410 core
in vec2 position;
uniform mat4 transforms[2];
void main() { gl_Position = transforms[1] * transforms[0] * vec4(position, 0.0, 1.0); }
)";

// Every fragment gets the single uniform colour.
const char* const fragmentSource = R"(#version 410 core
uniform vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";

// Creates, sources and compiles a shader, then reads its compile status. A failure is recorded
// together with up to 512 characters of info log, but the shader is still returned and the caller
// goes on.
opengl::ShaderID compiled(opengl::ShaderType type, const std::string& source)
{
    using opengl::gl;
    const opengl::ShaderID shader = gl.CreateShader(type);
    gl.ShaderSource(shader, {source});
    gl.CompileShader(shader);
    std::int32_t status = 0;
    gl.GetShaderiv(shader, opengl::ShaderParam::CompileStatus, &status);
    // A status of 1 is GL_TRUE.
    EXPECT_EQ(status, 1) << gl.GetShaderInfoLog(shader, 512);
    return shader;
}

} // namespace

// Builds the program from both shaders, checks the link status, then detaches and deletes the
// shaders. The linked program keeps working without them. The caller owns the returned program,
// and the render test deletes it.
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
    // Detaching before DeleteShader lets GL free each shader now, instead of leaving it flagged
    // while still attached.
    for (const opengl::ShaderID shader : {vertex, fragment}) {
        gl.DetachShader(program, shader);
        gl.DeleteShader(shader);
    }
    return program;
}

std::string hexAddress(const void* pointer)
{
    std::ostringstream text;
    // std::hex writes lowercase digits with no padding, so a null pointer gives "0x0".
    text << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(pointer);
    return text.str();
}

// Attaches the colour renderbuffer through the read target, then colour and depth through the draw
// target. Both targets are bound to the same framebuffer, and each target's status is checked
// separately at the end.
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

// Both targets are unbound before the names are deleted.
void releaseFramebuffer(const opengl::Framebuffer& framebuffer)
{
    using namespace opengl;
    gl.BindFramebuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, std::nullopt);
    gl.BindFramebuffer(FramebufferTarget::GL_READ_FRAMEBUFFER, std::nullopt);
    gl.DeleteRenderbuffers({framebuffer.colorRenderbuffer(), framebuffer.depthRenderbuffer()});
    gl.DeleteFramebuffers({framebuffer.framebuffer()});
}

} // namespace gltest
