// Checked calls for shader and program queries and lifetimes, attribute and uniform locations,
// uniform values, vertex attributes, render state, drawing and read-back.
#include "opengl/CheckedCall.h"
#include "opengl/GL.h"
#include "opengl/GLEntryPoints.h"

#include <algorithm>

namespace opengl {
namespace {

// Maps a C++ bool to GL's boolean, 1 or 0. The normalized, transpose, depth-mask and colour-mask
// flags below all pass through it.
constexpr glabi::GLboolean glBoolean(bool value)
{
    return value ? 1 : 0;
}

// Reads an info log into scratch storage of maxLength bytes and returns what GL wrote, up to its first
// zero byte and never past the storage (GL writes nothing for maxLength 0). A negative maxLength
// allocates nothing and goes to GL as it is, which refuses it.
template <class Entry, class Id>
std::string infoLog(const Entry& entry, Id object, std::int32_t maxLength)
{
    // The call text is built before the call so that the logged line shows the requested maxLength
    // as given, even when it is negative: for example "glGetShaderInfoLog(ShaderID(...), -1)".
    const std::string text = callText(entry.name, object, maxLength);
    // The storage holds exactly maxLength bytes. With 8, GL writes at most 7 characters and a
    // zero. With 0 or a negative value, the vector is empty.
    std::vector<glabi::GLchar> buffer(maxLength > 0 ? static_cast<std::size_t>(maxLength) : 0);
    // The length out-parameter goes to GL as null, so the text ends at the first zero byte. If no
    // zero byte is found, the text ends at the end of the storage. With maxLength 1 GL writes only
    // the zero, so the result is "".
    return checkedResult(
        entry.name, text, [&] { entry(object.id, maxLength, nullptr, buffer.data()); },
        [&] { return std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0')); });
}

// Shared by the uniform and attribute lookups. GL returns a signed location, and -1 for a name
// that is not active. That value is wrapped in a LocationID unchanged, so callers receive -1
// rather than an exception.
template <class Entry>
LocationID location(const Entry& entry, ProgramID program, const std::string& name)
{
    return checkedResult(
        entry.name, callText(entry.name, program, name), [&] { return entry(program.id, name.c_str()); },
        [](glabi::GLint raw) { return LocationID{raw}; });
}

} // namespace

// GL writes the answer through params. The call text shows the literal "params" because only the
// pointer exists before the call.
void GL::GetProgramiv(ProgramID program, ProgramParam pname, std::int32_t* params) const
{
    const auto& f = glFunctions().glGetProgramiv;
    checkedCall(f.name, callText(f.name, program, pname, "params"), [&] { f(program.id, glValue(pname), params); });
}

// maxLength is usually the value of ProgramParam::InfoLogLength, which counts the terminating
// zero. The returned string is therefore one byte shorter than that value.
std::string GL::GetProgramInfoLog(ProgramID program, std::int32_t maxLength) const
{
    return infoLog(glFunctions().glGetProgramInfoLog, program, maxLength);
}

void GL::GetShaderiv(ShaderID shader, ShaderParam pname, std::int32_t* params) const
{
    const auto& f = glFunctions().glGetShaderiv;
    checkedCall(f.name, callText(f.name, shader, pname, "params"), [&] { f(shader.id, glValue(pname), params); });
}

// As with programs, the shader's InfoLogLength includes the terminating zero.
std::string GL::GetShaderInfoLog(ShaderID shader, std::int32_t maxLength) const
{
    return infoLog(glFunctions().glGetShaderInfoLog, shader, maxLength);
}

void GL::DeleteShader(ShaderID shader) const
{
    const auto& f = glFunctions().glDeleteShader;
    checkedCall(f.name, callText(f.name, shader), [&] { f(shader.id); });
}

// GL answers 0 when it cannot create a program. That name is wrapped as it is.
ProgramID GL::CreateProgram() const
{
    const auto& f = glFunctions().glCreateProgram;
    return checkedResult(
        f.name, callText(f.name), [&] { return f(); }, [](glabi::GLuint name) { return ProgramID{name}; });
}

// A program that has been created but not linked is refused here with GL_INVALID_OPERATION.
void GL::UseProgram(ProgramID program) const
{
    const auto& f = glFunctions().glUseProgram;
    checkedCall(f.name, callText(f.name, program), [&] { f(program.id); });
}

void GL::DeleteProgram(ProgramID program) const
{
    const auto& f = glFunctions().glDeleteProgram;
    checkedCall(f.name, callText(f.name, program), [&] { f(program.id); });
}

void GL::AttachShader(ProgramID program, ShaderID shader) const
{
    const auto& f = glFunctions().glAttachShader;
    checkedCall(f.name, callText(f.name, program, shader), [&] { f(program.id, shader.id); });
}

void GL::LinkProgram(ProgramID program) const
{
    const auto& f = glFunctions().glLinkProgram;
    checkedCall(f.name, callText(f.name, program), [&] { f(program.id); });
}

// Detaching after linking leaves the linked program intact. It also lets a later DeleteShader free
// the shader at once.
void GL::DetachShader(ProgramID program, ShaderID shader) const
{
    const auto& f = glFunctions().glDetachShader;
    checkedCall(f.name, callText(f.name, program, shader), [&] { f(program.id, shader.id); });
}

LocationID GL::GetUniformLocation(ProgramID program, const std::string& name) const
{
    return location(glFunctions().glGetUniformLocation, program, name);
}

LocationID GL::GetAttribLocation(ProgramID program, const std::string& name) const
{
    return location(glFunctions().glGetAttribLocation, program, name);
}

// The location is signed, but GL takes an unsigned index. A location of -1 therefore becomes the
// largest unsigned value, which GL refuses with GL_INVALID_VALUE.
void GL::VertexAttribPointer(LocationID index, std::int32_t size, DataType type, bool normalized, std::int32_t stride,
                             const void* pointer) const
{
    const auto& f = glFunctions().glVertexAttribPointer;
    // The pointer appears in the log through pointerText, because it may be a byte offset into the
    // bound buffer rather than a real address.
    checkedCall(f.name, callText(f.name, index, size, type, normalized, stride, pointerText(pointer)), [&] {
        f(static_cast<glabi::GLuint>(index.id), size, glValue(type), glBoolean(normalized), stride, pointer);
    });
}

// Uses the same signed-to-unsigned conversion of the location as VertexAttribPointer.
void GL::EnableVertexAttribArray(LocationID index) const
{
    const auto& f = glFunctions().glEnableVertexAttribArray;
    checkedCall(f.name, callText(f.name, index), [&] { f(static_cast<glabi::GLuint>(index.id)); });
}

void GL::Uniform1f(LocationID location, float value) const
{
    const auto& f = glFunctions().glUniform1f;
    checkedCall(f.name, callText(f.name, location, value), [&] { f(location.id, value); });
}

void GL::Uniform1i(LocationID location, std::int32_t value) const
{
    const auto& f = glFunctions().glUniform1i;
    checkedCall(f.name, callText(f.name, location, value), [&] { f(location.id, value); });
}

// The vector's components are unpacked from its array a, in index order, into GL's separate
// arguments. The same applies to the 3- and 4-component calls.
void GL::Uniform2f(LocationID location, const math::Vec2F& value) const
{
    const auto& f = glFunctions().glUniform2f;
    checkedCall(f.name, callText(f.name, location, value), [&] { f(location.id, value.a[0], value.a[1]); });
}

void GL::Uniform3f(LocationID location, const math::Vec3F& value) const
{
    const auto& f = glFunctions().glUniform3f;
    checkedCall(f.name, callText(f.name, location, value), [&] { f(location.id, value.a[0], value.a[1], value.a[2]); });
}

void GL::Uniform4f(LocationID location, const math::Vec4F& value) const
{
    const auto& f = glFunctions().glUniform4f;
    checkedCall(f.name, callText(f.name, location, value),
                [&] { f(location.id, value.a[0], value.a[1], value.a[2], value.a[3]); });
}

// Uploads any number of matrices with one call. For example, two matrices become 32 contiguous
// floats with a count of 2. An empty vector sends a count of 0.
void GL::UniformMatrix4fv(LocationID location, bool transpose, const std::vector<math::Mat4F>& matrices) const
{
    const auto& f = glFunctions().glUniformMatrix4fv;
    // The log text is built from the matrices themselves, not from the flattened floats.
    const std::string text = callText(f.name, location, matrices);
    std::vector<glabi::GLfloat> floats;
    floats.reserve(16 * matrices.size());
    for (const math::Mat4F& matrix : matrices) {
        // Each matrix's array a is copied in its own element order. The transpose flag tells GL
        // how to read that order.
        floats.insert(floats.end(), matrix.a.begin(), matrix.a.end());
    }
    checkedCall(f.name, text, [&] {
        f(location.id, static_cast<glabi::GLsizei>(matrices.size()), glBoolean(transpose), floats.data());
    });
}

// Each factor is turned into its GL constant by glValue. Colour and alpha blending are set in a
// single call.
void GL::BlendFuncSeparate(BlendFactor srcRGB, BlendFactor dstRGB, BlendFactor srcAlpha, BlendFactor dstAlpha) const
{
    const auto& f = glFunctions().glBlendFuncSeparate;
    checkedCall(f.name, callText(f.name, srcRGB, dstRGB, srcAlpha, dstAlpha),
                [&] { f(glValue(srcRGB), glValue(dstRGB), glValue(srcAlpha), glValue(dstAlpha)); });
}

void GL::Enable(Capability capability) const
{
    const auto& f = glFunctions().glEnable;
    checkedCall(f.name, callText(f.name, capability), [&] { f(glValue(capability)); });
}

void GL::Disable(Capability capability) const
{
    const auto& f = glFunctions().glDisable;
    checkedCall(f.name, callText(f.name, capability), [&] { f(glValue(capability)); });
}

void GL::DepthMask(bool flag) const
{
    const auto& f = glFunctions().glDepthMask;
    checkedCall(f.name, callText(f.name, flag), [&] { f(glBoolean(flag)); });
}

void GL::FrontFace(Orientation orientation) const
{
    const auto& f = glFunctions().glFrontFace;
    checkedCall(f.name, callText(f.name, orientation), [&] { f(glValue(orientation)); });
}

void GL::ClearColor(float red, float green, float blue, float alpha) const
{
    const auto& f = glFunctions().glClearColor;
    checkedCall(f.name, callText(f.name, red, green, blue, alpha), [&] { f(red, green, blue, alpha); });
}

// The mask's raw bits go to GL unchanged.
void GL::Clear(BitMask mask) const
{
    const auto& f = glFunctions().glClear;
    checkedCall(f.name, callText(f.name, mask), [&] { f(mask.mask); });
}

// GL refuses a negative width or height with GL_INVALID_VALUE.
void GL::Viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const
{
    const auto& f = glFunctions().glViewport;
    checkedCall(f.name, callText(f.name, x, y, width, height), [&] { f(x, y, width, height); });
}

void GL::ColorMask(bool red, bool green, bool blue, bool alpha) const
{
    const auto& f = glFunctions().glColorMask;
    checkedCall(f.name, callText(f.name, red, green, blue, alpha),
                [&] { f(glBoolean(red), glBoolean(green), glBoolean(blue), glBoolean(alpha)); });
}

void GL::PolygonOffset(float factor, float units) const
{
    const auto& f = glFunctions().glPolygonOffset;
    checkedCall(f.name, callText(f.name, factor, units), [&] { f(factor, units); });
}

// Draws count vertices starting at first from the enabled attribute arrays. A negative count is
// refused by GL.
void GL::DrawArrays(Primitive mode, std::int32_t first, std::int32_t count) const
{
    const auto& f = glFunctions().glDrawArrays;
    checkedCall(f.name, callText(f.name, mode, first, count), [&] { f(glValue(mode), first, count); });
}

// indices is an offset into the bound element buffer, or a client pointer, read according to type.
void GL::DrawElements(Primitive mode, std::int32_t count, IndexType type, const void* indices) const
{
    const auto& f = glFunctions().glDrawElements;
    checkedCall(f.name, callText(f.name, mode, count, type, pointerText(indices)),
                [&] { f(glValue(mode), count, glValue(type), indices); });
}

// GL writes width × height pixels of the given format and type into pixels. The caller's storage
// must hold that many.
void GL::ReadPixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, PixelFormat format,
                    PixelType type, void* pixels) const
{
    const auto& f = glFunctions().glReadPixels;
    checkedCall(f.name, callText(f.name, x, y, width, height, format, type, pointerText(pixels)),
                [&] { f(x, y, width, height, glValue(format), glValue(type), pixels); });
}

} // namespace opengl
