// The draw-and-read helper.
#include "Drawing.h"

#include "framework/render/SharedGLResources.h"
#include "opengl/GL.h"
#include "opengl/GLBuffer.h"
#include "opengl/GLVertexArray.h"
#include "utils/Lifetime.h"

namespace rendertest {

std::vector<std::uint8_t> drawAndRead(const opengl::Program& program, opengl::Primitive mode,
                                      const std::vector<Attribute>& attributes, std::int32_t width, std::int32_t height,
                                      bool blending, const std::function<void()>& setUniforms)
{
    using namespace opengl;
    // The framebuffer is resized before the viewport, clear and read-back, so all of them cover
    // the same width x height.
    sharedFramebuffer().resource()->setSize(width, height);
    gl.Viewport(0, 0, width, height);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(BitMask::colorBuffer | BitMask::depthBuffer);
    // With the depth test off, every fragment that survives clipping is written, whatever its z.
    gl.Disable(Capability::DepthTest);
    if (blending) {
        gl.Enable(Capability::Blend);
        // Colour is weighted by source alpha, and alpha is added over the cleared destination. For
        // example, alpha 0.8 drawn over the cleared 0 gives 0.8 + 0 * 0.2 = 0.8.
        gl.BlendFuncSeparate(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
                             BlendFactor::OneMinusSrcAlpha);
    } else {
        gl.Disable(Capability::Blend);
    }
    gl.UseProgram(*program.programId());
    // The uniforms are set after UseProgram, because uniform uploads go to the current program.
    setUniforms();

    // The vertex array and the buffers belong to a lifetime that ends when this lambda returns,
    // which is after the pixels are read.
    return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const GLVertexArray vertexArray(lifetime);
        std::int32_t count = 0;
        vertexArray.useBound([&](const GLVertexArray::Access&) {
            for (const Attribute& attribute : attributes) {
                const GLBuffer buffer(lifetime, GLBufferKind::Array);
                const LocationID location = gl.GetAttribLocation(*program.programId(), attribute.name);
                buffer.useBound([&](const GLBuffer::Access& access) {
                    access.setData(attribute.values, GLMemoryType::DynamicDraw);
                    // A stride of 0 and a null offset read tightly packed floats from the start of
                    // the bound array buffer. The vertex array records that buffer, so this call
                    // must stay inside both useBound calls.
                    gl.VertexAttribPointer(location, attribute.components, DataType::Float, attribute.normalized, 0,
                                           nullptr);
                    gl.EnableVertexAttribArray(location);
                });
                // The vertex count comes from the last attribute. For example, 9 values with 3
                // components give 3 vertices, and integer division drops any partial vertex.
                count = static_cast<std::int32_t>(attribute.values.size()) / attribute.components;
            }
            gl.DrawArrays(mode, 0, count);
        });
        // The size is computed in size_t because width is cast first. Bytes that ReadPixels does
        // not write keep the value 0xEE.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0xEE);
        gl.ReadPixels(0, 0, width, height, PixelFormat::BGRA, PixelType::UnsignedByte, pixels.data());
        return pixels;
    });
}

math::Mat4F pixelsToClip(std::int32_t width, std::int32_t height)
{
    // Pixel x maps to x * 2 / width - 1, so with width 48, x = 0 gives -1, x = 24 gives 0 and x =
    // 48 gives 1. The same holds for y, z is kept and w is 1.
    return math::Mat4F::fromRowMajorArgs(2.0f / width, 0, 0, -1, 0, 2.0f / height, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1);
}

} // namespace rendertest
