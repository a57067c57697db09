// Checked calls that make, bind, size, attach, query and delete framebuffers, renderbuffers, buffers
// and vertex arrays, and that create, fill and compile shaders.
#include "opengl/CheckedCall.h"
#include "opengl/GL.h"
#include "opengl/GLEntryPoints.h"

namespace opengl {
namespace {

// The renderbuffer calls here accept only this target, so the wrappers pass it themselves and take
// no target argument.
constexpr glabi::GLenum renderbufferTarget = 0x8D41; // GL_RENDERBUFFER

// Generates n names into scratch storage; a negative n allocates nothing and goes to GL as it is,
// which refuses it. With `showList` the debug line shows the new names.
template <class Id, class Entry>
std::vector<Id> generateNames(const Entry& entry, std::int32_t n, bool showList)
{
    // The text is built from the requested count before the call, so it is ready whether the call
    // succeeds or fails.
    const std::string text = callText(entry.name, n);
    std::vector<glabi::GLuint> names(n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto call = [&] { entry(n, names.data()); };
    // Runs after the call, wrapping each GLuint GL wrote; names 3 and 4 give Id{3}, Id{4}.
    const auto toIds = [&] {
        std::vector<Id> ids;
        ids.reserve(names.size());
        for (const glabi::GLuint name : names) {
            ids.push_back(Id{name});
        }
        return ids;
    };
    // Only buffers and vertex arrays show their new names; framebuffers and renderbuffers convert
    // after a plain checked call.
    if (showList) {
        return checkedResult(entry.name, text, call, toIds);
    }
    checkedCall(entry.name, text, call);
    return toIds();
}

template <class Id, class Entry>
void deleteNames(const Entry& entry, const std::vector<Id>& ids)
{
    const std::string text = callText(entry.name, ids);
    // GL takes a pointer to contiguous GLuints, so the typed names are copied out in their given
    // order.
    std::vector<glabi::GLuint> names;
    names.reserve(ids.size());
    for (const Id& id : ids) {
        names.push_back(id.id);
    }
    checkedCall(entry.name, text, [&] { entry(static_cast<glabi::GLsizei>(names.size()), names.data()); });
}

template <class Id>
glabi::GLuint nameOrZero(const std::optional<Id>& id)
{
    // An absent name becomes 0; binding 0 returns to the default framebuffer or leaves no
    // renderbuffer bound.
    return id ? id->id : 0;
}

} // namespace

std::vector<FramebufferID> GL::GenFramebuffers(std::int32_t n) const
{
    return generateNames<FramebufferID>(glFunctions().glGenFramebuffers, n, false);
}

std::vector<RenderbufferID> GL::GenRenderbuffers(std::int32_t n) const
{
    return generateNames<RenderbufferID>(glFunctions().glGenRenderbuffers, n, false);
}

void GL::BindFramebuffer(FramebufferTarget target, std::optional<FramebufferID> framebuffer) const
{
    const auto& f = glFunctions().glBindFramebuffer;
    // glValue turns the typed target into its GL enum, while the text keeps the typed values for
    // the log.
    checkedCall(f.name, callText(f.name, target, framebuffer), [&] { f(glValue(target), nameOrZero(framebuffer)); });
}

void GL::DeleteFramebuffers(const std::vector<FramebufferID>& framebuffers) const
{
    deleteNames(glFunctions().glDeleteFramebuffers, framebuffers);
}

void GL::DeleteRenderbuffers(const std::vector<RenderbufferID>& renderbuffers) const
{
    deleteNames(glFunctions().glDeleteRenderbuffers, renderbuffers);
}

void GL::FramebufferRenderbuffer(FramebufferTarget target, Attachment attachment, RenderbufferID renderbuffer) const
{
    const auto& f = glFunctions().glFramebufferRenderbuffer;
    // The fixed target is a raw constant, not a typed value, so the text spells it as the literal
    // "GL_RENDERBUFFER".
    checkedCall(f.name, callText(f.name, target, attachment, "GL_RENDERBUFFER", renderbuffer),
                [&] { f(glValue(target), glValue(attachment), renderbufferTarget, renderbuffer.id); });
}

void GL::ReadBuffer(ColorbufferMode mode) const
{
    const auto& f = glFunctions().glReadBuffer;
    checkedCall(f.name, callText(f.name, mode), [&] { f(glValue(mode)); });
}

void GL::DrawBuffer(ColorbufferMode mode) const
{
    const auto& f = glFunctions().glDrawBuffer;
    checkedCall(f.name, callText(f.name, mode), [&] { f(glValue(mode)); });
}

FramebufferCheckStatus GL::CheckFramebufferStatus(FramebufferTarget target) const
{
    const auto& f = glFunctions().glCheckFramebufferStatus;
    // The raw status passes through unconverted so it can be matched against the enum below.
    const glabi::GLenum status = checkedResult(
        f.name, callText(f.name, target), [&] { return f(glValue(target)); }, [](glabi::GLenum raw) { return raw; });
    // A status that is not one of FramebufferCheckStatus's values raises a plain utils::Exception
    // instead of being returned.
    if (const auto entry = fromGLValue<FramebufferCheckStatus>(status)) {
        return *entry;
    }
    throw utils::Exception("Unknown framebuffer error.");
}

void GL::BindRenderbuffer(std::optional<RenderbufferID> renderbuffer) const
{
    const auto& f = glFunctions().glBindRenderbuffer;
    checkedCall(f.name, callText(f.name, renderbuffer), [&] { f(renderbufferTarget, nameOrZero(renderbuffer)); });
}

void GL::RenderbufferStorage(InternalFormat internalFormat, std::int32_t width, std::int32_t height) const
{
    const auto& f = glFunctions().glRenderbufferStorage;
    // Sizes the currently bound renderbuffer, so a BindRenderbuffer must come first, as
    // Framebuffer::setSize does.
    checkedCall(f.name, callText(f.name, internalFormat, width, height),
                [&] { f(renderbufferTarget, glValue(internalFormat), width, height); });
}

std::int32_t GL::GetFramebufferAttachmentParameteriv(FramebufferTarget target, Attachment attachment,
                                                     AttachmentPName pname) const
{
    const auto& f = glFunctions().glGetFramebufferAttachmentParameteriv;
    // GL writes through &value during the call; the second lambda reads it afterwards, and it
    // stays 0 if GL writes nothing.
    glabi::GLint value = 0;
    return checkedResult(
        f.name, callText(f.name, target, attachment, pname),
        [&] { f(glValue(target), glValue(attachment), glValue(pname), &value); }, [&] { return value; });
}

std::vector<GLBufferID> GL::GenBuffers(std::int32_t n) const
{
    return generateNames<GLBufferID>(glFunctions().glGenBuffers, n, true);
}

void GL::DeleteBuffers(const std::vector<GLBufferID>& buffers) const
{
    deleteNames(glFunctions().glDeleteBuffers, buffers);
}

void GL::BufferData(GLBufferKind kind, std::int64_t size, const void* data, GLMemoryType usage) const
{
    const auto& f = glFunctions().glBufferData;
    // The log shows the data's address, not its bytes; a null pointer prints "null", and GL then
    // reserves size bytes without filling them.
    checkedCall(f.name, callText(f.name, kind, size, pointerText(data), usage),
                [&] { f(glValue(kind), static_cast<glabi::GLsizeiptr>(size), data, glValue(usage)); });
}

void GL::BindBuffer(GLBufferKind kind, GLBufferID buffer) const
{
    const auto& f = glFunctions().glBindBuffer;
    checkedCall(f.name, callText(f.name, kind, buffer), [&] { f(glValue(kind), buffer.id); });
}

std::vector<GLVertexArrayID> GL::GenVertexArrays(std::int32_t n) const
{
    return generateNames<GLVertexArrayID>(glFunctions().glGenVertexArrays, n, true);
}

void GL::DeleteVertexArrays(const std::vector<GLVertexArrayID>& arrays) const
{
    deleteNames(glFunctions().glDeleteVertexArrays, arrays);
}

void GL::BindVertexArray(GLVertexArrayID array) const
{
    const auto& f = glFunctions().glBindVertexArray;
    // Passing GLVertexArrayID::empty (name 0) unbinds any vertex array.
    checkedCall(f.name, callText(f.name, array), [&] { f(array.id); });
}

ShaderID GL::CreateShader(ShaderType type) const
{
    const auto& f = glFunctions().glCreateShader;
    // GL's returned name is wrapped as a ShaderID as it is.
    return checkedResult(
        f.name, callText(f.name, type), [&] { return f(glValue(type)); },
        [](glabi::GLuint name) { return ShaderID{name}; });
}

void GL::ShaderSource(ShaderID shader, const std::vector<std::string>& sources) const
{
    const auto& f = glFunctions().glShaderSource;
    const std::string text = callText(f.name, shader, sources);
    // std::string holds UTF-8 bytes followed by a zero byte, which the length counts.
    std::vector<const glabi::GLchar*> pointers;
    std::vector<glabi::GLint> lengths;
    pointers.reserve(sources.size());
    lengths.reserve(sources.size());
    for (const std::string& source : sources) {
        // The pointers point into the caller's strings, which live until this function returns and
        // so outlast the GL call.
        pointers.push_back(source.c_str());
        // "void main(){}" has 13 bytes, so its length is 14.
        lengths.push_back(static_cast<glabi::GLint>(source.size() + 1));
    }
    checkedCall(f.name, text,
                [&] { f(shader.id, static_cast<glabi::GLsizei>(sources.size()), pointers.data(), lengths.data()); });
}

void GL::CompileShader(ShaderID shader) const
{
    const auto& f = glFunctions().glCompileShader;
    // A shader that fails to compile raises no GL error here; its failure shows only in its
    // compile status, which Program::compile logs.
    checkedCall(f.name, callText(f.name, shader), [&] { f(shader.id); });
}

} // namespace opengl
