// An off-screen framebuffer: a float colour renderbuffer and a 24-bit depth renderbuffer whose storage
// follows the size of the picture being drawn. Binding, attaching and deleting the names is the
// owner's work. Use it on the context's thread, inside OpenGLContext::with.
#pragma once

#include "opengl/GLEnums.h"
#include "opengl/GLNames.h"

#include <cstdint>

namespace opengl {

class Framebuffer {
public:
    // Generates one framebuffer name and two renderbuffer names (colour, then depth); binds and
    // attaches nothing. The size is -1 by -1, so the first setSize always allocates. When the
    // renderbuffer names can't be made, the framebuffer name is deleted before the failure is raised.
    Framebuffer();

    // The size of the current storage; -1 before the first setSize and after a failed one.
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    FramebufferID framebuffer() const { return framebuffer_; }
    // Storage GL_RGBA32F.
    RenderbufferID colorRenderbuffer() const { return colorRenderbuffer_; }
    // Storage GL_DEPTH_COMPONENT24.
    RenderbufferID depthRenderbuffer() const { return depthRenderbuffer_; }

    // Gives both renderbuffers storage of this size, then binds no renderbuffer; an unchanged size
    // makes no GL call. Attachments stay attached. When a call fails, the size goes back to -1 by -1,
    // so the next request re-specifies both storages instead of drawing into stale ones.
    void setSize(std::int32_t width, std::int32_t height);

    // Returns when the framebuffer bound to `target` is complete, else fails with
    // utils::IllegalStateException naming what is missing.
    static void checkFramebufferStatus(FramebufferTarget target);

private:
    std::int32_t width_ = -1;
    std::int32_t height_ = -1;
    FramebufferID framebuffer_;
    RenderbufferID colorRenderbuffer_;
    RenderbufferID depthRenderbuffer_;
};

} // namespace opengl
