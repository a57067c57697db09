// The CGL side of the OpenGL stand-in: a context object is the EGL context behind an
// NSOpenGLContext, and the thread's current context is EGL's current context.
#pragma once

#include <stdexcept>

namespace appkit {

// The EGL context; null for none.
using CGLContextObj = void*;

// An EGL call failed where the platform call has no way to answer "no": the message names the EGL
// call and its error, e.g. "eglMakeCurrent: EGL_BAD_ACCESS".
class OpenGLPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The context current on the calling thread, or null.
CGLContextObj CGLGetCurrentContext();

// Makes `context` current on the calling thread without surfaces; null releases the current one.
// Fails with OpenGLPlatformError when EGL refuses (e.g. the context is current on another thread).
void CGLSetCurrentContext(CGLContextObj context);

// Address of a GL entry point, or null. The addresses do not depend on the current context: with none
// current, GL calls are no-ops that return 0.
using OpenGLEntryPoint = void (*)();
OpenGLEntryPoint openGLEntryPoint(const char* name);

} // namespace appkit
