// The thread's current context and GL entry points, straight from EGL.
#include "appkit/CGL.h"

#include "EGLDisplay.h"

namespace appkit {

CGLContextObj CGLGetCurrentContext()
{
    return eglGetCurrentContext();
}

void CGLSetCurrentContext(CGLContextObj context)
{
    std::string displayError;
    const EGLDisplay display = egl::processDisplay(&displayError);
    if (display == EGL_NO_DISPLAY) {
        // Without a display no context exists, so none can be current.
        if (context == nullptr) {
            return;
        }
        throw OpenGLPlatformError(displayError);
    }
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        throw OpenGLPlatformError(egl::failure("eglMakeCurrent"));
    }
}

OpenGLEntryPoint openGLEntryPoint(const char* name)
{
    return eglGetProcAddress(name);
}

} // namespace appkit
