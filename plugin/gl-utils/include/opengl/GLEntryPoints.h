// The process-wide table of GL entry points and the loader that fills it. Only the checked GL calls
// (GL.h) and their error check call through it. Signatures use the GL ABI's fixed-width types, so no
// GL header is needed here: those headers define GL constant names as macros, and the enumerations
// (GLEnums.h) use the same names for their entries.
#pragma once

#include <cstdint>

namespace opengl {

namespace glabi {
using GLenum = std::uint32_t;
using GLboolean = std::uint8_t;
using GLbitfield = std::uint32_t;
using GLint = std::int32_t;
using GLuint = std::uint32_t;
using GLsizei = std::int32_t;
using GLfloat = float;
using GLchar = char;
using GLsizeiptr = std::intptr_t;
} // namespace glabi

// Fails with utils::NullReferenceException "OpenGL entry point <name> is not loaded.".
[[noreturn]] void entryPointNotLoaded(const char* name);

template <class Signature>
struct GLEntry;

// One entry point: its GL name and its address, null until loaded. The address is read at every call,
// and an empty one fails before anything reaches GL.
template <class R, class... Args>
struct GLEntry<R(Args...)> {
    using Pointer = R (*)(Args...);

    const char* name;
    Pointer pointer = nullptr;

    R operator()(Args... arguments) const
    {
        const Pointer loaded = pointer;
        if (!loaded) {
            entryPointNotLoaded(name);
        }
        return loaded(arguments...);
    }
};

// Every entry point the layer calls: ENTRY(name, signature).
#define CORVANE_GL_ENTRY_POINTS(ENTRY)                                                                                 \
    ENTRY(glGetError, glabi::GLenum())                                                                                 \
    ENTRY(glGenFramebuffers, void(glabi::GLsizei, glabi::GLuint*))                                                     \
    ENTRY(glGenRenderbuffers, void(glabi::GLsizei, glabi::GLuint*))                                                    \
    ENTRY(glBindFramebuffer, void(glabi::GLenum, glabi::GLuint))                                                       \
    ENTRY(glDeleteFramebuffers, void(glabi::GLsizei, const glabi::GLuint*))                                            \
    ENTRY(glDeleteRenderbuffers, void(glabi::GLsizei, const glabi::GLuint*))                                           \
    ENTRY(glFramebufferRenderbuffer, void(glabi::GLenum, glabi::GLenum, glabi::GLenum, glabi::GLuint))                 \
    ENTRY(glReadBuffer, void(glabi::GLenum))                                                                           \
    ENTRY(glDrawBuffer, void(glabi::GLenum))                                                                           \
    ENTRY(glCheckFramebufferStatus, glabi::GLenum(glabi::GLenum))                                                      \
    ENTRY(glBindRenderbuffer, void(glabi::GLenum, glabi::GLuint))                                                      \
    ENTRY(glRenderbufferStorage, void(glabi::GLenum, glabi::GLenum, glabi::GLsizei, glabi::GLsizei))                   \
    ENTRY(glGetFramebufferAttachmentParameteriv, void(glabi::GLenum, glabi::GLenum, glabi::GLenum, glabi::GLint*))     \
    ENTRY(glGenBuffers, void(glabi::GLsizei, glabi::GLuint*))                                                          \
    ENTRY(glDeleteBuffers, void(glabi::GLsizei, const glabi::GLuint*))                                                 \
    ENTRY(glBufferData, void(glabi::GLenum, glabi::GLsizeiptr, const void*, glabi::GLenum))                            \
    ENTRY(glBindBuffer, void(glabi::GLenum, glabi::GLuint))                                                            \
    ENTRY(glGenVertexArrays, void(glabi::GLsizei, glabi::GLuint*))                                                     \
    ENTRY(glDeleteVertexArrays, void(glabi::GLsizei, const glabi::GLuint*))                                            \
    ENTRY(glBindVertexArray, void(glabi::GLuint))                                                                      \
    ENTRY(glCreateShader, glabi::GLuint(glabi::GLenum))                                                                \
    ENTRY(glShaderSource, void(glabi::GLuint, glabi::GLsizei, const glabi::GLchar* const*, const glabi::GLint*))       \
    ENTRY(glCompileShader, void(glabi::GLuint))                                                                        \
    ENTRY(glGetProgramiv, void(glabi::GLuint, glabi::GLenum, glabi::GLint*))                                           \
    ENTRY(glGetProgramInfoLog, void(glabi::GLuint, glabi::GLsizei, glabi::GLsizei*, glabi::GLchar*))                   \
    ENTRY(glGetShaderiv, void(glabi::GLuint, glabi::GLenum, glabi::GLint*))                                            \
    ENTRY(glGetShaderInfoLog, void(glabi::GLuint, glabi::GLsizei, glabi::GLsizei*, glabi::GLchar*))                    \
    ENTRY(glDeleteShader, void(glabi::GLuint))                                                                         \
    ENTRY(glCreateProgram, glabi::GLuint())                                                                            \
    ENTRY(glUseProgram, void(glabi::GLuint))                                                                           \
    ENTRY(glDeleteProgram, void(glabi::GLuint))                                                                        \
    ENTRY(glAttachShader, void(glabi::GLuint, glabi::GLuint))                                                          \
    ENTRY(glLinkProgram, void(glabi::GLuint))                                                                          \
    ENTRY(glDetachShader, void(glabi::GLuint, glabi::GLuint))                                                          \
    ENTRY(glGetUniformLocation, glabi::GLint(glabi::GLuint, const glabi::GLchar*))                                     \
    ENTRY(glGetAttribLocation, glabi::GLint(glabi::GLuint, const glabi::GLchar*))                                      \
    ENTRY(glVertexAttribPointer,                                                                                       \
          void(glabi::GLuint, glabi::GLint, glabi::GLenum, glabi::GLboolean, glabi::GLsizei, const void*))             \
    ENTRY(glEnableVertexAttribArray, void(glabi::GLuint))                                                              \
    ENTRY(glUniform1f, void(glabi::GLint, glabi::GLfloat))                                                             \
    ENTRY(glUniform1i, void(glabi::GLint, glabi::GLint))                                                               \
    ENTRY(glUniform2f, void(glabi::GLint, glabi::GLfloat, glabi::GLfloat))                                             \
    ENTRY(glUniform3f, void(glabi::GLint, glabi::GLfloat, glabi::GLfloat, glabi::GLfloat))                             \
    ENTRY(glUniform4f, void(glabi::GLint, glabi::GLfloat, glabi::GLfloat, glabi::GLfloat, glabi::GLfloat))             \
    ENTRY(glUniformMatrix4fv, void(glabi::GLint, glabi::GLsizei, glabi::GLboolean, const glabi::GLfloat*))             \
    ENTRY(glBlendFuncSeparate, void(glabi::GLenum, glabi::GLenum, glabi::GLenum, glabi::GLenum))                       \
    ENTRY(glEnable, void(glabi::GLenum))                                                                               \
    ENTRY(glDisable, void(glabi::GLenum))                                                                              \
    ENTRY(glDepthMask, void(glabi::GLboolean))                                                                         \
    ENTRY(glFrontFace, void(glabi::GLenum))                                                                            \
    ENTRY(glClearColor, void(glabi::GLfloat, glabi::GLfloat, glabi::GLfloat, glabi::GLfloat))                          \
    ENTRY(glClear, void(glabi::GLbitfield))                                                                            \
    ENTRY(glViewport, void(glabi::GLint, glabi::GLint, glabi::GLsizei, glabi::GLsizei))                                \
    ENTRY(glColorMask, void(glabi::GLboolean, glabi::GLboolean, glabi::GLboolean, glabi::GLboolean))                   \
    ENTRY(glPolygonOffset, void(glabi::GLfloat, glabi::GLfloat))                                                       \
    ENTRY(glDrawArrays, void(glabi::GLenum, glabi::GLint, glabi::GLsizei))                                             \
    ENTRY(glDrawElements, void(glabi::GLenum, glabi::GLsizei, glabi::GLenum, const void*))                             \
    ENTRY(glReadPixels,                                                                                                \
          void(glabi::GLint, glabi::GLint, glabi::GLsizei, glabi::GLsizei, glabi::GLenum, glabi::GLenum, void*))

struct GLFunctions {
#define CORVANE_GL_DECLARE_ENTRY(name, signature) GLEntry<signature> name{#name};
    CORVANE_GL_ENTRY_POINTS(CORVANE_GL_DECLARE_ENTRY)
#undef CORVANE_GL_DECLARE_ENTRY
};

// The one table of the process. Written by the loader before the first GL call (and by tests that
// blank or replace one entry and put it back), only read afterwards.
GLFunctions& glFunctions();

// Fills every entry through the platform's entry-point lookup; true when each one was found. Entry
// points do not depend on the current context: with none current, GL calls do nothing and return 0.
bool loadGL();

} // namespace opengl
