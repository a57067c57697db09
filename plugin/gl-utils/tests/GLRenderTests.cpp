// End to end through the wrappers only: a triangle drawn into an off-screen framebuffer and read back,
// compared pixel by pixel with the triangle computed here.
#include "GLTest.h"

#include <array>

namespace {

using namespace opengl;
using gltest::GLTest;

class GLRendering : public GLTest {};

TEST_F(GLRendering, ATriangleDrawnThroughTheWrappersReadsBackWhereItWasDrawn)
{
    // A 64 × 32 target is 2048 pixels, or 8192 bytes at four bytes per pixel.
    constexpr int width = 64;
    constexpr int height = 32;
    // Model-space corners (counter-clockwise), then scaled, then shifted: transforms[1] * transforms[0].
    const std::array<float, 6> corners = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f};
    // Scales x by 1.5 and y by 0.6. For example, the corner (-0.5, -0.5) becomes (-0.75, -0.3).
    const math::Mat4F scale = math::Mat4F::fromRowMajorArgs(1.5f, 0, 0, 0, 0, 0.6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Translation sits in the fourth column of the row-major arguments: x + 0.2 and y - 0.25. So
    // (-0.75, -0.3) becomes (-0.55, -0.55), the other corners end at (0.95, -0.55) and (-0.55,
    // 0.05).
    const math::Mat4F shift = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0.2f, 0, 1, 0, -0.25f, 0, 0, 1, 0, 0, 0, 0, 1);
    const std::array<std::uint32_t, 3> indices = {0, 1, 2};
    // Filled with 0xEE so bytes that ReadPixels never writes cannot pass for the cleared black.
    std::vector<std::uint8_t> pixels(width * height * 4, 0xEE);

    inContext([&] {
        const std::vector<FramebufferID> framebuffers = gl.GenFramebuffers(1);
        const std::vector<RenderbufferID> renderbuffers = gl.GenRenderbuffers(2);
        gl.BindRenderbuffer(renderbuffers[0]);
        gl.RenderbufferStorage(InternalFormat::GL_RGBA32F, width, height);
        gl.BindRenderbuffer(renderbuffers[1]);
        gl.RenderbufferStorage(InternalFormat::GL_DEPTH_COMPONENT24, width, height);
        gl.BindFramebuffer(FramebufferTarget::GL_FRAMEBUFFER, framebuffers[0]);
        gl.FramebufferRenderbuffer(FramebufferTarget::GL_FRAMEBUFFER, Attachment::GL_COLOR_ATTACHMENT0,
                                   renderbuffers[0]);
        gl.FramebufferRenderbuffer(FramebufferTarget::GL_FRAMEBUFFER, Attachment::GL_DEPTH_ATTACHMENT,
                                   renderbuffers[1]);
        // ASSERT returns only from the lambda. On failure the rest of the block, including all
        // deletions, is skipped.
        ASSERT_EQ(gl.CheckFramebufferStatus(FramebufferTarget::GL_FRAMEBUFFER),
                  FramebufferCheckStatus::GL_FRAMEBUFFER_COMPLETE);
        gl.DrawBuffer(ColorbufferMode::GL_COLOR_ATTACHMENT0);
        gl.ReadBuffer(ColorbufferMode::GL_COLOR_ATTACHMENT0);

        gl.Viewport(0, 0, width, height);
        gl.ClearColor(0, 0, 0, 0);
        // Clears to transparent black, the outside colour expected by the comparison.
        gl.Clear(BitMask::colorBuffer | BitMask::depthBuffer);
        gl.Enable(Capability::DepthTest);

        const ProgramID program = gltest::colourProgram();
        gl.UseProgram(program);
        // Read back as BGRA bytes, (1.0, 0.2, 0.6, 1.0) becomes B = 0.6 × 255 = 153, G = 0.2 × 255
        // = 51, R = 255, A = 255. That is the inside colour checked below.
        gl.Uniform4f(gl.GetUniformLocation(program, "colour"), {1.0f, 0.2f, 0.6f, 1.0f});
        // Scale goes into transforms[0] and shift into transforms[1]. The shader applies
        // transforms[1] * transforms[0], so scaling happens first.
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "transforms"), false, {scale, shift});

        const std::vector<GLVertexArrayID> arrays = gl.GenVertexArrays(1);
        gl.BindVertexArray(arrays[0]);
        const std::vector<GLBufferID> buffers = gl.GenBuffers(2);
        gl.BindBuffer(GLBufferKind::Array, buffers[0]);
        gl.BufferData(GLBufferKind::Array, sizeof corners, corners.data(), GLMemoryType::StaticDraw);
        const LocationID position = gl.GetAttribLocation(program, "position");
        // Two floats per vertex, tightly packed, starting at offset 0 of the bound array buffer.
        gl.VertexAttribPointer(position, 2, DataType::Float, false, 0, nullptr);
        gl.EnableVertexAttribArray(position);
        // The element buffer binding is recorded in the vertex array bound at 319.
        gl.BindBuffer(GLBufferKind::ElementArray, buffers[1]);
        gl.BufferData(GLBufferKind::ElementArray, sizeof indices, indices.data(), GLMemoryType::DynamicDraw);
        gl.DrawElements(Primitive::Triangles, 3, IndexType::UnsignedInt, nullptr);

        // Reads the whole target as BGRA bytes. GL returns rows from the bottom row up.
        gl.ReadPixels(0, 0, width, height, PixelFormat::BGRA, PixelType::UnsignedByte, pixels.data());

        gl.Disable(Capability::DepthTest);
        gl.BindVertexArray(GLVertexArrayID::empty);
        gl.DeleteBuffers(buffers);
        gl.DeleteVertexArrays(arrays);
        gl.DeleteProgram(program);
        // The default framebuffer is bound before the renderbuffers and the framebuffer are
        // deleted.
        gl.BindFramebuffer(FramebufferTarget::GL_FRAMEBUFFER, std::nullopt);
        gl.DeleteRenderbuffers(renderbuffers);
        gl.DeleteFramebuffers(framebuffers);
    });

    // Recomputes the shader's transform on the CPU. With w = 1, these clip coordinates are already
    // normalised device coordinates.
    std::array<math::Vec4F, 3> clipCorners{};
    for (std::size_t i = 0; i < 3; ++i) {
        clipCorners[i] = shift.times(scale.times({corners[2 * i], corners[2 * i + 1], 0, 1}));
    }
    const gltest::TriangleComparison drawn =
        gltest::compareWithTriangle(pixels, width, height, clipCorners, {153, 51, 255, 255}, {0, 0, 0, 0});
    EXPECT_EQ(drawn.mismatches, 0) << drawn.firstMismatch;
    // The triangle has legs of 1.5 and 0.6 in device units, an area of 0.45 out of 4. That is
    // about 230 of 2048 pixels, so the thresholds require both regions to be really covered.
    EXPECT_GT(drawn.inside, 100);
    EXPECT_GT(drawn.outside, 500);
}

} // namespace
