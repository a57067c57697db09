// One checked wrapper per GL entry point the plug-in uses (CheckedCall.h has the convention). No
// other code calls these entry points. Call them through `gl`, on the thread whose context is current
// (inside OpenGLContext::with); the wrappers keep no state and take no locks.
#pragma once

#include "math/Mat4F.h"
#include "math/Vec.h"
#include "opengl/GLEnums.h"
#include "opengl/GLNames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace opengl {

class GL {
public:
    // Framebuffers and renderbuffers.
    std::vector<FramebufferID> GenFramebuffers(std::int32_t n) const;
    std::vector<RenderbufferID> GenRenderbuffers(std::int32_t n) const;
    // No framebuffer binds name 0 and shows null.
    void BindFramebuffer(FramebufferTarget target, std::optional<FramebufferID> framebuffer) const;
    void DeleteFramebuffers(const std::vector<FramebufferID>& framebuffers) const;
    void DeleteRenderbuffers(const std::vector<RenderbufferID>& renderbuffers) const;
    // Attaches to GL_RENDERBUFFER, which the call text shows.
    void FramebufferRenderbuffer(FramebufferTarget target, Attachment attachment, RenderbufferID renderbuffer) const;
    void ReadBuffer(ColorbufferMode mode) const;
    void DrawBuffer(ColorbufferMode mode) const;
    // The debug line shows GL's raw status; a status outside the enumeration fails afterwards with
    // utils::Exception "Unknown framebuffer error.".
    FramebufferCheckStatus CheckFramebufferStatus(FramebufferTarget target) const;
    // On GL_RENDERBUFFER, not shown; no renderbuffer binds name 0 and shows null.
    void BindRenderbuffer(std::optional<RenderbufferID> renderbuffer) const;
    void RenderbufferStorage(InternalFormat internalFormat, std::int32_t width, std::int32_t height) const;
    std::int32_t GetFramebufferAttachmentParameteriv(FramebufferTarget target, Attachment attachment,
                                                     AttachmentPName pname) const;

    // Buffers and vertex arrays.
    std::vector<GLBufferID> GenBuffers(std::int32_t n) const;
    void DeleteBuffers(const std::vector<GLBufferID>& buffers) const;
    // `data` stays the caller's and must hold `size` bytes (or be null).
    void BufferData(GLBufferKind kind, std::int64_t size, const void* data, GLMemoryType usage) const;
    void BindBuffer(GLBufferKind kind, GLBufferID buffer) const;
    std::vector<GLVertexArrayID> GenVertexArrays(std::int32_t n) const;
    void DeleteVertexArrays(const std::vector<GLVertexArrayID>& arrays) const;
    void BindVertexArray(GLVertexArrayID array) const;

    // Shaders.
    ShaderID CreateShader(ShaderType type) const;
    // Each source goes as its UTF-8 bytes with the terminating zero counted in its length.
    void ShaderSource(ShaderID shader, const std::vector<std::string>& sources) const;
    void CompileShader(ShaderID shader) const;
    // GL writes the value through `params`; the call text shows the word params.
    void GetShaderiv(ShaderID shader, ShaderParam pname, std::int32_t* params) const;
    // At most maxLength bytes, up to the first zero byte.
    std::string GetShaderInfoLog(ShaderID shader, std::int32_t maxLength) const;
    void DeleteShader(ShaderID shader) const;

    // Programs.
    ProgramID CreateProgram() const;
    void UseProgram(ProgramID program) const;
    void DeleteProgram(ProgramID program) const;
    void AttachShader(ProgramID program, ShaderID shader) const;
    void LinkProgram(ProgramID program) const;
    void DetachShader(ProgramID program, ShaderID shader) const;
    void GetProgramiv(ProgramID program, ProgramParam pname, std::int32_t* params) const;
    std::string GetProgramInfoLog(ProgramID program, std::int32_t maxLength) const;

    // Attributes and uniforms. Locations of names GL does not know come back as -1.
    LocationID GetUniformLocation(ProgramID program, const std::string& name) const;
    LocationID GetAttribLocation(ProgramID program, const std::string& name) const;
    void VertexAttribPointer(LocationID index, std::int32_t size, DataType type, bool normalized, std::int32_t stride,
                             const void* pointer) const;
    void EnableVertexAttribArray(LocationID index) const;
    void Uniform1f(LocationID location, float value) const;
    void Uniform1i(LocationID location, std::int32_t value) const;
    void Uniform2f(LocationID location, const math::Vec2F& value) const;
    void Uniform3f(LocationID location, const math::Vec3F& value) const;
    void Uniform4f(LocationID location, const math::Vec4F& value) const;
    // The matrices one after another, each in its column-major storage order; the call text leaves the
    // transpose flag out.
    void UniformMatrix4fv(LocationID location, bool transpose, const std::vector<math::Mat4F>& matrices) const;

    // Render state.
    void BlendFuncSeparate(BlendFactor srcRGB, BlendFactor dstRGB, BlendFactor srcAlpha, BlendFactor dstAlpha) const;
    void Enable(Capability capability) const;
    void Disable(Capability capability) const;
    void DepthMask(bool flag) const;
    void FrontFace(Orientation orientation) const;
    void ClearColor(float red, float green, float blue, float alpha) const;
    void Clear(BitMask mask) const;
    void Viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const;
    void ColorMask(bool red, bool green, bool blue, bool alpha) const;
    void PolygonOffset(float factor, float units) const;

    // Drawing and read-back. A null `indices` draws from the start of the bound element buffer.
    void DrawArrays(Primitive mode, std::int32_t first, std::int32_t count) const;
    void DrawElements(Primitive mode, std::int32_t count, IndexType type, const void* indices) const;
    void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, PixelFormat format,
                    PixelType type, void* pixels) const;
};

inline const GL gl{};

} // namespace opengl
