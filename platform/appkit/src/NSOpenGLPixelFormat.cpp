// Pixel formats: the attribute list read as AppKit reads it, matched to an EGL config.
#include "appkit/NSOpenGL.h"

#include "EGLDisplay.h"

#include <cstdio>

namespace appkit {
namespace {

// Uppercase hex with "0x" and no padding, e.g. 0x4200 gives "0x4200"; 16 bytes hold any 32-bit
// value.
std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

std::shared_ptr<NSOpenGLPixelFormat>
NSOpenGLPixelFormat::initWithAttributes(const NSOpenGLPixelFormatAttribute* attributes, std::string* error)
{
    // A null list is refused before anything is allocated or EGL is touched.
    if (!attributes) {
        egl::report(error, "NSOpenGLPixelFormat: no attribute list");
        return nullptr;
    }
    // The constructor is private, so the object is built with new rather than make_shared.
    std::shared_ptr<NSOpenGLPixelFormat> format(new NSOpenGLPixelFormat());
    // Only a zero in attribute position ends the list; an argument of 0 is a value like any other.
    for (const NSOpenGLPixelFormatAttribute* next = attributes; *next != 0; ++next) {
        const NSOpenGLPixelFormatAttribute attribute = *next;
        // Moves `next` onto the value after the attribute, so the loop's ++next then steps past
        // it. For {ColorSize, 24, DepthSize, 0, 0}: 24 and 0 are read as arguments, and only the
        // last 0 ends the list.
        const auto argument = [&] { return static_cast<std::int32_t>(*++next); };
        switch (attribute) {
        case NSOpenGLPFAClosestPolicy:
            format->closestPolicy_ = 1;
            break;
        case NSOpenGLPFANoRecovery:
            format->noRecovery_ = 1;
            break;
        case NSOpenGLPFAColorSize:
            format->colorSize_ = argument();
            break;
        case NSOpenGLPFAAlphaSize:
            format->alphaSize_ = argument();
            break;
        case NSOpenGLPFADepthSize:
            format->depthSize_ = argument();
            break;
        case NSOpenGLPFAStencilSize:
            format->stencilSize_ = argument();
            break;
        case NSOpenGLPFAOpenGLProfile:
            format->profile_ = argument();
            break;
        // One unknown attribute ends the whole call, even when the rest is fine; the error names
        // it in decimal.
        default:
            egl::report(error, "NSOpenGLPixelFormat: unsupported attribute " + std::to_string(attribute));
            return nullptr;
        }
    }
    // Checked after the whole list, so the profile may appear anywhere in it; with no profile the
    // field stays 0, which is reported as the legacy profile.
    if (format->profile_ != static_cast<std::int32_t>(NSOpenGLProfileVersion4_1Core)) {
        egl::report(error,
                    format->profile_ == 0 ? std::string("NSOpenGLPixelFormat: the legacy profile is not available")
                                          : "NSOpenGLPixelFormat: profile " +
                            hex(static_cast<std::uint32_t>(format->profile_)) + " is not available");
        return nullptr;
    }

    // The display is only opened once the attributes pass, so a refused list never costs an EGL
    // initialisation; processDisplay fills `error` itself.
    const EGLDisplay display = egl::processDisplay(error);
    if (display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    // Contexts are made current without surfaces; no surfaceless config has the default window bit,
    // so the pbuffer bit stands in for "any surface".
    const std::int32_t channelSize = format->colorSize_ / 3;
    // The colour size is split evenly over red, green and blue by integer division: 24 gives 8 per
    // channel, 32 gives 10. EGL treats these sizes as minimums.
    const EGLint configAttributes[] = {EGL_RED_SIZE,
                                       channelSize,
                                       EGL_GREEN_SIZE,
                                       channelSize,
                                       EGL_BLUE_SIZE,
                                       channelSize,
                                       EGL_ALPHA_SIZE,
                                       format->alphaSize_,
                                       EGL_DEPTH_SIZE,
                                       format->depthSize_,
                                       EGL_STENCIL_SIZE,
                                       format->stencilSize_,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_NONE};
    // One slot: eglChooseConfig writes at most one config, the first in its sort order.
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display, configAttributes, &config, 1, &count) != EGL_TRUE) {
        egl::report(error, egl::failure("eglChooseConfig"));
        return nullptr;
    }
    // A successful call can still match nothing; that case gets its own text because eglGetError
    // would report no error.
    if (count == 0) {
        egl::report(error, "eglChooseConfig: no matching config");
        return nullptr;
    }
    // The config is set only here, so every format handed out has one.
    format->config_ = config;
    return format;
}

// Answers what initWithAttributes stored: 1 for a flag that was given, the read argument
// otherwise, and 0 for an attribute that was not given or is unknown.
std::int32_t NSOpenGLPixelFormat::value(NSOpenGLPixelFormatAttribute attribute) const
{
    switch (attribute) {
    case NSOpenGLPFAClosestPolicy:
        return closestPolicy_;
    case NSOpenGLPFANoRecovery:
        return noRecovery_;
    case NSOpenGLPFAColorSize:
        return colorSize_;
    case NSOpenGLPFAAlphaSize:
        return alphaSize_;
    case NSOpenGLPFADepthSize:
        return depthSize_;
    case NSOpenGLPFAStencilSize:
        return stencilSize_;
    case NSOpenGLPFAOpenGLProfile:
        return profile_;
    default:
        return 0;
    }
}

} // namespace appkit
