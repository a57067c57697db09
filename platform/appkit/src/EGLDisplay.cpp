// The process-wide surfaceless EGL display.
#include "EGLDisplay.h"

#include <EGL/eglext.h>

#include <cstdio>

namespace appkit::egl {
namespace {

// Holds either an initialised display or the text of why none could be had, so every later caller
// gets the first attempt's reason and not a fresh eglGetError.
struct DisplayOutcome {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string error;
};

// Asks Mesa's surfaceless platform for its default display and initialises it; eglInitialize runs
// only when a display came back, so the error text always names the call that actually failed.
DisplayOutcome openDisplay()
{
    DisplayOutcome outcome;
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        outcome.error = failure("eglGetPlatformDisplay");
    } else if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        outcome.error = failure("eglInitialize");
    } else {
        outcome.display = display;
    }
    return outcome;
}

} // namespace

EGLDisplay processDisplay(std::string* error)
{
    // A function-local static: openDisplay runs once, on the first call, and C++ makes that first
    // call thread-safe; a failed attempt is never retried.
    static const DisplayOutcome outcome = openDisplay();
    if (outcome.display == EGL_NO_DISPLAY) {
        report(error, outcome.error);
    }
    return outcome.display;
}

std::string errorName(EGLint code)
{
    switch (code) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default: {
        char text[32];
        // Any other code prints as at least four uppercase hex digits; 32 bytes hold the prefix
        // plus any 32-bit value.
        std::snprintf(text, sizeof text, "EGL error 0x%04X", static_cast<unsigned>(code));
        return text;
    }
    }
}

std::string failure(std::string_view call)
{
    // eglGetError returns the calling thread's last error and resets it, so this must run right
    // after the failing EGL call, before any other EGL call on that thread.
    return std::string(call) + ": " + errorName(eglGetError());
}

void report(std::string* error, std::string text)
{
    // A null `error` drops the text, so callers pass their own pointer through without checking
    // it.
    if (error) {
        *error = std::move(text);
    }
}

} // namespace appkit::egl
