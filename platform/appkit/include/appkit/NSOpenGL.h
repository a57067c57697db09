// The AppKit side of the OpenGL stand-in: pixel formats and contexts as reference-counted objects.
// "No object" (nil) is a null pointer; the reason goes to an optional error text.
#pragma once

#include "appkit/CGL.h"

#include <cstdint>
#include <memory>
#include <string>

namespace appkit {

using NSOpenGLPixelFormatAttribute = std::uint32_t;

// Flags: no argument follows.
inline constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFANoRecovery = 72;
inline constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFAClosestPolicy = 74;
// Followed by one argument.
inline constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFAColorSize = 8;
inline constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFAAlphaSize = 11;
inline constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFADepthSize = 12;
inline constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFAStencilSize = 13;
inline constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFAOpenGLProfile = 99;

// The only profile this machine offers.
inline constexpr NSOpenGLPixelFormatAttribute NSOpenGLProfileVersion4_1Core = 0x4100;

class NSOpenGLPixelFormat {
public:
    // Reads the zero-terminated attribute list. No pixel format for an attribute outside the seven
    // above, for a profile other than 4.1 core (no profile means the legacy one), or when EGL has no
    // display or no matching config; `error` then says why.
    static std::shared_ptr<NSOpenGLPixelFormat> initWithAttributes(const NSOpenGLPixelFormatAttribute* attributes,
                                                                   std::string* error = nullptr);

    // The argument read for `attribute`; 1 for a flag that was given; 0 for anything not given.
    std::int32_t value(NSOpenGLPixelFormatAttribute attribute) const;

    // The EGL config chosen for the attributes.
    void* eglConfig() const { return config_; }

private:
    NSOpenGLPixelFormat() = default;

    void* config_ = nullptr;
    std::int32_t closestPolicy_ = 0;
    std::int32_t noRecovery_ = 0;
    std::int32_t colorSize_ = 0;
    std::int32_t alphaSize_ = 0;
    std::int32_t depthSize_ = 0;
    std::int32_t stencilSize_ = 0;
    std::int32_t profile_ = 0;
};

class NSOpenGLContext : public std::enable_shared_from_this<NSOpenGLContext> {
public:
    // An OpenGL 4.1 core context on `format`, sharing objects with `shareContext` when given. None when
    // EGL refuses; `error` then names the EGL call and its error.
    static std::shared_ptr<NSOpenGLContext> initWithFormat(const NSOpenGLPixelFormat& format,
                                                           const std::shared_ptr<NSOpenGLContext>& shareContext,
                                                           std::string* error = nullptr);

    // The context that the calling thread made current through `makeCurrentContext`, while it is still
    // the thread's current context; otherwise none.
    static std::shared_ptr<NSOpenGLContext> currentContext();

    NSOpenGLContext(const NSOpenGLContext&) = delete;
    NSOpenGLContext& operator=(const NSOpenGLContext&) = delete;
    // Destroys the EGL context (EGL defers it while the context is still current somewhere).
    ~NSOpenGLContext();

    CGLContextObj cglContextObj() const { return context_; }

    // Makes this context current on the calling thread. Fails with OpenGLPlatformError when EGL
    // refuses.
    void makeCurrentContext();

private:
    explicit NSOpenGLContext(CGLContextObj context) : context_(context) {}

    CGLContextObj context_;
};

} // namespace appkit
