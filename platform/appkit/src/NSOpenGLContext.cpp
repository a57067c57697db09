// Contexts: OpenGL 4.1 core EGL contexts made current without surfaces, and the thread's record of
// the context it made current through AppKit.
#include "appkit/NSOpenGL.h"

#include "EGLDisplay.h"

#include <EGL/eglext.h>

namespace appkit {
namespace {

// Weak: the record must not keep a context alive.
thread_local std::weak_ptr<NSOpenGLContext> madeCurrentHere;

} // namespace

std::shared_ptr<NSOpenGLContext> NSOpenGLContext::initWithFormat(const NSOpenGLPixelFormat& format,
                                                                 const std::shared_ptr<NSOpenGLContext>& shareContext,
                                                                 std::string* error)
{
    const EGLDisplay display = egl::processDisplay(error);
    if (display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    // The API binding belongs to the calling thread: without it, EGL answers EGL_BAD_MATCH.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        egl::report(error, egl::failure("eglBindAPI"));
        return nullptr;
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 1, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const EGLContext share = shareContext ? shareContext->context_ : EGL_NO_CONTEXT;
    const EGLContext context = eglCreateContext(display, format.eglConfig(), share, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        egl::report(error, egl::failure("eglCreateContext"));
        return nullptr;
    }
    return std::shared_ptr<NSOpenGLContext>(new NSOpenGLContext(context));
}

NSOpenGLContext::~NSOpenGLContext()
{
    eglDestroyContext(egl::processDisplay(), context_);
}

std::shared_ptr<NSOpenGLContext> NSOpenGLContext::currentContext()
{
    std::shared_ptr<NSOpenGLContext> context = madeCurrentHere.lock();
    if (context && context->context_ == eglGetCurrentContext()) {
        return context;
    }
    return nullptr;
}

void NSOpenGLContext::makeCurrentContext()
{
    CGLSetCurrentContext(context_);
    madeCurrentHere = weak_from_this();
}

} // namespace appkit
